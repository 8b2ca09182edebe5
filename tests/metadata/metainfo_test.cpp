#include "metadata/metainfo.h"

#include "metadata/toolkit/filestream.h"
#include "support/testsupport.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

namespace {

// An ID3v2 header declaring Size bytes after it.
QByteArray id3Header(uint32_t size, bool footer = false)
{
    QByteArray h("ID3\x04\x00", 5);
    h.append(char(footer ? 0x10 : 0));
    for (int i = 3; i >= 0; --i) {
        h.append(char((size >> (7 * i)) & 0x7F));
    }
    return h;
}

int64_t skipOf(const QByteArray &bytes)
{
    TFileStream s;
    s.openBytes(bytes);
    return SkipID3v2Tags(s);
}

} // namespace

TEST(MetaInfo, GetFileType)
{
    const struct {
        const char *name;
        const char *code;
    } cases[] = {
        {"a.mp3", "mp3"},    {"A.MP3", "mp3"},         {"x.Kls", "mp3"},        {"x.mp2", "mp3"},
        {"x.mp1", "mp3"},    {"x.MP+", "mpp"},         {"x.mpc", "mpp"},        {"x.mpp", "mpp"},
        {"x.ogg", "ogg"},    {"x.spx", "ogg"},         {"x.oga", "ogg"},        {"x.ogv", "ogg"},
        {"x.opus", "ogg"},   {"x.ape", "ape"},         {"x.mac", "ape"},        {"x.tak", "ape"},
        {"x.aac", "aac"},    {"x.ofr", "ofr"},         {"x.ofs", "ofr"},        {"x.wv", "wv"},
        {"x.wp", "wv"},      {"x.flac", "flac"},       {"x.FLA", "flac"},       {"x.tta", "tta"},
        {"x.wav", "wav"},    {"x.aiff", "aif"},        {"x.aif", "aif"},        {"x.dsf", "dsf"},
        {"x.dff", "dff"},    {"x.m4a", "mp4"},         {"x.mp4", "mp4"},        {"x.m4p", "mp4"},
        {"x.m4b", "mp4"},    {"x.m4r", "mp4"},         {"x.m4v", "mp4"},        {"x.wma", "wma"},
        {"x.asf", "wma"},    {"x.wmv", "wma"},         {"noext", ""},           {"song.mp3.bak", ""},
        {"/dir.mp3/file", ""}, {"/d/song.mp3", "mp3"}, {"x.", ""},              {".mp3", "mp3"},
        {"x.mp3 ", ""},      {"x.mpeg", ""},           {"", ""},                {"x.m4", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(GetFileType(QString::fromUtf8(c.name)), QString::fromUtf8(c.code)) << c.name;
    }
    // Only ASCII letters fold.
    EXPECT_EQ(GetFileType(QStringLiteral("x.MP\u0130")), QString());
}

TEST(MetaInfo, NameTables)
{
    EXPECT_STREQ(GenreNames[0], "Blues");
    EXPECT_STREQ(GenreNames[17], "Rock");
    EXPECT_STREQ(GenreNames[40], "Alt. Rock");
    EXPECT_STREQ(GenreNames[123], "A cappella");
    EXPECT_STREQ(GenreNames[147], "Synthpop");
    EXPECT_STREQ(GenreNames[191], "Psybient");
    EXPECT_EQ(GenreName(192), QString());
    EXPECT_EQ(GenreName(-1), QString());
    EXPECT_STREQ(MediaKindNames[0].name, "Movie");
    EXPECT_STREQ(MediaKindNames[4].value, "9");
    EXPECT_STREQ(MediaKindNames[8].name, "Unknown");
}

TEST(MetaInfo, SkipID3v2Tags)
{
    const QByteArray audio(100, '\xAA');
    // Two tags in a row, the first with a footer.
    const QByteArray first = id3Header(20, true) + QByteArray(20, 0) + QByteArray("3DI", 3) + QByteArray(7, 0);
    const QByteArray second = id3Header(5) + QByteArray(5, 0);
    EXPECT_EQ(skipOf(first + second + audio), first.size() + second.size());
    EXPECT_EQ(skipOf(audio), 0);
    // A size past the end.
    EXPECT_EQ(skipOf(id3Header(1000) + audio), 0);
    // Nothing but tags.
    EXPECT_EQ(skipOf(second + second), 0);
    EXPECT_EQ(skipOf(QByteArray("ID3")), 0);
}

// Size bytes that are not syncsafe (a writer that put a plain number there):
// of the readings, the one whose end is where the audio or the next tag
// begins; the syncsafe one when none is.
TEST(MetaInfo, SkipID3v2TagsOfSizesThatAreNotSyncsafe)
{
    const QByteArray frame = QByteArray("\xFF\xFB\x90\x00", 4) + QByteArray(413, '\0');
    // 00 00 02 80: 640 plain, 256 syncsafe, 384 syncsafe with the top bits kept.
    QByteArray odd = id3Header(0);
    odd[8] = char(0x02);
    odd[9] = char(0x80);
    const struct {
        const char *name;
        int body; // bytes between the header and what Next begins
        QByteArray next;
        int64_t skip;
    } cases[] = {
        {"plain", 640, frame, 10 + 640},
        {"syncsafe", 256, frame, 10 + 256},
        {"top bits kept", 384, frame, 10 + 384},
        {"another tag behind it", 640, id3Header(4) + "abcd" + frame, 10 + 640 + 14},
        {"a FLAC stream", 640, QByteArray("fLaC") + QByteArray(40, '\0'), 10 + 640},
        {"nothing that begins anything", 640, QByteArray(500, '\x5A'), 10 + 256},
        // 384 lands on the frame (at 394) before the plain reading runs past the end.
        {"plain past the end", 384, frame.left(100), 10 + 384},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(skipOf(odd + QByteArray(c.body, '\0') + c.next), c.skip);
    }
    // A tag that fills the file ends where the file does.
    TFileStream tagOnly;
    tagOnly.openBytes(odd + QByteArray(640, '\0'));
    EXPECT_EQ(ID3v2PrefixEnd(tagOnly), 10 + 640);
}

TEST(MetaInfo, RemoveID3v2Prefix)
{
    TempDir dir;
    const QByteArray audio(3000, '\x55');
    const QString plain = dir.file(QStringLiteral("plain.mp3"));
    ASSERT_TRUE(WriteAll(plain, audio));
    EXPECT_TRUE(RemoveID3v2Prefix(plain));
    EXPECT_EQ(ReadAll(plain), audio);

    const QString tagged = dir.file(QStringLiteral("tagged.mp3"));
    ASSERT_TRUE(WriteAll(tagged, id3Header(30, true) + QByteArray(40, 1) + id3Header(2) + "xy" + audio));
    EXPECT_TRUE(RemoveID3v2Prefix(tagged));
    EXPECT_EQ(ReadAll(tagged), audio);

    // A tag that claims more than the file holds stays: not a success.
    const QString broken = dir.file(QStringLiteral("broken.mp3"));
    const QByteArray brokenBytes = id3Header(100000) + audio;
    ASSERT_TRUE(WriteAll(broken, brokenBytes));
    EXPECT_FALSE(RemoveID3v2Prefix(broken));
    EXPECT_EQ(ReadAll(broken), brokenBytes);

    EXPECT_FALSE(RemoveID3v2Prefix(dir.file(QStringLiteral("missing.mp3"))));
}

TEST(MetaInfo, SmallAndMissingFiles)
{
    TempDir dir;
    // An ID3v1-looking file of 8 bytes is not parsed; one of 9 is.
    const QString eight = dir.file(QStringLiteral("eight.mp3"));
    ASSERT_TRUE(WriteAll(eight, QByteArray(8, '\xFF')));
    TMetaInfo a;
    a.LoadFromFile(eight);
    EXPECT_EQ(a.FileSize(), -1);
    EXPECT_EQ(a.FileName(), eight);

    const QString nine = dir.file(QStringLiteral("nine.mp3"));
    ASSERT_TRUE(WriteAll(nine, QByteArray(9, '\xFF')));
    TMetaInfo b;
    b.LoadFromFile(nine);
    EXPECT_EQ(b.FileSize(), 9);
    EXPECT_FALSE(b.Mpg.Valid());

    TMetaInfo c;
    c.LoadFromFile(dir.file(QStringLiteral("missing.mp3")));
    EXPECT_EQ(c.FileSize(), -1);
    EXPECT_TRUE(c.FileName().isEmpty());
    c.LoadFromFile(dir.path());
    EXPECT_EQ(c.FileSize(), -1);

    // A named pipe under an audio name neither blocks nor reads.
    const QString fifo = dir.file(QStringLiteral("pipe.mp3"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    TMetaInfo d;
    d.LoadFromFile(fifo);
    EXPECT_EQ(d.FileSize(), -1);
}

// Under the sanitizers: no report, no hang, on real and damaged files, by
// their own extension and as every other format too. Returns the files read.
static int ReadEveryFileEveryWay(const QString &folder)
{
    static const char *const codes[] = {"mp3", "mpp", "ogg", "ape", "aac", "ofr", "wv", "flac",
                                        "tta", "wav", "aif", "dsf", "dff", "mp4", "wma", ""};
    int files = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        TMetaInfo byName;
        byName.LoadFromFile(path);
        EXPECT_EQ(byName.FileSize() < 0, QFileInfo(path).size() <= 8) << path.toStdString();
        TFileStream stream(path);
        for (const char *code : codes) {
            TMetaInfo info;
            info.LoadFromStream(stream, QString::fromLatin1(code));
        }
        ++files;
    }
    return files;
}

TEST(MetaInfo, ReadsEveryCorpusFile)
{
    EXPECT_GT(ReadEveryFileEveryWay(testsupport::CorpusDir()), 30);
}

TEST(MetaInfo, ReadsEverySample)
{
    MELODEX_NEED_SAMPLES();
    EXPECT_GT(ReadEveryFileEveryWay(testsupport::SampleFile(QStringLiteral("taglib"))), 110);
}

TEST(MetaInfo, ProbePrintsWhatWasRead)
{
    QProcess p;
    p.start(QStringLiteral(MELODEX_METAPROBE),
            {QStringLiteral("tags"), testsupport::CorpusFile(QStringLiteral("mp3-apev2.mp3")),
             testsupport::CorpusFile(QStringLiteral("missing.flac"))});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    const auto first = nlohmann::json::parse(lines[0].toStdString());
    EXPECT_EQ(first["code"], "mp3");
    EXPECT_EQ(first["tags"]["id3v1"]["track"], 3);
    EXPECT_EQ(first["tags"]["ape"]["version"], 2000);
    EXPECT_EQ(first["tags"]["ape"]["items"][0][0], "Disc");
    EXPECT_EQ(first["tags"]["ape"]["items"][0][1], "1/2");
    EXPECT_EQ(first["stream"]["SampleRate"], 22050);
    EXPECT_EQ(first["stream"]["Valid"], true);
    const auto second = nlohmann::json::parse(lines[1].toStdString());
    EXPECT_EQ(second["size"], -1);
    EXPECT_EQ(second["code"], "flac");
    EXPECT_TRUE(second["tags"].empty());

    QProcess help;
    help.start(QStringLiteral(MELODEX_METAPROBE), {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(60000));
    const QByteArray text = help.readAllStandardOutput();
    EXPECT_TRUE(text.contains("id3v1:"));
    EXPECT_TRUE(text.contains("ape:"));
    EXPECT_TRUE(text.contains("mp3:"));
}
