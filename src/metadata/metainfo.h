#pragma once

// The reader set: decides a file's format by its name and loads the file
// into one parser object per tag kind and per format. What each format code
// runs is in the table of formats (formats.h); a new format reader is a plain
// class in its own source, a member under "Format readers" here and a row of
// that table.
// A TMetaInfo serves one file: create one per file, on the thread that reads.

#include "metadata/aac.h"
#include "metadata/aiff.h"
#include "metadata/apetag.h"
#include "metadata/dsdiff.h"
#include "metadata/dsf.h"
#include "metadata/flac.h"
#include "metadata/genres.h"
#include "metadata/id3v1.h"
#include "metadata/id3v2.h"
#include "metadata/id3v2prefix.h"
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
    // Set before loading for a save that leaves the file's pictures as they
    // are: the readers whose writers then take the pictures straight from
    // the file (FLAC, ID3v2) keep only the heads.
    bool PicturesKept = false;
    // Set before loading for a save: the stream reader runs only where the
    // format's tags depend on it (see TFormat::tagsInStream); elsewhere the
    // writers need the tags alone, and the audio is left unread.
    bool TagsOnly = false;

    // Reads the tags at both ends of the file, then the stream of its format.
    // A missing or unreadable file, or one of 8 bytes or fewer, leaves every
    // reader invalid and FileSize -1.
    void LoadFromFile(const QString &fileName);
    // The same on an open file with a known code.
    void LoadFromStream(TFileStream &stream, const QString &typ);

    // -1 until a stream was measured.
    int64_t FileSize() const { return fileSize_; }
    // The file's last-write and creation times as LoadFromFile found them, in
    // milliseconds since the Unix epoch; INT64_MIN when unknown.
    int64_t ModifiedMs() const { return modifiedMs_; }
    int64_t CreatedMs() const { return createdMs_; }
    // The name last given to LoadFromFile for an existing file.
    const QString &FileName() const { return fileName_; }
    // The size of the ID3v1 and APE tags at the end of the file.
    int64_t EndTagsSize() const { return endTagsSize_; }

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
    int64_t fileSize_ = -1;
    int64_t modifiedMs_ = INT64_MIN;
    int64_t createdMs_ = INT64_MIN;
    int64_t endTagsSize_ = 0;
    QString fileName_;
};
