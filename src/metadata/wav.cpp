/*
 * Reads a RIFF/WAVE file into format values, INFO items and the place of its ID3v2 chunk, and
 * writes the two kinds of tag back. Locate must succeed first: it fills FTagList and sets FValid,
 * without which SaveToFile refuses to run. In between, callers edit the items through SetValue and
 * ClearMappedValues and may fill MetaBlock. SaveToFile measures the file anew instead of relying
 * on offsets from Locate.
 */
#include "metadata/wav.h"

#include "metadata/id3v2prefix.h"
#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/chunks.h"
#include "metadata/toolkit/codepage.h"
#include "metadata/toolkit/filestream.h"
#include "metadata/toolkit/streamhead.h"
#include "metadata/toolkit/text.h"

namespace {

const TChunkFormat kRiff{4, false};

struct TInfoName {
    const char *field;
    const char *id;
};
// Lookup and ClearMappedValues share this table, so a new row makes a field readable, writable and
// clearable at once.
constexpr TInfoName kInfoNames[] = {
    {"TITLE", "INAM"}, {"ARTIST", "IART"}, {"ALBUM", "IPRD"},   {"TRACK", "ITRK"},
    {"GENRE", "IGNR"}, {"YEAR", "ICRD"},   {"COMMENT", "ICMT"}, {"COPYRIGHT", "ICOP"},
};

QByteArrayView InfoId(const QString &name)
{
    for (const TInfoName &n : kInfoNames) {
        if (name == QLatin1StringView(n.field)) {
            return QByteArrayView(n.id);
        }
    }
    return {};
}

bool IsId3(const TChunk &c)
{
    return c.id == "id3 " || c.id == "ID3 ";
}

// The id is tested first, so only LIST chunks cost a read of their four type bytes.
bool IsInfoList(const TFileStream &s, const TChunk &c)
{
    QByteArray type;
    return c.id == "LIST" && c.available >= 4 && s.readAt(c.dataOffset, 4, type) && type == "INFO";
}

} // namespace

void TWAVfmtInfo::ResetData()
{
    // Assigning a fresh object would wipe the tags too, so they are moved aside and put back.
    // Locate replaces FTagList only on finding an INFO list; otherwise earlier items stay.
    std::vector<TListFrame> items = std::move(FTagList);
    QByteArray block = std::move(MetaBlock);
    *this = TWAVfmtInfo{};
    FTagList = std::move(items);
    MetaBlock = std::move(block);
}

bool TWAVfmtInfo::Locate(const TFileStream &Source)
{
    ResetData();
    const int64_t base = SkipID3v2Tags(Source);
    char h[12];
    if (!Source.readInto(base, 12, h) || QByteArrayView(h, 4) != "RIFF" || QByteArrayView(h + 8, 4) != "WAVE") {
        return false;
    }
    leadingTags_ = base;
    std::vector<TChunk> chunks;
    int64_t end = 0;
    if (!WalkContainer(Source, base, "RIFF", {QByteArray::fromRawData("WAVE", 4)}, kRiff, 8, chunks, end)) {
        return false;
    }
    FFileSize = end;

    const TChunk *fmt = FindChunk(chunks, "fmt ");
    if (!fmt) {
        return false;
    }
    // 26 bytes reach just past the sub-format code: 16 of basic fields, 8 skipped below, 2 for the
    // code.
    const QByteArray f = Source.readUpTo(fmt->dataOffset, std::min<int64_t>(fmt->available, 26));
    ByteReader r(f);
    FFormatSize = uint32_t(fmt->size);
    FFormatID = r.u16le();
    FChannels = uint8_t(r.u16le());
    FSampleRate = r.u32le();
    FBitrate = r.u32le();
    FBlockAlign = r.u16le();
    FBitsPerSample = uint8_t(r.u16le());
    // The real code replaces the extensible marker, so extensible PCM becomes 1 and is treated as
    // plain PCM from here on.
    if (FFormatID == 0xFFFE && f.size() >= 26) {
        r.skip(8); // extension size, valid bits, channel mask
        FFormatID = r.u16le();
    }
    // FBlockAlign divides the data size below, so zero must not pass. A RIFF of 44 bytes is
    // headers alone: 12 for RIFF/WAVE, 24 for "fmt " and 8 for "data".
    if (f.size() < 16 || FBlockAlign == 0 || FChannels == 0 || FFileSize - base == 44) {
        return false;
    }

    // The duration comes from the audio chunk itself, wherever it lies.
    if (const TChunk *data = FindChunk(chunks, "data")) {
        // Uses the bytes present, not the declared size: 176400 bytes with a block align of 4 give
        // 44100 samples.
        FHeaderSize = uint32_t(data->dataOffset);
        dataSize_ = data->available;
        FSampleNumber = uint32_t(std::min<int64_t>(dataSize_ / FBlockAlign, UINT32_MAX));
    } else {
        // Without a data chunk the header length is estimated: 12 + 8 + the format size + 8, so 44
        // for a 16-byte format, capped at the end of the RIFF data.
        FHeaderSize = uint32_t(std::min<int64_t>(FFileSize, int64_t(FFormatSize) + 28));
    }
    // In compressed formats a block holds many samples, so the block count above is no sample
    // count; a non-zero "fact" value replaces it.
    if (const TChunk *fact = FindChunk(chunks, "fact");
        fact && FFormatID != 1 && FFormatID != 3 && fact->available >= 4) {
        const QByteArray n = Source.readUpTo(fact->dataOffset, 4);
        if (n.size() == 4 && getU32le(n.constData()) != 0) {
            FSampleNumber = getU32le(n.constData());
        }
    }
    FValid = true;

    FMetaPosition = FFileSize;
    for (const TChunk &c : chunks) {
        if (IsId3(c)) {
            FMetaSize += int64_t(c.size);
            FMetaPosition = c.dataOffset;
            break;
        }
    }
    // The first top-level INFO list is taken. Other lists (cue labels in an
    // "adtl" list, often written first) are passed over: stopping at them
    // would hide the INFO items, and a save, which rewrites the INFO list
    // from the record, would then drop them.
    for (const TChunk &c : chunks) {
        if (c.id != "LIST" || !IsInfoList(Source, c)) {
            continue;
        }
        FMetaSize += int64_t(c.size) + 8;
        FTagList.clear();
        const QByteArray body = Source.readUpTo(c.dataOffset + 4, c.available - 4);
        ByteReader b(body);
        while (b.remaining() >= 8) {
            const QByteArray id = b.copy(4);
            const uint32_t size = b.u32le();
            // A zero id or a size larger than the whole list means the items have ended or are
            // damaged; those already read are kept.
            if (id == QByteArrayView("\0\0\0\0", 4) || size > c.size) {
                break;
            }
            const QByteArray data = b.copy(size);
            if (!b.ok()) {
                break;
            }
            // Items start on even offsets: 5 bytes of data take up 6. The reader is checked before
            // this skip, so a last item without its pad byte still counts.
            if (size & 1) {
                b.skip(1);
            }
            FTagList.push_back({id, data});
        }
        break;
    }
    return true;
}

QString TWAVfmtInfo::GetValue(const QString &Name) const
{
    const QByteArrayView id = InfoId(Name);
    if (id.isEmpty()) {
        return {};
    }
    for (const TListFrame &f : FTagList) {
        if (f.Name == id) {
            return TrimBlanksAndControls(AnsiToUnicode(f.Data));
        }
    }
    return {};
}

void TWAVfmtInfo::SetValue(const QString &Name, const QString &Value)
{
    const QByteArray id = InfoId(Name).toByteArray();
    if (id.isEmpty()) {
        return;
    }
    // The NUL is added even to an empty Value, so such an item is still written. To leave an item
    // out, its data must be empty, as ClearMappedValues makes it.
    QByteArray data = UnicodeToAnsi(Value);
    data.append('\0');
    for (TListFrame &f : FTagList) {
        if (f.Name == id) {
            f.Data = data;
            return;
        }
    }
    FTagList.push_back({id, data});
}

void TWAVfmtInfo::ClearMappedValues()
{
    // Items are emptied, not removed: a later SetValue refills them in their old position, and
    // SaveToFile skips those still empty. Ids outside the table are untouched and so survive a
    // save.
    for (TListFrame &f : FTagList) {
        for (const TInfoName &n : kInfoNames) {
            if (f.Name == n.id) {
                f.Data.clear();
            }
        }
    }
}

QString TWAVfmtInfo::GetFormat() const
{
    switch (FFormatID) {
    case 1:
        return QStringLiteral("PCM");
    case 2:
        return QStringLiteral("Microsoft ADPCM");
    case 3:
        return QStringLiteral("PCM (float)");
    case 6:
        return QStringLiteral("A-LAW");
    case 7:
        return QStringLiteral("MU-LAW");
    case 17:
        return QStringLiteral("DVI/IMA ADPCM");
    case 85:
        return QStringLiteral("MPEG Layer III");
    case 0xFFFE:
        return QStringLiteral("WAVE_FORMAT_EXTENSIBLE");
    default:
        return {};
    }
}

int64_t TWAVfmtInfo::GetDuration() const
{
    if (!FValid) {
        return 0;
    }
    if (FSampleNumber != 0) {
        // 66150 samples at 44100 Hz give 1500 ms.
        return RoundHalfEven(SafeDiv(double(FSampleNumber), double(FSampleRate)) * 1000);
    }
    // With no sample count, the audio bytes are divided by the bytes per second.
    return RoundHalfEven(SafeDiv(double(dataSize_), double(FBitrate)) * 1000);
}

uint32_t TWAVfmtInfo::GetBitrate() const
{
    if (!FValid) {
        return 0;
    }
    // 176400 bytes per second give 1411 kbit/s, the fraction dropped.
    return uint32_t(FBitrate * 8u) / 1000u;
}

bool TWAVfmtInfo::SaveToFile(const QString &FileName)
{
    if (!FValid) {
        return false;
    }
    TFileStream s;
    if (!s.open(FileName)) {
        return false;
    }
    TContainerLayout layout;
    // A tag in front of the header would shift every offset written.
    if (SkipID3v2Tags(s) != 0 || s.size() >= (int64_t(1) << 32) ||
        !MeasureContainer(s, "RIFF", {QByteArray("WAVE")}, kRiff, 8, layout)) {
        return false;
    }
    // Offsets of the old chunks that the new ones replace: every ID3 chunk and every INFO list.
    // Other lists, such as cue labels, are not collected.
    std::vector<int64_t> tags;
    for (const TChunk &c : layout.chunks) {
        if (IsId3(c)) {
            tags.push_back(c.offset);
        } else if (c.id == "LIST") {
            // Further INFO lists are duplicates that would hide the new one.
            if (IsInfoList(s, c)) {
                tags.push_back(c.offset);
            }
        }
    }
    s.close();

    QByteArray body;
    for (const TListFrame &f : FTagList) {
        // When no item has data, body stays empty and no LIST chunk is built.
        if (!f.Data.isEmpty()) {
            AppendChunk(body, f.Name, f.Data, kRiff);
        }
    }
    QByteArray chunks;
    if (!body.isEmpty()) {
        AppendChunk(chunks, "LIST", QByteArray("INFO") + body, kRiff);
    }
    if (!MetaBlock.isEmpty()) {
        // Padding the block itself makes the pad part of the chunk's declared size: 101 bytes are
        // stored as 102. MetaBlock keeps the added byte, so saving again adds none.
        if (MetaBlock.size() & 1) {
            MetaBlock.append('\0');
        }
        AppendChunk(chunks, "id3 ", MetaBlock, kRiff);
    }
    return SaveTagChunks(FileName, layout, tags, chunks, UINT32_MAX);
}

bool TWAVfmtInfo::RemoveFromFile(const QString &FileName)
{
    // With both sources empty, SaveToFile passes on the old tag offsets and no new chunks. A
    // successful Locate is still needed beforehand, and INFO items without a field name go as
    // well.
    FTagList.clear();
    MetaBlock.clear();
    return SaveToFile(FileName);
}
