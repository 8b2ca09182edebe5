#pragma once

// The chunk layout shared by RIFF/WAVE, IFF/AIFF and DSDIFF files: a
// container header (id, size, form type) followed by chunks of a 4-byte id,
// a 32- or 64-bit size, the data and one pad byte when the size is odd.
// Walking reads only the chunk headers; writing replaces the tag chunks of a
// file by new ones.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class TFileStream;

struct TChunkFormat {
    int sizeBytes = 4;      // 4 for RIFF and IFF, 8 for DSDIFF
    bool bigEndian = false; // RIFF is little-endian, the others big-endian
    int headerSize() const { return 4 + sizeBytes; }
    int containerHeaderSize() const { return 8 + sizeBytes; } // id, size, form type
};

struct TChunk {
    QByteArray id;
    int64_t offset = 0;     // of the chunk header
    uint64_t size = 0;      // as declared
    int64_t dataOffset = 0; // first data byte
    int64_t available = 0;  // data bytes really there (the declared size cut at the end)
    bool truncated = false; // the declared size runs past the end
    int64_t end() const { return dataOffset + available + (truncated ? 0 : int64_t(size & 1)); }
};

// The chunks between From and End (the end of the container data or of the
// file), in file order. The walk stops at a chunk that runs past End (kept,
// marked truncated) and after MaxChunks chunks. Streamed: the container's
// size was never filled in (a file written to a pipe), and an audio chunk
// ("data", "SSND", "DSD ", "DST ") of size 0 runs to End (marked truncated).
std::vector<TChunk> WalkChunks(const TFileStream &stream, int64_t from, int64_t end, const TChunkFormat &fmt,
                               bool streamed = false, int maxChunks = 4096);

// The first chunk of that id, or nullptr.
const TChunk *FindChunk(const std::vector<TChunk> &chunks, QByteArrayView id);

// Appends one chunk (header, data, pad byte when the size is odd).
void AppendChunk(QByteArray &out, QByteArrayView id, QByteArrayView data, const TChunkFormat &fmt);

// Writes a size field of the format.
QByteArray SizeField(uint64_t value, const TChunkFormat &fmt);

// Where a container file stands, measured from the file itself.
struct TContainerLayout {
    TChunkFormat fmt;
    int64_t fileSize = 0;     // real size of the file
    int64_t containerEnd = 0; // end of the container data (declared end, cut at the file's end)
    int64_t sizeBias = 8;     // container size field = container end - bias
    std::vector<TChunk> chunks;
};

// Walks the chunks of a container whose header (FormId, size, form type) is
// at Base: up to the declared end, or to the file's end when the declared
// size is 0, too small or runs past the file (files written to a pipe), or
// when the last chunk runs past the declared end (its bytes are never taken
// for trailing data). Sets ContainerEnd. False when the header is not FormId
// and one of FormTypes.
bool WalkContainer(const TFileStream &stream, int64_t base, QByteArrayView formId,
                   const std::vector<QByteArray> &formTypes, const TChunkFormat &fmt, int64_t sizeBias,
                   std::vector<TChunk> &chunks, int64_t &containerEnd);

// Replaces the tag chunks (those of the layout whose offsets are given) by
// NewChunks (complete chunks with their pad bytes, may be empty). The new
// chunks go where the old ones were when they fit exactly, else at the end
// of the container data (the file is cut after the last other chunk, or
// rewritten through a temporary file when a tag chunk lies before other
// chunks). Bytes after the container data are kept; every size field
// written is exact, including that of a last audio chunk whose declared size
// runs past the end. False, the file unchanged, on any failure.
bool SaveTagChunks(const QString &fileName, const TContainerLayout &layout, const std::vector<int64_t> &tagOffsets,
                   const QByteArray &newChunks, uint64_t maxContainerSize);

// SaveTagChunks for the containers whose one tag chunk is "ID3 ": every such
// chunk is replaced by one holding MetaBlock (none when it is empty).
bool SaveID3Chunk(const QString &fileName, const TContainerLayout &layout, const QByteArray &metaBlock,
                  const TChunkFormat &fmt, uint64_t maxContainerSize);

// WalkContainer on a file whose header is at offset 0.
bool MeasureContainer(const TFileStream &stream, QByteArrayView formId, const std::vector<QByteArray> &formTypes,
                      const TChunkFormat &fmt, int64_t sizeBias, TContainerLayout &layout);
