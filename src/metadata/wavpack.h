#pragma once

// WavPack stream reader: version 4/5 blocks with their metadata sub-blocks,
// and version 3 streams inside a RIFF file. Reads only; the tags are APE or ID3.

#include <QString>

#include <cstdint>

class TFileStream;

class TWVfmtInfo {
public:
    TWVfmtInfo() = default;

    void ResetData();
    // TagSz: bytes of the ID3v1 and APE tags at the end of the file.
    bool Locate(const TFileStream &stream, int64_t TagSz);

    int64_t FileSize() const { return FFileSize; }
    bool Valid() const { return FValid; }
    int FormatTag() const { return FFormatTag; }
    int Version() const { return FVersion; }
    int Channels() const { return FChannels; }
    int64_t SampleRate() const { return FSampleRate; }
    int Bits() const { return FBits; }
    int64_t Bitrate() const { return FBitrate; }   // kbit/s
    int64_t Duration() const { return FDuration; } // ms
    const QString &Encoder() const { return FEncoder; }
    int64_t TagSize() const { return FTagSize; }
    int64_t Samples() const { return FSamples; }
    int64_t BSamples() const { return FBSamples; }
    QString ChannelMode() const;
    double Ratio() const;

private:
    bool _ReadV4(const TFileStream &stream, int64_t audioStart);
    int64_t LastBlockEnd(const TFileStream &stream, int64_t audioStart) const;
    bool _ReadV3(const TFileStream &stream, int64_t audioStart);

    int64_t FFileSize = 0;
    bool FValid = false;
    int FFormatTag = 0;
    int FVersion = 0;
    int FChannels = 0;
    int64_t FSampleRate = 0;
    int FBits = 0;
    int64_t FBitrate = 0;
    int64_t FDuration = 0;
    QString FEncoder;
    int64_t FTagSize = 0;
    int64_t FSamples = 0;
    int64_t FBSamples = 0;
};
