// Raw AAC headers built by hand: ADTS frames (CBR and VBR, with and without
// CRC) and the ADIF header.

#include "metadata/aac.h"
#include "streamreaders_util.h"

#include <cmath>

using namespace streamtest;

namespace {

// Writes bit fields most significant first.
class BitWriter {
public:
    void put(uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            if (bits_ % 8 == 0) {
                out_.append('\0');
            }
            if ((value >> i) & 1) {
                out_[out_.size() - 1] = char(out_[out_.size() - 1] | (0x80 >> (bits_ % 8)));
            }
            ++bits_;
        }
    }
    const QByteArray &bytes() const { return out_; }

private:
    QByteArray out_;
    int64_t bits_ = 0;
};

QByteArray AdtsFrame(int length, unsigned rateIndex, bool vbr, bool crc = false, unsigned channels = 2,
                     bool mpeg2 = false)
{
    BitWriter b;
    b.put(0xFFF, 12);
    b.put(mpeg2 ? 1 : 0, 1);
    b.put(0, 2);           // layer
    b.put(crc ? 0 : 1, 1); // protection absent
    b.put(1, 2);           // profile: LC
    b.put(rateIndex, 4);
    b.put(0, 1);
    b.put(channels, 3);
    b.put(0, 4);
    b.put(uint32_t(length), 13);
    b.put(vbr ? 0x7FF : 0x100, 11);
    b.put(0, 2);
    QByteArray f = b.bytes();
    f.append(length - f.size(), '\x21');
    return f;
}

QByteArray Adif(bool vbr, uint32_t bitrate, unsigned rateIndex, bool copyrightId = false)
{
    BitWriter b;
    for (char c : QByteArray("ADIF")) {
        b.put(uint8_t(c), 8);
    }
    b.put(copyrightId ? 1 : 0, 1);
    if (copyrightId) {
        b.put(0x12345, 24);
        b.put(0x678, 24);
        b.put(0x9AB, 24);
    }
    b.put(0, 1); // original/copy
    b.put(0, 1); // home
    b.put(vbr ? 1 : 0, 1);
    b.put(bitrate, 23);
    b.put(0, 4); // program config elements - 1
    if (!vbr) {
        b.put(0, 20); // buffer fullness
    }
    b.put(0, 4); // element tag
    b.put(1, 2); // object type: LC
    b.put(rateIndex, 4);
    b.put(1, 4); // front elements
    b.put(0, 4); // side
    b.put(1, 4); // back
    b.put(1, 2); // LFE
    b.put(0, 16);
    QByteArray f = b.bytes();
    f.append(2000, '\x5A');
    return f;
}

TAACfmtInfo Read(const QByteArray &file, int64_t tagSize = 0)
{
    MemStream s(file);
    TAACfmtInfo r;
    EXPECT_TRUE(r.Locate(s.dev(), tagSize));
    return r;
}

} // namespace

TEST(Aac, CbrAdtsTakesTheFirstFrameAlone)
{
    const QByteArray file = AdtsFrame(371, 4, false) + AdtsFrame(900, 4, false) + AdtsFrame(900, 4, false);
    const TAACfmtInfo r = Read(file);
    ASSERT_TRUE(r.Valid());
    EXPECT_EQ(r.HeaderType(), QStringLiteral("ADTS"));
    EXPECT_EQ(r.BitRateType(), QStringLiteral("CBR"));
    EXPECT_EQ(r.MPEGVersion(), QStringLiteral("MPEG-4"));
    EXPECT_EQ(r.Profile(), QStringLiteral("AAC LC"));
    EXPECT_EQ(r.SampleRate(), 44100);
    EXPECT_EQ(r.Channels(), 2);
    EXPECT_EQ(r.BitRate(), 127821);
    // The walk covers the stream: three frames of 1024 samples.
    EXPECT_EQ(r.Duration(), 70);

    // Frames with a CRC have the same length fields.
    const TAACfmtInfo crc = Read(AdtsFrame(371, 4, false, true) + AdtsFrame(900, 4, false, true));
    EXPECT_EQ(crc.BitRate(), 127821);
    EXPECT_EQ(Read(AdtsFrame(371, 4, false, false, 1, true)).MPEGVersion(), QStringLiteral("MPEG-2"));
}

TEST(Aac, VbrAdtsAveragesOverTheFirst1000Frames)
{
    QByteArray file;
    for (int i = 0; i < 1000; ++i) {
        file += AdtsFrame(200, 7, true, false, 1);
    }
    for (int i = 0; i < 4000; ++i) {
        file += AdtsFrame(600, 7, true, false, 1);
    }
    const TAACfmtInfo r = Read(file);
    ASSERT_TRUE(r.Valid());
    EXPECT_EQ(r.BitRateType(), QStringLiteral("VBR"));
    EXPECT_EQ(r.SampleRate(), 22050);
    EXPECT_EQ(r.BitRate(), std::llround(200.0 * 8 / 1024 * 22050));
}

TEST(Aac, VbrFramesEndingInATag)
{
    QByteArray audio;
    for (int i = 0; i < 86; ++i) {
        audio += AdtsFrame(i % 2 ? 300 : 500, 4, true);
    }
    const QByteArray tag = QByteArray("APETAGEX") + QByteArray(40000, 'T');
    const TAACfmtInfo r = Read(audio + tag, tag.size());
    // 137812.5 bit/s: halves round to even.
    EXPECT_EQ(r.BitRate(), 137812);
    // 86 frames of 1024 samples; the tag is not audio.
    EXPECT_EQ(r.Duration(), 1997);
}

TEST(Aac, EveryValidRateIndex)
{
    const int rates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
    for (unsigned i = 0; i < 13; ++i) {
        const TAACfmtInfo adts = Read(AdtsFrame(371, i, false));
        EXPECT_EQ(adts.SampleRate(), rates[i]) << i;
        EXPECT_TRUE(adts.Valid()) << i;
    }
    EXPECT_FALSE(Read(AdtsFrame(371, 13, false)).Valid());

    const TAACfmtInfo adif = Read(Adif(false, 128000, 0));
    EXPECT_EQ(adif.SampleRate(), 96000);
    EXPECT_TRUE(adif.Valid());
}

TEST(Aac, AdifHeader)
{
    const QByteArray file = Adif(false, 64000, 4);
    const TAACfmtInfo cbr = Read(file);
    ASSERT_TRUE(cbr.Valid());
    EXPECT_EQ(cbr.HeaderType(), QStringLiteral("ADIF"));
    EXPECT_EQ(cbr.BitRateType(), QStringLiteral("CBR"));
    EXPECT_EQ(cbr.BitRate(), 64000);
    EXPECT_EQ(cbr.SampleRate(), 44100);
    EXPECT_EQ(cbr.Profile(), QStringLiteral("AAC LC"));
    EXPECT_EQ(cbr.MPEGVersion(), QStringLiteral("MPEG-4"));
    EXPECT_EQ(cbr.Channels(), 3); // front, back and LFE elements

    const TAACfmtInfo vbr = Read(Adif(true, 96000, 3, true));
    EXPECT_EQ(vbr.BitRateType(), QStringLiteral("VBR"));
    EXPECT_EQ(vbr.BitRate(), 96000);
    EXPECT_EQ(vbr.SampleRate(), 48000);
    EXPECT_EQ(vbr.Channels(), 3);
}

TEST(Aac, ForeignAndEmptyStreams)
{
    EXPECT_FALSE(Read(QByteArray(50, 'x')).Valid());
    EXPECT_FALSE(Read(QByteArray()).Valid());
    EXPECT_EQ(Read(QByteArray()).Duration(), 0);
    // A zero frame length cannot loop: the walk is bounded.
    const TAACfmtInfo zero = Read(AdtsFrame(7, 4, true).left(7) + QByteArray(100, '\0'));
    // One frame then no sync: the length is estimated from the bit rate.
    EXPECT_EQ(zero.Duration(), std::llround(107.0 * 8 * 1000 / double(zero.BitRate())));
}

TEST(Aac, LeadingId3v2TagIsSkipped)
{
    QByteArray audio;
    for (int i = 0; i < 30; ++i) {
        audio += AdtsFrame(300, 4, true);
    }
    const TAACfmtInfo a = Read(audio);
    const TAACfmtInfo b = Read(Id3v2Prefix(3000) + audio);
    EXPECT_TRUE(b.Valid());
    EXPECT_EQ(b.BitRate(), a.BitRate());
    EXPECT_EQ(b.Duration(), a.Duration());
    EXPECT_EQ(b.SampleRate(), 44100);
}

TEST(Aac, DurationsInMilliseconds)
{
    // A raw ADTS stream of 160 frames, the last one with two raw data
    // blocks: counted, not estimated from the size.
    QByteArray adts;
    for (int i = 0; i < 159; ++i) {
        adts += AdtsFrame(i % 3 ? 380 : 420, 4, false);
    }
    QByteArray two = AdtsFrame(700, 4, false);
    two[6] = char(uint8_t(two[6]) | 1);
    adts += two;
    EXPECT_EQ(Read(adts).Duration(), std::llround(161.0 * 1024 * 1000 / 44100));

    // Longer than the walk: the bit rate and the data size, to the millisecond.
    QByteArray longer;
    for (int i = 0; i < 1200; ++i) {
        longer += AdtsFrame(400, 4, false);
    }
    const TAACfmtInfo l = Read(longer);
    EXPECT_EQ(l.Duration(), std::llround(double(longer.size()) * 8 * 1000 / double(l.BitRate())));

    // ADIF: the bit rate and the data size.
    const QByteArray adif = Adif(false, 64000, 4);
    EXPECT_EQ(Read(adif).Duration(), std::llround(double(adif.size()) * 8 * 1000 / 64000));
    EXPECT_GT(Read(adif).Duration(), 0);
}
