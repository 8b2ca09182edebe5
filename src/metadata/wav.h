#pragma once

// RIFF/WAVE files: the stream values of the "fmt " and "data" chunks, the
// LIST/INFO text items, the position of an ID3v2 tag in an "id3 " chunk, and
// the writer of both tag chunks.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class TFileStream;

struct TListFrame {
    QByteArray Name; // four characters
    QByteArray Data; // raw bytes, NUL included
};

class TWAVfmtInfo {
public:
    void ResetData();
    // False when the file is not a usable WAVE file. The INFO items and
    // MetaBlock are not reset.
    bool Locate(const TFileStream &Source);

    // INFO text of a field (TITLE, ARTIST, ALBUM, TRACK, GENRE, YEAR,
    // COMMENT, COPYRIGHT); empty for other names.
    QString GetValue(const QString &Name) const;
    void SetValue(const QString &Name, const QString &Value);
    // Empties the INFO items that the field names above map to, so that a
    // field the record no longer has is not written back.
    void ClearMappedValues();

    QString GetFormat() const;
    int64_t GetDuration() const; // ms
    uint32_t GetBitrate() const; // kbit/s

    // Writes the INFO items and MetaBlock into the file (Locate first). The
    // audio is never touched; false, the file unchanged, on any failure, for
    // files of 4 GiB or more and for files with an ID3v2 tag in front.
    bool SaveToFile(const QString &FileName);
    bool RemoveFromFile(const QString &FileName);

    bool Valid() const { return FValid; }
    int Channels() const { return FChannels; }
    uint32_t SampleRate() const { return FSampleRate; }
    int BitsPerSample() const { return FBitsPerSample; }
    int64_t MetaPosition() const { return FMetaPosition; }

    bool FValid = false;
    uint32_t FFormatSize = 0;
    uint16_t FFormatID = 0;
    uint8_t FChannels = 0;
    uint32_t FSampleRate = 0;
    uint32_t FBitrate = 0; // bytes per second
    uint16_t FBlockAlign = 0;
    uint8_t FBitsPerSample = 0;
    uint32_t FSampleNumber = 0;
    uint32_t FHeaderSize = 0;  // bytes before the audio data
    int64_t dataSize_ = 0;     // audio bytes really there
    int64_t FFileSize = 0;     // end of the RIFF data
    int64_t FMetaPosition = 0; // the id3 chunk's data, or FFileSize
    int64_t FMetaSize = 0;
    int64_t leadingTags_ = 0; // bytes of ID3v2 tags before the RIFF header
    std::vector<TListFrame> FTagList;
    QByteArray MetaBlock;
};
