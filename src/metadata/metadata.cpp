#include "metadata/metadata.h"

#include "metadata/toolkit/text.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace {

// Texts that repeat across records (field names, codec and mode names,
// numbers, years), kept once per thread and shared by the records that hold
// them: a list of 100,000 files would otherwise keep as many copies, each a
// heap block of its own. A small table of pairs of slots, found by a hash of
// the text's start: the files of a library repeat the same few texts, so a
// pair mostly holds the text asked for; a new text takes the first slot and
// moves the one there to the second. Bounded, and cheap enough to ask for
// every field a reader sets.
class SharedTexts {
public:
    void Share(QString &text)
    {
        // Empty or a literal: nothing to gain.
        if (text.isEmpty() || !text.data_ptr().isMutable()) {
            return;
        }
        const size_t first = slotOf(text);
        for (const size_t at : {first, first ^ 1}) {
            QString &slot = slots_[at];
            if (slot.data_ptr().isSharedWith(text.data_ptr())) {
                return;
            }
            if (QStringView(slot) == QStringView(text)) {
                text = slot;
                return;
            }
        }
        slots_[first ^ 1] = std::move(slots_[first]);
        slots_[first] = text;
    }

private:
    static constexpr size_t kSlots = 1024;
    static constexpr qsizetype kHashedChars = 16;

    static size_t slotOf(QStringView text)
    {
        // FNV-1a over the length and the first characters.
        uint32_t h = 2166136261u ^ uint32_t(text.size());
        for (const QChar c : text.first(std::min(text.size(), kHashedChars))) {
            h = (h ^ c.unicode()) * 16777619u;
        }
        return (h ^ (h >> 15)) & (kSlots - 1);
    }

    std::array<QString, kSlots> slots_;
};

SharedTexts &sharedTexts()
{
    thread_local SharedTexts texts;
    return texts;
}

// Values up to this length (track numbers, years, picture sizes, genres)
// are shared; longer ones rarely repeat.
constexpr qsizetype kSharedValueLength = 8;

constexpr size_t kFirstFieldsRoom = 16;

// The room a record kept in bulk gave back (Compact), for the next record
// read on the same thread: a scan reads thousands of records in a row.
std::vector<TTagField> &spareFields()
{
    thread_local std::vector<TTagField> spare;
    return spare;
}

} // namespace

void TEmbeddedArt::CopyPictureInfo(TEmbeddedArt &Target) const
{
    Target.MIME = MIME;
    Target.PType = PType;
    Target.Description = Description;
    if (PData.isEmpty()) {
        Target.PData.clear();
    } else {
        Target.PData = PData;
    }
    Target.Unread = Unread;
}

std::unique_ptr<TEmbeddedArt> TEmbeddedArt::CreateCopy() const
{
    auto copy = std::make_unique<TEmbeddedArt>();
    CopyPictureInfo(*copy);
    return copy;
}

void TEmbeddedArt::Clean()
{
    PData.clear();
    Unread = 0;
    Description.clear();
    MIME.clear();
    PType = 0;
}

bool FieldNamesEqual(QStringView a, QStringView b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i].unicode()) != AsciiUpper(b[i].unicode())) {
            return false;
        }
    }
    return true;
}

TMetaData::TMetaData()
{
    ResetData();
}

TMetaData::TMetaData(const TMetaData &other)
{
    *this = other;
}

TMetaData &TMetaData::operator=(const TMetaData &other)
{
    if (this == &other) {
        return *this;
    }
    Pictures.clear();
    Pictures.reserve(other.Pictures.size());
    for (const auto &p : other.Pictures) {
        Pictures.push_back(p->CreateCopy());
    }
    PicturesCount = other.PicturesCount;
    fields_ = other.fields_;
    fileName_ = other.fileName_;
    path_ = other.path_;
    shortName_ = other.shortName_;
    unName = other.unName;
    Tagver = other.Tagver;
    Mode = other.Mode;
    Codec = other.Codec;
    Profile = other.Profile;
    Tool = other.Tool;
    Vbr = other.Vbr;
    Time = other.Time;
    Size = other.Size;
    Date = other.Date;
    DateCreate = other.DateCreate;
    Bitrate = other.Bitrate;
    Samplerate = other.Samplerate;
    BitDepth = other.BitDepth;
    PicParam = other.PicParam;
    utf = other.utf;
    TagList = other.TagList;
    tagMark = other.tagMark;
    _sort = other._sort;
    _info = other._info;
    _grp = other._grp;
    _idx = other._idx;
    _tag = other._tag;
    _fop = other._fop;
    mpeg_copyright = other.mpeg_copyright;
    mpeg_protectection = other.mpeg_protectection;
    mpeg_original = other.mpeg_original;
    mpeg_private = other.mpeg_private;
    mpeg_emphasis = other.mpeg_emphasis;
    flac_md5 = other.flac_md5;
    return *this;
}

void TMetaData::ResetData()
{
    ClearFields();
    ClearPictures();
    fileName_.clear();
    path_.clear();
    shortName_.clear();
    unName.clear();
    PicParam.clear();
    Mode.clear();
    Codec.clear();
    Tagver.clear();
    Vbr.clear();
    Profile.clear();
    Tool.clear();
    _sort.clear();
    _grp.clear();
    mpeg_emphasis.clear();
    flac_md5.clear();
    utf = false;
    mpeg_copyright = mpeg_protectection = mpeg_original = mpeg_private = false;
    Bitrate = 0;
    Samplerate = 0;
    Time = 0;
    Size = 0;
    tagMark = 0;
    _fop = 0;
    _tag = 0;
    Date = 0;
    DateCreate = 0;
    BitDepth = 16;
    _idx = -1;
    _info = QStringLiteral("< No info >");
}

void TMetaData::ClearFields()
{
    fields_.clear();
}

void TMetaData::ClearPictures()
{
    Pictures.clear();
    PicturesCount = 0;
}

void TMetaData::Compact()
{
    if (fields_.capacity() > fields_.size()) {
        std::vector<TTagField> exact;
        exact.reserve(fields_.size());
        std::move(fields_.begin(), fields_.end(), std::back_inserter(exact));
        fields_.clear();
        std::vector<TTagField> &spare = spareFields();
        if (fields_.capacity() > spare.capacity() && fields_.capacity() <= size_t(4) * kFirstFieldsRoom) {
            spare = std::move(fields_);
        }
        fields_ = std::move(exact);
    }
    SharedTexts &shared = sharedTexts();
    for (QString *text : {&Tagver, &Mode, &Codec, &Profile, &Tool, &Vbr, &PicParam, &unName, &mpeg_emphasis,
                          &TagList[0], &TagList[1], &TagList[2]}) {
        shared.Share(*text);
    }
}

void TMetaData::SetFileName(const QString &name)
{
    if (name == fileName_) {
        return;
    }
    fileName_ = name;
    qsizetype cut = -1;
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        const QChar c = name[i];
        if (c == u'/' || c == u'\\' || c == u':') {
            cut = i;
            break;
        }
    }
    // Files are named folder by folder (a walk, a scan): the records of one
    // folder share its path instead of each holding a copy.
    thread_local QString lastPath;
    const QStringView path = QStringView(name).left(cut + 1);
    if (lastPath.isNull() || path.size() != lastPath.size() || path != QStringView(lastPath)) {
        lastPath = path.toString();
    }
    path_ = lastPath;
    shortName_ = name.mid(cut + 1);
}

int TMetaData::GetIndexOf(QStringView name) const
{
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (FieldNamesEqual(fields_[i].id, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

QString TMetaData::GetValue(QStringView name) const
{
    if (name.isEmpty()) {
        return {};
    }
    const int i = GetIndexOf(name);
    return i < 0 ? QString() : fields_[size_t(i)].value;
}

void TMetaData::SetValue(const QString &name, const QString &value)
{
    if (name.isEmpty()) {
        return;
    }
    const int i = GetIndexOf(name);
    if (i >= 0) {
        SetValueI(i, value);
    } else if (!value.isEmpty() && fields_.size() < size_t(kMaxFields)) {
        // Shared as the field is made: the caller's copy goes at once, while
        // the allocator still has its block at hand.
        SharedTexts &shared = sharedTexts();
        if (fields_.capacity() == 0) {
            // A read sets a dozen fields or more in a row: room for them at
            // once instead of growing step by step (Compact gives back the
            // rest, to the next record read here).
            std::vector<TTagField> &spare = spareFields();
            if (spare.capacity() >= kFirstFieldsRoom) {
                fields_.swap(spare);
            } else {
                fields_.reserve(kFirstFieldsRoom);
            }
        }
        TTagField &field = fields_.emplace_back(TTagField{name, value});
        shared.Share(field.id);
        if (field.value.size() <= kSharedValueLength) {
            shared.Share(field.value);
        }
    }
}

QString TMetaData::GetKey(int index) const
{
    if (index < 0 || size_t(index) >= fields_.size()) {
        throw std::out_of_range("TMetaData::GetKey: index out of range");
    }
    return fields_[size_t(index)].id;
}

QString TMetaData::GetValueI(int index) const
{
    if (index < 0 || size_t(index) >= fields_.size()) {
        throw std::out_of_range("TMetaData::GetValueI: index out of range");
    }
    return fields_[size_t(index)].value;
}

void TMetaData::SetValueI(int index, const QString &value)
{
    if (index < 0 || size_t(index) >= fields_.size()) {
        return;
    }
    if (value.isEmpty()) {
        DeleteI(index);
    } else {
        fields_[size_t(index)].value = value;
    }
}

void TMetaData::DeleteI(int index)
{
    if (index < 0 || size_t(index) >= fields_.size()) {
        return;
    }
    fields_.erase(fields_.begin() + index);
}

TEmbeddedArt &TMetaData::AddPicture(std::unique_ptr<TEmbeddedArt> art)
{
    Pictures.push_back(std::move(art));
    return *Pictures.back();
}
