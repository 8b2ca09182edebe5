// Lyrics text files: the encodings they are read and written in, and the
// batch import from files named by a pattern, read back with the
// independent reader.

#include "metadata/bridge/bridge.h"
#include "metadata/toolkit/codepage.h"
#include "script/settings.h"
#include "support/testsupport.h"
#include "ui/main/core/batchrun.h"
#include "ui/main/core/busystate.h"
#include "ui/main/core/lyrics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Lines are parted by a bare \n, the form decoded text is expected in. The closing \n matters too:
// file round trips must keep it, while the import test has to compare with the trimmed text.
const QString kCyrillic = QString::fromUtf8("Ой, то не вечер\nМне малым-мало спалось\n");

// Copies the FLAC sample and replaces all its fields with just the given pairs, so lyrics found in
// the file later can only come from the import under test.
QString MakeFile(const QString &fn, const std::vector<std::pair<QString, QString>> &tags)
{
    // QFile::copy refuses to overwrite, so a leftover of the same name has to go first.
    QFile::remove(fn);
    EXPECT_TRUE(QFile::copy(CorpusFile(QStringLiteral("flac.flac")), fn));
    // The copy inherits the permissions of its source. A read-only sample would otherwise give a
    // file whose tags cannot be saved.
    QFile::setPermissions(fn, QFile::permissions(fn) | QFileDevice::WriteOwner);
    auto md = ReadMetaData(fn, true);
    md->ClearFields();
    for (const auto &[k, v] : tags) {
        md->SetValue(k, v);
    }
    EXPECT_TRUE(SaveMetaData(fn, *md, false, true, false));
    return fn;
}

// Looks the field up without regard to case, as Vorbis field names have none. A missing field
// gives "absent" and a field without values gives an empty string, so the two can be told apart.
std::string Lyrics(const QString &fn)
{
    const auto dump = OracleDump(fn);
    const auto &tags = MemberOrNull(Member(dump, "tags"), "vorbis");
    for (const auto &[key, values] : tags.items()) {
        if (QString::fromStdString(key).compare("LYRICS", Qt::CaseInsensitive) == 0) {
            return values.empty() ? std::string() : values[0].get<std::string>();
        }
    }
    return "absent";
}

// Expects bare \n in its input: a text that already has \r\n would end up with \r\r\n. The
// replacing is done on a copy because replace() changes the string in place.
QByteArray Crlf(const QString &text)
{
    return QString(text).replace("\n", "\r\n").toUtf8();
}

// The code page setting outlives a single test, so it is saved before and put back after each one.
// TearDown also runs when an ASSERT has ended the test early.
class LyricsTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = AnsiCodePageSetting(); }
    void TearDown() override { SetAnsiCodePageSetting(saved_); }
    TempDir dir;
    int saved_ = 0;
};

} // namespace

TEST_F(LyricsTest, TextFilesAreReadByMarkThenStrictUtf8ThenTheCodePage)
{
    // Needed by the last case only. Its first two letters are the bytes CE E9 in Windows-1251: CE
    // opens a two-byte UTF-8 sequence that E9 cannot continue, so strict UTF-8 fails and the code
    // page is used.
    SetAnsiCodePageSetting(1251);
    // Made without the WriteBom flag, these encoders put out no mark; the UTF-16 cases below put
    // it in front by hand.
    QStringEncoder le(QStringEncoder::Utf16LE);
    QStringEncoder be(QStringEncoder::Utf16BE);
    const QString crlfText = QString(kCyrillic).replace("\n", "\r\n");
    const struct {
        const char *name;
        QByteArray bytes;
        TTextEncoding encoding;
    } cases[] = {
        {"utf-8 with mark", "\xEF\xBB\xBF" + Crlf(kCyrillic), TTextEncoding::Utf8Bom},
        {"utf-16 le", "\xFF\xFE" + QByteArray(le.encode(crlfText)), TTextEncoding::Utf16LE},
        {"utf-16 be", "\xFE\xFF" + QByteArray(be.encode(crlfText)), TTextEncoding::Utf16BE},
        {"utf-8", Crlf(kCyrillic), TTextEncoding::Utf8},
        {"windows-1251", UnicodeToCodePage(crlfText, 1251), TTextEncoding::CodePage},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TLyricsText t = DecodeLyricsText(c.bytes);
        EXPECT_EQ(t.encoding, c.encoding);
        // The input had \r\n, the expected text has \n: decoding folds the line ends and encoding
        // brings them back.
        EXPECT_EQ(t.text, kCyrillic);
        // Saved again: a Unicode file comes back byte for byte; a code page
        // file becomes UTF-8, keeping every character.
        const QByteArray again = EncodeLyricsText(t.text, t.encoding);
        if (c.encoding == TTextEncoding::CodePage) {
            EXPECT_EQ(again, Crlf(kCyrillic));
        } else {
            EXPECT_EQ(again, c.bytes);
        }
    }
}

TEST_F(LyricsTest, CyrillicFileWithoutMarkSurvivesLoadAndSave)
{
    // Deliberately the wrong code page for this text. Read as Windows-1252 the bytes would turn
    // into accented Latin letters, so the test passes only if UTF-8 is tried first.
    SetAnsiCodePageSetting(1252);
    WriteAll(dir.file("in.txt"), Crlf(kCyrillic));
    const TLyricsText t = ReadLyricsFile(dir.file("in.txt"));
    ASSERT_TRUE(t.ok);
    ASSERT_TRUE(WriteLyricsFile(dir.file("out.txt"), t.text, t.encoding));
    EXPECT_EQ(ReadAll(dir.file("out.txt")), Crlf(kCyrillic));
    EXPECT_EQ(ReadLyricsFile(dir.file("out.txt")).text, kCyrillic);
    EXPECT_FALSE(ReadLyricsFile(dir.file("missing.txt")).ok);
}

TEST_F(LyricsTest, SaveNameFollowsTrackAndTitle)
{
    Settings().TrackFormat = QStringLiteral("%.2d");
    TMetaData md;
    md.SetFileName(dir.file("song.flac"));
    md.SetValue("TRACK", "3");
    // The slash would split the name into a folder and a file, so it becomes "-". With "%.2d"
    // track 3 is written "03", which gives "03 Song-Dance.txt".
    md.SetValue("TITLE", "Song/Dance");
    EXPECT_EQ(LyricsSaveName(md), "03 Song-Dance.txt");
}

TEST_F(LyricsTest, BatchImportFillsFilesThatHaveAText)
{
    QDir(dir.path()).mkpath("album/texts");
    const QString withText = MakeFile(dir.file("album/a.flac"), {{"TITLE", "A"}, {"ARTIST", "x"}});
    const QString without = MakeFile(dir.file("album/b.flac"), {{"TITLE", "B"}, {"ARTIST", "x"}});
    const QString unreadable = MakeFile(dir.file("album/c.flac"), {{"TITLE", "C"}, {"ARTIST", "x"}});
    const QString bom = MakeFile(dir.file("album/d.flac"), {{"TITLE", "D"}, {"ARTIST", "x"}});
    WriteAll(dir.file("album/a.txt"), Crlf(kCyrillic));
    // A name that exists but is no readable text file.
    QDir(dir.path()).mkpath("album/c.txt");
    WriteAll(dir.file("album/d.txt"), "\xEF\xBB\xBF" + Crlf("line one\nline two"));
    const QStringList files{withText, without, unreadable, bom};

    BusyState busy;
    TMetaDataList undo;
    // Called for one file per step. "%filename%.txt" turns into "a.txt" for a.flac and is looked
    // for in the folder of the track.
    TBatchRun run(busy, files, [&](const QString &fn) { return ImportLyricsInto(fn, "%filename%.txt", &undo); });
    QStringList refreshed;
    QObject::connect(&run, &TBatchRun::fileDone, [&](const QString &fn, TBatchResult) { refreshed << fn; });
    ASSERT_TRUE(run.Start(false));
    while (run.StepOnce()) {
    }
    // a.flac and d.flac are written. b.flac has no text beside it and c.txt is a folder, so these
    // two count as skipped, not as errors that end the run.
    EXPECT_EQ(run.Report().written, 2);
    EXPECT_EQ(run.Report().skipped, 2);
    // Only written files are announced, in the order of the list.
    EXPECT_EQ(refreshed, (QStringList{withText, bom}));
    EXPECT_EQ(undo.size(), 2u);
    EXPECT_EQ(Lyrics(withText), kCyrillic.trimmed().toStdString()); // values are saved trimmed
    // Neither the UTF-8 mark nor the \r reaches the tag.
    EXPECT_EQ(Lyrics(bom), "line one\nline two");
    EXPECT_EQ(Lyrics(without), "absent");
    EXPECT_EQ(Lyrics(unreadable), "absent");
    EXPECT_TRUE(AudioDecodes(withText));

    // A pattern without extension looks for ".txt"; its own folders count,
    // a value's "../" does not lead out of the folder.
    WriteAll(dir.file("album/texts/x - B.txt"), "from the folder");
    WriteAll(dir.file("escape.txt"), "outside");
    const QString sly = MakeFile(dir.file("album/e.flac"), {{"TITLE", "../../escape"}, {"ARTIST", "x"}});
    // The slash in the pattern itself is a real folder: artist "x" and title "B" give "texts/x -
    // B.txt", with the extension added.
    EXPECT_EQ(ImportLyricsInto(without, "texts/%artist% - %title%", &undo), TBatchResult::Written);
    EXPECT_EQ(Lyrics(without), "from the folder");
    // Slashes from a tag value are replaced, so the name looked for is "..-..-escape.txt" in the
    // album folder, where no such file exists.
    EXPECT_EQ(ImportLyricsInto(sly, "%title%", &undo), TBatchResult::Skipped);
    TMetaData md;
    md.SetFileName(sly);
    md.SetValue("TITLE", "../../escape");
    const QString name = LyricsFileFor("%title%", md);
    EXPECT_EQ(QFileInfo(name).absolutePath(), dir.file("album")) << name.toStdString();
    EXPECT_TRUE(name.endsWith("/..-..-escape")) << name.toStdString();
}
