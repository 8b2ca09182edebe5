#pragma once

// The record through which the whole program sees one audio file: its name,
// its tag fields, its pictures and the technical values of its stream.

// Naming in src/metadata and src/script: data members name_ (fields that are
// an interface, such as PictureHeadsOnly or TTagField::id, plain), constants
// kName, types PascalCase. The established names of the record and the format
// classes (TMetaData, FSampleRate, GenreNames) stay as they are.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// One tag field. The name keeps the spelling it was first set with.
struct TTagField {
    QString id;
    QString value;
};

// One embedded picture. PType uses the ID3v2 picture-type numbering
// (3 = front cover), except pictures read from an APE tag: 0 the front cover,
// 1 the back cover and keys of no picture type, the ID3v2 number for the keys
// of the other types.
class TEmbeddedArt {
public:
    TEmbeddedArt() = default;
    virtual ~TEmbeddedArt() = default;

    QString Description;
    QString MIME;
    int32_t PType = 0;
    QByteArray PData;
    // Bytes of the picture a header-only read (a folder scan) left in the
    // file: PData then holds only the picture's first bytes. Such a picture
    // describes the file's picture; it is never written anywhere.
    int64_t Unread = 0;

    // Copies this picture's MIME, type, description and bytes into Target.
    void CopyPictureInfo(TEmbeddedArt &Target) const;
    std::unique_ptr<TEmbeddedArt> CreateCopy() const;
    void Clean();
    qint64 GetSize() const { return PData.size() + Unread; }
    bool IsPartial() const { return Unread > 0; }
};

// How many bytes of each picture a header-only read keeps: room for the
// picture frame's own header (MIME type, description) and the image header
// that gives the picture's dimensions.
constexpr qsizetype kPictureHeadBytes = 4096;

// Folds ASCII a-z to upper case only; every other character compares exactly.
bool FieldNamesEqual(QStringView a, QStringView b);

class TMetaData {
public:
    TMetaData();
    virtual ~TMetaData() = default;
    TMetaData(const TMetaData &other);
    TMetaData &operator=(const TMetaData &other);
    TMetaData(TMetaData &&) = default;
    TMetaData &operator=(TMetaData &&) = default;

    // Field storage is capped by the 16-bit field counter.
    static constexpr int kMaxFields = 65535;
    // PicturesCount marker: the record carries no pictures and a save leaves
    // the file's pictures as they are.
    static constexpr uint16_t kPicturesUntouched = 255;

    void ResetData();
    void ClearFields();
    void ClearPictures();
    // Lets go of the room the record holds beyond its contents, for records
    // kept in bulk (a scanned list): the fields' spare capacity is freed, and
    // the stream's descriptions, which repeat from file to file, are shared
    // with the records made before on the same thread (field names and short
    // values are shared as the fields are set). The contents stay as they are.
    void Compact();

    const QString &FileName() const { return fileName_; }
    void SetFileName(const QString &name);
    const QString &Path() const { return path_; }
    const QString &ShortName() const { return shortName_; }

    int GetIndexOf(QStringView name) const;
    QString GetValue(QStringView name) const;
    void SetValue(const QString &name, const QString &value);
    // Positions outside the list throw std::out_of_range.
    QString GetKey(int index) const;
    QString GetValueI(int index) const;
    void SetValueI(int index, const QString &value);
    void DeleteI(int index);

    const std::vector<TTagField> &Fields() const { return fields_; }
    uint16_t FieldsCount() const { return static_cast<uint16_t>(fields_.size()); }

    // Pictures in tag order, owned by the record.
    std::vector<std::unique_ptr<TEmbeddedArt>> Pictures;
    // A marker, not a count kept in step with Pictures (see kPicturesUntouched).
    uint16_t PicturesCount = 0;
    // Appends a picture and returns it; PicturesCount is left to the caller.
    TEmbeddedArt &AddPicture(std::unique_ptr<TEmbeddedArt> art);

    QString unName;
    QString Tagver;
    QString Mode;
    QString Codec;
    QString Profile;
    QString Tool;
    QString Vbr;
    int64_t Time = 0;
    int64_t Size = 0;
    double Date = 0;       // days since 1899-12-30, local time
    double DateCreate = 0; // the same
    int32_t Bitrate = 0;
    int32_t Samplerate = 0;
    int32_t BitDepth = 16;
    QString PicParam;
    bool utf = false;
    std::array<QString, 3> TagList;
    uint8_t tagMark = 0;
    QString _sort;
    QString _info;
    QString _grp;
    int32_t _idx = -1;
    uint8_t _tag = 0;
    uint8_t _fop = 0;
    bool mpeg_copyright = false;
    bool mpeg_protectection = false;
    bool mpeg_original = false;
    bool mpeg_private = false;
    QString mpeg_emphasis;
    QString flac_md5;

private:
    QString fileName_;
    QString path_;
    QString shortName_;
    std::vector<TTagField> fields_;
};

// Ordered list of records that owns them; the first entry is the oldest.
using TMetaDataList = std::vector<std::unique_ptr<TMetaData>>;
