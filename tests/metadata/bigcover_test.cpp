// Files with big covers: a scan (ignorePics) reads a picture's facts without
// its bytes and gives what a full read gives; a full read gives the bytes
// the file holds. Saves that fit touch only the tag, in place.

#include "metadata/bridge/bridge.h"
#include "metadata/toolkit/bytes.h"
#include "metadata/metadata.h"
#include "metadata/metainfo.h"
#include "metadata/ogg.h"
#include "support/testsupport.h"
#include "tinyaudio.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

using namespace testsupport;

namespace {

QByteArray sha1(QByteArrayView b)
{
    return QCryptographicHash::hash(b, QCryptographicHash::Sha1).toHex();
}

// A JPEG of Width x Height grown to Size bytes by bytes after its end, and,
// with Exif, a 60 KB application segment in front of the frame header: then
// the dimensions lie beyond the bytes a scan keeps.
QByteArray bigJpeg(int width, int height, qsizetype size, bool exif = false)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(QColor(20, 120, 200));
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 80);
    if (exif) {
        QByteArray app1("\xFF\xE1", 2);
        const int len = 60000;
        app1.append(char(len >> 8)).append(char(len & 0xFF));
        app1.append("Exif\0\0", 6);
        app1.append(QByteArray(len - 8, 'e'));
        jpeg.insert(2, app1);
    }
    QByteArray filler(size - jpeg.size(), Qt::Uninitialized);
    QRandomGenerator rng{quint32(size)};
    for (qsizetype i = 0; i < filler.size(); ++i) {
        filler[i] = char(rng.generate());
    }
    return jpeg + filler;
}

// The picture facts a folder scan shows.
QStringList facts(const TMetaData &md)
{
    QStringList out;
    for (const char *f : {"_COVER_DESCR", "_COVER_HASH", "_COVERS", "_COVER_WIDTH", "_COVER_HEIGHT", "_COVER_SIZE"}) {
        out << QString::fromLatin1(f) + QLatin1Char('=') + md.GetValue(QString::fromLatin1(f));
    }
    out << md.PicParam;
    return out;
}

// A file of the format with the given pictures, written by our own writer
// onto a small file of that format.
QString withPictures(const TempDir &dir, const QString &name, const std::vector<QByteArray> &pics)
{
    const QString suffix = QFileInfo(name).suffix();
    QString file = dir.file(name);
    if (suffix == u"mp3") {
        WriteAll(file, tinyaudio::Mp3Frames(40));
    } else if (suffix == u"flac") {
        QByteArray f("fLaC");
        f.append("\x80\x00\x00\x22", 4);
        f.append(tinyaudio::FlacStreamInfo(20));
        f.append(tinyaudio::FlacFrames(20));
        WriteAll(file, f);
    } else {
        const QString rel = suffix == u"m4a"   ? QStringLiteral("m4a-aac.m4a")
                            : suffix == u"wma" ? QStringLiteral("wma.wma")
                                               : QStringLiteral("ogg-vorbis.ogg");
        WriteAll(file, ReadAll(CorpusFile(rel)));
    }
    auto md = ReadMetaData(file, false);
    md->SetValue(QStringLiteral("TITLE"), QStringLiteral("Big cover"));
    md->ClearPictures();
    int type = 3;
    for (const QByteArray &p : pics) {
        auto art = std::make_unique<TEmbeddedArt>();
        art->PData = p;
        art->MIME = QStringLiteral("image/jpeg");
        art->PType = type++;
        art->Description = QStringLiteral("cover %1").arg(type);
        md->AddPicture(std::move(art));
    }
    md->PicturesCount = uint16_t(pics.size());
    if (!SaveMetaData(file, *md, false, false, false, nullptr)) {
        return {};
    }
    return file;
}

const QStringList &formats()
{
    static const QStringList all = {QStringLiteral("a.mp3"), QStringLiteral("a.flac"), QStringLiteral("a.m4a"),
                                    QStringLiteral("a.ogg")};
    return all;
}

} // namespace

TEST(BigCovers, ScanGivesTheFactsOfAFullReadAndAFullReadTheBytes)
{
    struct Case {
        const char *name;
        std::vector<QByteArray> pics;
    };
    const std::vector<Case> cases = {
        {"1 MB", {bigJpeg(640, 480, 1 << 20)}},
        {"8 MB and a second", {bigJpeg(1200, 900, 8 << 20), bigJpeg(300, 300, 200000)}},
        {"header beyond the head", {bigJpeg(500, 400, 1 << 20, true)}},
        {"small", {bigJpeg(64, 32, 3000)}},
    };
    // WMA is read the same way, but always saved by a rewrite.
    for (const QString &name : formats() + QStringList{QStringLiteral("a.wma")}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(ToStd(name) + ", " + c.name);
            TempDir dir;
            const QString file = withPictures(dir, name, c.pics);
            ASSERT_FALSE(file.isEmpty());
            const auto full = ReadMetaData(file, false);
            const auto scan = ReadMetaData(file, true);
            // Ogg shows the first picture comment only.
            const size_t count = name.endsWith(u"ogg") ? 1 : c.pics.size();
            ASSERT_EQ(full->Pictures.size(), count);
            EXPECT_TRUE(scan->Pictures.empty());
            for (size_t i = 0; i < count; ++i) {
                EXPECT_FALSE(full->Pictures[i]->IsPartial());
                EXPECT_EQ(sha1(full->Pictures[i]->PData), sha1(c.pics[i]));
            }
            EXPECT_EQ(facts(*scan), facts(*full));
            EXPECT_EQ(scan->GetValue(u"_COVER_SIZE"), QString::number(c.pics[0].size()));
            EXPECT_NE(scan->GetValue(u"_COVER_WIDTH"), QStringLiteral("0"));

            // The readers themselves keep only the head of a big picture.
            TMetaInfo info;
            info.PictureHeadsOnly = true;
            info.LoadFromFile(file);
            const auto &pics = name.endsWith(u"mp3")    ? info.ID3v2.Pictures
                               : name.endsWith(u"flac") ? info.Flac.Pictures
                               : name.endsWith(u"m4a")  ? info.Mp4.Pictures
                               : name.endsWith(u"wma")  ? info.WMA.Pictures
                                                        : info.Ogg.Pictures;
            for (size_t i = 0; i < pics.size(); ++i) {
                EXPECT_LE(pics[i]->PData.size(), kPictureHeadBytes);
                EXPECT_EQ(pics[i]->GetSize(), c.pics[i].size());
                EXPECT_EQ(pics[i]->PData, c.pics[i].first(pics[i]->PData.size()));
            }
            // The independent reader sees the same pictures.
            const auto dump = OracleDump(file);
            ASSERT_TRUE(dump.contains("pictures"));
            ASSERT_EQ(dump["pictures"].size(), count);
            EXPECT_EQ(ToQString(dump["pictures"][0]["sha1"]), QString::fromLatin1(sha1(c.pics[0])));
        }
    }
}

TEST(BigCovers, ARecordWithAPictureHeadIsNeverWritten)
{
    TempDir dir;
    const QString file = withPictures(dir, QStringLiteral("a.mp3"), {bigJpeg(100, 100, 300000)});
    ASSERT_FALSE(file.isEmpty());
    const QByteArray before = ReadAll(file);
    TMetaInfo info;
    info.PictureHeadsOnly = true;
    info.LoadFromFile(file);
    ASSERT_EQ(info.ID3v2.Pictures.size(), 1u);
    auto md = ReadMetaData(file, false);
    md->ClearPictures();
    md->AddPicture(info.ID3v2.Pictures[0]->CreateCopy());
    md->PicturesCount = 1;
    EXPECT_FALSE(SaveMetaData(file, *md, false, false, false, nullptr));
    EXPECT_EQ(ReadAll(file), before);
}

// A WMA picture small enough to be read whole into its attribute is still
// cut to its head among the pictures: those are never written back either.
TEST(BigCovers, AWmaPictureCutToItsHeadIsNeverWritten)
{
    TempDir dir;
    const QString file = withPictures(dir, QStringLiteral("a.wma"), {bigJpeg(100, 100, 6000)});
    ASSERT_FALSE(file.isEmpty());
    const QByteArray before = ReadAll(file);
    TMetaInfo info;
    info.PictureHeadsOnly = true;
    info.LoadFromFile(file);
    ASSERT_EQ(info.WMA.Pictures.size(), 1u);
    ASSERT_TRUE(info.WMA.Pictures[0]->IsPartial());
    info.WMA.PictureUpdated = true;
    EXPECT_FALSE(info.WMA.SaveToFile(file));
    EXPECT_EQ(ReadAll(file), before);
}

// A WMA header whose lengths do not hold is read by a scan as a full read
// reads it: the scan's walk past the pictures gives up and reads it whole.
TEST(BigCovers, ADamagedWmaHeaderScansAsAFullReadReadsIt)
{
    TempDir dir;
    const QString file = withPictures(dir, QStringLiteral("a.wma"), {bigJpeg(300, 200, 400000)});
    ASSERT_FALSE(file.isEmpty());
    const QByteArray good = ReadAll(file);
    // The picture's entry in the metadata library: language, stream, name
    // length, type, value length, then the name.
    const qsizetype name = good.indexOf(QByteArray("W\0M\0/\0P\0i\0c\0t\0u\0r\0e\0\0\0", 22));
    const qsizetype library = good.indexOf(QByteArray::fromHex("941c23449894d149a1411d134e457054"));
    const qsizetype extension = good.indexOf(QByteArray::fromHex("b503bf5f2ea9cf118ee300c00c205365"));
    ASSERT_GT(name, library);
    ASSERT_GT(library, extension);
    const uint32_t valueLen = getU32le(good.constData() + name - 4);
    struct Case {
        const char *what;
        qsizetype at;
        uint32_t value;
        int bytes;
    };
    const std::vector<Case> cases = {
        {"value past the library", name - 4, 0x7FFFFFF0u, 4},
        {"value 100 bytes short", name - 4, valueLen - 100, 4},
        {"name past the library", name - 8, 0xFFFFu, 2},
        {"one entry more", library + 24, getU16le(good.constData() + library + 24) + 1u, 2},
        {"extension size off by one", extension + 24 + 18, getU32le(good.constData() + extension + 42) + 1u, 4},
        // The objects' own sizes, in the header and in its extension.
        {"library past the extension", library + 16, getU32le(good.constData() + library + 16) + 1u, 4},
        {"library smaller than its head", library + 16, 8, 4},
        {"first object past the header", 30 + 16, 0xFFFFFFF0u, 4},
        {"first object smaller than its head", 30 + 16, 8, 4},
        {"one object more counted", 24, getU32le(good.constData() + 24) + 1u, 4},
        {"one object fewer counted", 24, getU32le(good.constData() + 24) - 1u, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bad = good;
        for (int i = 0; i < c.bytes; ++i) {
            bad[c.at + i] = char((c.value >> (8 * i)) & 0xFF);
        }
        const QString damaged = dir.file(QStringLiteral("damaged.wma"));
        ASSERT_TRUE(WriteAll(damaged, bad));
        const auto full = ReadMetaData(damaged, false);
        const auto scan = ReadMetaData(damaged, true);
        EXPECT_EQ(facts(*scan), facts(*full));
        EXPECT_EQ(scan->GetValue(u"TITLE"), full->GetValue(u"TITLE"));
        EXPECT_EQ(scan->FieldsCount(), full->FieldsCount());
    }
}

// The legacy COVERART comment (the picture's bytes in base64, wrapped in
// lines as some writers do) scans to the facts of a full read.
TEST(BigCovers, ALegacyCoverArtCommentScansAsAFullReadReadsIt)
{
    for (const qsizetype size : {qsizetype(300000), qsizetype(3000), qsizetype(4097)}) {
        SCOPED_TRACE(size);
        TempDir dir;
        const QString file = dir.file(QStringLiteral("a.ogg"));
        ASSERT_TRUE(WriteAll(file, ReadAll(CorpusFile(QStringLiteral("ogg-vorbis.ogg")))));
        const QByteArray picture = bigJpeg(320, 240, size);
        QByteArray text = picture.toBase64();
        for (qsizetype at = 76; at < text.size(); at += 77) {
            text.insert(at, '\n');
        }
        TOGGfmtInfo ogg;
        ASSERT_TRUE(ogg.LocateFile(file));
        ogg.Vorbis().AddComment(QStringLiteral("COVERART=") + QString::fromLatin1(text));
        ogg.Vorbis().AddComment(QStringLiteral("COVERARTMIME=image/jpeg"));
        ASSERT_TRUE(ogg.SaveToFile(file));

        const auto full = ReadMetaData(file, false);
        ASSERT_FALSE(full->Pictures.empty());
        EXPECT_EQ(sha1(full->Pictures[0]->PData), sha1(picture));
        const auto scan = ReadMetaData(file, true);
        EXPECT_EQ(facts(*scan), facts(*full));
        EXPECT_EQ(scan->GetValue(u"_COVER_SIZE"), QString::number(size));
    }
}

namespace {

QByteArray syncsafe(uint32_t n)
{
    QByteArray b(4, '\0');
    b[0] = char((n >> 21) & 0x7F);
    b[1] = char((n >> 14) & 0x7F);
    b[2] = char((n >> 7) & 0x7F);
    b[3] = char(n & 0x7F);
    return b;
}

QByteArray be32(uint32_t n)
{
    QByteArray b(4, '\0');
    putU32be(b.data(), n);
    return b;
}

QByteArray unsync(const QByteArray &in)
{
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        out.append(in[i]);
        if (uint8_t(in[i]) == 0xFF && (i + 1 == in.size() || (uint8_t(in[i + 1]) & 0xE0) == 0xE0 || in[i + 1] == 0)) {
            out.append('\0');
        }
    }
    return out;
}

} // namespace

// Picture frames whose data must be undone before use (compressed, or
// unsynchronised frame by frame) are read whole and still come out right;
// plain ones beside them are skipped by a scan.
TEST(BigCovers, CompressedAndUnsynchronisedPictureFrames)
{
    const QByteArray plainPic = bigJpeg(320, 200, 300000);
    const QByteArray packedPic = bigJpeg(200, 100, 200000);
    const QByteArray apicHead = QByteArray("\x00image/jpeg\x00\x03", 13) + QByteArray("d\x00", 2);
    for (const int version : {3, 4}) {
        SCOPED_TRACE(version);
        QByteArray frames;
        // A title, a compressed picture, a plain picture.
        const QByteArray title = QByteArray("\x03", 1) + "Packed";
        frames += "TIT2" + (version == 4 ? syncsafe(uint32_t(title.size())) : be32(uint32_t(title.size()))) +
                  QByteArray(2, '\0') + title;
        {
            const QByteArray data = apicHead + packedPic;
            uLongf packedLen = compressBound(uLong(data.size()));
            QByteArray packed(qsizetype(packedLen), '\0');
            ASSERT_EQ(compress(reinterpret_cast<Bytef *>(packed.data()), &packedLen,
                               reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size())),
                      Z_OK);
            packed.truncate(qsizetype(packedLen));
            const QByteArray body = be32(uint32_t(data.size())) + packed;
            const QByteArray flags = version == 4 ? QByteArray("\x00\x09", 2) : QByteArray("\x00\x80", 2);
            frames +=
                "APIC" + (version == 4 ? syncsafe(uint32_t(body.size())) : be32(uint32_t(body.size()))) + flags + body;
        }
        if (version == 4) {
            // Unsynchronised on its own (format flag 0x02).
            const QByteArray body = unsync(apicHead + plainPic);
            frames += "APIC" + syncsafe(uint32_t(body.size())) + QByteArray("\x00\x02", 2) + body;
        } else {
            const QByteArray body = apicHead + plainPic;
            frames += "APIC" + be32(uint32_t(body.size())) + QByteArray(2, '\0') + body;
        }
        frames += QByteArray(1024, '\0');
        const QByteArray tag =
            "ID3" + QByteArray(1, char(version)) + QByteArray(2, '\0') + syncsafe(uint32_t(frames.size())) + frames;
        TempDir dir;
        const QString file = dir.file(QStringLiteral("a.mp3"));
        ASSERT_TRUE(WriteAll(file, tag + tinyaudio::Mp3Frames(20)));

        const auto full = ReadMetaData(file, false);
        ASSERT_EQ(full->Pictures.size(), 2u);
        EXPECT_EQ(full->GetValue(u"TITLE"), QStringLiteral("Packed"));
        EXPECT_EQ(sha1(full->Pictures[0]->PData), sha1(packedPic));
        EXPECT_EQ(sha1(full->Pictures[1]->PData), sha1(plainPic));
        const auto scan = ReadMetaData(file, true);
        EXPECT_EQ(facts(*scan), facts(*full));
        EXPECT_EQ(scan->GetValue(u"_COVER_WIDTH"), QStringLiteral("200"));
    }
}

namespace {

ino_t inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Where the audio of a file begins and how long it runs, found the plain way:
// after the ID3v2 tag, after the FLAC metadata blocks, the mdat atom, the
// first Ogg page with a granule position past the headers.
std::pair<qsizetype, qsizetype> audioOf(const QByteArray &f, const QString &suffix)
{
    if (suffix == u"mp3") {
        const auto b = [&](int i) { return qsizetype(uint8_t(f[i])); };
        const qsizetype start = f.startsWith("ID3") ? 10 + (b(6) << 21 | b(7) << 14 | b(8) << 7 | b(9)) : 0;
        return {start, f.size() - start};
    }
    if (suffix == u"flac") {
        qsizetype pos = 4;
        for (;;) {
            const bool last = uint8_t(f[pos]) & 0x80;
            pos += 4 + qsizetype(getU32be(f.constData() + pos) & 0xFFFFFF);
            if (last) {
                return {pos, f.size() - pos};
            }
        }
    }
    if (suffix == u"m4a") {
        qsizetype pos = 0;
        while (pos + 8 <= f.size()) {
            const qsizetype size = qsizetype(getU32be(f.constData() + pos));
            if (f.mid(pos + 4, 4) == "mdat") {
                return {pos, size};
            }
            pos += size;
        }
        return {0, 0};
    }
    qsizetype pos = 0;
    while (pos + 27 <= f.size()) {
        const int n = uint8_t(f[pos + 26]);
        qsizetype len = 27 + n;
        for (int i = 0; i < n; ++i) {
            len += uint8_t(f[pos + 27 + i]);
        }
        const uint64_t granule = getU32le(f.constData() + pos + 6) | uint64_t(getU32le(f.constData() + pos + 10)) << 32;
        if (granule != 0 && granule != ~uint64_t(0)) {
            return {pos, f.size() - pos};
        }
        pos += len;
    }
    return {0, 0};
}

bool saveTitle(const QString &file, const QString &title)
{
    auto md = ReadMetaData(file, true);
    md->SetValue(QStringLiteral("TITLE"), title);
    return SaveMetaData(file, *md, false, true, false, nullptr);
}

} // namespace

// A change that fits is written into the file as it is: same inode, the
// audio untouched, read back by the independent reader, and a second save of
// it changes nothing. A change that does not fit rewrites the file once, and
// (where the format keeps free space) leaves room for the next.
TEST(BigCovers, SavesThatFitTouchOnlyTheTag)
{
    for (const QString &name : formats()) {
        SCOPED_TRACE(ToStd(name));
        const QString suffix = QFileInfo(name).suffix();
        TempDir dir;
        const QString file = withPictures(dir, name, {bigJpeg(400, 400, 500000)});
        ASSERT_FALSE(file.isEmpty());
        const QByteArray before = ReadAll(file);
        const auto audio = audioOf(before, suffix);
        ASSERT_GT(audio.second, 0);
        const ino_t inode = inodeOf(file);

        // The same length as "Big cover": fits every format, Ogg included.
        ASSERT_TRUE(saveTitle(file, QStringLiteral("Big COVER")));
        const QByteArray after = ReadAll(file);
        EXPECT_EQ(inodeOf(file), inode);
        EXPECT_EQ(after.size(), before.size());
        EXPECT_EQ(after.mid(audio.first, audio.second), before.mid(audio.first, audio.second));
        EXPECT_EQ(audioOf(after, suffix), audio);
        const auto dump = OracleDump(file);
        EXPECT_NE(dump.dump().find("Big COVER"), std::string::npos);
        ASSERT_EQ(dump["pictures"].size(), 1u);
        EXPECT_EQ(dump["pictures"][0]["length"].get<int>(), 500000);
        EXPECT_TRUE(AudioDecodes(file));
        ASSERT_TRUE(saveTitle(file, QStringLiteral("Big COVER")));
        EXPECT_EQ(ReadAll(file), after);

        // Shorter by a few bytes: the padding takes it up (Ogg has none, and
        // an M4A meta gets free space only when it had some before).
        if (suffix == u"mp3" || suffix == u"flac") {
            ASSERT_TRUE(saveTitle(file, QStringLiteral("Big")));
            EXPECT_EQ(inodeOf(file), inode);
            const QByteArray shorter = ReadAll(file);
            EXPECT_EQ(shorter.size(), before.size());
            EXPECT_EQ(shorter.mid(audio.first, audio.second), before.mid(audio.first, audio.second));
            const auto shorterDump = OracleDump(file);
            EXPECT_NE(shorterDump.dump().find("\"Big\""), std::string::npos);
            ASSERT_EQ(shorterDump["pictures"].size(), 1u);
            EXPECT_EQ(shorterDump["pictures"][0]["length"].get<int>(), 500000);
            ASSERT_TRUE(saveTitle(file, QStringLiteral("Big")));
            EXPECT_EQ(ReadAll(file), shorter);
        }

        // Far too long: one rewrite, then room for the next change.
        ASSERT_TRUE(saveTitle(file, QString(6000, u't')));
        const ino_t rewritten = inodeOf(file);
        EXPECT_NE(rewritten, inode);
        EXPECT_TRUE(AudioDecodes(file));
        ASSERT_TRUE(saveTitle(file, QString(5990, u'u')));
        if (suffix == u"mp3" || suffix == u"flac") {
            EXPECT_EQ(inodeOf(file), rewritten);
        }
        const auto again = ReadMetaData(file, false);
        EXPECT_EQ(again->GetValue(u"TITLE"), QString(5990, u'u'));
        ASSERT_EQ(again->Pictures.size(), 1u);
        EXPECT_EQ(again->Pictures[0]->GetSize(), 500000);
    }
}

// A save that leaves the pictures alone takes them from the file as it
// writes: it writes the bytes of a save that holds them all in the record.
// (An Ogg save with pictures in hand writes the first one only.)
TEST(BigCovers, KeptPicturesWriteWhatPicturesInHandWrite)
{
    for (const QString &name : formats()) {
        if (name.endsWith(u"ogg")) {
            continue;
        }
        SCOPED_TRACE(ToStd(name));
        TempDir dir;
        const QString file = withPictures(dir, name, {bigJpeg(400, 400, 300000), bigJpeg(40, 40, 2000)});
        ASSERT_FALSE(file.isEmpty());
        const QString copy = dir.file(QStringLiteral("b.") + QFileInfo(name).suffix());
        ASSERT_TRUE(WriteAll(copy, ReadAll(file)));
        for (const QString &title : {QStringLiteral("Kept"), QStringLiteral("Kept pictures, longer title")}) {
            ASSERT_TRUE(saveTitle(file, title));
            auto md = ReadMetaData(copy, false);
            md->SetValue(QStringLiteral("TITLE"), title);
            ASSERT_TRUE(SaveMetaData(copy, *md, false, false, false, nullptr));
            EXPECT_EQ(sha1(ReadAll(file)), sha1(ReadAll(copy)));
        }
        const auto again = ReadMetaData(file, false);
        ASSERT_FALSE(again->Pictures.empty());
        EXPECT_EQ(again->Pictures[0]->GetSize(), 300000);
    }
}

namespace {

// The cover atoms of an M4A, one after the other, as they stand in the file.
QByteArray coverAtoms(const QByteArray &f)
{
    QByteArray out;
    qsizetype at = f.indexOf("covr");
    while (at >= 4) {
        const qsizetype size = qsizetype(getU32be(f.constData() + at - 4));
        if (size < 8 || at - 4 + size > f.size()) {
            return {};
        }
        out += f.mid(at - 4, size);
        at = f.indexOf("covr", at - 4 + size);
    }
    return out;
}

} // namespace

// An M4A save that leaves the pictures alone writes its cover atoms from the
// file, as they were (a PNG keeps its own type); one that changes them writes
// the new pictures.
TEST(BigCovers, Mp4CoversComeFromTheFileUntilThePicturesChange)
{
    TempDir dir;
    QImage img(30, 20, QImage::Format_RGB32);
    img.fill(QColor(200, 10, 10));
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    const QString file = withPictures(dir, QStringLiteral("a.m4a"), {bigJpeg(400, 400, 300000), png});
    ASSERT_FALSE(file.isEmpty());
    // Written with both pictures called JPEG: the first save types the PNG
    // by its bytes, as a save of the pictures read would.
    ASSERT_TRUE(saveTitle(file, QStringLiteral("Typed")));
    const QByteArray covers = coverAtoms(ReadAll(file));
    ASSERT_GT(covers.size(), 300000);
    ASSERT_NE(covers.indexOf(QByteArray("data\0\0\0\x0E", 8)), -1);
    for (const QString &title : {QStringLiteral("A title"), QStringLiteral("A longer title than that")}) {
        ASSERT_TRUE(saveTitle(file, title));
        EXPECT_EQ(sha1(coverAtoms(ReadAll(file))), sha1(covers));
    }

    auto md = ReadMetaData(file, false);
    md->ClearPictures();
    auto art = std::make_unique<TEmbeddedArt>();
    img.fill(QColor(10, 200, 10));
    QBuffer jpeg(&art->PData);
    jpeg.open(QIODevice::WriteOnly);
    img.save(&jpeg, "JPEG");
    art->MIME = QStringLiteral("image/jpeg");
    art->PType = 3;
    const QByteArray fresh = art->PData;
    md->AddPicture(std::move(art));
    md->PicturesCount = 1;
    ASSERT_TRUE(SaveMetaData(file, *md, false, false, false, nullptr));
    const auto dump = OracleDump(file);
    ASSERT_EQ(dump["pictures"].size(), 1u);
    EXPECT_EQ(dump["pictures"][0]["length"].get<int>(), fresh.size());
    EXPECT_EQ(coverAtoms(ReadAll(file)).right(fresh.size()), fresh);
    EXPECT_TRUE(AudioDecodes(file));
}
