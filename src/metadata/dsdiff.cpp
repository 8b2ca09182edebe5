/*
 * Reads the stream values of a DSDIFF file and rewrites its tag chunk. Locate lists the
 * container's chunks once and fills the fields from them; the bitrate is worked out later from
 * those fields. Saving needs a successful Locate first, yet measures the named file again instead
 * of using the stored positions. MetaBlock holds the tag bytes to write and outlives a new Locate.
 */
#include "metadata/dsdiff.h"

#include "metadata/id3v2prefix.h"
#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/chunks.h"
#include "metadata/toolkit/filestream.h"
#include "metadata/toolkit/streamhead.h"
#include "metadata/toolkit/text.h"

namespace {

const TChunkFormat kFrm8{8, true};

} // namespace

void TDSDIFFfmtInfo::ResetData()
{
    // Assigning a default object clears every field, so the tag bytes are moved out first and put
    // back afterwards.
    QByteArray block = std::move(MetaBlock);
    *this = TDSDIFFfmtInfo{};
    MetaBlock = std::move(block);
}

bool TDSDIFFfmtInfo::Locate(const TFileStream &Source)
{
    ResetData();
    const int64_t base = SkipID3v2Tags(Source);
    QByteArray h;
    if (!Source.readAt(base, 16, h) || !h.startsWith("FRM8") || h.mid(12, 4) != "DSD ") {
        return false;
    }
    std::vector<TChunk> chunks;
    int64_t end = 0;
    if (!WalkContainer(Source, base, "FRM8", {QByteArray("DSD ")}, kFrm8, 12, chunks, end)) {
        return false;
    }
    FFileSize = end;

    if (const TChunk *ver = FindChunk(chunks, "FVER"); ver && ver->available >= 4) {
        const QByteArray v = Source.readUpTo(ver->dataOffset, 4);
        FVersion = QStringLiteral("DSDIFF %1.%2.%3.%4")
                       .arg(uint8_t(v[0]))
                       .arg(uint8_t(v[1]))
                       .arg(uint8_t(v[2]))
                       .arg(uint8_t(v[3]));
    }

    const TChunk *prop = FindChunk(chunks, "PROP");
    if (!prop) {
        return false;
    }
    const QByteArray p = Source.readUpTo(prop->dataOffset, std::min<int64_t>(prop->available, 64 * 1024));
    ByteReader r(p);
    if (r.copy(4) != "SND ") {
        return false;
    }
    QString compression = QStringLiteral("-");
    // A sub-chunk header takes 12 bytes, 4 of id and 8 of size; a shorter rest cannot hold another
    // one.
    while (r.remaining() >= 12) {
        const QByteArray id = r.copy(4);
        const uint64_t size = r.u64be();
        if (size > uint64_t(r.remaining())) {
            break;
        }
        ByteReader sub = r.sub(qsizetype(size));
        // Data of odd length is followed by a pad byte: size 5 takes 6 bytes. Without the skip the
        // next id would be read one byte too early.
        if (size & 1) {
            r.skip(1);
        }
        if (id == "FS  ") {
            FSampleRate = sub.u32be();
        } else if (id == "CHNL") {
            FChannels = sub.u16be();
        } else if (id == "CMPR") {
            const QByteArray type = sub.copy(4);
            if (sub.ok()) {
                compression = QString::fromLatin1(type);
            }
        }
    }
    // The type keeps its trailing space, so "DSD " at 2822400 Hz gives 2822400 / 44100 = 64 and
    // "DSD 64".
    FFormatID = compression + QString::number(FSampleRate / 44100);

    // Two channels at 2822400 Hz use 705600 bytes a second, so that many bytes give 1000 ms.
    if (const TChunk *dsd = FindChunk(chunks, "DSD ")) {
        if (FSampleRate == 0 || FChannels == 0) {
            return false;
        }
        // One bit per sample and channel; counted in whole 1/75 s frames
        // the length of a short file would be off by up to half a frame.
        FDuration = RoundHalfEven(double(dsd->available) * 8 / (double(FSampleRate) * FChannels) * 1000);
    }
    if (const TChunk *dst = FindChunk(chunks, "DST ")) {
        const QByteArray f = Source.readUpTo(dst->dataOffset, 18);
        ByteReader fr(f);
        // The 18 bytes read are id, size and 6 bytes of data: a 4-byte frame count and a 2-byte
        // frame rate. 750 frames at rate 75 give 10000 ms.
        if (fr.copy(4) != "FRTE" || fr.u64be() != 6 || !fr.ok()) {
            return false;
        }
        const uint32_t count = fr.u32be();
        const uint16_t rate = fr.u16be();
        if (!fr.ok()) {
            return false;
        }
        FDuration = RoundHalfEven(SafeDiv(double(count), double(rate)) * 1000);
    }
    if (FChannels == 0) {
        return false;
    }
    // Set after the last check that can fail, so a false return leaves FValid false even when some
    // fields are already filled.
    FValid = true;
    // Without a tag chunk the position is the container's end and FMetaSize stays 0.
    FMetaPosition = FFileSize;
    if (const TChunk *id3 = FindChunk(chunks, "ID3 ")) {
        FMetaPosition = id3->dataOffset;
        FMetaSize = int64_t(std::min<uint64_t>(id3->size, INT64_MAX));
    }
    return true;
}

uint32_t TDSDIFFfmtInfo::GetBitrate() const
{
    if (!FValid) {
        return 0;
    }
    return uint32_t(RoundHalfEven((double(FSampleRate) * FChannels + 500) / 1000));
}

bool TDSDIFFfmtInfo::SaveToFile(const QString &FileName)
{
    if (!FValid) {
        return false;
    }
    TFileStream s;
    if (!s.open(FileName)) {
        return false;
    }
    TContainerLayout layout;
    if (SkipID3v2Tags(s) != 0 || !MeasureContainer(s, "FRM8", {QByteArray("DSD ")}, kFrm8, 12, layout)) {
        return false;
    }
    s.close();
    return SaveID3Chunk(FileName, layout, MetaBlock, kFrm8, UINT64_MAX);
}

bool TDSDIFFfmtInfo::RemoveFromFile(const QString &FileName)
{
    // MetaBlock stays empty even if the save then fails.
    MetaBlock.clear();
    return SaveToFile(FileName);
}
