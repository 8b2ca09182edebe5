#pragma once

// TTA stream reader: the "TTA1" header. Reads only; the tags are ID3 or APE.

#include <cstdint>

class TFileStream;

class TTTAfmtInfo {
public:
    TTTAfmtInfo() = default;

    void ResetData();
    // True when the header starts with "TTA1". TagSz is not used: the bit
    // rate counts the whole file.
    bool Locate(const TFileStream &Source, int64_t TagSz);

    int64_t FileSize() const { return FFileSize; }
    bool Valid() const { return FValid; }
    int AudioFormat() const { return FAudioFormat; }
    int Channels() const { return FChannels; }
    int Bits() const { return FBits; }
    int64_t SampleRate() const { return FSampleRate; }
    int64_t Samples() const { return FSamples; }
    uint32_t CRC32() const { return FCRC32; }
    int64_t Bitrate() const { return FBitrate; }   // kbit/s
    int64_t Duration() const { return FDuration; } // ms
    double Ratio() const;

private:
    int64_t FFileSize = 0;
    bool FValid = false;
    int FAudioFormat = 0;
    int FChannels = 0;
    int FBits = 0;
    int64_t FSampleRate = 0;
    int64_t FSamples = 0;
    uint32_t FCRC32 = 0;
    int64_t FBitrate = 0;
    int64_t FDuration = 0;
};
