/*
 * Finds the first MPEG audio frame at or after a given position and derives stream values,
 * validity and an encoder name from it. Locate resets the object, feeds blocks to
 * SearchFirstFrame, sets the data range and finishes with EvaluateValidity. A candidate frame
 * counts only if a second header stands where its computed length ends; the VBR header inside it
 * is then parsed. The getters work from the stored FFrame, nextFrame_, FVBR and FVendorID without
 * touching the stream, so they describe the last Locate.
 */
#include "metadata/mpeg.h"

#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/filestream.h"
#include "metadata/toolkit/text.h"

#include <QByteArray>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// kbps by [MPEG-1 / MPEG-2 and 2.5][Layer I, II, III][index]
constexpr int kBitRates[2][3][16] = {
    {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    },
    {
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    },
};

// Hz by [VersionID][SampleRateID]
constexpr int kSampleRates[4][4] = {
    {11025, 12000, 8000, 0},
    {0, 0, 0, 0},
    {22050, 24000, 16000, 0},
    {44100, 48000, 32000, 0},
};

// The texts each MPEG file read names, made once.
using Texts4 = std::array<QString, 4>;
const Texts4 &versionTexts()
{
    // Indexed by the header's two-bit version field as stored, where 1 is reserved; the order must
    // match kSampleRates.
    static const Texts4 kTexts{QStringLiteral("MPEG 2.5"), QStringLiteral("MPEG ?"), QStringLiteral("MPEG 2"),
                               QStringLiteral("MPEG 1")};
    return kTexts;
}
const Texts4 &layerTexts()
{
    static const Texts4 kTexts{QStringLiteral("Layer ?"), QStringLiteral("Layer III"), QStringLiteral("Layer II"),
                               QStringLiteral("Layer I")};
    return kTexts;
}
const std::array<QString, 5> &modeTexts()
{
    // A decoded header yields only 0 to 3 here; the fifth text answers a mode of 4 or more, which
    // ChannelMode clamps to 4.
    static const std::array<QString, 5> kTexts{QStringLiteral("Stereo"), QStringLiteral("Joint Stereo"),
                                               QStringLiteral("Dual Channel"), QStringLiteral("Mono"),
                                               QStringLiteral("Unknown")};
    return kTexts;
}
const Texts4 &emphasisTexts()
{
    static const Texts4 kTexts{QStringLiteral("None"), QStringLiteral("50/15 ms"), QStringLiteral("Unknown"),
                               QStringLiteral("CCIT J.17")};
    return kTexts;
}
// Made once: every MPEG file read names its encoder.
const QString &encoderText(int id)
{
    // The position is the encoder ID that VbrEncoderID and CbrEncoderGuess return as a bare
    // number, so reordering this table means changing both.
    static const QString kTexts[8] = {
        QStringLiteral("Unknown"), QStringLiteral("Xing"), QStringLiteral("FhG"),   QStringLiteral("Lame"),
        QStringLiteral("Blade"),   QStringLiteral("GoGo"), QStringLiteral("Shine"), QStringLiteral("QDesign"),
    };
    return kTexts[std::clamp(id, 0, 7)];
}

enum { kStereo = 0, kJointStereo = 1, kDualChannel = 2, kMono = 3 };
enum { kLayerIII = 1, kLayerII = 2, kLayerI = 3 };
enum { kMpeg25 = 0, kMpeg2 = 2, kMpeg1 = 3 };

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. This holds only while the thread's
// floating-point rounding mode is the default.
int64_t roundHalfEven(double v)
{
    return int64_t(std::nearbyint(v)); // the default rounding mode is to nearest, ties to even
}

QString latin1(QByteArrayView v)
{
    return QString::fromLatin1(v.data(), v.size());
}

} // namespace

// Needs four readable bytes. Besides the eleven sync bits it rejects reserved version, layer,
// sample rate and emphasis values, and bit rate indexes 0 and 15, for which the table has no rate.
// FrameLength therefore gets a nonzero bit rate and sample rate for a header accepted here.
bool TMpgfmtInfo::IsMpegFrameHeader(const uint8_t *b)
{
    return b[0] == 0xFF && b[1] >= 0xE0 && ((b[1] >> 3) & 3) != 1 && ((b[1] >> 1) & 3) != 0 && b[2] < 0xF0 &&
           b[2] > 0x0F && ((b[2] >> 2) & 3) != 3 && (b[3] & 3) != 2;
}

// Splits the fields without checking them. For FF FB 90 00 the version is 3, the layer 1, the bit
// rate index 9 and the sample rate index 0: MPEG 1 Layer III, 128 kbps, 44100 Hz.
FrameData TMpgfmtInfo::DecodeHeader(const uint8_t *b)
{
    FrameData f;
    std::copy(b, b + 4, f.Data);
    f.VersionID = (b[1] >> 3) & 3;
    f.LayerID = (b[1] >> 1) & 3;
    // Stored inverted: a 0 bit in the header means that a checksum is present, so true here means
    // protected.
    f.ProtectionBit = (b[1] & 1) == 0;
    f.BitRateID = b[2] >> 4;
    f.SampleRateID = (b[2] >> 2) & 3;
    f.PaddingBit = (b[2] & 2) != 0;
    f.PrivateBit = (b[2] & 1) != 0;
    f.ModeID = b[3] >> 6;
    f.ModeExtensionID = (b[3] >> 4) & 3;
    f.CopyrightBit = (b[3] & 8) != 0;
    f.OriginalBit = (b[3] & 4) != 0;
    f.EmphasisID = b[3] & 3;
    return f;
}

int TMpgfmtInfo::BitRateOf(const FrameData &f)
{
    if (f.VersionID == 1 || f.LayerID < 1 || f.LayerID > 3 || f.BitRateID < 0 || f.BitRateID > 15) {
        return 0;
    }
    // The layer field runs opposite to the table's rows: Layer I (3) is row 0 and Layer III (1) is
    // row 2. MPEG 2 and 2.5 share the second half.
    return kBitRates[f.VersionID == kMpeg1 ? 0 : 1][3 - f.LayerID][f.BitRateID];
}

int TMpgfmtInfo::SampleRateOf(const FrameData &f)
{
    if (f.VersionID < 0 || f.VersionID > 3 || f.SampleRateID < 0 || f.SampleRateID > 3) {
        return 0;
    }
    return kSampleRates[f.VersionID][f.SampleRateID];
}

// Samples per frame divided by 8, so that coefficient * bits per second / sample rate gives bytes
// per frame: 1152 samples give 144, 576 give 72 and 384 give 48. BitRate and Duration use the same
// factor in reverse.
int TMpgfmtInfo::FrameCoefficient(const FrameData &f)
{
    if (f.LayerID == kLayerI) {
        return 48;
    }
    if (f.VersionID == kMpeg1) {
        return 144;
    }
    return f.LayerID == kLayerII ? 144 : 72;
}

int TMpgfmtInfo::FramePadding(const FrameData &f)
{
    if (!f.PaddingBit) {
        return 0;
    }
    return f.LayerID == kLayerI ? 4 : 1;
}

// Length in bytes with the header included, or 0 for an unknown sample rate. MPEG 1 Layer III at
// 128 kbps and 44100 Hz gives 144 * 128000 / 44100 = 417, or 418 with padding.
int TMpgfmtInfo::FrameLength(const FrameData &f)
{
    const int rate = SampleRateOf(f);
    if (rate == 0) {
        return 0;
    }
    const int64_t bps = int64_t(BitRateOf(f)) * 1000;
    // At 384 kbps and 44100 Hz, 12 * 384000 / 44100 truncates to 104 slots, so 416 bytes; scaling
    // first would give 417.
    if (f.LayerID == kLayerI) {
        // Layer I counts in four-byte slots: truncate before scaling, or the
        // length mispredicts where the next frame starts.
        return int(4 * (12 * bps / rate + (f.PaddingBit ? 1 : 0)));
    }
    return int(FrameCoefficient(f) * bps / rate + FramePadding(f));
}

// Distance from the frame's start to a Xing or Info header: four header bytes plus the Layer III
// side information, whose size is 32 or 17 bytes in MPEG 1 and 17 or 9 otherwise, the smaller one
// for mono.
int TMpgfmtInfo::SideInfoOffset(const FrameData &f)
{
    const bool mono = f.ModeID == kMono;
    if (f.VersionID == kMpeg1) {
        return mono ? 21 : 36;
    }
    return mono ? 13 : 21;
}

void TMpgfmtInfo::ResetData()
{
    FFileLength = 0;
    FVendorID.clear();
    FVBR = VBRData();
    FFrame = FrameData();
    nextFrame_ = FrameData();
    headerFrame_ = false;
    FdataStart = 0;
    FdataEnd = 0;
    FValidError.clear();
    FValid = false;
}

void TMpgfmtInfo::ReadVbrHeader(QByteArrayView block, qsizetype at)
{
    FVBR = VBRData();
    headerFrame_ = false;
    // Offsets count from the identifier. A field that does not fit wholly in the block comes back
    // empty and then reads as 0 or an empty text; with Frames at 0, BitRate and Duration fall back
    // to the constant rate formulas.
    const auto field = [&](qsizetype off, qsizetype n) -> QByteArrayView {
        if (at + off < 0 || at + off + n > block.size()) {
            return {};
        }
        return block.sliced(at + off, n);
    };
    const auto be32 = [&](qsizetype off) -> uint32_t {
        const QByteArrayView v = field(off, 4);
        return v.size() == 4 ? getU32be(v.data()) : 0;
    };
    const QByteArrayView id = field(0, 4);
    if (id == "Xing") {
        headerFrame_ = true;
        FVBR.Found = true;
        FVBR.ID = QStringLiteral("Xing");
        FVBR.Frames = be32(8);
        FVBR.Bytes = be32(12);
        const QByteArrayView scale = field(119, 1);
        FVBR.Scale = scale.isEmpty() ? 0 : uint8_t(scale[0]);
        FVBR.VendorID = latin1(field(120, 9));
    } else if (id == "VBRI") {
        headerFrame_ = true;
        FVBR.Found = true;
        FVBR.ID = QStringLiteral("VBRI");
        const QByteArrayView scale = field(9, 1);
        FVBR.Scale = scale.isEmpty() ? 0 : uint8_t(scale[0]);
        FVBR.Bytes = be32(10);
        FVBR.Frames = be32(14);
    } else if (id == "Info") {
        headerFrame_ = true;
        FVBR.VendorID = latin1(field(120, 9));
        // Found stays false, so the stream is handled as constant rate. The four spaces keep ID
        // non-empty, which stops the VBRI probe in SearchFirstFrame, yet differ from "Info", so
        // Locate still looks for an encoder name at the end of the data.
        FVBR.ID = FVBR.VendorID.contains(QLatin1String("LAME")) ? QStringLiteral("Info") : QStringLiteral("    ");
    }
}

bool TMpgfmtInfo::SearchFirstFrame(QByteArrayView block, int64_t blockOffset)
{
    const auto *b = reinterpret_cast<const uint8_t *>(block.data());
    const qsizetype n = block.size();
    // Negative for a block under four bytes, so the loop does not run; otherwise it keeps the four
    // header bytes inside the block.
    const qsizetype last = std::min<qsizetype>(kCandidates, n - 4);
    for (qsizetype i = 0; i < last; ++i) {
        if (!IsMpegFrameHeader(b + i)) {
            continue;
        }
        FrameData f = DecodeHeader(b + i);
        const int len = FrameLength(f);
        // The next frame's header must lie wholly inside the bytes read.
        if (len <= 0 || i + len + 4 > n || !IsMpegFrameHeader(b + i + len)) {
            continue;
        }
        f.Found = true;
        f.Position = blockOffset + i;
        f.Size = len;
        // True when the six bytes after the header are all zero. It is only a hint for
        // CbrEncoderGuess, separate from the Xing header that ReadVbrHeader looks for.
        f.Xing = i + 10 <= n && std::all_of(b + i + 4, b + i + 10, [](uint8_t c) { return c == 0; });
        FFrame = f;
        nextFrame_ = DecodeHeader(b + i + len);
        ReadVbrHeader(block, i + SideInfoOffset(f));
        // Fraunhofer's VBRI header sits 32 bytes after the header in every
        // channel mode.
        if (FVBR.ID.isEmpty() && block.size() >= i + 40 && block.sliced(i + 36, 4) == "VBRI") {
            // MPEG 1 stereo already probed this offset in the call above; the other cases, with
            // offsets 13 or 21, need this second try.
            ReadVbrHeader(block, i + 36);
        }
        return true;
    }
    return false;
}

// Walks backwards from the block's end over about five frame lengths, so the last name in the file
// wins. With a length of 417 it tries up to 2086 positions.
QString TMpgfmtInfo::SearchEncoderTag(QByteArrayView block, int frameLength)
{
    // Leaves room for the nine characters returned for LAME. A block under nine bytes makes this
    // negative and the result is empty.
    const qsizetype start = block.size() - 9;
    const int64_t count = int64_t(frameLength) * 5 + 1;
    for (int64_t k = 0; k < count && start - k >= 0; ++k) {
        const qsizetype p = start - qsizetype(k);
        const QByteArrayView four = block.sliced(p, 4);
        if (four == "LAME") {
            return latin1(block.sliced(p, 9));
        }
        if (four == "GOGO") {
            return QStringLiteral("GOGO");
        }
    }
    return QString();
}

// The return value tells only whether the size and position were usable: true also comes back when
// no frame was found, so callers must look at the validity. The foot is the number of bytes at the
// file's end that do not count as audio.
bool TMpgfmtInfo::Locate(const TFileStream &stream, int64_t pos, int64_t foot)
{
    ResetData();
    FFileLength = stream.size();
    if (FFileLength < 0 || pos < 0) {
        EvaluateValidity();
        return false;
    }
    // Blocks are searched one after another; several are fetched per read
    // so that a long run of junk costs few system calls.
    int64_t offset = pos;
    int blocksPerRead = 1;
    bool found = false;
    bool complete = true;
    // The first read, which finds the frame in all but damaged files, and the
    // look at the end for an encoder's name go into a buffer on the stack.
    QVarLengthArray<char, kBlockSize> buffer;
    QByteArray shortRead;
    // The returned view points into buffer or shortRead and lasts only until the next call.
    // Whatever is kept from a block must be copied out, as DecodeHeader and latin1 do.
    const auto readUpTo = [&](int64_t from, int64_t want) -> QByteArrayView {
        buffer.resize(qsizetype(want));
        if (stream.readInto(from, want, buffer.data())) {
            return QByteArrayView(buffer.data(), qsizetype(want));
        }
        // The file is shorter than when it was opened: what is left of it.
        shortRead = stream.readUpTo(from, want);
        return shortRead;
    };
    while (!found && complete && offset < FFileLength) {
        const QByteArrayView chunk =
            readUpTo(offset, std::min<int64_t>(int64_t(kBlockSize) * blocksPerRead, FFileLength - offset));
        if (chunk.isEmpty()) {
            break;
        }
        for (qsizetype at = 0; at < chunk.size(); at += kBlockSize) {
            const QByteArrayView block = chunk.sliced(at, std::min<qsizetype>(kBlockSize, chunk.size() - at));
            if (SearchFirstFrame(block, offset + at)) {
                found = true;
                break;
            }
            // A short block means the data has ended, so no further read is tried.
            if (block.size() < kBlockSize) {
                complete = false;
                break;
            }
        }
        offset += chunk.size();
        blocksPerRead = std::min(blocksPerRead * 2, 64);
    }
    if (found) {
        FdataStart = FFrame.Position;
        FdataEnd = FFileLength - foot;
        if (FVBR.ID == u"Info") {
            FVendorID = FVBR.VendorID;
        }
        // A Xing or VBRI header, or an Info header naming LAME, has settled the encoder; only the
        // remaining streams pay for a second read.
        if (!FVBR.Found && FVBR.ID != u"Info") {
            const int64_t from = std::max<int64_t>(0, FdataEnd - kBlockSize);
            if (FdataEnd > from) {
                FVendorID = SearchEncoderTag(readUpTo(from, FdataEnd - from), FFrame.Size);
            }
        }
    } else {
        // Drops partial state but keeps the file length, so a file without a frame still reports
        // its size.
        ResetData();
        FFileLength = stream.size();
    }
    EvaluateValidity();
    return true;
}

int TMpgfmtInfo::BitRate() const
{
    if (!FFrame.Found) {
        return 0;
    }
    if (FVBR.Found && FVBR.Frames > 0) {
        const int rate = SampleRate();
        const int coef = FrameCoefficient(FFrame);
        if (rate > 0 && coef > 0) {
            // Average frame size less padding, turned back into kbps: 4180000 bytes in 10000
            // unpadded frames is 418 each, and 418 * 44100 / 144 / 1000 rounds to 128.
            const double perFrame = double(FVBR.Bytes) / double(FVBR.Frames) - FramePadding(FFrame);
            return int(std::clamp<int64_t>(roundHalfEven(perFrame * rate / coef / 1000.0), INT32_MIN, INT32_MAX));
        }
    }
    return CbrBitRate();
}

// A header frame may be coded at another rate than the sound that follows, so the rate then comes
// from the next frame.
int TMpgfmtInfo::CbrBitRate() const
{
    return headerFrame_ ? BitRateOf(nextFrame_) : BitRateOf(FFrame);
}

// Milliseconds. With a frame count it is samples over rate: 10000 frames of 1152 samples at 44100
// Hz give 261224.
int64_t TMpgfmtInfo::Duration() const
{
    if (!FFrame.Found) {
        return 0;
    }
    const int rate = SampleRate();
    if (FVBR.Found && FVBR.Frames > 0) {
        if (rate == 0) {
            return 0;
        }
        return roundHalfEven(double(FVBR.Frames) * FrameCoefficient(FFrame) * 8 / rate * 1000);
    }
    const int kbps = CbrBitRate();
    if (kbps == 0) {
        return 0;
    }
    // A header frame carries no audio.
    const int64_t audio = FdataEnd - FdataStart - (headerFrame_ ? FFrame.Size : 0);
    // Bytes * 8 / kbps is already milliseconds: 1600000 bytes at 128 kbps give 100000. A foot
    // larger than the data makes this negative, which EvaluateValidity rejects.
    return roundHalfEven(double(audio) / kbps * 8);
}

// Must run after the frame, VBR data and data range are set, since it calls BitRate and Duration.
// The first failing test supplies the error text.
void TMpgfmtInfo::EvaluateValidity()
{
    FValid = false;
    if (!FFrame.Found) {
        FValidError = QStringLiteral("frame not found");
        return;
    }
    const int br = BitRate();
    if (br < 8) {
        FValidError = QStringLiteral("BitRate %1 < 8").arg(br);
        return;
    }
    if (br > 448) {
        FValidError = QStringLiteral("BitRate %1 > 448").arg(br);
        return;
    }
    const int64_t d = Duration();
    if (d <= 0) {
        FValidError = QStringLiteral("Duration %1 < 0.1").arg(d);
        return;
    }
    FValidError.clear();
    FValid = true;
}

QString TMpgfmtInfo::Version() const
{
    return versionTexts()[size_t(std::clamp(FFrame.VersionID, 0, 3))];
}

QString TMpgfmtInfo::Layer() const
{
    return layerTexts()[size_t(std::clamp(FFrame.LayerID, 0, 3))];
}

QString TMpgfmtInfo::ChannelMode() const
{
    return modeTexts()[size_t(std::clamp(FFrame.ModeID, 0, 4))];
}

QString TMpgfmtInfo::Emphasis() const
{
    return emphasisTexts()[size_t(std::clamp(FFrame.EmphasisID, 0, 3))];
}

int TMpgfmtInfo::VbrEncoderID() const
{
    // VBRI is decided by the header type alone, because ReadVbrHeader fills no VendorID for it.
    if (FVBR.ID == u"VBRI") {
        return 2;
    }
    const QString v = FVBR.VendorID.left(4);
    if (v == u"GOGO" || v == u"MPGE") {
        return 5;
    }
    if (v == u"LAME") {
        return 3;
    }
    return FVBR.ID == u"Xing" ? 1 : 0;
}

int TMpgfmtInfo::CbrEncoderGuess() const
{
    const FrameData &f = FFrame;
    int id = (f.OriginalBit && f.ProtectionBit) ? 3 : 2;
    if (BitRateOf(f) <= 160 && f.ModeID == kStereo) {
        id = 4;
    }
    if (f.CopyrightBit && f.OriginalBit && !f.ProtectionBit) {
        id = 1;
    }
    if (f.Xing && f.OriginalBit) {
        id = 1;
    }
    if (f.LayerID == kLayerII) {
        id = 7;
    }
    if (f.ModeID == kDualChannel && f.ProtectionBit) {
        id = 6;
    }
    if (FVendorID.startsWith(QLatin1String("GOGO"))) {
        id = 5;
    } else if (FVendorID.startsWith(QLatin1String("LAME"))) {
        id = 3;
    }
    return id;
}

int TMpgfmtInfo::EncoderID() const
{
    if (!FFrame.Found) {
        return 0;
    }
    return FVBR.Found ? VbrEncoderID() : CbrEncoderGuess();
}

QString TMpgfmtInfo::VersionStr() const
{
    return TextBuilder().add(Version()).add(u" ").add(Layer()).toString();
}

QString TMpgfmtInfo::Vendor() const
{
    const int id = EncoderID();
    const QString &text = encoderText(id);
    if (id != 3) {
        return text;
    }
    // FVendorID stays empty when a VBR header was found, so the name then comes from that header.
    const QString &v = FVendorID.isEmpty() ? FVBR.VendorID : FVendorID;
    const auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    // "LAME3.99r" passes both tests and gives "Lame 3.99r"; in "LAME3.100" the last digit counts
    // as the letter, giving "Lame 3.100". The size checks come first because shorter texts cannot
    // be indexed that far.
    const bool version = v.size() >= 8 && digit(v[4]) && v[5] == u'.' && digit(v[6]) && digit(v[7]);
    const bool letter = v.size() >= 9 && (digit(v[8]) || (v[8] >= u'a' && v[8] <= u'z'));
    if (!version && !letter) {
        return text;
    }
    TextBuilder b;
    b.add(text);
    if (version) {
        b.add(u" ").add(QStringView(v).mid(4, 4));
    }
    if (letter) {
        b.add(QStringView(v).mid(8, 1));
    }
    return b.toString();
}
