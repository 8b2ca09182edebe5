/*
 * Checks the MPEG audio reader in two ways: against streams assembled byte by byte in memory, and
 * against MP3 files on disk. The helpers build on one another: a four-byte header is repeated into
 * whole frames, the first frame can be turned into one that carries a VBR header, and the bytes go
 * through a stream into a located result whose accessors are compared with hand-computed values.
 * The frame builder takes its lengths from the reader's own formula, so the literal lengths
 * checked in the first test support the later tests. The disk tests load through the metadata
 * object instead and compare with a manifest or a table.
 */
#include "metadata/mpeg.h"

#include "metadata/metainfo.h"
#include "metadata/toolkit/filestream.h"
#include "support/testsupport.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// MPEG-1 Layer III, 128 kbps, 44100 Hz, stereo: 417 bytes a frame.
const QByteArray kHeader128("\xFF\xFB\x90\x00", 4);

// Each frame is the header followed by 0x55 filler up to the length the header implies. The filler
// holds no 0xFF, so a sync can only be found at a frame start.
QByteArray frames(const QByteArray &header, int count)
{
    const int len = TMpgfmtInfo::FrameLength(TMpgfmtInfo::DecodeHeader(reinterpret_cast<const uint8_t *>(header.data())));
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        out += header + QByteArray(len - 4, '\x55');
    }
    return out;
}

// A first frame holding a VBR header at the side-info offset of MPEG-1 stereo.
QByteArray headerFrame(const char *id, uint32_t frameCount, uint32_t bytes, const QByteArray &vendor)
{
    QByteArray f = frames(kHeader128, 1);
    // Clearing the 32 side-info bytes after the four-byte header puts the tag at 4 + 32 = 36.
    // Replacing equal lengths here and below keeps the frame at 417 bytes, so the next header
    // stays where the search expects it.
    f.replace(4, 32, QByteArray(32, '\0'));
    f.replace(36, 4, id);
    // The numbers of a VBR header are stored most significant byte first.
    auto be = [](uint32_t v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i) {
            b[i] = char(v >> (24 - 8 * i));
        }
        return b;
    };
    // Flags 0x0F announce all four optional fields: frame count, byte count, the 100-byte seek
    // table and quality. They take 4 + 4 + 100 + 4 bytes after the 8 of id and flags, which is why
    // the encoder text goes at 120. Table and quality keep the filler.
    f.replace(36 + 4, 4, be(0x0F));
    f.replace(36 + 8, 4, be(frameCount));
    f.replace(36 + 12, 4, be(bytes));
    f.replace(36 + 120, vendor.size(), vendor);
    return f;
}

// The foot is the number of bytes at the end that are not audio. Locate is expected to return true
// even when no frame is found, so callers must test Valid() themselves.
TMpgfmtInfo locate(const QByteArray &file, int64_t foot = 0)
{
    TMpgfmtInfo m;
    TFileStream s;
    s.openBytes(file);
    EXPECT_TRUE(m.Locate(s, 0, foot));
    return m;
}

// The pointer must lead to at least four bytes; a zero byte inside the literal does no harm
// because no string length is taken.
FrameData decode(const char *header)
{
    return TMpgfmtInfo::DecodeHeader(reinterpret_cast<const uint8_t *>(header));
}

} // namespace

TEST(Mpeg, FrameLengths)
{
    // MPEG-2 Layer I, 32 kbps, 22050 Hz: four-byte slots.
    EXPECT_EQ(TMpgfmtInfo::FrameLength(decode("\xFF\xF7\x10\x00")), 68);
    // Padding adds one slot, which is four bytes in Layer I: 12 * 32000 / 22050 gives 17 slots or
    // 68 bytes, and 18 slots make 72.
    EXPECT_EQ(TMpgfmtInfo::FrameLength(decode("\xFF\xF7\x12\x00")), 72);
    EXPECT_EQ(TMpgfmtInfo::FrameLength(decode("\xFF\xFB\x90\x00")), 417);
    // In Layer III the padding slot is one byte: 144 * 128000 / 44100 is cut to 417, and padding
    // makes it 418.
    EXPECT_EQ(TMpgfmtInfo::FrameLength(decode("\xFF\xFB\x92\x00")), 418);
    // MPEG-2 Layer III, 32 kbps, 22050 Hz.
    EXPECT_EQ(TMpgfmtInfo::FrameLength(decode("\xFF\xF3\x40\xC4")), 104);
    const FrameData f = decode("\xFF\xFB\x90\x6C");
    EXPECT_EQ(f.ModeID, 1);
    EXPECT_TRUE(f.CopyrightBit);
    EXPECT_TRUE(f.OriginalBit);
    EXPECT_FALSE(f.ProtectionBit);
}

TEST(Mpeg, HeaderTest)
{
    // Each rejected header differs from the accepted first one in a single field, so a failure
    // points at the check for that field.
    const struct {
        const char *bytes;
        bool ok;
    } cases[] = {
        {"\xFF\xFB\x90\x00", true},  {"\xFF\xFB\x00\x00", false}, // free format
        {"\xFF\xFB\xF0\x00", false}, {"\xFF\xFB\x9C\x00", false}, // bitrate 15, rate 3
        {"\xFF\xFB\x90\x02", false}, {"\xFF\xEB\x90\x00", false}, // emphasis 2, reserved version
        {"\xFF\xF9\x90\x00", false}, {"\xFE\xFB\x90\x00", false}, // reserved layer, no sync
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TMpgfmtInfo::IsMpegFrameHeader(reinterpret_cast<const uint8_t *>(c.bytes)), c.ok);
    }
}

TEST(Mpeg, SearchSkipsJunkByBlocks)
{
    // Junk of 2000 bytes: the frame at 2000 lies beyond the first block's
    // candidates; the first taken starts in the first 1730 bytes of the next.
    TMpgfmtInfo m = locate(QByteArray(2000, '\0') + frames(kHeader128, 20));
    ASSERT_TRUE(m.Valid());
    // Frames start at 2000, 2417, 2834, 3251 and 3668, and the fifth is the one expected. A change
    // to the block size or the candidate range moves this number.
    EXPECT_EQ(m.Frame().Position, 2000 + 4 * 417);
    EXPECT_EQ(m.dataStart(), 2000 + 4 * 417);

    // A lone header whose next frame is no header is skipped.
    m = locate(QByteArray(10, '\0') + kHeader128 + QByteArray(500, '\0') + frames(kHeader128, 5));
    ASSERT_TRUE(m.Valid());
    // The lone header at 10 would need a successor at 427, which lies among the zeros. The real
    // frames start at 10 + 4 + 500 = 514.
    EXPECT_EQ(m.Frame().Position, 514);

    // Free-format frames and frames with emphasis 2 are never found.
    EXPECT_FALSE(locate(frames(QByteArray("\xFF\xFB\x00\x00", 4), 1) + QByteArray(5000, '\0')).Valid());
    QByteArray emph = frames(kHeader128, 10);
    for (int i = 0; i < 10; ++i) {
        // The low two bits of a header's fourth byte are the emphasis. They do not affect the
        // frame length, so the 417-byte spacing still holds.
        emph[i * 417 + 3] = 2;
    }
    const TMpgfmtInfo none = locate(emph);
    EXPECT_FALSE(none.Valid());
    EXPECT_EQ(none.ValidError(), QStringLiteral("frame not found"));
    EXPECT_EQ(none.VersionStr(), QStringLiteral("MPEG ? Layer ?"));
    EXPECT_EQ(none.ChannelMode(), QStringLiteral("Unknown"));
}

TEST(Mpeg, ConstantBitrateDuration)
{
    QByteArray file = frames(kHeader128, 2);
    // Two real frames are enough for the search, which wants a second header after the first; the
    // zeros only bring the file to a round size.
    file.append(QByteArray(1000000 - file.size(), '\0'));
    TMpgfmtInfo m = locate(file);
    ASSERT_TRUE(m.Valid());
    // The duration comes from the byte count, not from counting frames: 1000000 * 8 / 128 = 62500
    // ms.
    EXPECT_EQ(m.Duration(), 62500);
    EXPECT_EQ(m.BitRate(), 128);
    EXPECT_EQ(m.SampleRate(), 44100);
    EXPECT_FALSE(m.isVBR());
    EXPECT_EQ(m.VersionStr(), QStringLiteral("MPEG 1 Layer III"));
    EXPECT_EQ(m.ChannelMode(), QStringLiteral("Stereo"));
    EXPECT_EQ(m.Emphasis(), QStringLiteral("None"));
    // Tags at the end are no audio.
    m = locate(file + QByteArray(128, 'T'), 128);
    // Counting the 128 tag bytes as audio would give 62508 ms.
    EXPECT_EQ(m.Duration(), 62500);
    EXPECT_EQ(m.dataEnd(), 1000000);
}

TEST(Mpeg, XingAndInfoHeaders)
{
    TMpgfmtInfo m = locate(headerFrame("Xing", 10000, 10000 * 417, "LAME3.99r") + frames(kHeader128, 3));
    ASSERT_TRUE(m.Valid());
    EXPECT_TRUE(m.isVBR());
    // The header's counts win over the four frames really present: 10000 * 1152 samples at 44100
    // Hz last 261224 ms, and 4170000 bytes over that time round to 128 kbps.
    EXPECT_EQ(m.Duration(), 261224);
    EXPECT_EQ(m.BitRate(), 128);
    EXPECT_EQ(m.EncoderID(), 3);

    // An average of 500 kbps is no stream.
    m = locate(headerFrame("Xing", 100, 163265, "LAME3.99r") + frames(kHeader128, 3));
    // 100 frames last 2612 ms, and 163265 bytes in that time make 500 kbps.
    EXPECT_FALSE(m.Valid());
    EXPECT_EQ(m.ValidError(), QStringLiteral("BitRate 500 > 448"));

    // "Info": a constant-bitrate stream with the encoder's tag.
    m = locate(headerFrame("Info", 100, 41700, "LAME3.99r") + frames(kHeader128, 99));
    ASSERT_TRUE(m.Valid());
    EXPECT_FALSE(m.isVBR());
    EXPECT_EQ(m.VBR().ID, QStringLiteral("Info"));
    EXPECT_EQ(m.EncoderID(), 3);
    EXPECT_EQ(m.Vendor(), QStringLiteral("Lame 3.99r"));
    m = locate(headerFrame("Info", 100, 41700, "LAME3.100") + frames(kHeader128, 99));
    EXPECT_EQ(m.Vendor(), QStringLiteral("Lame 3.100"));

    // The header frame of a constant-bitrate stream may have its own
    // bitrate: the stream's is that of the frames after it.
    QByteArray first = headerFrame("Info", 100, 0, "Lavf lame");
    QByteArray body = frames(QByteArray("\xFF\xFB\x50\x00", 4), 200); // 64 kbps
    m = locate(first + body);
    ASSERT_TRUE(m.Valid());
    EXPECT_EQ(m.VBR().ID, QStringLiteral("    "));
    EXPECT_EQ(m.BitRate(), 64);
    // Each 64 kbps frame has 208 bytes, so the body has 41600 and the result is 5200 ms. Adding
    // 32, half the divisor, rounds to the nearest; the 417 bytes of the first frame are not
    // counted.
    EXPECT_EQ(m.Duration(), (body.size() * 8 + 32) / 64);
}

TEST(Mpeg, EncoderTagAtTheEnd)
{
    QByteArray file = frames(kHeader128, 30);
    // The text falls 117 bytes into the last frame, so it overwrites filler and leaves the headers
    // intact.
    file.replace(file.size() - 300, 9, "LAME3.98r");
    TMpgfmtInfo m = locate(file);
    EXPECT_EQ(m.VendorID(), QStringLiteral("LAME3.98r"));
    EXPECT_EQ(m.EncoderID(), 3);
    EXPECT_EQ(m.Vendor(), QStringLiteral("Lame 3.98r"));
}

TEST(Mpeg, CorpusStreamsAgreeWithManifest)
{
    const QDir dir(CorpusDir());
    int seen = 0;
    for (const QString &name : dir.entryList({QStringLiteral("*.mp3")}, QDir::Files)) {
        // The manifest key is the file name without its four-character ".mp3" ending.
        const auto &entry = ManifestEntry(name.chopped(4));
        ASSERT_FALSE(entry.is_null()) << ToStd(name);
        const auto &want = entry["stream"];
        TMetaInfo info;
        info.LoadFromFile(dir.filePath(name));
        const TMpgfmtInfo &m = info.Mpg;
        ASSERT_TRUE(m.Valid()) << ToStd(name) << " " << ToStd(m.ValidError());
        EXPECT_EQ(m.SampleRate(), want["sample_rate"].get<int>()) << ToStd(name);
        EXPECT_NEAR(double(m.Duration()), want["duration_ms"].get<double>(),
                    want["duration_tolerance_ms"].get<double>())
            << ToStd(name);
        // The bitrate is compared only where the manifest gives a number, and in bits per second,
        // while the reader reports kbps.
        if (want["bitrate"].is_number()) {
            EXPECT_EQ(m.BitRate() * 1000, want["bitrate"].get<int>()) << ToStd(name);
        }
        EXPECT_EQ(m.ChannelMode() == u"Mono" ? 1 : 2, want["channels"].get<int>()) << ToStd(name);
        ++seen;
    }
    // Without this minimum an empty directory would pass, since the loop would check nothing.
    EXPECT_GE(seen, 7);
}

TEST(Mpeg, SampleFiles)
{
    MELODEX_NEED_SAMPLES();
    // What the independent reader says of the sample files; the files it
    // cannot read are still read here without harm.
    const struct {
        const char *name;
        bool valid;
        int rate;
        int64_t duration;
        int kbps;
    } cases[] = {
        {"ape-id3v1.mp3", true, 44100, 2105, 32}, {"ape-id3v2.mp3", true, 44100, 2073, 32},
        {"ape.mp3", true, 44100, 2073, 32},       {"bladeenc.mp3", true, 44100, 3553, 64},
        {"duplicate_id3v2.mp3", true, 44100, 131, 128}, {"id3v22-tda.mp3", true, 44100, 896, 32},
        {"lame_vbr.mp3", true, 44100, 1887138, 70},     {"mpeg2.mp3", true, 22050, 5387206, 25},
        {"rare_frames.mp3", true, 44100, 222198, 233}, {"xing.mp3", true, 44100, 2052, 32},
        {"garbage.mp3", true, 44100, -1, -1},          {"excessive_alloc.mp3", false, 0, 0, 0},
        {"invalid-frames1.mp3", true, 44100, -1, -1},  {"invalid-frames2.mp3", true, 44100, -1, -1},
        {"invalid-frames3.mp3", true, 44100, -1, -1},  {"w000.mp3", false, 0, 0, 0},
    };
    for (const auto &c : cases) {
        TMetaInfo info;
        info.LoadFromFile(SampleFile(QStringLiteral("taglib/") + QString::fromLatin1(c.name)));
        const TMpgfmtInfo &m = info.Mpg;
        EXPECT_EQ(m.Valid(), c.valid) << c.name;
        EXPECT_EQ(m.SampleRate(), c.rate) << c.name;
        // A duration of -1 marks files for which only validity and sample rate are checked; the
        // bitrate is then skipped too.
        if (c.duration >= 0) {
            EXPECT_NEAR(double(m.Duration()), double(c.duration), 100.0) << c.name;
            EXPECT_EQ(m.BitRate(), c.kbps) << c.name;
        }
    }
}
