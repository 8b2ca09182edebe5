#pragma once

// Musepack stream reader: stream versions 4 to 7.1 (one fixed header) and 8
// (a sequence of keyed packets). Reads only; the tags are APE or ID3.

#include <QString>

#include <cstdint>

class TFileStream;

class TMPPfmtInfo {
public:
    TMPPfmtInfo() = default;

    void ResetData();
    // Finds the header at the audio start. True whenever the 32 header
    // bytes were there; Valid() tells whether they were Musepack.
    bool Locate(const TFileStream &stream);

    bool Valid() const { return FValid; }
    uint8_t ChannelModeID() const { return FChannelModeID; }
    int64_t FileSize() const { return FFileSize; }
    // Frames for versions 4 to 7.1, samples for version 8.
    int64_t FrameCount() const { return FFrameCount; }
    int SampleRate() const { return FSampleRate; }
    int64_t BitRate() const { return FBitRate; } // kbit/s
    // 4, 5, 6, 7, 71 (7.1) or the version byte of a version 8 stream.
    uint8_t StreamVersion() const { return FStreamVersion; }
    uint8_t ProfileID() const { return FProfileID; }
    const QString &Encoder() const { return FEncoder; }
    int64_t Duration() const { return FDuration; } // ms
    const QString &Profile() const { return FProfile; }
    const QString &ChannelMode() const { return FChannelMode; }
    bool Corrupted() const { return FValid && (FBitRate < 3 || FBitRate > 480); }

private:
    bool _ReadOld(const QByteArray &head, int64_t audioStart);
    bool _ReadNew(const TFileStream &stream, int64_t audioStart);

    bool FValid = false;
    uint8_t FChannelModeID = 0;
    int64_t FFileSize = 0;
    int64_t FFrameCount = 0;
    int FSampleRate = 0;
    int64_t FBitRate = 0;
    uint8_t FStreamVersion = 0;
    uint8_t FProfileID = 0;
    QString FEncoder;
    int64_t FDuration = 0;
    QString FProfile;
    QString FChannelMode;
};
