#include "metadata/wavpack.h"

#include "metadata/id3v2prefix.h"
#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/streamhead.h"
#include "metadata/toolkit/text.h"

#include <algorithm>

namespace {

const int kSampleRates[15] = {6000,  8000,  9600,  11025, 12000, 16000, 22050, 24000,
                              32000, 44100, 48000, 64000, 88200, 96000, 192000};

// Sub-blocks are looked for in this much of the first block: the
// configuration and channel sub-blocks come before the audio bit streams.
constexpr int64_t kSubBlockWindow = 64 * 1024;

} // namespace

void TWVfmtInfo::ResetData()
{
    *this = TWVfmtInfo{};
}

QString TWVfmtInfo::ChannelMode() const
{
    if (FChannels == 1) {
        return QStringLiteral("Mono");
    }
    if (FChannels == 2) {
        return QStringLiteral("Stereo");
    }
    return QStringLiteral("Surround");
}

double TWVfmtInfo::Ratio() const
{
    if (!FValid) {
        return 0;
    }
    return SafeDiv(double(FFileSize), double(FSamples) * FChannels * FBits / 8 + 44) * 100;
}

bool TWVfmtInfo::Locate(const TFileStream &stream, int64_t TagSz)
{
    ResetData();
    FTagSize = TagSz;
    FFileSize = stream.size();
    const int64_t audioStart = SkipID3v2Tags(stream);
    const QByteArray id = stream.readUpTo(audioStart, 4);
    if (id == "RIFF") {
        return _ReadV3(stream, audioStart);
    }
    if (id == "wvpk") {
        return _ReadV4(stream, audioStart);
    }
    return false;
}

// The index of the sample after the last block: the last "wvpk" header
// before the end tags whose block reaches no further than them.
int64_t TWVfmtInfo::LastBlockEnd(const TFileStream &stream, int64_t audioStart) const
{
    // Blocks hold at most a second or so of audio: the last one lies in the
    // final megabyte.
    const int64_t end = FFileSize - FTagSize;
    const int64_t from = std::max(audioStart, end - (int64_t(1) << 20));
    if (end - from < 32) {
        return 0;
    }
    const QByteArray tail = stream.readUpTo(from, end - from);
    for (qsizetype at = tail.lastIndexOf("wvpk"); at >= 0; at = at > 0 ? tail.lastIndexOf("wvpk", at - 1) : -1) {
        if (tail.size() - at < 32) {
            continue;
        }
        const char *p = tail.constData() + at;
        const uint16_t version = getU16le(p + 8);
        const int64_t blockEnd = at + 8 + int64_t(getU32le(p + 4));
        if (version < 0x402 || version > 0x410 || blockEnd > tail.size()) {
            continue;
        }
        const int64_t index = int64_t(getU32le(p + 16)) | int64_t(uint8_t(p[10])) << 32;
        return index + int64_t(getU32le(p + 20));
    }
    return 0;
}

bool TWVfmtInfo::_ReadV4(const TFileStream &stream, int64_t audioStart)
{
    const QByteArray h = ReadStreamPadded(stream, audioStart, 32);
    ByteReader r(h);
    if (r.bytes(4) != "wvpk") {
        return false;
    }
    FValid = true;
    const uint32_t blockSize = r.u32le();
    const uint16_t version = r.u16le();
    r.skip(2); // track, index
    const uint32_t totalSamples = r.u32le();
    r.skip(4); // block index
    const uint32_t blockSamples = r.u32le();
    const uint32_t flags = r.u32le();

    FVersion = version == 0x407 ? 4 : 5;
    FChannels = (flags & 0x4) ? 1 : 2;
    FBits = int((flags % 4) + 1) * 8 - int((flags >> 13) % 32);
    // All ones is the writer's mark for a length it did not know.
    FSamples = totalSamples == 0xFFFFFFFFu ? 0 : totalSamples;
    FBSamples = blockSamples;
    const unsigned rateIndex = (flags >> 23) % 16;
    FSampleRate = (blockSamples != 0 && rateIndex < 15) ? kSampleRates[rateIndex] : 44100;
    FEncoder = (flags & 0x8) ? QStringLiteral("hybrid/lossy") : QStringLiteral("lossless");

    // Metadata sub-blocks: an id byte and a size in words; id bit 0x80 adds
    // two more size bytes, bit 0x40 marks an odd length padded to even.
    int64_t blockEnd = int64_t(blockSize) + 8;
    if (blockEnd > kSubBlockWindow) {
        blockEnd = kSubBlockWindow;
    }
    const QByteArray block = stream.readUpTo(audioStart, qsizetype(blockEnd));
    ByteReader sb(block);
    sb.seek(32);
    int config = -1;
    int customRate = 0;
    int dsdShift = -1;
    while (sb.ok() && sb.remaining() >= 2) {
        const uint8_t sid = sb.u8();
        int64_t size = int64_t(sb.u8()) * 2;
        if (sid & 0x80) {
            size += int64_t(sb.u8()) * 512;
            size += int64_t(sb.u8()) * 131072;
        }
        if (!sb.ok()) {
            break;
        }
        const int64_t padded = size;
        if ((sid & 0x40) && size > 0) {
            size -= 1;
        }
        const qsizetype dataAt = sb.pos();
        if (sid == 0x65 && size > 2 && sb.has(1)) {
            config = uint8_t(sb.current()[0]);
        } else if (sid == 0x0D && size >= 1 && size <= 5 && sb.has(1)) {
            FChannels = uint8_t(sb.current()[0]);
        } else if ((sid & 0x3F) == 0x27 && size >= 3 && sb.has(3) && rateIndex == 15) {
            // A rate the index table lacks (and the byte rate of DSD audio).
            const auto *p = reinterpret_cast<const uint8_t *>(sb.current());
            customRate = int(p[0] | p[1] << 8 | p[2] << 16);
            if (size >= 4 && sb.has(4)) {
                customRate |= int(p[3] & 0x7F) << 24;
            }
        } else if ((sid & 0x3F) == 0x0E && size >= 2 && sb.has(1) && uint8_t(sb.current()[0]) <= 31) {
            // DSD audio is stored in bytes: the first byte is the shift from
            // the stored rate to the bit rate.
            dsdShift = uint8_t(sb.current()[0]);
        }
        if (padded > sb.remaining() || !sb.seek(dataAt + qsizetype(padded))) {
            break;
        }
    }
    if (customRate > 0) {
        FSampleRate = customRate;
    }
    const bool dsd = (flags & 0x80000000u) != 0;
    // DSD: one bit per sample at the stored rate times 2^shift (8 when the
    // DSD sub-block was not seen).
    const int shift = dsd ? (dsdShift >= 0 ? dsdShift : 3) : 0;
    if (FSamples == 0 && totalSamples == 0xFFFFFFFFu) {
        // Written as a stream, with the length unknown: the last block's
        // position and its sample count give it.
        FSamples = LastBlockEnd(stream, audioStart);
    }
    if (dsd) {
        FSampleRate = int(int64_t(FSampleRate) << shift);
        FSamples <<= shift;
        FBSamples <<= shift;
        FBits = 1;
    }
    const double seconds = SafeDiv(double(FSamples), double(FSampleRate));
    FDuration = RoundHalfEven(seconds * 1000);
    if (FDuration > 0) {
        FBitrate = RoundHalfEven(SafeDiv(double(FFileSize - FTagSize) * 8, seconds) / 1000);
    }
    if (config >= 0) {
        if (config & 0x04) {
            FEncoder += QStringLiteral(", very fast");
        } else if (config & 0x02) {
            FEncoder += QStringLiteral(", fast");
        } else if (config & 0x08) {
            FEncoder += QStringLiteral(", high");
        }
    }
    return true;
}

bool TWVfmtInfo::_ReadV3(const TFileStream &stream, int64_t audioStart)
{
    const QByteArray riff = stream.readUpTo(audioStart, 12);
    if (riff.size() < 12 || riff.mid(8, 4) != "WAVE") {
        return false;
    }
    bool result = false;
    bool haveFormat = false;
    int64_t pos = audioStart + 12;
    const int64_t size = stream.size();
    // Only the format and data chunks of the WavPack 3 RIFF are walked.
    while (pos < size) {
        const QByteArray ch = stream.readUpTo(pos, 8);
        if (ch.size() < 8) {
            break;
        }
        const QByteArray cid = ch.left(4);
        const uint32_t csize = getU32le(ch.constData() + 4);
        if (csize == 0) {
            break;
        }
        pos += 8;
        if (cid == "fmt " && csize >= 16) {
            const QByteArray f = ReadStreamPadded(stream, pos, 16);
            ByteReader r(f);
            FValid = true;
            FFormatTag = r.u16le();
            FChannels = r.u16le();
            FSampleRate = r.u32le();
            const uint32_t bytesPerSecond = r.u32le();
            r.skip(2); // block align
            FBits = r.u16le();
            FBitrate = RoundHalfEven(bytesPerSecond / 125.0);
            haveFormat = true;
            result = true;
            pos += int64_t(csize) + (csize & 1);
            continue;
        }
        if (cid != "data" || !haveFormat) {
            break;
        }
        const QByteArray w = ReadStreamPadded(stream, pos, 36);
        ByteReader r(w);
        if (r.bytes(4) != "wvpk") {
            break;
        }
        const uint32_t headerSize = r.u32le();
        FVersion = r.u16le();
        const unsigned bits = r.u16le();
        const unsigned flags = r.u16le();
        r.skip(2); // shift
        const uint32_t totalSamples = r.u32le();
        FChannels = (flags & 0x1) ? 1 : 2;
        FSamples = totalSamples;

        if (bits != 0) {
            if (flags & 0x400) {
                FEncoder = QStringLiteral("Hybrid") +
                           ((flags & 0x80) ? QStringLiteral(" lossless") : QStringLiteral(" lossy"));
                if (flags & 0x8000) {
                    FEncoder += QStringLiteral(" (high)");
                }
            } else if (flags & (0x10 | 0x2)) {
                FEncoder = QString::number(bits + 3) + QStringLiteral("-bit lossy") +
                           ((flags & 0x10) ? QStringLiteral(" high") : QStringLiteral(" fast"));
            } else {
                FEncoder = QString::number(bits + 3) + QStringLiteral("-bit lossy");
            }
        } else if (!(flags & 0x10)) {
            FEncoder = QStringLiteral("Lossless (fast mode)");
        } else if (flags & 0x8000) {
            FEncoder = QStringLiteral("Lossless (high mode)");
        } else {
            FEncoder = QStringLiteral("Lossless");
        }

        if (FSampleRate < 1) {
            FSampleRate = 44100;
        }
        const double exact = double(FSamples) / double(FSampleRate);
        const int64_t seconds = RoundHalfEven(exact);
        FDuration = RoundHalfEven(exact * 1000);
        if (seconds >= 1) {
            FBitrate = RoundHalfEven(double(FFileSize - FTagSize - int64_t(headerSize)) * 8 / (double(seconds) * 1000));
        }
        break;
    }
    return result;
}
