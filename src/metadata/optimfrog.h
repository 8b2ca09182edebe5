#pragma once

// OptimFROG stream reader: the 23-byte "OFR " header. Reads only; the tags
// are APE or ID3.

#include <QString>

#include <array>
#include <cstdint>

class TFileStream;

// The header as stored (little-endian).
struct TOfrHeader {
    std::array<char, 4> ID{};
    uint32_t Size = 0;
    uint32_t Length = 0;   // low part of the sample count (all channels)
    uint16_t HiLength = 0; // high part
    uint8_t SampleType = 0;
    uint8_t ChannelMode = 0; // 0 mono, 1 stereo
    uint32_t SampleRate = 0;
    uint16_t EncoderID = 0;
    uint8_t CompressionID = 0;
};

class TOFRfmtInfo {
public:
    TOFRfmtInfo() = default;

    void ResetData();
    // True when the header starts with "OFR ". TagSz is not used: the
    // bit rate counts the whole file.
    bool Locate(const TFileStream &Source, int64_t TagSz);

    int64_t FileLength() const { return FFileLength; }
    const TOfrHeader &Header() const { return FHeader; }

    bool Valid() const;
    int Channels() const { return FHeader.ChannelMode + 1; }
    // Samples per channel.
    int64_t Samples() const;
    int64_t Duration() const; // ms
    int64_t BitRate() const;  // kbit/s
    QString Version() const;
    QString Compression() const;
    // Negative for the floating-point sample types.
    int Bits() const;
    QString ChannelMode() const;
    int64_t SampleRate() const { return FHeader.SampleRate; }
    double Ratio() const;

private:
    int64_t FFileLength = 0;
    TOfrHeader FHeader;
};
