#pragma once

// APE tags of version 1 and 2 at the end of a file (before a Lyrics3 block
// and an ID3v1 block when those follow). Read whole; written as version 2
// with a header. Text items keep their keys as stored; several values of
// one item read as one text joined by "/". Binary items other than pictures
// (the state players and taggers keep there) belong to the tag, not to the
// record: they are written back byte for byte.

#include "metadata/metadata.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TFileStream;

// Where the tags at the end of a file lie (all offsets absolute).
struct TAPETailLayout {
    bool ok = false;          // the footer search succeeded
    bool found = false;       // an APE tag lies there
    int64_t tagStart = 0;     // first byte of the tag (its header when present)
    int64_t footerStart = 0;  // the 32-byte footer
    int64_t distance = 0;     // bytes behind the footer: Lyrics3 and ID3v1
    int64_t cutStart = 0;     // where the APE tag, or else a Lyrics3 block, begins
    bool id3v1 = false;       // the file ends with an ID3v1 block
    bool lyrics3 = false;
    uint32_t version = 0;
    uint32_t tagSize = 0;     // the size field: items and footer
    uint32_t itemCount = 0;
    uint32_t flags = 0;
    bool hasHeader = false;
};

class TAPEtag {
public:
    struct Item {
        QString key;
        QString value;
    };

    TAPEtag() { ResetData(); }

    // Clears everything but the pictures.
    void ResetData();

    // Reads the tag at the end of the file. False when the footer search
    // failed; Valid tells whether a tag was found.
    bool LoadFromStream(const TFileStream &stream);
    // Set before loading: the pictures keep only their first bytes (see
    // TEmbeddedArt::Unread) and their data is not read.
    bool PictureHeadsOnly = false;

    bool Valid() const { return valid_; }
    // Every text item is a loudness value (true for an empty tag).
    bool Gain() const { return gain_; }
    uint32_t Version() const { return version_; }
    // The size field as read: items and footer, without the header.
    uint32_t Size() const { return size_; }
    // Where the tag begins in the file it was read from, header included.
    int64_t TagOffset() const { return tagOffset_; }

    int Count() const { return int(items_.size()); }
    const std::vector<Item> &Items() const { return items_; }
    QString GetKey(int index) const;
    QString GetValueI(int index) const;
    QByteArray GetValueUtf8(int index) const;
    // The first item whose key matches without regard to case; -1 if none.
    int GetIndexOf(const QString &key) const;
    QString GetValue(const QString &key) const;
    // An empty value deletes the item; the stored key is kept.
    void SetValueI(int index, const QString &value);
    void DeleteI(int index);
    // Changes the item with that key (any case) or appends a new one.
    void SetValue(const QString &key, const QString &value);

    // Pictures, in tag order: "Cover Art (Front)" type 0, the other keys of
    // the ID3v2 picture types (Icon, Leaflet, Artist, ...) their ID3v2 number,
    // any other key 1. A picture that is written back unchanged keeps the key
    // it was read under.
    std::vector<std::unique_ptr<TEmbeddedArt>> Pictures;

    // The key a picture of that type is written under: type 0 and 3 the front
    // cover, 1 and 4 the back cover, 2 and 5 to 20 the ID3v2 type's own key;
    // empty for a type with no key.
    static QString PictureKey(int32_t type);
    // The picture type of an item key, as the reader assigns it.
    static int32_t PictureTypeOfKey(QByteArrayView key);

    // Binary items that are not pictures, kept byte for byte.
    int BinaryCount() const { return int(binary_.size()); }

    // Writes the items and pictures as a version 2 tag in place of the old
    // APE tag and Lyrics3 block, before a kept ID3v1 block. The file stays
    // as it was when this fails.
    bool SaveToFile(const QString &fileName);
    // Cuts the APE tag and a Lyrics3 block, keeping an ID3v1 block. True when
    // done, also when there was nothing to remove.
    bool RemoveFromFile(const QString &fileName);

    // The tag bytes SaveToFile writes.
    QByteArray Render();

    static bool IsGainKey(const QString &key);
    // Finds the footer through a trailing ID3v1 and Lyrics3 block.
    static TAPETailLayout ReadFooter(const TFileStream &stream);

private:
    struct RawItem {
        QByteArray key;
        QByteArray value;
        uint32_t flags = 0;
    };
    struct ReadText {
        QString key;
        QString value;
        uint32_t flags = 0;
        // The values of an item of several (NUL-separated, UTF-8): an item
        // written back unchanged keeps them apart.
        QByteArray values;
    };
    struct ReadPicture {
        QByteArray key;
        int32_t type = 0;
        QByteArray data;
    };

    void parseItems(QByteArrayView items, uint32_t count, uint32_t version);
    uint32_t textFlags(const Item &item) const;
    QByteArray textBytes(const Item &item) const;
    std::vector<QByteArray> pictureKeys(std::vector<QByteArray> &used) const;

    std::vector<Item> items_;
    // What the tag read held beside its text items: the bridge rebuilds the
    // text items from the record on every save, so item flags and picture
    // keys are found again through these.
    std::vector<RawItem> binary_;
    std::vector<ReadText> readTexts_;
    std::vector<ReadPicture> readPictures_;
    bool valid_ = false;
    bool gain_ = true;
    uint32_t version_ = 0;
    uint32_t size_ = 0;
    int64_t tagOffset_ = 0;
};
