// TTA headers built by hand.

#include "metadata/tta.h"
#include "streamreaders_util.h"

#include <cmath>

using namespace streamtest;

namespace {

// The header takes 22 bytes: 4 of magic, three 16-bit and three 32-bit little-endian fields. With
// the default audio the file is 10022 bytes. The CRC is a fixed pattern that is not computed from
// the fields, so the tests need a reader that reports it without refusing a mismatch.
QByteArray Tta(uint16_t channels, uint16_t bits, uint32_t rate, uint32_t samples, int audio = 10000)
{
    QByteArray f("TTA1");
    ByteWriter w(f);
    w.u16le(1);
    w.u16le(channels);
    w.u16le(bits);
    w.u32le(rate);
    w.u32le(samples);
    w.u32le(0xDEADBEEF);
    w.zeros(audio);
    return f;
}

TTTAfmtInfo Read(const QByteArray &file, bool *found = nullptr)
{
    MemStream s(file);
    TTTAfmtInfo r;
    const bool ok = r.Locate(s.dev(), 0);
    if (found) {
        *found = ok;
    }
    return r;
}

} // namespace

TEST(Tta, Header)
{
    const QByteArray file = Tta(2, 16, 44100, 441000);
    bool found = false;
    const TTTAfmtInfo r = Read(file, &found);
    EXPECT_TRUE(found);
    ASSERT_TRUE(r.Valid());
    EXPECT_EQ(r.AudioFormat(), 1);
    EXPECT_EQ(r.Channels(), 2);
    EXPECT_EQ(r.Bits(), 16);
    EXPECT_EQ(r.SampleRate(), 44100);
    EXPECT_EQ(r.Samples(), 441000);
    EXPECT_EQ(r.CRC32(), 0xDEADBEEFu);
    EXPECT_EQ(r.Duration(), 10000);
    // 441000 samples at 44100 Hz last 10 seconds, so 10022 * 8 / 10 / 1000 = 8.02 rounds to 8
    // kbit/s. The whole file counts, header included.
    EXPECT_EQ(r.Bitrate(), std::llround(double(file.size()) * 8 / 10 / 1000));
    EXPECT_GT(r.Ratio(), 0);
}

TEST(Tta, ZeroRateGivesNoDurationOrBitRate)
{
    const TTTAfmtInfo r = Read(Tta(2, 16, 0, 441000));
    EXPECT_TRUE(r.Valid());
    EXPECT_EQ(r.Duration(), 0);
    EXPECT_EQ(r.Bitrate(), 0);
    const TTTAfmtInfo none = Read(Tta(2, 16, 44100, 0));
    EXPECT_EQ(none.Duration(), 0);
    EXPECT_EQ(none.Bitrate(), 0);
}

TEST(Tta, ShortAndForeignFiles)
{
    // Starts as true so that the false below can only come from Locate.
    bool found = true;
    EXPECT_FALSE(Read(QByteArray("TTA2") + QByteArray(30, '\0'), &found).Valid());
    EXPECT_FALSE(found);
    // Cut inside the header: the rest reads as zeros.
    const TTTAfmtInfo cut = Read(Tta(2, 16, 44100, 441000).left(10), &found);
    EXPECT_TRUE(found);
    // The ten bytes kept end right after the bit depth, so the channels survive and the sample
    // rate is the first field lost.
    EXPECT_EQ(cut.Channels(), 2);
    EXPECT_EQ(cut.SampleRate(), 0);
    EXPECT_EQ(cut.Duration(), 0);
}

TEST(Tta, LeadingId3v2TagIsSkipped)
{
    // Two tags in a row, the first with a footer.
    QByteArray first = Id3v2Prefix(50);
    // Byte 5 holds the tag's flags, and 0x10 announces a footer. The tag's size field does not
    // count the 10 footer bytes, so the first tag spans 10 + 50 + 10 bytes and the second starts
    // at offset 70.
    first[5] = char(0x10);
    first += QByteArray("3DI\x04\x00\x10", 6) + QByteArray(4, '\0');
    const TTTAfmtInfo r = Read(first + Id3v2Prefix(80) + Tta(1, 24, 48000, 96000));
    EXPECT_TRUE(r.Valid());
    EXPECT_EQ(r.Channels(), 1);
    EXPECT_EQ(r.Bits(), 24);
    EXPECT_EQ(r.Duration(), 2000);
}
