#pragma once

// The table of supported formats (kept by the reader set, metainfo.cpp):
// one row per format code, with its file
// name extensions, the tag kinds it carries, its stream reader and what the
// record takes from that reader. The name lookup, the reader set, the stream
// values and the bridge's read and write steps all go through it, so a new
// format is one row here (and its reader member in TMetaInfo).

#include <QStringView>

#include <array>
#include <cstdint>
#include <span>

class TFileStream;
class TMetaData;
class TMetaInfo;

// The tags a format carries, which also says which writers a save runs.
enum TFormatTag : uint32_t {
    ftID3v1 = 1u << 0,          // ID3v1 at the end: kept, or added when the settings ask
    ftID3v2 = 1u << 1,          // ID3v2 at the start, always written
    ftID3v2IfPresent = 1u << 2, // ID3v2 at the start, written only where the file has one
    ftID3v2Chunk = 1u << 3,     // ID3v2 inside a chunk of the container
    ftAPE = 1u << 4,            // APE at the end, always written
    ftAPEIfPresent = 1u << 5,   // APE at the end, written only where the file has a full one
    ftVorbisOgg = 1u << 6,      // Vorbis comments in an Ogg stream
    ftVorbisFlac = 1u << 7,     // Vorbis comments and PICTURE blocks of FLAC
    ftMP4 = 1u << 8,            // MP4 items (ilst)
    ftWMA = 1u << 9,            // ASF attributes
};

struct TFormat {
    const char *code;
    // Lower-case, with the dot; unused places are null.
    std::array<const char *, 6> extensions;
    uint32_t tags;
    // Runs the stream reader on an open file; endTags is the size of the
    // ID3v1 and APE tags at its end.
    void (*readStream)(TMetaInfo &info, TFileStream &stream, int64_t endTags);
    // Copies the reader's stream values into the record; false when the
    // reader found no valid stream.
    bool (*streamValues)(TMetaData &md, const TMetaInfo &info);
    // Where a container keeps its ID3v2 tag (0: none, or no container).
    int64_t (*innerTagPosition)(const TMetaInfo &info);

    bool has(uint32_t tag) const { return (tags & tag) != 0; }
    // The format's tags are kept by its stream reader (the reader finds them,
    // or the container that holds them), not only by the tag readers of
    // the file's ends and start.
    bool tagsInStream() const { return has(ftVorbisOgg | ftVorbisFlac | ftMP4 | ftWMA | ftID3v2Chunk); }
    // The APE tag is the format's own tag (it has no ID3v2 writer).
    bool apeNative() const { return has(ftAPE) && !has(ftID3v2 | ftID3v2IfPresent | ftID3v2Chunk); }
};

std::span<const TFormat> Formats();
// The row of a format code; null for an unknown one (also the empty code).
const TFormat *FindFormat(QStringView code);
// The row of a file name by its extension (ASCII letters in any case).
const TFormat *FormatOfFileName(QStringView fileName);
