// WavPack headers built by hand: version 4/5 blocks with sub-blocks and the
// RIFF form of version 3.

#include "metadata/wavpack.h"
#include "streamreaders_util.h"

using namespace streamtest;

namespace {

QByteArray Block(uint32_t flags, uint32_t totalSamples, const QByteArray &subBlocks = {}, uint16_t version = 0x407,
                 uint32_t blockSamples = 4410)
{
    QByteArray f("wvpk");
    ByteWriter w(f);
    w.u32le(uint32_t(24 + subBlocks.size()));
    w.u16le(version);
    w.u8(0);
    w.u8(0);
    w.u32le(totalSamples);
    w.u32le(0);
    w.u32le(blockSamples);
    w.u32le(flags);
    w.u32le(0);
    f += subBlocks;
    return f;
}

constexpr uint32_t kRate44100 = 9u << 23;

QByteArray V3(uint16_t bits, uint16_t flags, uint32_t totalSamples, int audio = 20000)
{
    QByteArray f("RIFF");
    ByteWriter w(f);
    w.u32le(0);
    w.bytes("WAVE");
    w.bytes("fmt ");
    w.u32le(16);
    w.u16le(1);
    w.u16le(2);
    w.u32le(44100);
    w.u32le(176400);
    w.u16le(4);
    w.u16le(16);
    w.bytes("data");
    w.u32le(uint32_t(36 + audio));
    w.bytes("wvpk");
    w.u32le(36); // header size
    w.u16le(3);
    w.u16le(bits);
    w.u16le(flags);
    w.u16le(0);
    w.u32le(totalSamples);
    w.zeros(16);
    w.zeros(audio);
    return f;
}

TWVfmtInfo Read(const QByteArray &file, int64_t tagSize = 0)
{
    MemStream s(file);
    TWVfmtInfo r;
    r.Locate(s.dev(), tagSize);
    return r;
}

} // namespace

TEST(WavPack, Version4Header)
{
    // Mono, 3 bytes a sample, no shift: 24 bits.
    const TWVfmtInfo r = Read(Block(0x4 | 0x2 | kRate44100, 441000));
    ASSERT_TRUE(r.Valid());
    EXPECT_EQ(r.Version(), 4);
    EXPECT_EQ(r.Channels(), 1);
    EXPECT_EQ(r.ChannelMode(), QStringLiteral("Mono"));
    EXPECT_EQ(r.Bits(), 24);
    EXPECT_EQ(r.SampleRate(), 44100);
    EXPECT_EQ(r.Duration(), 10000);
    EXPECT_EQ(r.Encoder(), QStringLiteral("lossless"));

    const TWVfmtInfo stereo = Read(Block(0x1 | 0x8 | (6u << 23), 22050), 0);
    EXPECT_EQ(stereo.Version(), 4);
    EXPECT_EQ(stereo.Channels(), 2);
    EXPECT_EQ(stereo.Bits(), 16);
    EXPECT_EQ(stereo.SampleRate(), 22050);
    EXPECT_EQ(stereo.Encoder(), QStringLiteral("hybrid/lossy"));
    EXPECT_EQ(Read(Block(0x1, 100, {}, 0x410)).Version(), 5);
}

TEST(WavPack, RateIndex15AndEmptyBlocksGive44100)
{
    EXPECT_EQ(Read(Block(0x1 | (15u << 23), 1000)).SampleRate(), 44100);
    EXPECT_EQ(Read(Block(0x1 | (3u << 23), 1000, {}, 0x407, 0)).SampleRate(), 44100);
}

TEST(WavPack, SubBlocksGiveModeAndChannels)
{
    // Configuration (id 0x25 with the odd-length bit): three bytes, padded.
    QByteArray sub("\x65\x02\x04\x00\x00\x00", 6);
    // Channel information: two bytes, four channels.
    sub += QByteArray("\x0D\x01\x04\x33", 4);
    // A big audio sub-block (id bit 0x80: 24-bit size) to walk past.
    sub += QByteArray("\x8A\x00\x02\x00", 4) + QByteArray(1024, '\x11');
    const TWVfmtInfo r = Read(Block(0x1 | kRate44100, 44100, sub));
    EXPECT_EQ(r.Encoder(), QStringLiteral("lossless, very fast"));
    EXPECT_EQ(r.Channels(), 4);
    EXPECT_EQ(r.ChannelMode(), QStringLiteral("Surround"));

    QByteArray fast("\x65\x02\x02\x00\x00\x00", 6);
    EXPECT_EQ(Read(Block(0x1 | kRate44100, 44100, fast)).Encoder(), QStringLiteral("lossless, fast"));
    QByteArray high("\x65\x02\x08\x00\x00\x00", 6);
    EXPECT_EQ(Read(Block(0x1 | kRate44100, 44100, high)).Encoder(), QStringLiteral("lossless, high"));

    // Sub-block sizes that run past the block end stop the walk safely.
    QByteArray bad("\xE5\xFF\xFF\xFF\x04", 5);
    EXPECT_EQ(Read(Block(0x1 | kRate44100, 44100, bad)).Encoder(), QStringLiteral("lossless"));
}

// The block with its index (the first sample it holds) set.
QByteArray Indexed(QByteArray block, uint32_t index)
{
    for (int i = 0; i < 4; ++i) {
        block[16 + i] = char(index >> (8 * i));
    }
    return block;
}

TEST(WavPack, UnknownLengthTakesTheLastBlock)
{
    // All ones marks a length the encoder did not know (a piped encode): the
    // last block's index and sample count give it.
    QByteArray file;
    for (uint32_t i = 0; i < 10; ++i) {
        file += Indexed(Block(0x1 | kRate44100, 0xFFFFFFFFu, QByteArray(200, '\0')), i * 4410);
    }
    const QByteArray tag = QByteArray("APETAGEX") + QByteArray(100, 'T');
    const TWVfmtInfo r = Read(file + tag, tag.size());
    EXPECT_TRUE(r.Valid());
    EXPECT_EQ(r.Samples(), 44100);
    EXPECT_EQ(r.Duration(), 1000);
    EXPECT_GT(r.Bitrate(), 0);

    // No block found: no length, never a guess.
    const TWVfmtInfo one = Read(Block(0x1 | kRate44100, 0xFFFFFFFFu).left(31));
    EXPECT_EQ(one.Duration(), 0);
}

TEST(WavPack, DsdRateAndBits)
{
    // DSD64 stored as bytes: a rate of 352800 in its sub-block, shift 3.
    QByteArray subs;
    ByteWriter w(subs);
    w.u8(0x27);
    w.u8(2);
    w.u32le(352800);
    w.u8(0x0E);
    w.u8(1);
    w.u8(3);
    w.u8(0);
    const TWVfmtInfo r = Read(Block(0x80000000u | (15u << 23) | 0x4, 352800, subs) + QByteArray(4000, '\0'));
    ASSERT_TRUE(r.Valid());
    EXPECT_EQ(r.SampleRate(), 2822400);
    EXPECT_EQ(r.Bits(), 1);
    EXPECT_EQ(r.Duration(), 1000);
}

TEST(WavPack, Version3InRiff)
{
    // 60.4 seconds: the bit rate is computed over 60 whole seconds.
    const QByteArray file = V3(0, 0x10, 2663640);
    const TWVfmtInfo r = Read(file, 100);
    ASSERT_TRUE(r.Valid());
    EXPECT_EQ(r.Version(), 3);
    EXPECT_EQ(r.Channels(), 2);
    EXPECT_EQ(r.SampleRate(), 44100);
    EXPECT_EQ(r.Bits(), 16);
    EXPECT_EQ(r.Duration(), 60400);
    EXPECT_EQ(r.Encoder(), QStringLiteral("Lossless"));
    EXPECT_EQ(r.Bitrate(), (int64_t(file.size() - 100 - 36) * 8 + 30000) / 60000);

    struct Row {
        uint16_t bits;
        uint16_t flags;
        const char *text;
    };
    const Row rows[] = {
        {0, 0x0, "Lossless (fast mode)"},
        {0, 0x10 | 0x8000, "Lossless (high mode)"},
        {5, 0x400 | 0x80, "Hybrid lossless"},
        {5, 0x400 | 0x8000, "Hybrid lossy (high)"},
        {5, 0x10, "8-bit lossy high"},
        {5, 0x2, "8-bit lossy fast"},
        {5, 0x0, "8-bit lossy"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(Read(V3(row.bits, row.flags, 44100)).Encoder(), QString::fromLatin1(row.text));
    }
    EXPECT_EQ(Read(V3(0, 0x1, 44100)).Channels(), 1);
}

TEST(WavPack, ShortAndForeignFiles)
{
    EXPECT_FALSE(Read(QByteArray("RIFF\x10\x00\x00\x00WAV", 11)).Valid());
    EXPECT_FALSE(Read(QByteArray(100, '\0')).Valid());
    // A header cut short reads its missing fields as zeros.
    const TWVfmtInfo cut = Read(Block(0x1 | kRate44100, 44100).left(12));
    EXPECT_TRUE(cut.Valid());
    EXPECT_EQ(cut.Duration(), 0);
    EXPECT_EQ(cut.Bitrate(), 0);
}

TEST(WavPack, LeadingId3v2TagIsSkipped)
{
    const QByteArray plain = Block(0x4 | 0x1 | kRate44100, 441000);
    const TWVfmtInfo a = Read(plain);
    const TWVfmtInfo b = Read(Id3v2Prefix(700) + plain);
    EXPECT_TRUE(b.Valid());
    EXPECT_EQ(b.Channels(), a.Channels());
    EXPECT_EQ(b.Duration(), a.Duration());
}
