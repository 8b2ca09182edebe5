#pragma once

// Raw AAC stream reader: an ADIF header or a run of ADTS frames. Reads only;
// the tags are ID3 or APE.

#include <QString>

#include <cstdint>

class TFileStream;

class TAACfmtInfo {
public:
    TAACfmtInfo() = default;

    void ResetData();
    // AStreamSz: bytes of the ID3v1 and APE tags at the end of the file.
    // False only when the stream could not be read; the outcome is Valid().
    bool Locate(const TFileStream &stream, int64_t AStreamSz);

    int64_t FileSize() const { return FFileSize; }
    int HeaderTypeID() const { return FHeaderTypeID; }
    int MPEGVersionID() const { return FMPEGVersionID; }
    int ProfileID() const { return FProfileID; }
    int Channels() const { return FChannels; }
    int64_t SampleRate() const { return FSampleRate; }
    int64_t BitRate() const { return FBitRate; } // bit/s
    int BitRateTypeID() const { return FBitRateTypeID; }

    QString HeaderType() const;
    QString MPEGVersion() const;
    QString Profile() const;
    QString BitRateType() const;
    // Whole seconds, in ms.
    int64_t Duration() const;
    bool Valid() const;

private:
    void ParseAdifHeader(const QByteArray &head);
    void ScanAdtsFrames(const TFileStream &stream);

    int64_t FFileSize = 0;
    int64_t audioStart_ = 0;
    int64_t FTagSize = 0;
    int FHeaderTypeID = 0;
    int FMPEGVersionID = 0;
    int FProfileID = 0;
    int FChannels = 0;
    int64_t FSampleRate = 0;
    int64_t FBitRate = 0;
    int FBitRateTypeID = 0;
    // Samples of the ADTS frames when the frame walk covered the stream.
    int64_t countedSamples_ = 0;
};
