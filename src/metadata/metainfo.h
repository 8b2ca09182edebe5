#pragma once

// The reader set: decides a file's format by its name and loads the file
// into one parser object per tag kind and per format.
//
// Adding a format reader (each is a plain class in its own source):
//   1. metainfo.h: include its header and add one public member under
//      "Format readers" (e.g. `TOGGfmtInfo Ogg;`), replacing its placeholder.
//   2. metainfo.cpp, RunStreamReader: replace the placeholder of its code by
//      the call of its reader (the stream, and the end-tag size where the
//      format has tags at its end). Codes without a reader run nothing.
//   3. Chunk formats that carry an ID3v2 tag inside (WAV, AIFF, DSF, DSDIFF)
//      also fill their placeholder in LoadFromStream, step "inner ID3v2".
// A TMetaInfo serves one file: create one per file, on the thread that reads.

#include "metadata/aac.h"
#include "metadata/aiff.h"
#include "metadata/apetag.h"
#include "metadata/dsdiff.h"
#include "metadata/dsf.h"
#include "metadata/flac.h"
#include "metadata/id3v1.h"
#include "metadata/id3v2.h"
#include "metadata/monkey.h"
#include "metadata/mp4.h"
#include "metadata/mpeg.h"
#include "metadata/musepack.h"
#include "metadata/ogg.h"
#include "metadata/optimfrog.h"
#include "metadata/tta.h"
#include "metadata/wav.h"
#include "metadata/wavpack.h"
#include "metadata/wma.h"

#include <QString>

#include <cstdint>

class TFileStream;

// The format code of a file name by its extension ("mp3", "ogg", "flac",
// ...); empty for a name of no supported type.
QString GetFileType(const QString &fileName);

// ID3v1 genre names by number (0-191).
constexpr int GenreCount = 192;
extern const char *const GenreNames[GenreCount];
// The name of a genre number; empty outside 0-191.
QString GenreName(int id);

// The MP4 media-kind item's values and their names. "Movie" stands twice:
// a name turns back into the first value that has it.
struct TMediaKindName {
    const char *value;
    const char *name;
};
constexpr int MediaKindCount = 9;
extern const TMediaKindName MediaKindNames[MediaKindCount];

// Where the audio begins after the ID3v2 tags at the start of the file; 0
// when there is none, when a declared size runs past the end, or when the
// file holds nothing but tags.
int64_t SkipID3v2Tags(const TFileStream &stream);
// Where the whole ID3v2 tags at the start of the file end (unlike
// SkipID3v2Tags, also when they fill the file; a tag whose declared size
// runs past the end is not counted). The tags at the end of a file never
// begin before it: a writer cutting there would cut into the leading tag.
// Cut, when given, tells whether the file starts with an ID3v2 tag that
// cannot be measured (a header cut short, or a size running past the end):
// bytes added at the end of such a file may land inside that tag, so the
// writers of the end tags leave it alone.
int64_t ID3v2PrefixEnd(const TFileStream &stream, bool *cut = nullptr);

// Cuts all leading ID3v2 tags off a file (through a safe rewrite). True when
// the file now starts without one (also when there was nothing to cut); false
// when it cannot be read or written, or a tag remains (one whose declared
// size runs past the end); the file is then unchanged.
bool RemoveID3v2Prefix(const QString &fileName);

class TMetaInfo {
public:
    TMetaInfo();
    virtual ~TMetaInfo();
    TMetaInfo(const TMetaInfo &) = delete;
    TMetaInfo &operator=(const TMetaInfo &) = delete;

    // Set before loading: the readers keep only the first bytes of each
    // picture and leave the rest in the file (a folder scan, which needs a
    // picture's facts, not its bytes). See TEmbeddedArt::Unread.
    bool PictureHeadsOnly = false;

    // Reads the tags at both ends of the file, then the stream of its format.
    // A missing or unreadable file, or one of 8 bytes or fewer, leaves every
    // reader invalid and FileSize -1.
    void LoadFromFile(const QString &fileName);
    // The same on an open file with a known code.
    void LoadFromStream(TFileStream &stream, const QString &typ);

    // -1 until a stream was measured.
    int64_t FileSize() const { return FileSize_; }
    // The file's last-write and creation times as LoadFromFile found them, in
    // milliseconds since the Unix epoch; INT64_MIN when unknown.
    int64_t ModifiedMs() const { return ModifiedMs_; }
    int64_t CreatedMs() const { return CreatedMs_; }
    // The name last given to LoadFromFile for an existing file.
    const QString &FileName() const { return FileName_; }
    // The size of the ID3v1 and APE tags at the end of the file.
    int64_t EndTagsSize() const { return EndTagsSize_; }

    // Tag kinds found in any file.
    TID3v1Tag ID3;
    TAPEtag APE;
    TID3v2Tag ID3v2;

    // Format readers.
    TMpgfmtInfo Mpg;

    TMPPfmtInfo Mpp;

    TOGGfmtInfo Ogg;

    TMonkeyfmtInfo Mon;

    TAACfmtInfo AAC;

    TWMAfmtInfo WMA;

    TMP4fmtInfo Mp4;

    TWVfmtInfo Wv;

    TFLACfmtInfo Flac;

    TOFRfmtInfo Ofr;

    TTTAfmtInfo Tta;

    TWAVfmtInfo WAV;

    TAIFFfmtInfo AIFF;

    TDSDfmtInfo Dsf;

    TDSDIFFfmtInfo Dff;

private:
    void RunStreamReader(TFileStream &stream, const QString &typ, int64_t endTags);

    int64_t FileSize_ = -1;
    int64_t ModifiedMs_ = INT64_MIN;
    int64_t CreatedMs_ = INT64_MIN;
    int64_t EndTagsSize_ = 0;
    QString FileName_;
};
