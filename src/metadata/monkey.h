#pragma once

// Monkey's Audio stream reader: the old header (before version 3.98) and
// the descriptor with its header (3.98 on). Reads only; the tags are APE or ID3.

#include <QString>

#include <cstdint>

class TFileStream;

class TMonkeyfmtInfo {
public:
    TMonkeyfmtInfo() = default;

    void ResetData();
    // TagSz: bytes of the ID3v1 and APE tags at the end of the file.
    bool Locate(const TFileStream &stream, int64_t TagSz);

    bool Valid() const { return FValid; }
    int Version() const { return FVersion; } // 3990 for 3.99
    const QString &VersionStr() const { return FVersionStr; }
    int Channels() const { return FChannels; }
    int64_t SampleRate() const { return FSampleRate; }
    int Bits() const { return FBits; }
    uint32_t PeakLevel() const { return FPeakLevel; }
    double PeakLevelRatio() const { return FPeakLevelRatio; }
    int64_t TotalSamples() const { return FTotalSamples; }
    int64_t Bitrate() const { return FBitrate; }   // kbit/s
    int64_t Duration() const { return FDuration; } // ms
    int CompressionMode() const { return FCompressionMode; }
    const QString &CompressionModeStr() const { return FCompressionModeStr; }
    int FormatFlags() const { return FFormatFlags; }
    bool HasPeakLevel() const { return FHasPeakLevel; }
    bool HasSeekElements() const { return FHasSeekElements; }
    bool WavNotStored() const { return FWavNotStored; }
    int64_t FileSize() const { return FFileSize; }
    QString ChannelMode() const;
    double Ratio() const;

private:
    bool FValid = false;
    int FVersion = 0;
    QString FVersionStr;
    int FChannels = 0;
    int64_t FSampleRate = 0;
    int FBits = 0;
    uint32_t FPeakLevel = 0;
    double FPeakLevelRatio = 0;
    int64_t FTotalSamples = 0;
    int64_t FBitrate = 0;
    int64_t FDuration = 0;
    int FCompressionMode = 0;
    QString FCompressionModeStr;
    int FFormatFlags = 0;
    bool FHasPeakLevel = false;
    bool FHasSeekElements = false;
    bool FWavNotStored = false;
    int64_t FFileSize = 0;
};
