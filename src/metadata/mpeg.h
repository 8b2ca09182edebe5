#pragma once

// MPEG-1, MPEG-2 and MPEG-2.5 audio, Layers I to III: the first frame, the
// VBR header of that frame (Xing, Info, VBRI) and what follows from them.
// Reads only.

#include <QByteArrayView>
#include <QString>

#include <cstdint>

class TFileStream;

struct FrameData {
    bool Found = false;
    int64_t Position = 0; // absolute in the file once located
    int32_t Size = 0;     // frame length in bytes
    bool Xing = false;    // the six bytes after the header are zero
    uint8_t Data[4] = {0, 0, 0, 0};
    int VersionID = 1; // 0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1
    int LayerID = 0;   // 1 Layer III, 2 Layer II, 3 Layer I
    bool ProtectionBit = false;
    int BitRateID = 0;
    int SampleRateID = 3;
    bool PaddingBit = false;
    bool PrivateBit = false;
    int ModeID = 4; // 0 Stereo, 1 Joint Stereo, 2 Dual Channel, 3 Mono
    int ModeExtensionID = 4;
    bool CopyrightBit = false;
    bool OriginalBit = false;
    int EmphasisID = 2;
};

struct VBRData {
    bool Found = false; // a Xing or VBRI header: variable bitrate
    QString ID;         // "Xing", "VBRI", "Info", four blanks or empty
    uint32_t Frames = 0;
    uint32_t Bytes = 0;
    uint8_t Scale = 0;
    QString VendorID; // nine characters of the encoder tag
};

class TMpgfmtInfo {
public:
    static constexpr int kBlockSize = 3458;
    static constexpr int kCandidates = 1730;

    TMpgfmtInfo() { ResetData(); }

    void ResetData();
    // Finds the first frame at or after Pos; Foot is the size of the tags at
    // the end of the file. False only when reading failed; Valid tells
    // whether a stream was found.
    bool Locate(const TFileStream &stream, int64_t pos, int64_t foot);

    // The header test and the frame values of one decoded header.
    static bool IsMpegFrameHeader(const uint8_t *b);
    static FrameData DecodeHeader(const uint8_t *b);
    static int FrameCoefficient(const FrameData &f);
    static int FramePadding(const FrameData &f);
    static int FrameLength(const FrameData &f);
    static int SideInfoOffset(const FrameData &f);
    static int BitRateOf(const FrameData &f);
    static int SampleRateOf(const FrameData &f);

    QString Version() const;
    QString Layer() const;
    QString VersionStr() const;
    int SampleRate() const { return SampleRateOf(FFrame); }
    int BitRate() const;
    int64_t Duration() const;
    QString ChannelMode() const;
    QString Emphasis() const;
    bool isVBR() const { return FVBR.Found; }
    bool ProtectionBit() const { return FFrame.ProtectionBit; }
    bool CopyrightBit() const { return FFrame.CopyrightBit; }
    bool OriginalBit() const { return FFrame.OriginalBit; }
    bool PrivateBit() const { return FFrame.PrivateBit; }
    int EncoderID() const;
    QString Vendor() const;
    bool Valid() const { return FValid; }
    const QString &ValidError() const { return FValidError; }
    const VBRData &VBR() const { return FVBR; }
    const FrameData &Frame() const { return FFrame; }
    // The first frame holds only a Xing, Info or VBRI header, no audio.
    bool HeaderFrame() const { return headerFrame_; }
    int64_t dataStart() const { return FdataStart; }
    int64_t dataEnd() const { return FdataEnd; }
    int64_t FileLength() const { return FFileLength; }
    const QString &VendorID() const { return FVendorID; }

private:
    bool SearchFirstFrame(QByteArrayView block, int64_t blockOffset);
    void ReadVbrHeader(QByteArrayView block, qsizetype at);
    static QString SearchEncoderTag(QByteArrayView block, int frameLength);
    int VbrEncoderID() const;
    int CbrEncoderGuess() const;
    int CbrBitRate() const;
    void EvaluateValidity();

    int64_t FFileLength = 0;
    QString FVendorID;
    VBRData FVBR;
    FrameData FFrame;
    // The frame after the first; its bitrate is the stream's when the first
    // frame is a header frame of a constant-bitrate stream (encoders give
    // that frame whatever bitrate makes the header fit).
    FrameData nextFrame_;
    bool headerFrame_ = false;
    int64_t FdataStart = 0;
    int64_t FdataEnd = 0;
    QString FValidError;
    bool FValid = false;
};
