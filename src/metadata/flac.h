#pragma once

// FLAC files: optional ID3v2 tags, "fLaC", metadata blocks, audio frames.
// Reads the stream information, the comment block and the pictures; writes
// them back in place when they fit into the old metadata area, else by
// rewriting the file with fresh padding. Every other block is kept.

#include "metadata/metadata.h"
#include "metadata/vorbis.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TFileStream;

class TFLACfmtInfo {
public:
    TFLACfmtInfo() = default;
    ~TFLACfmtInfo() = default;

    // Reads the metadata blocks; true when a STREAMINFO block was read.
    // TagSize (the tags at the end of the file) is not needed here.
    bool Locate(const TFileStream &source, int64_t tagSize = 0);
    bool LocateFile(const QString &fileName);
    // Writes the comments and, when PictureUpdated, the pictures. False,
    // with the file unchanged, when its blocks cannot be read whole, when a
    // block would not fit the 24-bit block length or when the write fails.
    bool SaveToFile(const QString &fileName, bool reducePadding);
    // Leaves STREAMINFO, an empty comment block, the other blocks, padding.
    bool RemoveFromFile(const QString &fileName);

    uint8_t Channels() const { return FChannels; }
    int32_t SampleRate() const { return FSampleRate; }
    uint8_t BitsPerSample() const { return FBitsPerSample; }
    int32_t Bitrate() const { return FBitRate; }
    int64_t FileLength() const { return FFileLength; }
    int64_t Samples() const { return FSamples; }
    TVorbisTag &Vorbis() { return FVorbisTag; }
    const TVorbisTag &Vorbis() const { return FVorbisTag; }
    const QString &Vendor() const { return FVendor; }
    bool Valid() const;
    // Milliseconds.
    int64_t Duration() const;
    // The file size as a percentage of the raw audio.
    double Ratio() const;
    bool ValidMeta() const { return FValidMeta; }
    // A VORBIS_COMMENT block was found (it may hold nothing).
    bool HasCommentBlock() const { return hasCommentBlock_; }
    bool HasID3v2() const { return FHasID3v2; }
    const QString &MD5Audio() const { return FMD5Audio; }

    // The pictures of the PICTURE blocks in file order.
    std::vector<std::unique_ptr<TEmbeddedArt>> Pictures;
    int PictureCount = 0;
    // Set before Locate: the pictures keep only their first bytes (see
    // TEmbeddedArt::Unread).
    bool PictureHeadsOnly = false;
    // Set by the writer when Pictures is to replace the file's pictures.
    bool PictureUpdated = false;

private:
    void Reset();

    uint8_t FChannels = 0;
    int32_t FSampleRate = 0;
    uint8_t FBitsPerSample = 0;
    int64_t FFileLength = 0;
    int64_t FSamples = 0;
    TVorbisTag FVorbisTag;
    int32_t FBitRate = 0;
    QString FVendor;
    bool FValidMeta = false;
    bool hasCommentBlock_ = false;
    bool FHasID3v2 = false;
    QString FMD5Audio;
};
