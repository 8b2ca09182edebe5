/*
 * Parses AIFF stream values and rewrites the file's ID3 chunk. Locate fills the stream fields and
 * sets FValid last; the duration, bit rate and save methods depend on that flag. Saving measures
 * the file afresh instead of using the positions Locate stored, then writes MetaBlock.
 */
#include "metadata/aiff.h"

#include "metadata/id3v2prefix.h"
#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/chunks.h"
#include "metadata/toolkit/filestream.h"
#include "metadata/toolkit/streamhead.h"
#include "metadata/toolkit/text.h"

namespace {

const TChunkFormat kIff{4, true};

} // namespace

void TAIFFfmtInfo::ResetData()
{
    // The texts and the tag block outlive the reset, so a Locate between setting them and saving
    // loses nothing.
    QString title = std::move(xTitle);
    QString artist = std::move(xArtist);
    QByteArray block = std::move(MetaBlock);
    *this = TAIFFfmtInfo{};
    xTitle = std::move(title);
    xArtist = std::move(artist);
    MetaBlock = std::move(block);
}

bool TAIFFfmtInfo::Locate(const TFileStream &Source)
{
    ResetData();
    const int64_t base = SkipID3v2Tags(Source);
    char h[12];
    if (!Source.readInto(base, 12, h) || QByteArrayView(h, 4) != "FORM") {
        return false;
    }
    const QByteArrayView type(h + 8, 4);
    if (type != "AIFF" && type != "AIFC") {
        return false;
    }
    std::vector<TChunk> chunks;
    int64_t end = 0;
    if (!WalkContainer(Source, base, "FORM", {QByteArray::fromRawData("AIFF", 4), QByteArray::fromRawData("AIFC", 4)},
                       kIff, 8, chunks, end)) {
        return false;
    }
    FFileSize = end;

    const TChunk *comm = FindChunk(chunks, "COMM");
    if (!comm) {
        return false;
    }
    // 18 bytes of fixed fields, then the four-character compression type that AIFC adds.
    const QByteArray c = Source.readUpTo(comm->dataOffset, std::min<int64_t>(comm->available, 22));
    ByteReader r(c);
    // Only the low byte is kept: 256 channels become 0 and are refused below.
    FChannels = uint8_t(r.u16be());
    FSampleNumber = r.u32be();
    FBitsPerSample = uint8_t(r.u16be());
    // 80-bit extended rate: the exponent and the top 16 bits of the
    // mantissa are enough for every rate in use.
    const int e = r.u16be();
    const uint64_t m = r.u16be();
    // 16398 is the exponent bias 16383 plus 15, where the top 16 mantissa bits are the rate
    // itself. 44100 has exponent 16398 and needs no shift; 96000 has 16399 and 48000, shifted left
    // once. Shifts that would overflow the result or reach 64 bits give 0.
    if (e >= 16398) {
        FSampleRate = e - 16398 <= 16 ? uint32_t(m << (e - 16398)) : 0;
    } else {
        FSampleRate = 16398 - e < 64 ? uint32_t(m >> (16398 - e)) : 0;
    }
    if (type == "AIFC" && c.size() >= 22) {
        FFormatID = QString::fromLatin1(c.mid(18, 4));
    }
    if (c.size() < 2 || FChannels == 0) {
        return false;
    }
    // A file written to a pipe counts no frames: the sound data tells them.
    const TChunk *ssnd = FindChunk(chunks, "SSND");
    // Samples take whole bytes: 12-bit stereo makes 4 bytes a frame.
    const int64_t frameBytes = int64_t(FChannels) * ((FBitsPerSample + 7) / 8);
    if (FSampleNumber == 0 && ssnd && ssnd->available > 8 && frameBytes > 0 &&
        (FFormatID == u"PCM" || FFormatID == u"NONE")) {
        // The sound data follows 8 bytes of offset and block size.
        FSampleNumber = uint32_t(std::min<int64_t>((ssnd->available - 8) / frameBytes, UINT32_MAX));
    }
    // Earlier returns leave FValid false, though some fields may already be filled.
    FValid = true;
    FMetaPosition = FFileSize;
    if (const TChunk *id3 = FindChunk(chunks, "ID3 ")) {
        FMetaPosition = id3->dataOffset;
    }
    return true;
}

QString TAIFFfmtInfo::GetValue(const QString &Name) const
{
    if (Name == u"TITLE") {
        return xTitle;
    }
    if (Name == u"ARTIST") {
        return xArtist;
    }
    return {};
}

// Other names are ignored, and MetaBlock is not touched, so a save does not write these texts.
void TAIFFfmtInfo::SetValue(const QString &Name, const QString &Value)
{
    if (Name == u"TITLE") {
        xTitle = Value;
    } else if (Name == u"ARTIST") {
        xArtist = Value;
    }
}

QString TAIFFfmtInfo::GetFormat() const
{
    if (FFormatID == u"NONE") {
        return QStringLiteral("PCM");
    }
    if (FFormatID == u"fl32") {
        return QStringLiteral("IEEE 32-bit float");
    }
    if (FFormatID == u"fl64") {
        return QStringLiteral("IEEE 64-bit float");
    }
    if (FFormatID == u"alaw") {
        return QStringLiteral("A-LAW");
    }
    if (FFormatID == u"ulaw") {
        return QStringLiteral("MU-LAW");
    }
    // Codes without a name here are shown as they stand in the file.
    return FFormatID;
}

int64_t TAIFFfmtInfo::GetDuration() const
{
    if (!FValid || FSampleNumber == 0 || FSampleRate == 0) {
        return 0;
    }
    return RoundHalfEven(double(FSampleNumber) / FSampleRate * 1000);
}

uint32_t TAIFFfmtInfo::GetBitrate() const
{
    const int64_t ms = GetDuration();
    if (ms == 0) {
        return 0;
    }
    // Bits per millisecond equal kbit/s: 1764000 bytes over 10000 ms give 1411. Everything up to
    // the FORM end counts, not just sound.
    return uint32_t(RoundHalfEven(double(FFileSize) * 8 / double(ms)));
}

bool TAIFFfmtInfo::SaveToFile(const QString &FileName)
{
    if (!FValid) {
        return false;
    }
    TFileStream s;
    if (!s.open(FileName)) {
        return false;
    }
    TContainerLayout layout;
    if (SkipID3v2Tags(s) != 0 || s.size() >= (int64_t(1) << 32) ||
        !MeasureContainer(s, "FORM", {QByteArray("AIFF"), QByteArray("AIFC")}, kIff, 8, layout)) {
        return false;
    }
    // Closed before SaveID3Chunk gets the same path.
    s.close();
    return SaveID3Chunk(FileName, layout, MetaBlock, kIff, UINT32_MAX);
}

// Needs an earlier successful Locate; the values in memory are cleared even when the save fails.
bool TAIFFfmtInfo::RemoveFromFile(const QString &FileName)
{
    xTitle.clear();
    xArtist.clear();
    MetaBlock.clear();
    return SaveToFile(FileName);
}
