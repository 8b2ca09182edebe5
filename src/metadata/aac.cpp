#include "metadata/aac.h"

#include "metadata/id3v2prefix.h"
#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/streamhead.h"
#include "metadata/toolkit/text.h"

namespace {

const int kSampleRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                              16000, 12000, 11025, 8000,  7350,  0,     0,     0};

// Count bits (at most 25) from bit Pos of Data, most significant first;
// bytes past the end read as zeros.
uint32_t ReadBitField(QByteArrayView data, int64_t pos, int count)
{
    const int64_t byte = pos / 8;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const int64_t at = byte + i;
        v = (v << 8) | (at < data.size() ? uint8_t(data[qsizetype(at)]) : 0u);
    }
    const int shift = 32 - int(pos % 8) - count;
    return (v >> shift) & ((1u << count) - 1);
}

// A frame header needs 56 bits; 7 bytes plus the 4-byte read window.
constexpr qsizetype kAdtsHeaderRead = 12;
constexpr int kMaxAdtsFrames = 1000;

} // namespace

void TAACfmtInfo::ResetData()
{
    *this = TAACfmtInfo{};
}

QString TAACfmtInfo::HeaderType() const
{
    static const QString kNames[3] = {QStringLiteral("Unknown"), QStringLiteral("ADIF"), QStringLiteral("ADTS")};
    return FHeaderTypeID >= 0 && FHeaderTypeID < 3 ? kNames[FHeaderTypeID] : kNames[0];
}

QString TAACfmtInfo::MPEGVersion() const
{
    static const QString kNames[3] = {QStringLiteral("Unknown"), QStringLiteral("MPEG-2"), QStringLiteral("MPEG-4")};
    return FMPEGVersionID >= 0 && FMPEGVersionID < 3 ? kNames[FMPEGVersionID] : kNames[0];
}

QString TAACfmtInfo::Profile() const
{
    static const QString kNames[5] = {QStringLiteral("Unknown"), QStringLiteral("AAC Main"), QStringLiteral("AAC LC"),
                                      QStringLiteral("AAC SSR"), QStringLiteral("AAC LTP")};
    return FProfileID >= 0 && FProfileID < 5 ? kNames[FProfileID] : kNames[0];
}

QString TAACfmtInfo::BitRateType() const
{
    static const QString kNames[3] = {QStringLiteral("Unknown"), QStringLiteral("CBR"), QStringLiteral("VBR")};
    return FBitRateTypeID >= 0 && FBitRateTypeID < 3 ? kNames[FBitRateTypeID] : kNames[0];
}

int64_t TAACfmtInfo::Duration() const
{
    if (countedSamples_ > 0 && FSampleRate > 0) {
        return RoundHalfEven(double(countedSamples_) * 1000 / double(FSampleRate));
    }
    if (FBitRate <= 0) {
        return 0;
    }
    // Tags at the end of the file are not audio.
    int64_t audioBytes = FFileSize - audioStart_ - FTagSize;
    if (audioBytes < 0) {
        audioBytes = 0;
    }
    // In milliseconds: short streams (ADIF ones among them) are not 0 s.
    return RoundHalfEven(double(audioBytes) * 8 * 1000 / double(FBitRate));
}

bool TAACfmtInfo::Valid() const
{
    return FHeaderTypeID != 0 && FChannels != 0 && FSampleRate > 0 && FBitRate > 0;
}

bool TAACfmtInfo::Locate(const TFileStream &stream, int64_t AStreamSz)
{
    ResetData();
    audioStart_ = SkipID3v2Tags(stream);
    FFileSize = stream.size();
    FTagSize = AStreamSz > 0 ? AStreamSz : 0;
    const QByteArray head = ReadStreamPadded(stream, audioStart_, 64);
    if (head.startsWith("ADIF")) {
        FHeaderTypeID = 1;
        ParseAdifHeader(head);
    } else if (uint8_t(head[0]) == 0xFF && (uint8_t(head[1]) & 0xF0) == 0xF0) {
        FHeaderTypeID = 2;
        ScanAdtsFrames(stream);
    }
    return true;
}

void TAACfmtInfo::ParseAdifHeader(const QByteArray &head)
{
    // After "ADIF": copyright_id_present, and the 72-bit id when set.
    int64_t p = ReadBitField(head, 32, 1) ? 107 : 35;
    const bool vbr = ReadBitField(head, p, 1) != 0;
    FBitRateTypeID = vbr ? 2 : 1;
    FBitRate = ReadBitField(head, p + 1, 23);
    // Past the bit rate, the element count, (CBR) the buffer fullness and
    // the element tag.
    const int64_t q = vbr ? p + 32 : p + 52;
    FMPEGVersionID = 2;
    FProfileID = int(ReadBitField(head, q, 2)) + 1;
    FSampleRate = kSampleRates[ReadBitField(head, q + 2, 4)];
    FChannels = int(ReadBitField(head, q + 6, 4) + ReadBitField(head, q + 10, 4) + ReadBitField(head, q + 14, 4) +
                    ReadBitField(head, q + 18, 2));
}

void TAACfmtInfo::ScanAdtsFrames(const TFileStream &stream)
{
    StreamWindow window(stream);
    const int64_t audioEnd = FFileSize - FTagSize;
    int64_t a = 0;
    int frames = 0;
    int64_t samples = 0;
    // The bit rate comes from the first frame of a CBR stream and from up to
    // kMaxAdtsFrames frames of a VBR one; the walk goes on over short
    // streams, whose frames then give the exact length.
    int64_t rateBytes = 0;
    int rateFrames = 0;
    bool rateDone = false;
    bool walkEnded = false;
    for (int i = 0; i < kMaxAdtsFrames; ++i) {
        if (audioStart_ + a >= audioEnd) {
            walkEnded = audioStart_ + a == audioEnd;
            break;
        }
        char head[kAdtsHeaderRead];
        window.read(audioStart_ + a, kAdtsHeaderRead, head);
        const QByteArrayView h(head, kAdtsHeaderRead);
        if (ReadBitField(h, 0, 12) != 0xFFF) {
            break;
        }
        const uint32_t frameLength = ReadBitField(h, 30, 13);
        if (frameLength < 7) {
            break;
        }
        if (frames == 0) {
            FMPEGVersionID = ReadBitField(h, 12, 1) ? 1 : 2;
            FProfileID = int(ReadBitField(h, 16, 2)) + 1;
            FSampleRate = kSampleRates[ReadBitField(h, 18, 4)];
            FChannels = int(ReadBitField(h, 23, 3));
            FBitRateTypeID = ReadBitField(h, 43, 11) == 0x7FF ? 2 : 1;
        }
        a += frameLength;
        ++frames;
        samples += 1024 * int64_t(ReadBitField(h, 54, 2) + 1);
        if (!rateDone) {
            rateBytes += frameLength;
            ++rateFrames;
            rateDone = FBitRateTypeID == 1;
        }
        // A CBR stream far longer than the walk could cover is not walked:
        // its bit rate is all that is needed.
        if (frames == 1 && FBitRateTypeID == 1 && audioEnd - audioStart_ > int64_t(frameLength) * kMaxAdtsFrames * 2) {
            break;
        }
    }
    if (rateFrames > 0) {
        FBitRate = RoundHalfEven(double(rateBytes) * 8 / 1024 / rateFrames * double(FSampleRate));
    }
    if (walkEnded) {
        countedSamples_ = samples;
    }
}
