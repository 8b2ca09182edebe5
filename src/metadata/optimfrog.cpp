/*
 * Turns the fixed little-endian header of an OptimFROG file into playback figures and display
 * texts. Locate must run first: it clears the state, notes the file length and fills the header.
 * The getters then compute from those two on each call, and nothing derived is cached. They do not
 * ask for a valid header, Ratio excepted.
 */
#include "metadata/optimfrog.h"

#include "metadata/id3v2prefix.h"
#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/streamhead.h"
#include "metadata/toolkit/text.h"

#include <cstdlib>

void TOFRfmtInfo::ResetData()
{
    FFileLength = 0;
    FHeader = TOfrHeader{};
}

bool TOFRfmtInfo::Locate(const TFileStream &Source, int64_t TagSz)
{
    Q_UNUSED(TagSz);
    ResetData();
    FFileLength = Source.size();
    const int64_t audioStart = SkipID3v2Tags(Source);
    const QByteArray h = ReadStreamPadded(Source, audioStart, 23);
    // The reader moves forward with each call, so the fields must be taken in stored order:
    // 4+4+4+2+1+1+4+2+1 = 23 bytes.
    ByteReader r(h);
    const QByteArrayView id = r.bytes(4);
    std::copy(id.begin(), id.end(), FHeader.ID.begin());
    FHeader.Size = r.u32le();
    FHeader.Length = r.u32le();
    FHeader.HiLength = r.u16le();
    FHeader.SampleType = r.u8();
    FHeader.ChannelMode = r.u8();
    FHeader.SampleRate = r.u32le();
    FHeader.EncoderID = r.u16le();
    FHeader.CompressionID = r.u8();
    return id == "OFR ";
}

bool TOFRfmtInfo::Valid() const
{
    // The limits match the tables below: 80 / 8 = 10 compression names, and sample types 0 to 10.
    return QByteArrayView(FHeader.ID.data(), 4) == "OFR " && FHeader.SampleRate > 0 && FHeader.SampleType <= 10 &&
           FHeader.ChannelMode <= 1 && FHeader.CompressionID < 80;
}

int64_t TOFRfmtInfo::Samples() const
{
    // The stored length counts the samples of all channels together.
    const uint64_t all = (uint64_t(FHeader.HiLength) << 32) | FHeader.Length;
    return int64_t(all / uint64_t(Channels()));
}

int64_t TOFRfmtInfo::Duration() const
{
    if (FHeader.SampleRate == 0) {
        return 0;
    }
    return RoundHalfEven(double(Samples()) / FHeader.SampleRate * 1000);
}

int64_t TOFRfmtInfo::BitRate() const
{
    return RoundHalfEven(SafeDiv(double(FFileLength) * 8, double(Duration())));
}

QString TOFRfmtInfo::Version() const
{
    // An EncoderID of 9600 gives 9600 / 16 + 4500 = 5100, shown as "5.100"; the integer division
    // drops the low four bits.
    return QString::number((FHeader.EncoderID / 16 + 4500) / 1000.0, 'f', 3).rightJustified(5);
}

QString TOFRfmtInfo::Compression() const
{
    static const char *const kNames[10] = {"fast",  "normal", "high",    "extra",    "best",
                                          "ultra", "insane", "highnew", "extranew", "bestnew"};
    const unsigned index = FHeader.CompressionID / 8;
    return index < 10 ? QString::fromLatin1(kNames[index]) : QString();
}

int TOFRfmtInfo::Bits() const
{
    static const int kBits[11] = {8, 8, 16, 16, 24, 24, 32, 32, -32, -32, -32};
    return FHeader.SampleType <= 10 ? kBits[FHeader.SampleType] : 0;
}

QString TOFRfmtInfo::ChannelMode() const
{
    return FHeader.ChannelMode == 0 ? QStringLiteral("Mono") : QStringLiteral("Stereo");
}

double TOFRfmtInfo::Ratio() const
{
    if (!Valid()) {
        return 0;
    }
    // Bits is negative for floating point, hence the absolute value; the added 44 keeps the
    // divisor above zero when there are no samples.
    return SafeDiv(double(FFileLength), double(Samples()) * Channels() * std::abs(Bits()) / 8 + 44) * 100;
}
