#pragma once

// IFF/AIFF and AIFF-C files: the stream values of the "COMM" chunk, the
// position of an ID3v2 tag in an "ID3 " chunk, and the writer of that chunk.

#include <QByteArray>
#include <QString>

#include <cstdint>

class TFileStream;

class TAIFFfmtInfo {
public:
    void ResetData();
    bool Locate(const TFileStream &Source);

    // Title and artist held in memory only.
    QString GetValue(const QString &Name) const;
    void SetValue(const QString &Name, const QString &Value);

    QString GetFormat() const;
    int64_t GetDuration() const; // ms
    uint32_t GetBitrate() const; // kbit/s

    // Writes MetaBlock as the "ID3 " chunk (none when empty). False, the
    // file unchanged, on any failure, for files of 4 GiB or more and for
    // files with an ID3v2 tag in front.
    bool SaveToFile(const QString &FileName);
    bool RemoveFromFile(const QString &FileName);

    bool Valid() const { return FValid; }
    int Channels() const { return FChannels; }
    uint32_t SampleRate() const { return FSampleRate; }
    int BitsPerSample() const { return FBitsPerSample; }
    int64_t MetaPosition() const { return FMetaPosition; }

    bool FValid = false;
    uint8_t FChannels = 0;
    uint32_t FSampleRate = 0;
    uint8_t FBitsPerSample = 0;
    uint32_t FSampleNumber = 0;
    int64_t FFileSize = 0; // end of the FORM data
    QString FFormatID = QStringLiteral("PCM");
    int64_t FMetaPosition = 0;
    QString xTitle;
    QString xArtist;
    QByteArray MetaBlock;
};
