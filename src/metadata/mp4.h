#pragma once

// MP4 / M4A files: the atom tree, the stream values of the sound track and
// the iTunes-style items under moov.udta.meta.ilst, read and written.

#include "metadata/metadata.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TFileStream;

// Four type bytes as stored ("\xA9nam" for the title).
using TAtomType = std::array<char, 4>;

constexpr TAtomType MakeAtomType(const char (&s)[5])
{
    return TAtomType{s[0], s[1], s[2], s[3]};
}

// One atom of the tree, or one metadata item of the item list.
struct TAtomMp4 {
    // Tree: the header's size field. Item: byte length of Data.
    uint32_t Size = 0;
    TAtomType AtomType{};
    // Item: low 16 bits of the data type indicator; 0xFFFF for a raw body.
    uint16_t Flags = 0;
    // Item: the first "data" body (type indicator, locale, payload), or the
    // whole atom body of a raw item.
    QByteArray Data;
    // Tree: real size, header included.
    int64_t SizeExtended = 0;
    // Tree: the 16-byte extended type of "uuid". Item: freeform name (UTF-8).
    std::array<char, 64> AtomTypeExtended{};
    int64_t Position = 0;
    TAtomMp4 *Parent = nullptr;
    // Tree: not descended. Item: survives ClearTag(false).
    bool Skip = false;

    // Tree: bytes from Position to the body (size fields, uuid, and the
    // version/flags of a full "meta").
    int32_t HeaderLength = 8;
    // Item: the "mean" of a freeform item; the further "data" bodies of an
    // item that holds several values.
    QByteArray Mean;
    std::vector<QByteArray> MoreData;
};
using PAtomMp4 = TAtomMp4 *;

// Field name, atom and kind of the item table.
enum class Mp4ItemKind { Text, Int8, Int16, Int32, Int64, Genre, Pair, Picture };

class TMP4fmtInfo {
public:
    TMP4fmtInfo();
    ~TMP4fmtInfo();
    TMP4fmtInfo(const TMP4fmtInfo &) = delete;
    TMP4fmtInfo &operator=(const TMP4fmtInfo &) = delete;

    void ResetData();
    // Reads the atom tree, stream values, items and covers. Only the atoms
    // before and including "moov" are read; the media data never is.
    bool Locate(const TFileStream &source);
    bool LocateFile(const QString &fileName);

    bool Valid() const { return FValid; }
    bool ValidMeta() const { return FValidMeta; }
    int64_t FileSize() const { return FFileSize; }
    const QString &Version() const { return FVersion; }
    const QString &VType() const { return FVType; }
    int Channels() const { return FChannels; }
    int32_t SampleRate() const { return FSampleRate; }
    int32_t Bits() const { return FBits; }
    int32_t Duration() const { return FDuration; }
    int32_t BitRate() const { return FBitRate; }
    int32_t Samples() const { return FSamples; }

    std::vector<std::unique_ptr<TEmbeddedArt>> Pictures;
    int32_t PictureCount = 0;
    // Set when Pictures were changed after the read: a save then writes the
    // covers from them, else the file's covers as they are.
    bool PictureUpdated = false;
    // Set before Locate: the pictures keep only their first bytes (see
    // TEmbeddedArt::Unread) and their data is not read.
    bool PictureHeadsOnly = false;

    // Items, by index in file order.
    int TagExCount() const { return int(FTagList.size()); }
    PAtomMp4 TagEx(int index) const;
    QString TagExString(int index) const;
    QString NameExString(int index) const;
    PAtomMp4 TagExByName(const TAtomType &type) const;
    QString TagExByNameString(const TAtomType &type) const;
    int GenreID() const;
    // The item's kind name for display: "text", "int8", ..., "raw".
    QString KindName(int index) const;

    // Sets a field by its name (the write side of the item table).
    void SetValue(const QString &name, const QString &text);
    void SetTagsByNameString(const TAtomType &type, const QString &name, const QString &value);
    void DeleteTag(int index);
    void ClearTag(bool delAll);
    void ClearPictures();
    int NewAtom(const TAtomType &type, uint16_t flags);

    // Rewrites the file with a new "meta" atom. False, file unchanged, on any
    // failure.
    bool SaveToFile(const QString &fileName);
    bool RemoveFromFile(const QString &fileName);
    // The same rewrite from one device into a buffer (tests, fuzzing).
    bool SaveToBuffer(const QByteArray &in, QByteArray &out);

    static Mp4ItemKind KindOf(const TAtomType &type);
    static QString AtomText(const TAtomMp4 &item);

private:
    struct Sink;
    bool Save(const TFileStream &source, Sink &sink);
    void BuildCoverAtoms();
    void SetAtomData(TAtomMp4 &item, const QString &name, const QString &value);
    int FindFreeformAtom(const QString &name) const;

    std::vector<std::unique_ptr<TAtomMp4>> FTagList;
    // The "mean" of every freeform item read, by lower-case name, so that an
    // item cleared and set again keeps its own.
    std::vector<std::pair<QString, QByteArray>> freeformMeans_;
    int64_t FFileSize = 0;
    bool FValid = false;
    bool FValidMeta = false;
    QString FVersion;
    QString FVType;
    int FChannels = 0;
    int32_t FSampleRate = 0;
    int32_t FBits = 0;
    int32_t FDuration = 0;
    int32_t FBitRate = 0;
    int32_t FSamples = 0;
};
