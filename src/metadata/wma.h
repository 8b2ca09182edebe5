#pragma once

// Windows Media files (ASF: .wma .asf .wmv): stream values from the header,
// the content description (title, author, copyright, description, rating),
// the typed attributes of the extended content description and of the
// metadata library, and the "WM/Picture" pictures. Writing rebuilds the two
// description objects and the metadata library inside a new header and copies
// the data object and everything after it unchanged.

#include "metadata/metadata.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TFileStream;

// The head of the header object as stored (30 bytes).
struct TWMAHeader {
    uint8_t ID[16] = {};
    uint64_t HeadSize = 0;
    uint32_t CountObject = 0;
    uint16_t Skip_2 = 0;
};

// One typed attribute. Types as stored: 0 text, 1 bytes, 2 Boolean, 3 32-bit,
// 4 64-bit, 5 16-bit, 6 GUID (metadata library only). Text and 32-bit values
// live in Value; the others keep their raw bytes in BinBuff.
struct TExAttribute {
    QString Name;  // as stored
    QString Alias; // the program's field name for it
    QString Value;
    uint16_t ExAttributeType = 0;
    QByteArray BinBuff;
    // Held by the metadata library object (inside the header extension)
    // rather than the extended content description: values too long for a
    // 16-bit length, and entries tied to a stream or a language.
    bool Library = false;
    uint16_t Stream = 0;
    uint16_t Language = 0;
    // Position in the file's attribute order; keeps a restored attribute in
    // its old place.
    int64_t Order = 0;
    // Bytes of a picture value that a header-only read left in the file:
    // BinBuff then holds only the value's head. Never written anywhere.
    int64_t Unread = 0;

    qsizetype BinSize() const { return BinBuff.size(); }
};
using PExAttribute = TExAttribute *;

// A picture value of the metadata library that a header-only read took as far
// as its head: where the value starts in the header, the bytes read of it and
// the bytes left in the file.
struct TWMAPictureTail {
    qsizetype valueAt = 0;
    qsizetype kept = 0;
    int64_t unread = 0;
};

class TWMAfmtInfo {
public:
    TWMAfmtInfo();
    ~TWMAfmtInfo();
    TWMAfmtInfo(const TWMAfmtInfo &) = delete;
    TWMAfmtInfo &operator=(const TWMAfmtInfo &) = delete;

    void ResetData();
    // Set before Locate: a folder scan, which needs a picture's facts, not
    // its bytes. The big picture values of the metadata library are then
    // read as far as their heads (see TEmbeddedArt::Unread), and every
    // picture keeps only its first bytes.
    bool PictureHeadsOnly = false;
    // Reads the header of the file (one or two reads). False when it is not
    // an ASF file or the header is damaged; what was read before stays.
    bool Locate(const QString &fileName);
    bool Locate(const TFileStream &stream);
    // The same on a whole file held in memory.
    bool LocateInMemory(QByteArrayView file);

    int ExAttributeCount() const { return int(FTagList.size()); }
    PExAttribute GetExAttribute(int index) const;
    PExAttribute ExAttributes(int index) const { return GetExAttribute(index); }
    PExAttribute GetExAttributeByName(const QString &name) const;
    QString GetExAttributeByString(const QString &name) const;
    int AddExAttribute(const QString &name, const QString &value, int type);
    void SetExAttribute(const QString &name, const QString &value, int type);
    void SetAttributeEx(const QString &name, const QString &value);
    void DelAttributeEx(int index);
    // Empties the content description and removes the "WM/" attributes (with
    // delAll false: the text ones other than pictures; binary and other
    // non-text values stay, as the program cannot edit them). Removed
    // attributes are remembered, so that a field set back to its old value
    // gets every value, type and place it had.
    void ClearTag(bool delAll);

    // Field access by the program's field names.
    QString GetValue(const QString &field) const;
    void SetValue(const QString &field, const QString &value);

    // The text attributes that a record carries as fields, under their Alias:
    // every "WM/" name, and the names the program writes for fields without
    // a table row (any other name that is not one of ASF's own attribute
    // names and does not stand for a field read elsewhere). A field read
    // from one and set again unchanged after ClearTag leaves the attribute as
    // it was. Attributes without "WM/" are never removed by ClearTag, so a
    // save keeps them whether or not the record carried them.
    bool IsFieldAttribute(int index) const;
    static bool IsFieldAttributeName(const QString &name);

    bool SaveToFile(const QString &fileName);
    bool RemoveFromFile(const QString &fileName);

    bool Valid() const { return FValid; }
    bool ValidMeta() const { return FValidMeta; }
    const QString &Version() const { return FVersion; }
    int32_t Channels() const { return FChannels; }
    int64_t Duration() const { return FDuration; }
    int32_t BitRate() const { return FBitRate; }
    int32_t SampleRate() const { return FSampleRate; }
    int64_t FileSize() const { return FFileSize; }
    int64_t TagSize() const { return FTagSize; }
    const TWMAHeader &WMAHeader() const { return FWMAHeader; }

    QString xTitle;
    QString xArtist;
    QString xCopyRight;
    QString xComment;
    QString xRating;

    std::vector<std::unique_ptr<TEmbeddedArt>> Pictures;
    int PictureCount = 0;
    bool PictureUpdated = false;

    // The program's field name of an attribute name (table rows only), else
    // the name itself.
    static QString AliasOf(const QString &attributeName);

    // Builds the new header for a file whose header object is OldHeader and
    // whose remaining bytes (from the end of the header) number TailSize.
    // False when the old header is damaged or a value does not fit.
    bool BuildHeader(QByteArrayView oldHeader, int64_t tailSize, QByteArray &out) const;
    // Prepares the attributes for writing (pictures, empty values); SaveToFile
    // runs it first.
    void PrepareForSave();

private:
    // With Tails (a header-only read), TailsMet tells whether the parse met
    // every one of them where the read left it.
    bool ParseFile(QByteArrayView header, int64_t fileSize, const std::vector<TWMAPictureTail> &tails = {},
                   bool *tailsMet = nullptr);
    void ReadHeaderObject(const uint8_t *guid, QByteArrayView body, std::vector<std::unique_ptr<TExAttribute>> &ext,
                          std::vector<std::unique_ptr<TExAttribute>> &lib, bool &ok);
    std::unique_ptr<TExAttribute> MakeAttribute(const QString &name, const QString &value, int type) const;
    void AddRead(std::vector<std::unique_ptr<TExAttribute>> &dest, std::unique_ptr<TExAttribute> a);
    void InsertByOrder(std::unique_ptr<TExAttribute> a);
    void SyncPictureAttributes();
    void DropEmptyAttributes();
    void SetContentValue(QString &slot, QStringView attribute, const QString &value);

    std::vector<std::unique_ptr<TExAttribute>> FTagList;
    // Attributes removed by ClearTag, in file order.
    std::vector<std::unique_ptr<TExAttribute>> removed_;
    int64_t nextOrder_ = 0;
    // Which texts of the content description the file held (an empty text
    // is kept as such, a missing one is not added).
    std::array<bool, 5> contentPresent_{};

    TWMAHeader FWMAHeader;
    int64_t FFileSize = 0;
    int64_t FTagSize = 0;
    bool FValid = false;
    bool FValidMeta = false;
    QString FVersion;
    int32_t FChannels = 0;
    int64_t FDuration = 0;
    int32_t FBitRate = 0;
    int32_t FSampleRate = 0;
};
