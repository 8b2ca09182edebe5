#pragma once

// DSF files (DSD Stream File): the stream values of the header and the ID3v2
// tag at the end of the file that the header points to.

#include <QByteArray>
#include <QString>

#include <cstdint>

class TFileStream;

class TDSDfmtInfo {
public:
    void ResetData();
    bool Locate(const TFileStream &Source);

    QString GetFormat() const;
    int64_t GetDuration() const; // ms
    uint32_t GetBitrate() const; // kbit/s

    // Cuts the old tag off and appends MetaBlock (none when empty), then sets
    // the header's size and pointer. The audio is never cut; false, the file
    // unchanged, on any failure and for files with an ID3v2 tag in front.
    bool SaveToFile(const QString &FileName);
    bool RemoveFromFile(const QString &FileName);

private:
    bool saveInto(const QString &FileName);

public:

    bool Valid() const { return FValid; }
    int Channels() const { return FChannels; }
    uint32_t SampleRate() const { return FSampleRate; }
    int BitsPerSample() const { return FBitsPerSample; }
    int64_t MetaPosition() const { return FMetaPosition; }
    // The header's pointer held a tag.
    bool HasTag() const { return hasTag_; }

    bool FValid = false;
    uint32_t FFormatSize = 0;
    uint16_t FFormatID = 0;
    uint8_t FChannels = 0;
    uint32_t FSampleRate = 0;
    uint32_t FBitrate = 0; // bytes per second of audio data
    uint16_t FBlockSize = 0;
    uint8_t FBitsPerSample = 0;
    int64_t FSampleNumber = 0;
    uint32_t FHeaderSize = 92;
    int64_t FFileSize = 0;     // as the header gives it
    int64_t audioEnd_ = 0;     // end of the audio data chunk, cut at the file's end
    int64_t FMetaPosition = 0; // the tag, or where a new one goes (after the audio)
    bool hasTag_ = false;
    bool dataFound_ = false; // the audio chunk stands where the format puts it
    QByteArray MetaBlock;
};
