/*
 * Recognises a Musepack stream by its first word after any leading ID3v2 tags and fills one set of
 * fields from it. Locate clears the fields, reads 32 bytes, settles the version and hands over to
 * one of two readers. _ReadOld takes what it needs from those 32 bytes, while _ReadNew fetches a
 * further block and walks its packets. Both rely on the file size and version that Locate stores
 * first, and both work out duration and bitrate last, from the counts and rate already set.
 */
#include "metadata/musepack.h"

#include "metadata/id3v2prefix.h"
#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/streamhead.h"
#include "metadata/toolkit/text.h"

namespace {

const int kSampleRates[4] = {44100, 48000, 37800, 32000};

const char *const kChannelModes[3] = {"Unknown", "Stereo", "Joint Stereo"};

const char *const kProfiles[13] = {"Unknown",     "Thumb",     "Radio",       "Standard",     "Xtreme",
                                   "Insane",      "BrainDead", "--quality 9", "--quality 10", "--quality 0",
                                   "--quality 1", "Telephone", "Experimental"};

// Profile by the high nibble of the profile byte.
const uint8_t kProfileByNibble[16] = {0, 12, 0, 0, 0, 9, 10, 11, 1, 2, 3, 4, 5, 6, 7, 8};

// An id past the table's 13 entries reads as "Unknown"; the bound has to change with the table.
QString ProfileText(uint8_t id)
{
    return QString::fromLatin1(id < 13 ? kProfiles[id] : kProfiles[0]);
}

// Version 8 packet sizes: up to nine bytes of seven bits, most significant
// first; a set top bit means another byte follows.
uint64_t ReadPacketSize(ByteReader &r)
{
    // Bytes 0x81 0x00 give (1 << 7) | 0 = 128. Stopping at nine bytes keeps the value within 63
    // bits, even when the ninth still has its top bit set.
    uint64_t v = 0;
    for (int i = 0; i < 9; ++i) {
        const uint8_t b = r.u8();
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            break;
        }
    }
    return v;
}

} // namespace

void TMPPfmtInfo::ResetData()
{
    FValid = false;
    FChannelModeID = 0;
    FFileSize = 0;
    FFrameCount = 0;
    FSampleRate = 0;
    FBitRate = 0;
    FStreamVersion = 0;
    FProfileID = 0;
    FEncoder.clear();
    FDuration = 0;
    FProfile.clear();
    FChannelMode.clear();
}

bool TMPPfmtInfo::Locate(const TFileStream &stream)
{
    ResetData();
    const int64_t audioStart = SkipID3v2Tags(stream);
    const QByteArray head = stream.readUpTo(audioStart, 32);
    if (head.size() < 32) {
        // The reset fields stay as they are here, so nothing of an earlier file shows through.
        return false;
    }
    FFileSize = stream.size();
    const uint32_t w0 = getU32le(head.constData());
    uint8_t version = 0;
    // Read as little-endian, this is "MP+" followed by the byte 0x07; version 7.1 has 0x17 there.
    if (w0 == 0x072B504D) {
        version = 7;
    } else if (w0 == 0x172B504D) {
        version = 71;
    } else if (head.startsWith("MPCK")) {
        version = 8;
    } else {
        // Versions 4 to 6 keep their number in bits 9 to 12 of the first word.
        switch ((uint8_t(head[1]) % 32) / 2) {
        // A second byte of 0x2E gives 46 % 32 = 14, then 14 / 2 = 7, so version 5. Other results
        // leave the version 0 and the stream not valid.
        case 3:
            version = 4;
            break;
        case 7:
            version = 5;
            break;
        case 11:
            version = 6;
            break;
        default:
            break;
        }
    }
    FStreamVersion = version;
    if (version != 0 && FFileSize > 0) {
        // Validity rests on the signature alone; the readers' results are not consulted.
        FValid = true;
        if (version == 8) {
            _ReadNew(stream, audioStart);
        } else {
            _ReadOld(head, audioStart);
        }
    }
    return true;
}

bool TMPPfmtInfo::_ReadOld(const QByteArray &head, int64_t audioStart)
{
    const auto b = [&head](int i) { return uint8_t(head[i]); };
    const uint32_t w0 = getU32le(head.constData());
    const uint32_t w1 = getU32le(head.constData() + 4);
    const uint8_t version = FStreamVersion;

    const unsigned c = b(27);
    if (c != 0) {
        // The last digit picks the kind: 110 is "Release 1.1", 116 "Beta 1.16" and 115 "--Alpha--
        // 1.15". Zero leaves the encoder empty.
        if (c % 10 == 0) {
            FEncoder = QString::asprintf("Release %u.%u", c / 100, c / 10 % 10);
        } else if (c % 10 == 2 || c % 10 == 4 || c % 10 == 6 || c % 10 == 8) {
            FEncoder = QString::asprintf("Beta %u.%.2u", c / 100, c % 100);
        } else {
            FEncoder = QString::asprintf("--Alpha-- %u.%.2u", c / 100, c % 100);
        }
    }

    FSampleRate = kSampleRates[b(10) % 4];

    if (version == 7 || version == 71) {
        FChannelModeID = (b(11) % 128 >= 64) ? 2 : 1;
    } else {
        FChannelModeID = (b(2) % 128 != 0) ? 2 : 1;
    }
    FChannelMode = QString::fromLatin1(kChannelModes[FChannelModeID]);

    // Version 4 has only a 16-bit count, in the upper half of the word.
    FFrameCount = version == 4 ? (w1 >> 16) : w1;

    FProfileID = (version == 7 || version == 71) ? kProfileByNibble[b(10) >> 4] : 0;
    FProfile = ProfileText(FProfileID);

    FBitRate = (version == 4 || version == 5) ? (w0 >> 23) : 0;
    // Without a stored bitrate the average is used, at 1152 samples a frame: 5,000,000 bytes,
    // 10,000 frames and 44.1 kHz give 153.125, so 153 kbit/s.
    if (FBitRate == 0 && FFrameCount > 0) {
        const double bytes = double(FFileSize - audioStart);
        FBitRate = RoundHalfEven(bytes * 8 * (FSampleRate / 1000.0) / double(FFrameCount) / 1152);
    }
    FDuration = RoundHalfEven(SafeDiv(double(FFrameCount) * 1152, FSampleRate) * 1000);
    return true;
}

bool TMPPfmtInfo::_ReadNew(const TFileStream &stream, int64_t audioStart)
{
    const QByteArray buf = ReadStreamPadded(stream, audioStart + 4, 128);
    ByteReader r(buf);

    // Stream header packet: checksum, version, sample count, beginning
    // silence, then rate index (top 3 bits) and channels - 1 (top 4 bits).
    const qsizetype first = r.pos();
    const QByteArrayView key = r.bytes(2);
    // The size counts from the key's first byte, so a packet at 0 with size 15 is followed by one
    // at 15, however much of it was parsed.
    uint64_t packetSize = ReadPacketSize(r);
    if (key == "SH") {
        r.skip(4);
        FStreamVersion = r.u8();
        const uint64_t samples = ReadPacketSize(r);
        const uint64_t silence = ReadPacketSize(r);
        const uint8_t f = r.u8();
        const uint8_t g = r.u8();
        const unsigned rateIndex = f / 32;
        // Only four rates are defined; another index leaves the rate unknown.
        FSampleRate = rateIndex < 4 ? kSampleRates[rateIndex] : 0;
        FChannelModeID = uint8_t(g / 16 + 1);
        // The comparison keeps the unsigned subtraction from wrapping when the silence is the
        // longer.
        FFrameCount = samples > silence ? int64_t((samples - silence) & 0x7FFFFFFFFFFFFFFFull) : 0;
    }

    // The replay-gain packet follows; the encoder packet is the third.
    if (packetSize <= uint64_t(buf.size()) && r.seek(first + qsizetype(packetSize))) {
        const qsizetype second = r.pos();
        r.skip(2);
        packetSize = ReadPacketSize(r);
        if (packetSize <= uint64_t(buf.size()) && r.seek(second + qsizetype(packetSize))) {
            if (r.bytes(2) == "EI") {
                r.skip(1);
                // A byte of 0xA0 has high nibble 10, which maps to profile 3, "Standard".
                FProfileID = kProfileByNibble[r.u8() >> 4];
            }
        }
    }
    FProfile = ProfileText(FProfileID);

    FChannelMode = QStringLiteral("Channels: ") + QString::number(FChannelModeID);
    FDuration = RoundHalfEven(SafeDiv(double(FFrameCount), FSampleRate) * 1000);
    if (FFrameCount > 0) {
        // Bits per millisecond equal kbit/s, so the duration must be set first. With no samples
        // the bitrate stays 0, which Corrupted() reports.
        FBitRate = RoundHalfEven(SafeDiv(double(FFileSize - audioStart) * 8, double(FDuration)));
    }
    return true;
}
