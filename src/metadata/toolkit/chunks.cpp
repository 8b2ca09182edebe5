/*
 * Finds the chunks of a container file and replaces its tag chunks. WalkContainer checks the
 * header, settles where the container data ends and lets WalkChunks list the chunks;
 * MeasureContainer keeps the result in a TContainerLayout. Saving relies on the offsets in that
 * layout, so the file must be measured first and not change in between. SaveTagChunks then writes
 * over the old chunks, replaces the file's tail or rewrites the file, whichever is the first that
 * applies, all inside one SaveTransaction.
 */
#include "metadata/toolkit/chunks.h"

#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/filestream.h"
#include "metadata/toolkit/safefile.h"

#include <algorithm>

namespace {

// Takes the bytes from the most significant down, so for little-endian k runs backwards: 24 00 00
// 00 is read from index 3 to 0 and gives 36.
uint64_t ReadSize(const char *p, const TChunkFormat &fmt)
{
    uint64_t v = 0;
    for (int i = 0; i < fmt.sizeBytes; ++i) {
        const int k = fmt.bigEndian ? i : fmt.sizeBytes - 1 - i;
        v = (v << 8) | uint8_t(p[k]);
    }
    return v;
}

// Bytes to write over the same number of bytes at an absolute file offset; the length of the file
// does not change.
struct TPatch {
    int64_t offset;
    QByteArray bytes;
};

// Tails up to this size are held in memory to be restored when a cut and
// append fails half-way; larger ones go through a whole-file rewrite.
constexpr int64_t kMaxHeldTail = int64_t(64) << 20;

} // namespace

std::vector<TChunk> WalkChunks(const TFileStream &stream, int64_t from, int64_t end, const TChunkFormat &fmt,
                               bool streamed, int maxChunks)
{
    std::vector<TChunk> out;
    const int hs = fmt.headerSize();
    end = std::min(end, stream.size());
    int64_t pos = from;
    while (pos + hs <= end && int(out.size()) < maxChunks) {
        char h[16];
        // The header must fit the 16-byte buffer; a format with a longer one, or a failed read,
        // ends the walk with the chunks found so far.
        if (hs > int(sizeof h) || !stream.readInto(pos, hs, h)) {
            break;
        }
        if (out.empty()) {
            // Room for the chunks of a usual file at once.
            out.reserve(size_t(std::clamp(maxChunks, 0, 16)));
        }
        TChunk c;
        c.id = QByteArray(h, 4);
        c.offset = pos;
        c.size = ReadSize(h + 4, fmt);
        c.dataOffset = pos + hs;
        // Not negative, because the loop condition leaves room for the header. The declared size
        // is compared with it as unsigned before any cast, so a 64-bit size with the top bit set
        // counts as too large and not as negative.
        const uint64_t room = uint64_t(end - c.dataOffset);
        const bool audio = c.id == "data" || c.id == "SSND" || c.id == "DSD " || c.id == "DST ";
        if (c.size > room || (streamed && audio && c.size == 0 && room > 0)) {
            c.available = int64_t(room);
            c.truncated = true;
            out.push_back(c);
            break;
        }
        c.available = int64_t(c.size);
        out.push_back(c);
        // A pad byte missing at the very end is tolerated.
        pos = c.dataOffset + c.available + int64_t(c.size & 1);
    }
    return out;
}

// The pointer goes into the given vector and is valid only as long as that vector is not changed.
// Ids are compared with their case.
const TChunk *FindChunk(const std::vector<TChunk> &chunks, QByteArrayView id)
{
    for (const TChunk &c : chunks) {
        if (c.id == id) {
            return &c;
        }
    }
    return nullptr;
}

QByteArray SizeField(uint64_t value, const TChunkFormat &fmt)
{
    QByteArray out(fmt.sizeBytes, '\0');
    // Stores the lowest byte first and places it by k: 36 in four bytes is 24 00 00 00
    // little-endian and 00 00 00 24 big-endian. Bits beyond the field's width are dropped, so the
    // caller must keep the value in range.
    for (int i = 0; i < fmt.sizeBytes; ++i) {
        const int k = fmt.bigEndian ? fmt.sizeBytes - 1 - i : i;
        out[k] = char(value & 0xFF);
        value >>= 8;
    }
    return out;
}

void AppendChunk(QByteArray &out, QByteArrayView id, QByteArrayView data, const TChunkFormat &fmt)
{
    // A longer id is cut to four bytes but a shorter one is not filled up, so callers must pass
    // four.
    out.append(id.first(std::min<qsizetype>(id.size(), 4)));
    out.append(SizeField(uint64_t(data.size()), fmt));
    out.append(data);
    // The pad byte is not counted in the size field: 5 data bytes with a 4-byte size take 8 + 5 +
    // 1 = 14 bytes and declare 5.
    if (data.size() & 1) {
        out.append('\0');
    }
}

bool WalkContainer(const TFileStream &stream, int64_t base, QByteArrayView formId,
                   const std::vector<QByteArray> &formTypes, const TChunkFormat &fmt, int64_t sizeBias,
                   std::vector<TChunk> &chunks, int64_t &containerEnd)
{
    chunks.clear();
    const int hs = fmt.containerHeaderSize();
    const int64_t real = stream.size();
    char head[16];
    if (hs > int(sizeof head) || !stream.readInto(base, hs, head)) {
        return false;
    }
    const QByteArrayView h(head, hs);
    if (!h.startsWith(formId)) {
        return false;
    }
    const QByteArrayView type = h.sliced(4 + fmt.sizeBytes, 4);
    if (std::none_of(formTypes.begin(), formTypes.end(),
                     [&](const QByteArray &t) { return QByteArrayView(t) == type; })) {
        return false;
    }
    const uint64_t declared = ReadSize(head + 4, fmt);
    int64_t end = real;
    bool streamed = true;
    // The first test makes the cast to int64_t harmless. With base 0, a bias of 8 and a 12-byte
    // header, a declared 36 gives the end 44, while a declared 0 gives 8, less than the header,
    // and counts as streamed.
    if (declared <= uint64_t(real) && int64_t(declared) + sizeBias >= hs &&
        base + int64_t(declared) + sizeBias <= real) {
        end = base + int64_t(declared) + sizeBias;
        streamed = false;
    }
    chunks = WalkChunks(stream, base + hs, end, fmt, streamed);
    // An end before the file's end comes only from an accepted declared size, so streamed is false
    // here and the second walk takes an audio chunk of size 0 as empty.
    if (end < real && !chunks.empty() && chunks.back().truncated) {
        end = real;
        chunks = WalkChunks(stream, base + hs, end, fmt, streamed);
    }
    // A few stray bytes after the last whole chunk, too few for a chunk
    // header, are not part of the chunk list: the container is taken to end
    // where its chunks do, so that chunks added later land where a reader's
    // walk finds them (the stray bytes are kept after the container).
    if (!chunks.empty() && !chunks.back().truncated) {
        const int64_t walked = chunks.back().end();
        // Chunks ending at 44 in a container declared to end at 47 leave 3 bytes, so the end
        // becomes 44. With the last pad byte missing, walked is one past end and the end stays.
        if (walked < end && end - walked < fmt.headerSize()) {
            end = walked;
        }
    }
    containerEnd = end;
    return true;
}

bool MeasureContainer(const TFileStream &stream, QByteArrayView formId, const std::vector<QByteArray> &formTypes,
                      const TChunkFormat &fmt, int64_t sizeBias, TContainerLayout &layout)
{
    // Reset first, so after a false return the layout holds no chunks from an earlier file.
    layout = TContainerLayout{};
    layout.fmt = fmt;
    layout.sizeBias = sizeBias;
    layout.fileSize = stream.size();
    return WalkContainer(stream, 0, formId, formTypes, fmt, sizeBias, layout.chunks, layout.containerEnd);
}

namespace {

// Tries three ways in turn: over the old chunks, cut and append, full rewrite. Returning false
// keeps SaveTagChunks from committing.
bool saveTagChunks(const QString &fileName, const TContainerLayout &layout, const std::vector<int64_t> &tagOffsets,
                   const QByteArray &newChunks, uint64_t maxContainerSize)
{
    const TChunkFormat &fmt = layout.fmt;
    // A different size means the offsets in the layout no longer describe this file.
    if (FileSizeOf(fileName) != layout.fileSize) {
        return false;
    }
    const auto isTag = [&](const TChunk &c) {
        return std::find(tagOffsets.begin(), tagOffsets.end(), c.offset) != tagOffsets.end();
    };

    std::vector<const TChunk *> tags;
    // The end of the last chunk that stays; with none, the end of the container header.
    int64_t otherEnd = fmt.containerHeaderSize();
    int64_t removed = 0;
    std::vector<TPatch> patches;
    for (const TChunk &c : layout.chunks) {
        if (isTag(c)) {
            if (c.truncated) {
                return false; // a tag chunk cut short: nothing sound to replace
            }
            tags.push_back(&c);
            removed += c.end() - c.offset;
            continue;
        }
        otherEnd = std::max(otherEnd, c.end());
        // The size field follows the 4-byte id, hence offset + 4.
        if (c.truncated) {
            // The audio chunk of a file written to a pipe: its size becomes
            // the count of bytes really there.
            patches.push_back({c.offset + 4, SizeField(uint64_t(c.available), fmt)});
        }
    }
    const bool sizeExact = layout.containerEnd == layout.fileSize ||
                           (!layout.chunks.empty() && layout.chunks.back().end() == layout.containerEnd);

    // New chunks that take exactly the room of the old ones, one for one,
    // are written over them.
    if (patches.empty() && !tags.empty() && sizeExact && !newChunks.isEmpty()) {
        std::vector<TPatch> inPlace;
        ByteReader r(newChunks);
        std::vector<bool> used(tags.size(), false);
        bool fits = true;
        while (fits && !r.atEnd()) {
            QByteArrayView head = r.bytes(fmt.headerSize());
            if (!r.ok()) {
                fits = false;
                break;
            }
            const uint64_t size = ReadSize(head.data() + 4, fmt);
            // The room in the file, header and pad byte included: with 4-byte sizes, 99 and 100
            // data bytes both take 108, so either can replace the other.
            const int64_t total = fmt.headerSize() + int64_t(size) + int64_t(size & 1);
            r.skip(total - fmt.headerSize());
            if (!r.ok()) {
                fits = false;
                break;
            }
            // Stays false unless an unused old chunk with the same id, case ignored, and the same
            // room is found.
            fits = false;
            for (size_t i = 0; i < tags.size(); ++i) {
                if (!used[i] && tags[i]->id.toUpper() == head.first(4).toByteArray().toUpper() &&
                    tags[i]->end() - tags[i]->offset == total) {
                    used[i] = true;
                    // head covers just the header but points into newChunks; the skip above has
                    // shown that all total bytes are there.
                    inPlace.push_back({tags[i]->offset, QByteArray(head.data(), total)});
                    fits = true;
                    break;
                }
            }
        }
        // An old tag chunk without a replacement would stay in the file, so all of them must be
        // used.
        if (fits && std::all_of(used.begin(), used.end(), [](bool u) { return u; })) {
            // All old bytes are read before the first write, so that a failure part-way can put
            // back the chunks already written.
            std::vector<QByteArray> old;
            for (const TPatch &p : inPlace) {
                QByteArray before;
                if (!ReadFileRange(fileName, p.offset, p.bytes.size(), before)) {
                    return false;
                }
                old.push_back(before);
            }
            for (size_t i = 0; i < inPlace.size(); ++i) {
                if (!WriteInPlace(fileName, inPlace[i].offset, inPlace[i].bytes)) {
                    for (size_t k = 0; k < i; ++k) {
                        WriteInPlace(fileName, inPlace[k].offset, old[k]);
                    }
                    return false;
                }
            }
            return true;
        }
    }

    const int64_t trailing = layout.fileSize - layout.containerEnd;
    const bool tagsLast = std::all_of(tags.begin(), tags.end(), [&](const TChunk *c) { return c->offset >= otherEnd; });
    // With the container's end at 1000, 100 bytes of tags removed and 60 new ones, keptEnd is 900,
    // newEnd 960 and, with a bias of 8, the size field 952. An odd keptEnd gets a pad byte first,
    // so that the new chunks start at an even offset.
    const int64_t keptEnd = layout.containerEnd - removed; // where the new chunks go
    const int64_t pad = keptEnd & 1;
    const int64_t newEnd = keptEnd + pad + newChunks.size();
    if (uint64_t(newEnd - layout.sizeBias) > maxContainerSize) {
        return false;
    }
    // Offset 4 is the container's own size field, as the header is at the file's start.
    patches.push_back({4, SizeField(uint64_t(newEnd - layout.sizeBias), fmt)});
    // The rewrite below applies patches while copying forward, so they must be in ascending order.
    std::sort(patches.begin(), patches.end(), [](const TPatch &a, const TPatch &b) { return a.offset < b.offset; });

    QByteArray fresh;
    fresh.append(QByteArray(pad, '\0'));
    fresh.append(newChunks);

    const int64_t cut = tags.empty() ? layout.containerEnd : tags.front()->offset;
    // Nothing that stays may lie behind the cut. keptEnd == cut means that the tag chunks fill the
    // whole stretch from the cut to the container's end.
    if (tagsLast && cut >= otherEnd && layout.fileSize - cut <= kMaxHeldTail && (tags.empty() || keptEnd == cut)) {
        // oldTail serves to undo; after holds the bytes behind the container, which go back behind
        // the new chunks.
        QByteArray oldTail;
        QByteArray after;
        if (!ReadFileRange(fileName, cut, layout.fileSize - cut, oldTail) ||
            !ReadFileRange(fileName, layout.containerEnd, trailing, after)) {
            return false;
        }
        std::vector<QByteArray> oldPatch;
        for (const TPatch &p : patches) {
            QByteArray before;
            if (!ReadFileRange(fileName, p.offset, p.bytes.size(), before)) {
                return false;
            }
            oldPatch.push_back(before);
        }
        // The patched size fields all lie before the cut, so replacing the tail leaves them alone;
        // they are written once the new tail is there.
        if (!ReplaceTail(fileName, cut, fresh + after)) {
            return false;
        }
        for (size_t i = 0; i < patches.size(); ++i) {
            if (!WriteInPlace(fileName, patches[i].offset, patches[i].bytes)) {
                for (size_t k = 0; k < i; ++k) {
                    WriteInPlace(fileName, patches[k].offset, oldPatch[k]);
                }
                ReplaceTail(fileName, cut, oldTail);
                return false;
            }
        }
        return true;
    }

    // Tag chunks before other chunks: the file is written anew without them
    // and the new chunks go at the end of the container data.
    std::vector<std::pair<int64_t, int64_t>> kept;
    int64_t from = 0;
    // Collects the half-open ranges between the tags, which are in file order: a tag from 200 to
    // 300 in a container ending at 1000 leaves 0 to 200 and 300 to 1000.
    for (const TChunk *c : tags) {
        if (c->offset > from) {
            kept.push_back({from, c->offset});
        }
        from = c->end();
    }
    if (layout.containerEnd > from) {
        kept.push_back({from, layout.containerEnd});
    }
    SafeRewrite out(fileName);
    if (!out.open()) {
        return false;
    }
    for (const auto &[a0, b] : kept) {
        int64_t a = a0;
        for (const TPatch &p : patches) {
            // Copies up to the patch, writes it and goes on behind the bytes it replaces: from a =
            // 0, the patch at 4 copies 4 bytes, writes 4 and sets a to 8.
            if (p.offset >= a && p.offset + p.bytes.size() <= b) {
                if (!out.copyFrom(fileName, a, p.offset - a) || !out.write(p.bytes)) {
                    return false;
                }
                a = p.offset + p.bytes.size();
            }
        }
        if (!out.copyFrom(fileName, a, b - a)) {
            return false;
        }
    }
    if (!out.write(fresh) || !out.copyFrom(fileName, layout.containerEnd, trailing)) {
        return false;
    }
    return out.commit();
}

} // namespace

// The tail, the size fields and the chunks written over are one change.
bool SaveTagChunks(const QString &fileName, const TContainerLayout &layout, const std::vector<int64_t> &tagOffsets,
                   const QByteArray &newChunks, uint64_t maxContainerSize)
{
    SaveTransaction save(fileName);
    // commit() runs only when the save has succeeded.
    return saveTagChunks(fileName, layout, tagOffsets, newChunks, maxContainerSize) && save.commit();
}

bool SaveID3Chunk(const QString &fileName, const TContainerLayout &layout, const QByteArray &metaBlock,
                  const TChunkFormat &fmt, uint64_t maxContainerSize)
{
    std::vector<int64_t> tags;
    for (const TChunk &c : layout.chunks) {
        // Matches this exact spelling. The new chunk is built with fmt but written by the layout's
        // own format, so the two must agree.
        if (c.id == "ID3 ") {
            tags.push_back(c.offset);
        }
    }
    QByteArray chunk;
    if (!metaBlock.isEmpty()) {
        AppendChunk(chunk, "ID3 ", metaBlock, fmt);
    }
    return SaveTagChunks(fileName, layout, tags, chunk, maxContainerSize);
}
