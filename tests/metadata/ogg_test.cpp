/*
 * Checks the Ogg tag code on Vorbis, Opus and Speex files: its CRC, its reading, its saving and
 * its header-only scan. Corpus files are read through TOGGfmtInfo and compared with an independent
 * dump; after a save, the pages are walked by checkPages and the decoded audio is hashed again to
 * show that only the tags changed. Saves go to files in a temporary folder, so the corpus stays as
 * it is. Several tests build odd files by patching page bytes at the offsets checkPages returns,
 * and there the order matters: change the fields, zero the CRC field, then compute and store the
 * CRC.
 */
#include "metadata/bridge/bridge.h"
#include "metadata/metainfo.h"
#include "metadata/ogg.h"
#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/filestream.h"
#include "support/testsupport.h"
#include "vorbis_checks.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

using namespace testsupport;
using namespace vorbischecks;

namespace {

// Bit by bit, independent of the table the product uses.
uint32_t slowOggCrc(const char *p, qsizetype n)
{
    // Ogg's CRC starts from zero and is not inverted at the end.
    uint32_t crc = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // The register shifts left, so each byte enters at its top eight bits.
        crc ^= uint32_t(uint8_t(p[i])) << 24;
        for (int k = 0; k < 8; ++k) {
            // A set top bit is shifted out and the polynomial is mixed in: 0x80000000 becomes
            // 0x04C11DB7, while 0x40000000 just becomes 0x80000000.
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc;
}

// One page's header as checkPages found it. The offset counts from the beginning of the file even
// when the walk started later, so a test can patch the page in place with it.
struct Page {
    qsizetype offset;
    uint8_t type;
    uint64_t granule;
    uint32_t serial;
    uint32_t seq;
    // The raw segment table, one byte per segment. A packet goes on after a 255 and ends at the
    // first smaller value.
    QByteArray lacing;
    // Header, lacing and body together, so offset + size is where the next page starts.
    qsizetype size;
};

// Every page from Start to the end: CRCs right, sequence numbers without gaps.
std::vector<Page> checkPages(const QByteArray &file, qsizetype start = 0)
{
    std::vector<Page> pages;
    qsizetype at = start;
    while (at < file.size()) {
        EXPECT_EQ(file.mid(at, 4), QByteArray("OggS")) << "at " << at;
        // The EXPECT above only records a failure; this test is what stops the walk. It also makes
        // sure that the 27 fixed header bytes are there before they are read.
        if (file.mid(at, 4) != "OggS" || at + 27 > file.size()) {
            break;
        }
        Page p;
        p.offset = at;
        p.type = uint8_t(file.at(at + 5));
        p.granule = getU64le(file.constData() + at + 6);
        p.serial = getU32le(file.constData() + at + 14);
        p.seq = getU32le(file.constData() + at + 18);
        // Up to 255 segments are possible, so the byte has to be read as unsigned: as a signed
        // char, a count of 128 or more would turn negative.
        const int n = uint8_t(file.at(at + 26));
        p.lacing = file.mid(at + 27, n);
        p.size = 27 + n;
        // The body is as long as the lacing values add up to: for ff ff 00 the page takes 27 + 3 +
        // 510 = 540 bytes.
        for (char c : std::as_const(p.lacing)) {
            p.size += uint8_t(c);
        }
        QByteArray copy = file.mid(at, p.size);
        // mid() stops at the end of the file, so a page whose body is cut off shows up here as a
        // shorter copy.
        EXPECT_EQ(copy.size(), p.size);
        const uint32_t stored = getU32le(copy.constData() + 22);
        // The CRC is defined over the page with its own field set to zero. This is done on a copy,
        // so the bytes under test stay unchanged.
        putU32le(copy.data() + 22, 0);
        EXPECT_EQ(stored, slowOggCrc(copy.constData(), copy.size())) << "page " << p.seq;
        EXPECT_EQ(stored, OggCrc32(copy.constData(), copy.size()));
        // The first page has no predecessor, so a walk may begin at any number. The rule fits one
        // stream only: pages of interleaved or chained streams are numbered separately and would
        // fail here.
        if (!pages.empty()) {
            EXPECT_EQ(p.seq, pages.back().seq + 1);
        }
        pages.push_back(p);
        at += p.size;
    }
    return pages;
}

// Gives the path of the corpus file itself. Tests that save pass it through TempDir::copy, or
// write its bytes to a new file, first.
QString variantFile(const QString &variant)
{
    return CorpusFile(ToQString(Member(ManifestEntry(variant), "path")));
}

// These are manifest keys, and the first read test also compares them literally to know when
// isOpus() and isSpeex() must be true.
const char *const kVariants[] = {"ogg-vorbis", "ogg-opus", "ogg-speex"};

} // namespace

TEST(OggCrc, KnownValue)
{
    // The catalogue check value of this CRC (CRC-32/POSIX without its final
    // inversion); zlib's CRC would give 0xCBF43926.
    const QByteArray s("123456789");
    EXPECT_EQ(OggCrc32(s.constData(), s.size()), 0x89A1897Fu);
}

TEST(OggCrc, SameAsOneBitAtATime)
{
    // The same loop as slowOggCrc, but with the starting value as a parameter, so that a CRC
    // carried on from earlier data can be compared too.
    const auto bitwise = [](const char *data, qsizetype size, uint32_t crc) {
        for (qsizetype i = 0; i < size; ++i) {
            crc ^= uint32_t(uint8_t(data[i])) << 24;
            for (int k = 0; k < 8; ++k) {
                crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : (crc << 1);
            }
        }
        return crc;
    };
    // 67 bytes make eight steps of eight and three left over. Leaving them uninitialized is fine
    // because the loop below sets every one.
    QByteArray bytes(67, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // The shifted index changes once per eight bytes, so neighbouring groups do not follow one
        // plain progression: byte 9 is (1359 + 7) ^ 1 = 0x557, stored as 0x57.
        bytes[i] = char((i * 151 + 7) ^ (i >> 3));
    }
    // Every length and start around the eight-byte steps, from a fresh start
    // and carried on from an earlier part.
    for (qsizetype start = 0; start < 9; ++start) {
        // Length 0 is included: the CRC must then come back as the starting value. From start 8
        // the lengths run up to 59.
        for (qsizetype len = 0; start + len <= bytes.size(); ++len) {
            const char *p = bytes.constData() + start;
            ASSERT_EQ(OggCrc32(p, len), bitwise(p, len, 0)) << start << " " << len;
            ASSERT_EQ(OggCrc32(p, len, 0xDEADBEEFu), bitwise(p, len, 0xDEADBEEFu)) << start << " " << len;
        }
    }
}

TEST(OggRead, CorpusFilesAsTheIndependentReaderSeesThem)
{
    for (const char *variant : kVariants) {
        SCOPED_TRACE(variant);
        const QString path = variantFile(QString::fromLatin1(variant));
        const auto &entry = ManifestEntry(QString::fromLatin1(variant));
        TOGGfmtInfo ogg;
        // A failed ASSERT leaves the whole test, so the variants after this one are not tried.
        ASSERT_TRUE(ogg.LocateFile(path));
        const auto dump = OracleDump(path);
        EXPECT_EQ(CommentsJson(ogg.Vorbis()), dump["tags"]["vorbis"]);
        std::vector<TEmbeddedArt> pics = CommentPictures(ogg.Vorbis());
        // PicturesJson takes pointers, so they are collected only once pics is complete; growing
        // the vector afterwards could move its elements and leave them dangling.
        std::vector<const TEmbeddedArt *> ptrs;
        for (const auto &p : pics) {
            ptrs.push_back(&p);
        }
        EXPECT_EQ(PicturesJson(ptrs), OraclePicturesJson(dump));
        EXPECT_EQ(ogg.Vendor(), ToQString(dump["tag_info"]["vorbis"]["vendor"]));
        EXPECT_EQ(ogg.SampleRate(), entry["stream"]["sample_rate"].get<int>());
        EXPECT_EQ(ogg.Channels(), entry["stream"]["channels"].get<int>());
        EXPECT_NEAR(double(ogg.Duration()), entry["stream"]["duration_ms"].get<double>(),
                    entry["stream"]["duration_tolerance_ms"].get<double>());
        EXPECT_TRUE(ogg.Valid());
        EXPECT_TRUE(ogg.ValidMeta());
        EXPECT_GT(ogg.BitRate(), 0);
        EXPECT_EQ(ogg.isOpus(), QByteArray(variant) == "ogg-opus");
        EXPECT_EQ(ogg.isSpeex(), QByteArray(variant) == "ogg-speex");
    }
}

TEST(OggRead, SampleFilesWithoutHarm)
{
    MELODEX_NEED_SAMPLES();
    struct Case {
        const char *file;
        // The result LocateFile must give. The files marked false are here to show that they are
        // turned down.
        bool readable;
        // Zero means that neither the channels nor the rate of this file is checked.
        int channels;
        int rate;
    } cases[] = {
        {"empty.ogg", true, 2, 44100},        {"empty.spx", true, 0, 0},
        {"lowercase-fields.ogg", true, 0, 0}, {"test.ogg", true, 0, 0},
        {"empty_vorbis.oga", true, 0, 0},     {"correctness_gain_silent_output.opus", true, 1, 48000},
        {"multiplex.ogg", false, 0, 0},                                        // a video stream comes first
        {"segfault.oga", false, 0, 0},        {"empty_flac.oga", false, 0, 0}, // FLAC in Ogg is not read here
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        TOGGfmtInfo ogg;
        EXPECT_EQ(ogg.LocateFile(SampleFile(QStringLiteral("taglib/") + QString::fromLatin1(c.file))), c.readable);
        if (c.channels) {
            EXPECT_EQ(ogg.Channels(), c.channels);
            EXPECT_EQ(ogg.SampleRate(), c.rate);
        }
    }
    TOGGfmtInfo opus;
    ASSERT_TRUE(opus.LocateFile(SampleFile(QStringLiteral("taglib/correctness_gain_silent_output.opus"))));
    EXPECT_EQ(opus.Vorbis().GetValue(u"encoder"), QStringLiteral("Xiph.Org Opus testvectormaker"));
    // A value may span lines, and the line break has to survive the read.
    EXPECT_TRUE(opus.Vorbis().GetValue(u"TESTDESCRIPTION").contains(QLatin1Char('\n')));
    TOGGfmtInfo lower;
    ASSERT_TRUE(lower.LocateFile(SampleFile(QStringLiteral("taglib/lowercase-fields.ogg"))));
    EXPECT_GT(lower.Vorbis().Count(), 0);
}

TEST(OggRead, LongStreamsCountSamplesIn64Bits)
{
    QByteArray file = ReadAll(variantFile(QStringLiteral("ogg-opus")));
    const auto pages = checkPages(file);
    ASSERT_FALSE(pages.empty());
    const Page &last = pages.back();
    // Six days of audio at 48 kHz: more than 32 bits of samples.
    const uint64_t samples = uint64_t(48000) * 3600 * 24 * 6;
    // The last page's granule position is what the total sample count comes from. Here it becomes
    // 24,883,200,000, far above the 32-bit limit of 4,294,967,295.
    putU64le(file.data() + last.offset + 6, samples);
    // The page must be sealed again after the change: the field is zeroed first because the CRC
    // covers the page with that field at zero.
    putU32le(file.data() + last.offset + 22, 0);
    putU32le(file.data() + last.offset + 22, OggCrc32(file.constData() + last.offset, last.size));
    TFileStream buf;
    buf.openBytes(file);
    TOGGfmtInfo ogg;
    ASSERT_TRUE(ogg.Locate(buf));
    EXPECT_EQ(ogg.Samples(), int64_t(samples));
    // Milliseconds: 24,883,200,000 / 48 = 518,400,000. The expected value is the whole granule
    // position, with no pre-skip taken off.
    EXPECT_EQ(ogg.Duration(), int64_t(3600) * 24 * 6 * 1000);
}

TEST(OggWrite, CommentsAndPicturesRoundTrip)
{
    TempDir tmp;
    // Too big for one page, which carries at most 255 * 255 = 65025 body bytes. As base64 it takes
    // 200000 characters, so the comment packet has to run over at least four pages.
    QByteArray bigPicture(150000, '\0');
    for (qsizetype i = 0; i < bigPicture.size(); ++i) {
        bigPicture[i] = char((i * 7919) >> 3);
    }
    for (const char *variant : kVariants) {
        SCOPED_TRACE(variant);
        const QString path = tmp.copy(variantFile(QString::fromLatin1(variant)));
        const QByteArray audioBefore = DecodedAudioHash(path);
        // An empty hash means that nothing was decoded, and comparing two empty hashes later would
        // prove nothing.
        ASSERT_FALSE(audioBefore.isEmpty());
        TOGGfmtInfo ogg;
        ASSERT_TRUE(ogg.LocateFile(path));
        const QByteArray vendor = ogg.Vorbis().Vendor();
        // A reference into ogg, so the edits below are what SaveToFile writes, and t still holds
        // the expected tags after the save.
        TVorbisTag &t = ogg.Vorbis();
        t.SetValue(QStringLiteral("TITLE"), QStringLiteral("Новое название"));
        t.SetValue(QStringLiteral("ALBUM"), QStringLiteral("新しいアルバム"));
        // Covers a line break and a character that takes four bytes in UTF-8, where byte and
        // character counts differ.
        t.SetValue(QStringLiteral("COMMENT"), QStringLiteral("two\nlines 🎵"));
        t.AddComment(QStringLiteral("ARTIST=Third Artist"));
        TEmbeddedArt art;
        art.PType = 3;
        art.MIME = QStringLiteral("image/jpeg");
        art.Description = QStringLiteral("Большая");
        art.PData = bigPicture;
        t.AddComment(QStringLiteral("METADATA_BLOCK_PICTURE=") + BuildPictureComment(art));
        ASSERT_TRUE(ogg.SaveToFile(path));

        const QByteArray once = ReadAll(path);
        checkPages(once);
        const auto dump = OracleDump(path);
        // The independent reader must find on disk what the tag holds in memory, which tests the
        // writer without relying on this library's own reader.
        EXPECT_EQ(dump["tags"]["vorbis"], CommentsJson(t));
        std::vector<TEmbeddedArt> pics = CommentPictures(t);
        std::vector<const TEmbeddedArt *> ptrs;
        for (const auto &p : pics) {
            ptrs.push_back(&p);
        }
        EXPECT_EQ(OraclePicturesJson(dump), PicturesJson(ptrs));
        EXPECT_EQ(DecodedAudioHash(path), audioBefore);

        TOGGfmtInfo again;
        ASSERT_TRUE(again.LocateFile(path));
        EXPECT_EQ(again.Vorbis().Comments(), t.Comments());
        EXPECT_EQ(again.Vorbis().Vendor(), vendor);
        ASSERT_TRUE(again.SaveToFile(path));
        // Saving what was just read must give the same bytes, so repeated saves cannot make the
        // file grow or drift.
        EXPECT_EQ(ReadAll(path), once) << "a second identical save changed the file";

        // Shrinking back to an empty list keeps the vendor.
        ASSERT_TRUE(again.RemoveFromFile(path));
        checkPages(ReadAll(path));
        // A new object, so that the checks see what is on disk and not what again still holds in
        // memory.
        TOGGfmtInfo removed;
        ASSERT_TRUE(removed.LocateFile(path));
        EXPECT_EQ(removed.Vorbis().Count(), 0);
        EXPECT_EQ(removed.Vorbis().Vendor(), vendor);
        EXPECT_EQ(DecodedAudioHash(path), audioBefore);
        EXPECT_TRUE(AudioDecodes(path));
    }
}

// A save right after a read takes the header pages that read found; any
// later save, or one of a file changed since the read, reads them again:
// every save writes what a save after a fresh read writes.
TEST(OggWrite, SavesAfterOneReadWriteWhatFreshReadsWrite)
{
    TempDir tmp;
    for (const char *variant : kVariants) {
        SCOPED_TRACE(variant);
        const QString path = tmp.copy(variantFile(QString::fromLatin1(variant)));
        // A twin with the same starting bytes. It gets the same edits as path, but each time
        // through a newly read object, so the two files must stay identical.
        const QString fresh = tmp.file(QStringLiteral("fresh-") + QFileInfo(path).fileName());
        ASSERT_TRUE(WriteAll(fresh, ReadAll(path)));
        // A failed ASSERT in here leaves only the lambda and the test goes on; the comparison of
        // the two files after the call then runs all the same.
        const auto saveFresh = [&fresh](const QString &title) {
            TOGGfmtInfo f;
            ASSERT_TRUE(f.LocateFile(fresh));
            f.Vorbis().SetValue(QStringLiteral("TITLE"), title);
            ASSERT_TRUE(f.SaveToFile(fresh));
        };

        TOGGfmtInfo ogg;
        ASSERT_TRUE(ogg.LocateFile(path));
        // Longer by a page and more: a rewrite whose header pages end elsewhere.
        for (const QString &title : {QString(70000, u'a'), QStringLiteral("short"), QStringLiteral("shorT")}) {
            // The 70000 characters exceed one page's 65025 bytes, "short" shrinks the header
            // again, and "shorT" changes a single letter at the same length. All three saves use
            // the one read above.
            ogg.Vorbis().SetValue(QStringLiteral("TITLE"), title);
            ASSERT_TRUE(ogg.SaveToFile(path));
            saveFresh(title);
            EXPECT_EQ(ReadAll(path), ReadAll(fresh));
        }

        // Read, then the file replaced by another of its own kind.
        ASSERT_TRUE(ogg.LocateFile(path));
        // The corpus original differs from the file ogg has just read, which carries the title
        // "shorT", so what that read learned about the header pages no longer fits the disk.
        const QString other = variantFile(QString::fromLatin1(variant));
        ASSERT_TRUE(WriteAll(path, ReadAll(other)));
        ASSERT_TRUE(WriteAll(fresh, ReadAll(other)));
        ogg.Vorbis().SetValue(QStringLiteral("TITLE"), QStringLiteral("after"));
        ASSERT_TRUE(ogg.SaveToFile(path));
        TOGGfmtInfo f;
        ASSERT_TRUE(f.LocateFile(fresh));
        // Both saves must write the same comments, the ones ogg read before the replacement. Then
        // a difference between the files can only come from how the header pages were found.
        f.Vorbis() = ogg.Vorbis();
        ASSERT_TRUE(f.SaveToFile(fresh));
        EXPECT_EQ(ReadAll(path), ReadAll(fresh));
        checkPages(ReadAll(path));
        EXPECT_TRUE(AudioDecodes(path));
    }
}

TEST(OggWrite, SampleFilesSurviveASave)
{
    MELODEX_NEED_SAMPLES();
    TempDir tmp;
    for (const char *name : {"empty.ogg", "empty.spx", "lowercase-fields.ogg", "test.ogg", "empty_vorbis.oga",
                             "correctness_gain_silent_output.opus"}) {
        SCOPED_TRACE(name);
        const QString path = tmp.copy(SampleFile(QStringLiteral("taglib/") + QString::fromLatin1(name)));
        // May be empty here, unlike in the round-trip test: a file that does not decode before the
        // save is handled by the else branch below.
        const QByteArray audioBefore = DecodedAudioHash(path);
        TOGGfmtInfo ogg;
        ASSERT_TRUE(ogg.LocateFile(path));
        const QStringList before = ogg.Vorbis().Comments();
        ogg.Vorbis().SetValue(QStringLiteral("TITLE"), QStringLiteral("Заголовок"));
        ASSERT_TRUE(ogg.SaveToFile(path));
        const QByteArray once = ReadAll(path);
        checkPages(once);
        // lowercase-fields.ogg has a wrong CRC on its comment page, which
        // ffmpeg refuses; the rewritten page is sealed anew and its audio
        // decodes (its broken cover picture still does not).
        if (!audioBefore.isEmpty()) {
            EXPECT_EQ(DecodedAudioHash(path), audioBefore);
        } else {
            EXPECT_FALSE(DecodedAudioHash(path).isEmpty());
        }
        TOGGfmtInfo back;
        ASSERT_TRUE(back.LocateFile(path));
        EXPECT_EQ(back.Vorbis().Comments(), ogg.Vorbis().Comments());
        // The sample count rests on the audio pages, so a save that changes only comments must not
        // move it.
        EXPECT_EQ(back.Samples(), ogg.Samples());
        ASSERT_TRUE(back.SaveToFile(path));
        EXPECT_EQ(ReadAll(path), once);
    }
}

TEST(OggWrite, PacketOfExactly255MultipleEndsWithZeroLacing)
{
    TempDir tmp;
    const QString path = tmp.copy(variantFile(QStringLiteral("ogg-opus")));
    TOGGfmtInfo ogg;
    ASSERT_TRUE(ogg.LocateFile(path));
    ogg.Vorbis().Clear();
    // Packet: "OpusTags" + block; grow the value until it is 2 * 255 bytes.
    const int64_t base = 8 + ogg.Vorbis().Size() + 4 + 2;
    // The value fills what is missing to 510. The base counts the 8 bytes of "OpusTags", the
    // emptied block, 4 bytes for the new comment's length and 2 for "X=".
    ogg.Vorbis().SetValue(QStringLiteral("X"), QString(int(510 - base), QLatin1Char('x')));
    // Confirms the sum above; at any other size the lacing expected below would not apply.
    ASSERT_EQ(8 + ogg.Vorbis().Size(), 510);
    ASSERT_TRUE(ogg.SaveToFile(path));
    const auto pages = checkPages(ReadAll(path));
    ASSERT_GE(pages.size(), 2u);
    // 510 bytes fill two segments of 255, and only a value below 255 ends a packet, so a zero has
    // to follow. Without it the packet would run on into the next data. The explicit length 3
    // keeps that zero byte in the literal.
    EXPECT_EQ(pages[1].lacing, QByteArray("\xff\xff\x00", 3));
    TOGGfmtInfo back;
    ASSERT_TRUE(back.LocateFile(path));
    EXPECT_EQ(back.Vorbis().Comments(), ogg.Vorbis().Comments());
    EXPECT_TRUE(AudioDecodes(path));
}

TEST(OggWrite, LeadingId3v2TagsAreKept)
{
    TempDir tmp;
    // A ten-byte ID3v2 header whose size field says 0x14 = 20, the number of zero bytes added
    // next; the header itself is not counted, hence 30 in all. The explicit length is needed
    // because the literal contains zero bytes.
    QByteArray id3("ID3\x03\x00\x00\x00\x00\x00\x14", 10);
    id3 += QByteArray(20, '\0');
    const QByteArray original = ReadAll(variantFile(QStringLiteral("ogg-vorbis")));
    const QString path = tmp.file(QStringLiteral("tagged.ogg"));
    ASSERT_TRUE(WriteAll(path, id3 + original));
    TOGGfmtInfo ogg;
    ASSERT_TRUE(ogg.LocateFile(path));
    EXPECT_TRUE(ogg.ID3v2());
    EXPECT_EQ(ogg.ID3v2Size(), 30);
    ogg.Vorbis().SetValue(QStringLiteral("TITLE"), QStringLiteral("x"));
    ASSERT_TRUE(ogg.SaveToFile(path));
    const QByteArray after = ReadAll(path);
    EXPECT_TRUE(after.startsWith(id3));
    // The walk starts behind the tag, since checkPages expects a page at its very first byte.
    checkPages(after, id3.size());
    TOGGfmtInfo back;
    ASSERT_TRUE(back.LocateFile(path));
    // Set as TITLE and asked for as title: the lookup does not depend on case.
    EXPECT_EQ(back.Vorbis().GetValue(u"title"), QStringLiteral("x"));
}

TEST(OggWrite, OtherStreamsAndBrokenFilesAreRefused)
{
    TempDir tmp;
    const QByteArray original = ReadAll(variantFile(QStringLiteral("ogg-vorbis")));
    const auto pages = checkPages(original);
    ASSERT_GE(pages.size(), 3u);

    // A second stream's first page, as a multiplexed file has it.
    QByteArray foreign = original.mid(0, pages[0].size);
    // Another serial number is what makes this page part of a different stream.
    putU32le(foreign.data() + 14, pages[0].serial + 1);
    putU32le(foreign.data() + 22, 0);
    putU32le(foreign.data() + 22, OggCrc32(foreign.constData(), foreign.size()));
    // The copy goes straight after the first page, so both streams open before either one
    // continues.
    const QByteArray multiplexed = original.left(pages[0].size) + foreign + original.mid(pages[0].size);

    // A chained file: a second stream after the end of the first.
    QByteArray second = original;
    for (const Page &p : pages) {
        // Every page needs the new serial and a new CRC, or the second stream would be refused for
        // broken pages instead of for being a second stream.
        putU32le(second.data() + p.offset + 14, p.serial + 7);
        putU32le(second.data() + p.offset + 22, 0);
        putU32le(second.data() + p.offset + 22, OggCrc32(second.constData() + p.offset, p.size));
    }
    const QByteArray chained = original + second;

    struct Case {
        const char *name;
        QByteArray data;
    } cases[] = {
        {"multiplexed", multiplexed},
        {"chained", chained},
        {"cut in the comment packet", original.left(pages[1].offset + 40)},
        {"no identification", original.mid(pages[1].offset)},
    };
    // The cases share one folder and their files stay in it, so the number of files expected there
    // grows by one per case.
    int written = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tmp.file(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_')));
        ++written;
        ASSERT_TRUE(WriteAll(path, c.data));
        TOGGfmtInfo ogg;
        // The result is ignored on purpose: whether the read succeeds may differ between the
        // cases, but the save must be refused in all of them and leave the bytes alone.
        ogg.LocateFile(path);
        ogg.Vorbis().SetValue(QStringLiteral("TITLE"), QStringLiteral("changed"));
        EXPECT_FALSE(ogg.SaveToFile(path));
        EXPECT_EQ(ReadAll(path), c.data);
        // No temporary file left behind.
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).size(), written);
    }
}

TEST(OggWrite, AudioSharingTheLastHeaderPageGetsAPageOfItsOwn)
{
    // Some encoders start the audio on the page where the setup header ends.
    const QByteArray original = ReadAll(variantFile(QStringLiteral("ogg-vorbis")));
    const auto pages = checkPages(original);
    // The indexes below rest on this exact layout: the headers end on page 2, and the audio is on
    // pages 3 and 4.
    ASSERT_EQ(pages.size(), 5u);
    const Page &setupEnd = pages[2];
    const Page &audio = pages[3];
    // One page holds at most 255 lacing values, and their number must fit the single count byte
    // written below.
    ASSERT_LE(setupEnd.lacing.size() + audio.lacing.size(), 255);
    const qsizetype setupBody = setupEnd.size - 27 - setupEnd.lacing.size();
    const qsizetype audioBody = audio.size - 27 - audio.lacing.size();
    // The first 26 bytes are the header up to the segment count, so the merged page keeps the
    // serial and sequence number of the setup page.
    QByteArray merged = original.mid(setupEnd.offset, 26);
    merged.append(char(setupEnd.lacing.size() + audio.lacing.size()));
    // A page stores its whole lacing table before its body, so both tables go in first and the two
    // bodies follow in the same order.
    merged += setupEnd.lacing + audio.lacing;
    merged += original.mid(setupEnd.offset + 27 + setupEnd.lacing.size(), setupBody);
    merged += original.mid(audio.offset + 27 + audio.lacing.size(), audioBody);
    // A page's granule position belongs to the last packet that ends on it, and that is now an
    // audio packet.
    putU64le(merged.data() + 6, audio.granule);
    QByteArray last = original.mid(pages[4].offset);
    // Two pages became one, so the page after them moves down by one; otherwise the numbering
    // would have a gap.
    putU32le(last.data() + 18, pages[4].seq - 1);
    for (QByteArray *p : {&merged, &last}) {
        putU32le(p->data() + 22, 0);
        putU32le(p->data() + 22, OggCrc32(p->constData(), p->size()));
    }
    const QByteArray shared = original.left(setupEnd.offset) + merged + last;
    // Checks the hand-made file itself, so that a later failure points to the save and not to this
    // construction.
    checkPages(shared);

    TempDir tmp;
    const QString path = tmp.file(QStringLiteral("shared.ogg"));
    ASSERT_TRUE(WriteAll(path, shared));
    const QByteArray audioBefore = DecodedAudioHash(path);
    ASSERT_FALSE(audioBefore.isEmpty());
    TOGGfmtInfo ogg;
    ASSERT_TRUE(ogg.LocateFile(path));
    ogg.Vorbis().SetValue(QStringLiteral("TITLE"), QStringLiteral("Ночь"));
    ASSERT_TRUE(ogg.SaveToFile(path));
    const QByteArray once = ReadAll(path);
    const auto after = checkPages(once);
    ASSERT_GE(after.size(), 4u);
    // The second page from the end must again hold just the audio packets, with the lacing and
    // granule position they had before the merge.
    EXPECT_EQ(after[after.size() - 2].lacing, audio.lacing);
    EXPECT_EQ(after[after.size() - 2].granule, audio.granule);
    EXPECT_EQ(DecodedAudioHash(path), audioBefore);
    TOGGfmtInfo again;
    ASSERT_TRUE(again.LocateFile(path));
    EXPECT_EQ(again.Vorbis().GetValue(u"title"), QStringLiteral("Ночь"));
    ASSERT_TRUE(again.SaveToFile(path));
    EXPECT_EQ(ReadAll(path), once);
}

TEST(OggRead, ThroughTheReaderSet)
{
    for (const char *variant : kVariants) {
        SCOPED_TRACE(variant);
        TMetaInfo info;
        info.LoadFromFile(variantFile(QString::fromLatin1(variant)));
        EXPECT_TRUE(info.Ogg.Valid());
        EXPECT_EQ(info.Ogg.Vorbis().GetValue(u"TITLE"), QStringLiteral("Café Noir (Чёрный кофе)"));
        // The same file must not be claimed by the FLAC reader as well.
        EXPECT_FALSE(info.Flac.Valid());
    }
}

TEST(OggRead, DurationWithoutALastPageAndOpusRate)
{
    // A long tag after the last page hides it: Vorbis falls back to the
    // nominal bitrate.
    QByteArray vorbis = ReadAll(variantFile(QStringLiteral("ogg-vorbis")));
    vorbis += QByteArray(70000, 'T');
    TFileStream vs;
    vs.openBytes(vorbis);
    TOGGfmtInfo ogg;
    ASSERT_TRUE(ogg.Locate(vs));
    EXPECT_EQ(ogg.Samples(), 0);
    // The expected duration below divides by this rate, so a zero has to stop the test here.
    ASSERT_GT(ogg.BitRateNominal(), 0);
    EXPECT_EQ(ogg.Duration(), (int64_t(vorbis.size()) / ogg.BitRateNominal() / ogg.Channels() / 125) * 2000);

    // Opus counts at 48 kHz whatever input rate its header names.
    QByteArray opus = ReadAll(variantFile(QStringLiteral("ogg-opus")));
    const auto pages = checkPages(opus);
    // The first page's body starts at 28, after 27 header bytes and one lacing byte, and the input
    // rate is at offset 12 of the Opus header: 8 bytes of name, version, channel count and a
    // two-byte pre-skip. The page is not sealed again, so the read has to accept its old CRC.
    putU32le(opus.data() + 28 + 12, 44100);
    TFileStream os;
    os.openBytes(opus);
    TOGGfmtInfo o;
    ASSERT_TRUE(o.Locate(os));
    EXPECT_EQ(o.SampleRate(), 48000);
    // At 48 samples per millisecond, a granule position of 48000 gives 1000 ms.
    EXPECT_EQ(o.Duration(), std::llrint(double(pages.back().granule) / 48.0));
}

namespace {

// A real JPEG of the given size in pixels, grown to Bytes by data after its
// end, so that its dimensions come from its first bytes.
QByteArray paddedJpeg(int width, int height, qsizetype bytes)
{
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(QColor(200, 90, 30));
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 80);
    // Starts at the encoded size, so an image already longer than asked for is returned as it is,
    // never cut.
    for (qsizetype i = jpeg.size(); i < bytes; ++i) {
        jpeg.append(char((i * 7919) >> 5));
    }
    return jpeg;
}

QString pictureComment(const QByteArray &data, const char *key = "METADATA_BLOCK_PICTURE")
{
    TEmbeddedArt art;
    art.PType = 3;
    art.MIME = QStringLiteral("image/jpeg");
    art.Description = QStringLiteral("Обложка");
    art.PData = data;
    return QString::fromLatin1(key) + u'=' + BuildPictureComment(art);
}

// What a read shows of a file, but for its own timing.
QStringList shown(const TMetaData &md)
{
    QStringList out;
    for (const TTagField &f : md.Fields()) {
        if (f.id != u"_SCAN_TIME") {
            out << f.id + u'=' + f.value;
        }
    }
    out << md.PicParam << QString::number(md.Bitrate) << QString::number(md.Time);
    return out;
}

} // namespace

// A folder scan walks the comment packet page by page and decodes a big
// picture comment from its two ends; whatever the comments hold, it must show
// what the whole read shows, and decode the picture from its ends only when
// the value is clean base64 whose picture block fills it exactly.
TEST(OggRead, HeaderOnlyScanShowsWhatTheWholeReadShows)
{
    const QByteArray front = paddedJpeg(320, 240, 300000);
    const QByteArray back = paddedJpeg(100, 50, 90000);
    QString wrapped = pictureComment(front);
    // Works from the back so that an inserted break does not shift the positions still to come.
    // The last one is at 76, which leaves the 23 characters of the key and its equals sign whole.
    for (qsizetype at = wrapped.size() - wrapped.size() % 76; at > 30; at -= 76) {
        wrapped.insert(at, u'\n');
    }
    // A block that declares more picture bytes than it holds.
    QString overlong;
    {
        TEmbeddedArt art;
        art.MIME = QStringLiteral("image/jpeg");
        art.PData = front;
        QByteArray block = BuildPictureBlock(art);
        // The picture length follows the type (4), the MIME length (4), "image/jpeg" (10), the
        // description length (4) and four numbers (16), so it is at offset 38. This holds only
        // while the description is empty.
        putU32be(block.data() + 4 + 4 + 10 + 4 + 16, uint32_t(front.size() + 5000));
        overlong = QStringLiteral("METADATA_BLOCK_PICTURE=") + QString::fromLatin1(block.toBase64());
    }
    struct Case {
        const char *name;
        QStringList comments;
        bool headOnly; // the scan decodes the picture from its ends
    };
    // Where headOnly is false the scan must leave Pictures empty. An empty first picture comment
    // is enough for that, even with a sound picture behind it.
    const std::vector<Case> cases = {
        {"picture among texts",
         {QStringLiteral("TITLE=Before"), pictureComment(front), QStringLiteral("ALBUM=After")},
         true},
        {"two pictures, the first shown", {pictureComment(front), pictureComment(back), QStringLiteral("TITLE=T")}, true},
        {"lower-case key", {QStringLiteral("TITLE=x"), pictureComment(front, "metadata_block_picture")}, true},
        {"line breaks in the base64", {wrapped, QStringLiteral("TITLE=Wrapped")}, false},
        {"declared length past the end", {overlong, QStringLiteral("TITLE=Long")}, false},
        {"empty first picture comment", {QStringLiteral("METADATA_BLOCK_PICTURE="), pictureComment(back)}, false},
        {"small picture", {pictureComment(paddedJpeg(16, 16, 1200))}, false},
    };
    TempDir tmp;
    for (const char *variant : kVariants) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(variant) + ", " + c.name);
            const QString path = tmp.copy(variantFile(QString::fromLatin1(variant)));
            TOGGfmtInfo writer;
            ASSERT_TRUE(writer.LocateFile(path));
            // Drops the corpus file's own comments, so that each case consists of exactly the list
            // above.
            writer.Vorbis().Clear();
            for (const QString &comment : c.comments) {
                writer.Vorbis().AddComment(comment);
            }
            ASSERT_TRUE(writer.SaveToFile(path));

            const auto full = ReadMetaData(path, false);
            const auto scan = ReadMetaData(path, true);
            EXPECT_EQ(shown(*scan), shown(*full));

            TOGGfmtInfo whole;
            ASSERT_TRUE(whole.LocateFile(path));
            TOGGfmtInfo heads;
            // Has to be set before LocateFile, which does the reading.
            heads.PictureHeadsOnly = true;
            ASSERT_TRUE(heads.LocateFile(path));
            // One picture at most, also in the case with two: only the first is decoded from its
            // ends.
            EXPECT_EQ(heads.Pictures.size(), c.headOnly ? 1u : 0u);
            EXPECT_EQ(heads.BitRate(), whole.BitRate());
            EXPECT_EQ(heads.Vorbis().Vendor(), whole.Vorbis().Vendor());
            // The texts come through unchanged whichever way the pictures went.
            auto texts = [](const TOGGfmtInfo &ogg) {
                QStringList out;
                for (int i = 0; i < ogg.Vorbis().Count(); ++i) {
                    // Picture comments are left out because the two reads may hold them
                    // differently: one decoded from its ends is in Pictures.
                    if (ogg.Vorbis().GetKey(i) != u"METADATA_BLOCK_PICTURE") {
                        out << ogg.Vorbis().Comments().at(i);
                    }
                }
                return out;
            };
            EXPECT_EQ(texts(heads), texts(whole));

            // Cut anywhere in the pictures, the file still reads the texts
            // before the cut as the whole read does, and never crashes.
            const QByteArray bytes = ReadAll(path);
            // 70000 lies just beyond the largest possible page of 27 + 255 + 65025 = 65307 bytes,
            // and the others scale with the file. A cut past the end of a short file leaves it
            // whole.
            for (const qsizetype cut : {qsizetype(200), qsizetype(70000), bytes.size() / 8, bytes.size() / 3}) {
                TFileStream cutWhole;
                cutWhole.openBytes(bytes.left(cut));
                TFileStream cutHeads;
                cutHeads.openBytes(bytes.left(cut));
                TOGGfmtInfo a;
                TOGGfmtInfo b;
                b.PictureHeadsOnly = true;
                // Only agreement is asked for: a cut may make both reads fail, but never just one
                // of them.
                EXPECT_EQ(b.Locate(cutHeads), a.Locate(cutWhole)) << cut;
                EXPECT_EQ(b.HasCommentBlock(), a.HasCommentBlock()) << cut;
                EXPECT_EQ(texts(b), texts(a)) << cut;
            }
        }
    }
}
