/*
 * Reads the header of a Monkey's Audio stream and works out its length and bitrate. Locate resets
 * the object, steps over leading ID3v2 tags, checks the signature and then follows one of two
 * header layouts, chosen by the version. Both fill the same fields and frame counts, which the
 * shared arithmetic at the end uses. FValid is set last, so an early return leaves the object
 * invalid even if some fields are filled.
 */
#include "metadata/monkey.h"

#include "metadata/id3v2prefix.h"
#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/streamhead.h"
#include "metadata/toolkit/text.h"

#include <cstdint>

namespace {

const char *const kCompression[7] = {"Unknown", "Fast", "Normal", "High", "Extra High", "Insane", "BrainDead"};

QString CompressionText(int level)
{
    // Only whole thousands up to 6000 index the seven names: 2000 gives "Normal", while 2500 is
    // shown as the number itself.
    if (level >= 0 && level <= 6000 && level % 1000 == 0) {
        return QString::fromLatin1(kCompression[level / 1000]);
    }
    return QString::number(level);
}

} // namespace

void TMonkeyfmtInfo::ResetData()
{
    *this = TMonkeyfmtInfo{};
}

QString TMonkeyfmtInfo::ChannelMode() const
{
    switch (FChannels) {
    case 0:
        return QStringLiteral("Unknown");
    case 1:
        return QStringLiteral("Mono");
    case 2:
        return QStringLiteral("Stereo");
    default:
        return QStringLiteral("Surround");
    }
}

double TMonkeyfmtInfo::Ratio() const
{
    if (!FValid) {
        return 0;
    }
    // The file size as a percentage of the unpacked samples plus 44 bytes. One second of 16-bit
    // stereo at 44100 Hz is 176400 + 44 bytes, so a file of 88222 gives 50.
    return SafeDiv(double(FFileSize), double(FChannels) * double(FTotalSamples) * FBits / 8 + 44) * 100;
}

bool TMonkeyfmtInfo::Locate(const TFileStream &stream, int64_t TagSz)
{
    ResetData();
    FFileSize = stream.size();
    const int64_t audioStart = SkipID3v2Tags(stream);
    const QByteArray id = stream.readUpTo(audioStart, 6);
    // Four signature bytes and the two-byte version must all be present.
    if (id.size() < 6 || !id.startsWith("MAC ")) {
        return false;
    }
    FVersion = getU16le(id.constData() + 4);
    FVersionStr = QString::number(FVersion / 1000.0, 'f', 2).rightJustified(4);

    uint32_t blocksPerFrame = 0;
    uint32_t finalFrameBlocks = 0;
    uint32_t totalFrames = 0;
    if (FVersion < 3980) {
        // The fields read below add up to exactly these 30 bytes.
        const QByteArray h = stream.readUpTo(audioStart + 6, 30);
        if (h.size() < 30) {
            return false;
        }
        ByteReader r(h);
        FCompressionMode = r.u16le();
        FFormatFlags = r.u16le();
        FChannels = r.u16le();
        FSampleRate = r.u32le();
        r.skip(8); // header bytes, terminating bytes
        totalFrames = r.u32le();
        finalFrameBlocks = r.u32le();
        const uint32_t peak = r.u32le();

        // 16 bits unless a flag says otherwise; with both flags set, 24 wins because it is tested
        // last.
        FBits = 16;
        if (FFormatFlags & 0x1) {
            FBits = 8;
        }
        if (FFormatFlags & 0x8) {
            FBits = 24;
        }
        FHasSeekElements = FFormatFlags & 0x4;
        FWavNotStored = FFormatFlags & 0x10;
        FHasPeakLevel = FFormatFlags & 0x20;
        if (FHasPeakLevel) {
            FPeakLevel = peak;
            FPeakLevelRatio = double(peak) / double(int64_t(1) << FBits) / 2 * 100;
        }
        // The old header stores no frame length, so version and level decide it: version 3850
        // gives 73728 at level 4000 but 9216 at level 2000.
        if (FVersion >= 3950) {
            blocksPerFrame = 294912;
        } else if (FVersion >= 3900 || (FVersion >= 3800 && FCompressionMode == 4000)) {
            blocksPerFrame = 73728;
        } else {
            blocksPerFrame = 9216;
        }
    } else {
        const QByteArray d = stream.readUpTo(audioStart + 6, 46);
        if (d.size() < 46) {
            return false;
        }
        ByteReader r(d);
        r.skip(2); // padding
        const uint32_t descriptorBytes = r.u32le();
        const uint32_t headerBytes = r.u32le();
        // The descriptor may grow in later versions: the header follows it.
        int64_t headerAt = audioStart + 6 + 46;
        // 52 is the 6 bytes read first plus these 46. A descriptor of 60 bytes moves the header 8
        // further on.
        if (descriptorBytes > 52) {
            headerAt += descriptorBytes - 52;
        }
        // Only the bytes the header claims to have must be present. With 16, the frame counts are
        // read but bits, channels and rate become zero, so the stream ends up invalid.
        const qsizetype want = headerBytes < 24 ? qsizetype(headerBytes) : 24;
        qsizetype got = 0;
        const QByteArray h = ReadStreamPadded(stream, headerAt, 24, &got);
        if (got < want) {
            return false;
        }
        // A header shorter than its 24 known bytes leaves the rest zero.
        QByteArray known = h.left(want);
        known.append(24 - want, '\0');
        ByteReader hr(known);
        FCompressionMode = hr.u16le();
        FFormatFlags = hr.u16le();
        blocksPerFrame = hr.u32le();
        finalFrameBlocks = hr.u32le();
        totalFrames = hr.u32le();
        FBits = hr.u16le();
        FChannels = hr.u16le();
        FSampleRate = hr.u32le();
    }

    // Every frame but the last is full: 3 frames of 73728 with 1000 in the last make 148456
    // samples. The test also keeps totalFrames - 1 from wrapping at zero.
    if (totalFrames > 0) {
        // Three 32-bit fields: the product fits 64 unsigned bits; a count
        // beyond the signed range is no real file and is held at its top.
        const uint64_t total = uint64_t(totalFrames - 1) * blocksPerFrame + finalFrameBlocks;
        FTotalSamples = total > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(total);
    }
    FCompressionModeStr = CompressionText(FCompressionMode);

    FDuration = RoundHalfEven(SafeDiv(double(FTotalSamples), double(FSampleRate)) * 1000);
    // Leading and trailing tags are not audio; if they exceed the file size, the count is held at
    // zero.
    int64_t audioBytes = FFileSize - (audioStart + TagSz);
    if (audioBytes < 0) {
        audioBytes = 0;
    }
    // Bits per millisecond equal kbit/s, so no further factor is needed: 1000000 bytes in 40000 ms
    // give 200.
    FBitrate = RoundHalfEven(SafeDiv(double(audioBytes) * 8, double(FDuration)));

    FValid = FBits >= 1 && FSampleRate >= 1 && FTotalSamples >= 1 && FChannels >= 1;
    return FValid;
}
