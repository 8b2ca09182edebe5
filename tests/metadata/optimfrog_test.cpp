// OptimFROG headers built by hand.

#include "metadata/optimfrog.h"
#include "streamreaders_util.h"

using namespace streamtest;

namespace {

// The defaults describe ten seconds of stereo: 882000 values over two channels are 441000 samples,
// at 44100 per second. Tests change single fields from there.
struct Fields {
    uint32_t length = 882000;
    uint16_t hiLength = 0;
    uint8_t sampleType = 2;
    uint8_t channelMode = 1;
    uint32_t rate = 44100;
    uint16_t encoder = 0x0C80;
    uint8_t compression = 8;
};

// Writes the fields in file order, followed by zeros in place of audio. The cut-header test relies
// on this order.
QByteArray Ofr(const Fields &h, int audio = 5000)
{
    QByteArray f("OFR ");
    ByteWriter w(f);
    // The size of what follows up to the audio: 4 + 2 + 1 + 1 + 4 + 2 + 1 = 15 bytes.
    w.u32le(15);
    w.u32le(h.length);
    w.u16le(h.hiLength);
    w.u8(h.sampleType);
    w.u8(h.channelMode);
    w.u32le(h.rate);
    w.u16le(h.encoder);
    w.u8(h.compression);
    w.zeros(audio);
    return f;
}

// Reads from memory and reports two things apart: found says whether the header was recognised,
// while Valid() on the result judges its values.
TOFRfmtInfo Read(const QByteArray &file, bool *found = nullptr)
{
    MemStream s(file);
    TOFRfmtInfo r;
    const bool ok = r.Locate(s.dev(), 0);
    if (found) {
        *found = ok;
    }
    return r;
}

} // namespace

TEST(OptimFrog, StereoHeader)
{
    const QByteArray file = Ofr(Fields{});
    bool found = false;
    const TOFRfmtInfo r = Read(file, &found);
    EXPECT_TRUE(found);
    ASSERT_TRUE(r.Valid());
    EXPECT_EQ(r.Samples(), 441000);
    EXPECT_EQ(r.Duration(), 10000);
    EXPECT_EQ(r.Version(), QStringLiteral("4.700"));
    EXPECT_EQ(r.Compression(), QStringLiteral("normal"));
    EXPECT_EQ(r.Bits(), 16);
    EXPECT_EQ(r.ChannelMode(), QStringLiteral("Stereo"));
    // Bits per millisecond are kbit/s, and adding half the divisor rounds to nearest: 5023 bytes
    // give (40184 + 5000) / 10000 = 4.
    EXPECT_EQ(r.BitRate(), (int64_t(file.size()) * 8 + 5000) / 10000);
}

TEST(OptimFrog, SampleCountUsesBothLengthParts)
{
    // The stored count covers all channels: the high part is shifted in
    // before dividing, so its low bit is not lost in stereo.
    Fields h;
    h.length = 0;
    h.hiLength = 1;
    EXPECT_EQ(Read(Ofr(h)).Samples(), int64_t(1) << 31);
    h.length = 6;
    h.hiLength = 3;
    EXPECT_EQ(Read(Ofr(h)).Samples(), ((int64_t(3) << 32) | 6) / 2);
    // Channel mode 0 has one channel, so the same count is no longer halved.
    h.channelMode = 0;
    EXPECT_EQ(Read(Ofr(h)).Samples(), (int64_t(3) << 32) | 6);
}

TEST(OptimFrog, ValidityAndTables)
{
    struct Row {
        uint8_t sampleType;
        uint8_t channelMode;
        uint32_t rate;
        uint8_t compression;
        bool valid;
        int bits;
    };
    // Each invalid row breaks a single field. The bit depth still follows from the sample type
    // alone, so type 2 gives 16 even there.
    const Row rows[] = {
        {0, 0, 8000, 0, true, 8},     {4, 1, 48000, 79, true, 24}, {8, 0, 44100, 8, true, -32},
        {11, 0, 44100, 8, false, 0},  {2, 2, 44100, 8, false, 16}, {2, 0, 0, 8, false, 16},
        {2, 0, 44100, 80, false, 16},
    };
    for (const Row &row : rows) {
        Fields h;
        h.sampleType = row.sampleType;
        h.channelMode = row.channelMode;
        h.rate = row.rate;
        h.compression = row.compression;
        const TOFRfmtInfo r = Read(Ofr(h));
        EXPECT_EQ(r.Valid(), row.valid) << int(row.sampleType);
        EXPECT_EQ(r.Bits(), row.bits) << int(row.sampleType);
    }
    Fields best;
    best.compression = 79;
    EXPECT_EQ(Read(Ofr(best)).Compression(), QStringLiteral("bestnew"));
}

TEST(OptimFrog, ZeroRateAndForeignFiles)
{
    Fields h;
    h.rate = 0;
    const TOFRfmtInfo r = Read(Ofr(h));
    EXPECT_EQ(r.Duration(), 0);
    EXPECT_EQ(r.BitRate(), 0);
    EXPECT_EQ(r.Ratio(), 0);

    bool found = true;
    EXPECT_FALSE(Read(QByteArray(40, 'x'), &found).Valid());
    EXPECT_FALSE(found);
    // A header cut short: the missing fields read as zeros.
    const TOFRfmtInfo cut = Read(Ofr(Fields{}).left(10), &found);
    // Ten bytes hold the name, the size and half of the length, which is enough to be recognised;
    // the rate reads as zero, and that makes the header invalid.
    EXPECT_TRUE(found);
    EXPECT_FALSE(cut.Valid());
}

TEST(OptimFrog, LeadingId3v2TagIsSkipped)
{
    const TOFRfmtInfo r = Read(Id3v2Prefix(500) + Ofr(Fields{}));
    EXPECT_TRUE(r.Valid());
    EXPECT_EQ(r.Duration(), 10000);
}
