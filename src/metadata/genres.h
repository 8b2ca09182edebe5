#pragma once

// The genre table of ID3v1 (also the numeric genres of ID3v2 and MP4) and the
// values of the MP4 media-kind item.

#include <QString>

// ID3v1 genre names by number (0-191).
constexpr int kGenreCount = 192;
extern const char *const GenreNames[kGenreCount];
// The name of a genre number; empty outside 0-191.
QString GenreName(int id);

// The MP4 media-kind item's values and their names. "Movie" stands twice:
// a name turns back into the first value that has it.
struct TMediaKindName {
    const char *value;
    const char *name;
};
constexpr int kMediaKindCount = 9;
extern const TMediaKindName MediaKindNames[kMediaKindCount];
