// Monkey's Audio headers built by hand: both header generations, the block
// counts by version, and the contract on short or hostile headers.

#include "metadata/monkey.h"
#include "streamreaders_util.h"

#include <cmath>

using namespace streamtest;

namespace {

struct OldHeader {
    uint16_t version = 3970;
    uint16_t level = 2000;
    uint16_t flags = 0;
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint32_t totalFrames = 2;
    uint32_t finalBlocks = 0;
    uint32_t peak = 0;
};

QByteArray Old(const OldHeader &o, int audio = 1000)
{
    QByteArray f("MAC ");
    ByteWriter w(f);
    w.u16le(o.version);
    w.u16le(o.level);
    w.u16le(o.flags);
    w.u16le(o.channels);
    w.u32le(o.rate);
    w.u32le(0); // header bytes
    w.u32le(0); // terminating bytes
    w.u32le(o.totalFrames);
    w.u32le(o.finalBlocks);
    w.u32le(o.peak);
    w.zeros(audio);
    return f;
}

QByteArray New(uint32_t totalFrames, uint32_t blocksPerFrame, uint32_t finalBlocks, uint16_t level = 2000,
               uint32_t descriptorBytes = 52, uint32_t headerBytes = 24, int audio = 1000)
{
    QByteArray f("MAC ");
    ByteWriter w(f);
    w.u16le(3990);
    w.u16le(0);
    w.u32le(descriptorBytes);
    w.u32le(headerBytes);
    for (int i = 0; i < 5; ++i) {
        w.u32le(0);
    }
    w.zeros(16);
    // A descriptor declared larger than any real one is not padded out.
    if (descriptorBytes > 52 && descriptorBytes < 4096) {
        w.zeros(descriptorBytes - 52);
    }
    w.u16le(level);
    w.u16le(0);
    w.u32le(blocksPerFrame);
    w.u32le(finalBlocks);
    w.u32le(totalFrames);
    w.u16le(16);
    w.u16le(2);
    w.u32le(44100);
    w.zeros(audio);
    return f;
}

TMonkeyfmtInfo Read(const QByteArray &file, int64_t tagSize = 0)
{
    MemStream s(file);
    TMonkeyfmtInfo r;
    r.Locate(s.dev(), tagSize);
    return r;
}

} // namespace

TEST(Monkey, DescriptorHeader)
{
    const QByteArray file = New(3, 294912, 44100);
    const TMonkeyfmtInfo r = Read(file);
    ASSERT_TRUE(r.Valid());
    EXPECT_EQ(r.Version(), 3990);
    EXPECT_EQ(r.VersionStr(), QStringLiteral("3.99"));
    EXPECT_EQ(r.TotalSamples(), 2 * 294912 + 44100);
    EXPECT_EQ(r.Duration(), 14375);
    EXPECT_EQ(r.Bits(), 16);
    EXPECT_EQ(r.ChannelMode(), QStringLiteral("Stereo"));
    EXPECT_EQ(r.CompressionModeStr(), QStringLiteral("Normal"));
    // The bit rate leaves out the tags at the end.
    EXPECT_EQ(Read(file, 500).Bitrate(), std::llround(double(file.size() - 500) * 8 / 14375));
}

TEST(Monkey, LongerDescriptorIsSkipped)
{
    const TMonkeyfmtInfo r = Read(New(1, 294912, 1000, 3000, 60));
    EXPECT_TRUE(r.Valid());
    EXPECT_EQ(r.TotalSamples(), 1000);
    EXPECT_EQ(r.CompressionModeStr(), QStringLiteral("High"));
}

TEST(Monkey, BlocksPerFrameOfTheOldHeader)
{
    struct Row {
        uint16_t version;
        uint16_t level;
        int64_t blocks;
    };
    const Row rows[] = {
        {3970, 2000, 294912}, {3950, 1000, 294912}, {3920, 2000, 73728},
        {3800, 4000, 73728},  {3800, 2000, 9216},   {3700, 4000, 9216},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.version);
        OldHeader o;
        o.version = row.version;
        o.level = row.level;
        o.totalFrames = 2;
        o.finalBlocks = 0;
        const TMonkeyfmtInfo r = Read(Old(o));
        EXPECT_TRUE(r.Valid());
        EXPECT_EQ(r.TotalSamples(), row.blocks);
    }
}

TEST(Monkey, OldHeaderFlagsAndTexts)
{
    OldHeader o;
    o.version = 3800;
    o.level = 2500;
    o.flags = 0x8 | 0x4 | 0x20;
    o.peak = 1 << 22;
    const TMonkeyfmtInfo r = Read(Old(o));
    EXPECT_EQ(r.VersionStr(), QStringLiteral("3.80"));
    EXPECT_EQ(r.CompressionModeStr(), QStringLiteral("2500"));
    EXPECT_EQ(r.Bits(), 24);
    EXPECT_TRUE(r.HasSeekElements());
    EXPECT_TRUE(r.HasPeakLevel());
    EXPECT_DOUBLE_EQ(r.PeakLevelRatio(), 12.5);

    o.flags = 0x1;
    o.channels = 1;
    const TMonkeyfmtInfo mono = Read(Old(o));
    EXPECT_EQ(mono.Bits(), 8);
    EXPECT_EQ(mono.ChannelMode(), QStringLiteral("Mono"));
}

TEST(Monkey, SampleCountsBeyond32Bits)
{
    const TMonkeyfmtInfo r = Read(New(0xFFFFFFFFu, 294912, 7));
    EXPECT_EQ(r.TotalSamples(), int64_t(0xFFFFFFFEu) * 294912 + 7);
    EXPECT_GT(r.Duration(), int64_t(0xFFFFFFFFu));

    // All three fields at their top: no overflow, the count held at its limit.
    const TMonkeyfmtInfo top = Read(New(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu));
    EXPECT_EQ(top.TotalSamples(), INT64_MAX);
}

TEST(Monkey, ZeroFieldsAndShortHeaders)
{
    // No sample rate: no duration, no bit rate, not valid.
    OldHeader o;
    o.rate = 0;
    const TMonkeyfmtInfo noRate = Read(Old(o));
    EXPECT_FALSE(noRate.Valid());
    EXPECT_EQ(noRate.Duration(), 0);
    EXPECT_EQ(noRate.Bitrate(), 0);
    EXPECT_EQ(noRate.Ratio(), 0);

    EXPECT_FALSE(Read(Old(OldHeader{}).left(20)).Valid());
    EXPECT_FALSE(Read(New(3, 294912, 100).left(40)).Valid());
    // A descriptor pointing past the end of the file.
    EXPECT_FALSE(Read(New(3, 294912, 100, 2000, 0x7FFFFFF0u, 24, 0).left(60)).Valid());
    // A header shorter than its known fields leaves the rest zero.
    EXPECT_FALSE(Read(New(3, 294912, 100, 2000, 52, 8)).Valid());
    EXPECT_FALSE(Read(QByteArray("MAC")).Valid());
}

TEST(Monkey, LeadingId3v2TagIsSkipped)
{
    const QByteArray plain = New(3, 294912, 44100);
    const TMonkeyfmtInfo a = Read(plain);
    const TMonkeyfmtInfo b = Read(Id3v2Prefix(2000) + plain);
    EXPECT_TRUE(b.Valid());
    EXPECT_EQ(b.TotalSamples(), a.TotalSamples());
    EXPECT_EQ(b.Duration(), a.Duration());
    EXPECT_EQ(b.Bitrate(), a.Bitrate());
}
