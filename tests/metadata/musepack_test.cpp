// Musepack headers built by hand for the cases the sample files lack.

#include "metadata/musepack.h"
#include "streamreaders_util.h"

using namespace streamtest;

namespace {

// Builds a 32-byte header: signature, version byte, little-endian frame count at 4, then 24 zeros.
// Bytes 10, 11 and 27 can be set by index only because those zeros are already there.
QByteArray Sv7(uint8_t versionByte, uint32_t frames, uint8_t b10, uint8_t b11, uint8_t b27)
{
    QByteArray h("MP+", 3);
    h.append(char(versionByte));
    ByteWriter w(h);
    w.u32le(frames);
    h.append(24, '\0');
    h[10] = char(b10);
    h[11] = char(b11);
    h[27] = char(b27);
    h.append(4000, '\x55'); // audio
    return h;
}

// Size fields of version 8 packets: seven bits a byte, most significant first.
QByteArray PacketSize(uint64_t v)
{
    // The loop runs at least once, so a size of zero still takes one byte.
    QByteArray groups;
    do {
        groups.prepend(char(v & 0x7F));
        v >>= 7;
    } while (v != 0);
    // The high bit marks that another byte follows, so the last byte goes without it. For example
    // 3000 = 23 * 128 + 56 becomes 0x97 0x38.
    for (qsizetype i = 0; i + 1 < groups.size(); ++i) {
        groups[i] = char(groups[i] | 0x80);
    }
    return groups;
}

QByteArray Packet(const char *key, const QByteArray &payload)
{
    // The size counts the key and the size bytes themselves.
    qsizetype total = 2 + 1 + payload.size();
    // The total first assumes a one-byte size field and grows when more are needed: a payload of
    // 3000 gives 3003, which needs two bytes, so 3004 is written.
    if (PacketSize(uint64_t(total)).size() > 1) {
        total += PacketSize(uint64_t(total)).size() - 1;
    }
    return QByteArray(key, 2) + PacketSize(uint64_t(total)) + payload;
}

QByteArray Sv8(uint64_t samples, uint64_t silence, unsigned rateIndex, unsigned channels, uint8_t profileByte)
{
    QByteArray sh("\x01\x02\x03\x04", 4); // checksum
    sh.append(char(8));
    sh += PacketSize(samples) + PacketSize(silence);
    // The rate index sits in the top three bits. The five below are all set, so a reader that
    // fails to mask them off gets a wrong rate.
    sh.append(char(rateIndex << 5 | 0x1F));
    // The channel count is stored less one in the high four bits, so channels must be at least 1.
    sh.append(char((channels - 1) << 4 | 0x08));
    QByteArray ei;
    ei.append(char(profileByte));
    ei.append("\x01\x10\x00", 3);
    QByteArray f("MPCK");
    f += Packet("SH", sh) + Packet("RG", QByteArray(9, '\0')) + Packet("EI", ei);
    f += Packet("AP", QByteArray(3000, '\x33'));
    return f;
}

// The result of Locate is dropped here, so tests that care about success check Valid().
TMPPfmtInfo Read(const QByteArray &file)
{
    MemStream s(file);
    TMPPfmtInfo r;
    r.Locate(s.dev());
    return r;
}

} // namespace

TEST(Musepack, Version7ProfileEncoderAndMode)
{
    const TMPPfmtInfo beta = Read(Sv7(0x07, 100, 0xA0, 0x40, 116));
    EXPECT_TRUE(beta.Valid());
    EXPECT_EQ(beta.StreamVersion(), 7);
    EXPECT_EQ(beta.Profile(), QStringLiteral("Standard"));
    EXPECT_EQ(beta.Encoder(), QStringLiteral("Beta 1.16"));
    EXPECT_EQ(beta.ChannelMode(), QStringLiteral("Joint Stereo"));
    EXPECT_EQ(beta.SampleRate(), 44100);
    EXPECT_EQ(beta.Duration(), 2612); // 100 frames of 1152 samples at 44100 Hz

    // Against the first case, 0xA1 changes only the low bits of byte 10, which select the rate,
    // and the value 110 at byte 27 reads as a release where 116 is a beta and 115 an alpha.
    const TMPPfmtInfo release = Read(Sv7(0x07, 100, 0xA1, 0x00, 110));
    EXPECT_EQ(release.Encoder(), QStringLiteral("Release 1.1"));
    EXPECT_EQ(release.ChannelMode(), QStringLiteral("Stereo"));
    EXPECT_EQ(release.SampleRate(), 48000);

    const TMPPfmtInfo alpha = Read(Sv7(0x07, 100, 0x00, 0x00, 115));
    EXPECT_EQ(alpha.Encoder(), QStringLiteral("--Alpha-- 1.15"));
}

TEST(Musepack, Version71IsReadLikeVersion7)
{
    // The low half of 0x17 is the major version 7 and the high half the minor version 1, reported
    // together as 71.
    const TMPPfmtInfo r = Read(Sv7(0x17, 100, 0xA0, 0x00, 116));
    EXPECT_TRUE(r.Valid());
    EXPECT_EQ(r.StreamVersion(), 71);
    EXPECT_EQ(r.Profile(), QStringLiteral("Standard"));
    EXPECT_EQ(r.Duration(), 2612);
}

TEST(Musepack, Version8Packets)
{
    const TMPPfmtInfo r = Read(Sv8(480000, 0, 1, 2, 0xB0));
    EXPECT_TRUE(r.Valid());
    EXPECT_EQ(r.StreamVersion(), 8);
    EXPECT_EQ(r.SampleRate(), 48000);
    EXPECT_EQ(r.ChannelMode(), QStringLiteral("Channels: 2"));
    // For version 8 this count is in samples, not frames: 480000 at 48000 Hz give the 10000 ms
    // below.
    EXPECT_EQ(r.FrameCount(), 480000);
    EXPECT_EQ(r.Duration(), 10000);
    EXPECT_EQ(r.Profile(), QStringLiteral("Xtreme"));
    EXPECT_GT(r.BitRate(), 0);

    // Beginning silence is not part of the length.
    EXPECT_EQ(Read(Sv8(480000, 48000, 1, 2, 0)).Duration(), 9000);
}

TEST(Musepack, Version8SampleCountsBeyond32Bits)
{
    // The low 32 bits of this count are just 44100, so a reader that cut it to 32 bits would
    // report one second.
    const uint64_t samples = (uint64_t(1) << 36) + 44100;
    const TMPPfmtInfo r = Read(Sv8(samples, 0, 0, 2, 0));
    EXPECT_EQ(uint64_t(r.FrameCount()), samples);
    // Adding 22050, half the rate, rounds to the nearest millisecond.
    EXPECT_EQ(r.Duration(), int64_t((samples * 1000 + 22050) / 44100));
}

TEST(Musepack, UnknownRateIndexAndCutHeadersStaySafe)
{
    // Version 8 defines four rates; a higher index gives an unknown rate.
    const TMPPfmtInfo odd = Read(Sv8(480000, 0, 5, 2, 0));
    // With no known rate there is nothing to divide by, so duration and bitrate must come out as
    // zero too.
    EXPECT_EQ(odd.SampleRate(), 0);
    EXPECT_EQ(odd.Duration(), 0);
    EXPECT_EQ(odd.BitRate(), 0);

    // A version 8 stream cut inside its first packet reads as zeros.
    const TMPPfmtInfo cut = Read(Sv8(480000, 0, 1, 2, 0).left(34));
    // The signature, SH and RG fill the first 30 bytes, so a cut at 34 leaves one payload byte of
    // EI.
    EXPECT_EQ(cut.StreamVersion(), 8);

    // These 24 bytes have a good signature and version but fall short of the 32-byte header, so
    // Locate must fail.
    MemStream shortStream(QByteArray("MP+\x07", 4) + QByteArray(20, '\0'));
    TMPPfmtInfo r;
    EXPECT_FALSE(r.Locate(shortStream.dev()));
    EXPECT_FALSE(r.Valid());

    const TMPPfmtInfo foreign = Read(QByteArray(64, 'x'));
    EXPECT_FALSE(foreign.Valid());
}

// The same stream is read with and without a tag in front, and the results must agree; an equal
// bitrate also checks that the tag is not taken for audio.
TEST(Musepack, LeadingId3v2TagIsSkipped)
{
    const QByteArray plain = Sv8(480000, 0, 1, 2, 0xB0);
    const TMPPfmtInfo a = Read(plain);
    const TMPPfmtInfo b = Read(Id3v2Prefix(300) + plain);
    EXPECT_TRUE(b.Valid());
    EXPECT_EQ(b.SampleRate(), a.SampleRate());
    EXPECT_EQ(b.Duration(), a.Duration());
    EXPECT_EQ(b.BitRate(), a.BitRate());

    const TMPPfmtInfo c = Read(Id3v2Prefix(100) + Sv7(0x07, 100, 0xA0, 0x40, 116));
    EXPECT_EQ(c.StreamVersion(), 7);
    EXPECT_EQ(c.Duration(), 2612);
}
