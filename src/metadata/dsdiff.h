#pragma once

// DSDIFF files ("FRM8" container of DSD or DST audio): the stream values of
// the "PROP" chunk and the audio chunk, the position of an ID3v2 tag in a
// top-level "ID3 " chunk, and the writer of that chunk.

#include <QByteArray>
#include <QString>

#include <cstdint>

class TFileStream;

class TDSDIFFfmtInfo {
public:
    void ResetData();
    bool Locate(const TFileStream &Source);

    uint32_t GetBitrate() const; // kbit/s

    // Writes MetaBlock as the "ID3 " chunk (none when empty). False, the
    // file unchanged, on any failure and for files with an ID3v2 tag in
    // front.
    bool SaveToFile(const QString &FileName);
    bool RemoveFromFile(const QString &FileName);

    bool Valid() const { return FValid; }
    int Channels() const { return FChannels; }
    uint32_t SampleRate() const { return FSampleRate; }
    int64_t Duration() const { return FDuration; }
    const QString &Format() const { return FFormatID; }
    const QString &Version() const { return FVersion; }
    int64_t MetaPosition() const { return FMetaPosition; }

    bool FValid = false;
    uint16_t FChannels = 0;
    uint32_t FSampleRate = 0;
    int64_t FDuration = 0;
    int64_t FFileSize = 0; // end of the FRM8 data
    QString FFormatID = QStringLiteral("-");
    QString FVersion;
    int64_t FMetaPosition = 0;
    int64_t FMetaSize = 0;
    QByteArray MetaBlock;
};
