#include "metadata/apetag.h"

#include "metadata/id3v1.h"
#include "metadata/id3v2prefix.h"
#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/codepage.h"
#include "metadata/toolkit/filestream.h"
#include "metadata/toolkit/picturekind.h"
#include "metadata/toolkit/safefile.h"
#include "metadata/toolkit/spare.h"
#include "metadata/toolkit/text.h"

#include <algorithm>
#include <cstring>

namespace {

// The slot of the bytes of the tags read whole (toolkit/spare.h).
struct TagItems;

constexpr int kFooterSize = 32;
constexpr uint32_t kFlagHasHeader = 0x80000000u;
constexpr uint32_t kFlagIsHeader = 0x20000000u;
// Item flags: bit 0 read-only, bits 1-2 what the value is.
constexpr uint32_t kItemReadOnly = 1;
constexpr uint32_t kItemKindMask = 6;
constexpr uint32_t kItemBinary = 2;
[[maybe_unused]] constexpr uint32_t kItemLink = 4; // not used: a link item is kept as text
constexpr uint32_t kItemReserved = 6;
// A Lyrics3 v1 block holds at most 5100 bytes of lyrics between its markers.
constexpr int64_t kLyrics3v1Max = 11 + 5100 + 9;

QString trimControl(const QString &s)
{
    return TrimBlanksAndControls(s);
}

QString mimeOfPicture(QByteArrayView bytes)
{
    return PictureMimeOf(bytes);
}

QString extensionOfMime(const QString &mime)
{
    if (mime == u"image/gif") {
        return QStringLiteral(".gif");
    }
    if (mime == u"image/bmp") {
        return QStringLiteral(".bmp");
    }
    if (mime == u"image/png") {
        return QStringLiteral(".png");
    }
    if (mime == u"image/webp") {
        return QStringLiteral(".webp");
    }
    return QStringLiteral(".jpg");
}

// Item keys of the picture types, indexed by the ID3v2 picture type.
constexpr const char *kPictureKeys[] = {
    "Cover Art (Other)",
    "Cover Art (Png Icon)",
    "Cover Art (Icon)",
    "Cover Art (Front)",
    "Cover Art (Back)",
    "Cover Art (Leaflet)",
    "Cover Art (Media)",
    "Cover Art (Lead Artist)",
    "Cover Art (Artist)",
    "Cover Art (Conductor)",
    "Cover Art (Band)",
    "Cover Art (Composer)",
    "Cover Art (Lyricist)",
    "Cover Art (Recording Location)",
    "Cover Art (During Recording)",
    "Cover Art (During Performance)",
    "Cover Art (Video Capture)",
    "Cover Art (Fish)",
    "Cover Art (Illustration)",
    "Cover Art (Band Logotype)",
    "Cover Art (Publisher Logotype)",
};
constexpr int32_t kFrontType = 3;
constexpr int32_t kBackType = 4;

bool keysEqual(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool allDigits(QByteArrayView v)
{
    return !v.isEmpty() && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

void TAPEtag::ResetData()
{
    valid_ = false;
    gain_ = true;
    version_ = 0;
    size_ = 0;
    tagOffset_ = 0;
    items_.clear();
}

TAPETailLayout TAPEtag::ReadFooter(const TFileStream &stream)
{
    TAPETailLayout t;
    const int64_t size = stream.size();
    // The small reads here go to buffers on the stack: every file read asks.
    char footer[kFooterSize];
    if (size < kFooterSize || !stream.readInto(size - kFooterSize, kFooterSize, footer)) {
        return t;
    }
    if (std::memcmp(footer, "APETAGEX", 8) != 0) {
        char block[TID3v1Tag::kBlockSize];
        if (size >= TID3v1Tag::kBlockSize &&
            stream.readInto(size - TID3v1Tag::kBlockSize, TID3v1Tag::kBlockSize, block) &&
            std::memcmp(block, "TAG", 3) == 0) {
            t.distance = TID3v1Tag::kBlockSize;
            t.id3v1 = true;
        }
        char mark[15];
        if (size - t.distance >= 15 && stream.readInto(size - t.distance - 15, 15, mark)) {
            const QByteArrayView m(mark, sizeof mark);
            if (m.sliced(6) == "LYRICS200") {
                // Lyrics3 v2: a six-digit size of the block without this trailer.
                if (!allDigits(m.first(6))) {
                    return t;
                }
                const int64_t n = m.first(6).toLongLong();
                if (n + 15 > size - t.distance) {
                    return t;
                }
                t.distance += n + 15;
                t.lyrics3 = true;
            } else if (m.sliced(6) == "LYRICSEND") {
                // Lyrics3 v1 has no size: its length is where its start marker is.
                const int64_t end = size - t.distance;
                const int64_t from = std::max<int64_t>(0, end - kLyrics3v1Max);
                const QByteArray area = stream.readUpTo(from, end - from);
                const qsizetype at = area.lastIndexOf("LYRICSBEGIN");
                if (at < 0) {
                    return t;
                }
                t.distance += end - (from + at);
                t.lyrics3 = true;
            }
        }
        if (size - t.distance < kFooterSize ||
            !stream.readInto(size - t.distance - kFooterSize, kFooterSize, footer)) {
            // Room for no footer: there can be no APE tag, but the end is known.
            t.ok = size - t.distance >= ID3v2PrefixEnd(stream);
            t.cutStart = size - t.distance;
            return t;
        }
    }
    t.ok = true;
    t.footerStart = size - t.distance - kFooterSize;
    t.cutStart = size - t.distance;
    // Nothing at the end begins inside the ID3v2 tag at the start: such a
    // footer or Lyrics3 block is that tag's own bytes.
    const int64_t prefixEnd = ID3v2PrefixEnd(stream);
    if (t.cutStart < prefixEnd) {
        return TAPETailLayout();
    }
    if (std::memcmp(footer, "APETAGEX", 8) != 0) {
        return t;
    }
    t.version = getU32le(footer + 8);
    t.tagSize = getU32le(footer + 12);
    t.itemCount = getU32le(footer + 16);
    t.flags = getU32le(footer + 20);
    const int64_t footerEnd = t.footerStart + kFooterSize;
    // A size that does not fit in front of the footer is no tag of this file.
    if (t.tagSize < kFooterSize || int64_t(t.tagSize) > footerEnd - prefixEnd) {
        return t;
    }
    t.found = true;
    t.tagStart = footerEnd - t.tagSize;
    if ((t.flags & kFlagHasHeader) && t.tagStart - kFooterSize >= prefixEnd) {
        char header[8];
        if (stream.readInto(t.tagStart - kFooterSize, 8, header) && std::memcmp(header, "APETAGEX", 8) == 0) {
            t.hasHeader = true;
            t.tagStart -= kFooterSize;
        }
    }
    t.cutStart = t.tagStart;
    return t;
}

namespace {

// Item areas smaller than this are read in one go.
constexpr int64_t kSparseItemsMin = 64 * 1024;

// Reads the Count items between Start and End of the stream into Items,
// except the picture bytes of big cover items beyond their first
// kPictureHeadBytes: such an item enters Items with its value size cut to
// what was read. Unread gets, for each item the parse will take for a
// picture, in order, the bytes left in the file. False when the walk finds
// anything the parse would judge otherwise (the caller then reads the area
// whole).
bool readSparseItems(const TFileStream &stream, int64_t start, int64_t end, uint32_t count, QByteArray &items,
                     std::vector<int64_t> &unread)
{
    constexpr int64_t kValueHead = kPictureHeadBytes + 1024;
    items.clear();
    unread.clear();
    int64_t pos = start;
    for (uint32_t i = 0; i < count && end - pos >= 9; ++i) {
        const QByteArray head = stream.readUpTo(pos, std::min<int64_t>(end - pos, 8 + 256));
        const qsizetype keyEnd = head.indexOf('\0', 8);
        if (head.size() < 9 || keyEnd < 0) {
            return false;
        }
        const uint32_t valueSize = getU32le(head.constData());
        const int64_t valueAt = pos + keyEnd + 1;
        if (int64_t(valueSize) > end - valueAt) {
            return false;
        }
        const bool cover = head.sliced(8).startsWith("Cov");
        QByteArray item;
        if (cover && valueSize > kValueHead) {
            if (!stream.readAt(pos, keyEnd + 1 + kValueHead, item)) {
                return false;
            }
            const qsizetype nul = item.indexOf('\0', keyEnd + 1);
            if (nul < 0) {
                return false;
            }
            putU32le(item.data(), uint32_t(kValueHead));
            unread.push_back(int64_t(valueSize) - kValueHead);
        } else {
            if (!stream.readAt(pos, keyEnd + 1 + valueSize, item)) {
                return false;
            }
            const QByteArrayView value = QByteArrayView(item).sliced(keyEnd + 1);
            const qsizetype nul = value.indexOf('\0');
            if (cover && nul >= 0 && value.size() - nul - 1 > 10) {
                unread.push_back(0);
            }
        }
        items += item;
        pos = valueAt + valueSize;
    }
    return true;
}

// Whether the items of the tag T found fill its area exactly, as the reader
// parses them: only then are all its bytes a tag this library read, which a
// save may replace. Values are passed over, not read.
bool itemsFillTheTag(const TFileStream &stream, const TAPETailLayout &t)
{
    const int64_t end = t.footerStart;
    int64_t pos = t.footerStart + kFooterSize - t.tagSize;
    for (uint32_t i = 0; i < t.itemCount && end - pos >= 9; ++i) {
        // Keys are at most 255 bytes long.
        const QByteArray head = stream.readUpTo(pos, std::min<int64_t>(end - pos, 8 + 256));
        const qsizetype keyEnd = head.indexOf('\0', 8);
        if (keyEnd <= 8) {
            return false;
        }
        const int64_t valueAt = pos + keyEnd + 1;
        const uint32_t valueSize = getU32le(head.constData());
        if (int64_t(valueSize) > end - valueAt) {
            return false;
        }
        pos = valueAt + valueSize;
    }
    return pos == end;
}

// The layout a save works from: a tag whose items do not fill it (a damaged
// one, or a stray footer at the end of the audio) is left where it is, and
// what is written goes behind it.
TAPETailLayout writableLayout(const TFileStream &stream)
{
    TAPETailLayout t = TAPEtag::ReadFooter(stream);
    if (t.found && !itemsFillTheTag(stream, t)) {
        t.found = false;
        t.hasHeader = false;
        t.tagStart = 0;
        t.cutStart = t.footerStart + kFooterSize;
    }
    return t;
}

} // namespace

bool TAPEtag::LoadFromStream(const TFileStream &stream)
{
    ResetData();
    binary_.clear();
    readTexts_.clear();
    readPictures_.clear();
    const TAPETailLayout t = ReadFooter(stream);
    if (!t.ok) {
        return false;
    }
    if (!t.found) {
        return true;
    }
    valid_ = true;
    version_ = t.version;
    size_ = t.tagSize;
    tagOffset_ = t.tagStart;
    const int64_t itemsStart = t.footerStart + kFooterSize - t.tagSize;
    QByteArray items;
    std::vector<int64_t> unread;
    if (PictureHeadsOnly && t.footerStart - itemsStart >= kSparseItemsMin &&
        readSparseItems(stream, itemsStart, t.footerStart, t.itemCount, items, unread)) {
        const size_t first = Pictures.size();
        parseItems(items, t.itemCount, t.version);
        if (Pictures.size() - first == unread.size()) {
            for (size_t i = 0; i < unread.size(); ++i) {
                Pictures[first + i]->Unread = unread[i];
            }
            return true;
        }
        // Not the pictures the walk saw: read the items whole after all.
        Pictures.resize(first);
        items_.clear();
        binary_.clear();
        readTexts_.clear();
        readPictures_.clear();
        gain_ = true;
    }
    items = TakeSpareBytes<TagItems>();
    if (stream.readAt(itemsStart, t.footerStart - itemsStart, items)) {
        parseItems(items, t.itemCount, t.version);
    }
    // The items keep copies of what they took from the bytes.
    GiveSpareBytes<TagItems>(items);
    return true;
}

namespace {

// The key of a text item as read (code page text, trimmed): the keys most
// tags hold are handed out made once, shared.
QString itemKey(QByteArrayView bytes)
{
    static const QString kKeys[] = {
        QStringLiteral("Title"),     QStringLiteral("Artist"),       QStringLiteral("Album"),
        QStringLiteral("Year"),      QStringLiteral("Track"),        QStringLiteral("Disc"),
        QStringLiteral("Genre"),     QStringLiteral("Comment"),      QStringLiteral("Composer"),
        QStringLiteral("Publisher"), QStringLiteral("Album Artist"), QStringLiteral("Copyright"),
        QStringLiteral("Conductor"), QStringLiteral("Lyrics"),       QStringLiteral("ISRC"),
        QStringLiteral("Language"),  QStringLiteral("Subtitle"),     QStringLiteral("Tool Name"),
    };
    // Other code pages may read some ASCII bytes otherwise.
    if (AnsiCodePage() == 1252) {
        const QLatin1StringView latin1(bytes.data(), bytes.size());
        for (const QString &k : kKeys) {
            if (latin1 == k) {
                return k;
            }
        }
    }
    return trimControl(AnsiToUnicode(bytes));
}

} // namespace

void TAPEtag::parseItems(QByteArrayView items, uint32_t count, uint32_t version)
{
    ByteReader r(items);
    // An item takes 9 bytes at least; beyond a tag of many items the lists
    // grow as they fill (the count comes from the file).
    const size_t room = size_t(std::min<qsizetype>({qsizetype(count), items.size() / 9, 1024}));
    items_.reserve(items_.size() + room);
    readTexts_.reserve(readTexts_.size() + room);
    for (uint32_t i = 0; i < count && r.remaining() >= 9; ++i) {
        const uint32_t valueSize = r.u32le();
        const uint32_t flags = r.u32le();
        const qsizetype keyEnd = QByteArrayView(r.current(), r.remaining()).indexOf('\0');
        if (keyEnd < 0) {
            return;
        }
        if (keyEnd == 0) {
            // No item has an empty key: these are not items (bytes of the
            // audio behind a stray footer, say) and the tag ends here.
            return;
        }
        const QByteArrayView keyBytes = r.bytes(keyEnd);
        r.skip(1);
        if (!r.has(qsizetype(valueSize))) {
            return;
        }
        const QByteArrayView value = r.bytes(qsizetype(valueSize));
        if (keyBytes.startsWith("Cov")) {
            const qsizetype nul = value.indexOf('\0');
            if (nul >= 0 && value.size() - nul - 1 > 10) {
                auto art = std::make_unique<TEmbeddedArt>();
                art->Description = QString::fromUtf8(value.first(nul));
                art->PData = value.sliced(nul + 1).toByteArray();
                art->MIME = mimeOfPicture(art->PData);
                art->PType = PictureTypeOfKey(keyBytes);
                readPictures_.push_back({keyBytes.toByteArray(), art->PType, art->PData});
                Pictures.push_back(std::move(art));
            } else {
                // Too short for a picture: not ours to judge, so it stays.
                binary_.push_back({keyBytes.toByteArray(), value.toByteArray(), flags});
            }
            continue;
        }
        const uint32_t kind = flags & kItemKindMask;
        if (kind == kItemBinary || kind == kItemReserved) {
            binary_.push_back({keyBytes.toByteArray(), value.toByteArray(), flags});
            continue;
        }
        const QString key = itemKey(keyBytes);
        if (gain_ && !IsGainKey(key)) {
            gain_ = false;
        }
        QString text = version > 1000 ? QString::fromUtf8(value) : AnsiToUnicode(value);
        text = trimControl(text);
        const QByteArray values = text.contains(QChar(0)) ? text.toUtf8() : QByteArray();
        text.replace(QChar(0), QLatin1Char('/'));
        items_.push_back({key, text});
        readTexts_.push_back({key, text, flags, values});
    }
}

QString TAPEtag::PictureKey(int32_t type)
{
    if (type == 0) {
        type = kFrontType;
    } else if (type == 1) {
        type = kBackType;
    }
    if (type < 2 || type >= int32_t(std::size(kPictureKeys))) {
        return QString();
    }
    return QLatin1String(kPictureKeys[type]);
}

int32_t TAPEtag::PictureTypeOfKey(QByteArrayView key)
{
    if (keysEqual(key, kPictureKeys[kFrontType])) {
        return 0;
    }
    for (int32_t type = 2; type < int32_t(std::size(kPictureKeys)); ++type) {
        if (type != kFrontType && type != kBackType && keysEqual(key, kPictureKeys[type])) {
            return type;
        }
    }
    return 1;
}

QString TAPEtag::GetKey(int index) const
{
    return index >= 0 && index < Count() ? items_[size_t(index)].key : QString();
}

QString TAPEtag::GetValueI(int index) const
{
    return index >= 0 && index < Count() ? items_[size_t(index)].value : QString();
}

QByteArray TAPEtag::GetValueUtf8(int index) const
{
    return GetValueI(index).toUtf8();
}

int TAPEtag::GetIndexOf(const QString &key) const
{
    for (int i = 0; i < Count(); ++i) {
        if (items_[size_t(i)].key.compare(key, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

QString TAPEtag::GetValue(const QString &key) const
{
    return GetValueI(GetIndexOf(key));
}

void TAPEtag::SetValueI(int index, const QString &value)
{
    if (index < 0 || index >= Count()) {
        return;
    }
    if (value.isEmpty()) {
        DeleteI(index);
    } else {
        items_[size_t(index)].value = value;
    }
}

void TAPEtag::DeleteI(int index)
{
    if (index >= 0 && index < Count()) {
        items_.erase(items_.begin() + index);
    }
}

void TAPEtag::SetValue(const QString &key, const QString &value)
{
    if (key.isEmpty()) {
        return;
    }
    const int i = GetIndexOf(key);
    if (i >= 0) {
        SetValueI(i, value);
    } else if (!value.isEmpty()) {
        items_.push_back({key, value});
    }
}

bool TAPEtag::IsGainKey(const QString &key)
{
    static const char *const kKeys[] = {
        "REPLAYGAIN_TRACK_GAIN",         "REPLAYGAIN_TRACK_PEAK", "REPLAYGAIN_ALBUM_GAIN",
        "REPLAYGAIN_ALBUM_PEAK",         "REPLAYGAIN_REFERENCE_LOUDNESS", "MP3GAIN_MINMAX",
        "MP3GAIN_ALBUM_MINMAX",          "MP3GAIN_UNDO",
    };
    const bool ascii = std::all_of(key.begin(), key.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        // Upper case changes ASCII as the ASCII rules do: compared in place.
        return std::any_of(std::begin(kKeys), std::end(kKeys),
                           [&](const char *k) { return AsciiEqualsIgnoreCase(key, QLatin1StringView(k)); });
    }
    const QString upper = key.toUpper();
    return std::any_of(std::begin(kKeys), std::end(kKeys), [&](const char *k) { return upper == QLatin1String(k); });
}

uint32_t TAPEtag::textFlags(const Item &item) const
{
    for (const ReadText &read : readTexts_) {
        if (read.key.compare(item.key, Qt::CaseInsensitive) != 0) {
            continue;
        }
        if (read.value == item.value) {
            return read.flags & (kItemReadOnly | kItemKindMask);
        }
        // A changed link is still a link; the read-only mark was the old value's.
        return read.flags & kItemKindMask;
    }
    return 0;
}

// The value bytes of a text item: the values as read when the item holds
// what was read (the record shows several values joined by "/", which must
// not fold them into one), else the text in UTF-8.
QByteArray TAPEtag::textBytes(const Item &item) const
{
    for (const ReadText &read : readTexts_) {
        if (read.key.compare(item.key, Qt::CaseInsensitive) == 0) {
            return read.value == item.value && !read.values.isEmpty() ? read.values : item.value.toUtf8();
        }
    }
    return item.value.toUtf8();
}

// The key of each picture that Render writes (empty for one it skips). An
// unchanged picture keeps the key it was read under; the others take their
// type's key; a picture whose key is taken, or whose type has none, gets one
// that no other item of the tag holds, so none is lost on the next read.
std::vector<QByteArray> TAPEtag::pictureKeys(std::vector<QByteArray> &used) const
{
    auto isUsed = [&](QByteArrayView key) {
        return std::any_of(used.begin(), used.end(), [&](const QByteArray &u) { return keysEqual(u, key); });
    };
    std::vector<QByteArray> keys(Pictures.size());
    std::vector<bool> matched(readPictures_.size(), false);
    for (size_t i = 0; i < Pictures.size(); ++i) {
        const auto &pic = Pictures[i];
        if (!pic || pic->PData.isEmpty()) {
            continue;
        }
        for (size_t k = 0; k < readPictures_.size(); ++k) {
            const ReadPicture &read = readPictures_[k];
            if (!matched[k] && read.type == pic->PType && read.data == pic->PData && !isUsed(read.key)) {
                matched[k] = true;
                keys[i] = read.key;
                used.push_back(read.key);
                break;
            }
        }
    }
    for (size_t i = 0; i < Pictures.size(); ++i) {
        const auto &pic = Pictures[i];
        if (!pic || pic->PData.isEmpty() || !keys[i].isEmpty()) {
            continue;
        }
        QByteArray key = PictureKey(pic->PType).toLatin1();
        for (int n = 1; key.isEmpty() || isUsed(key); ++n) {
            key = n == 1 ? QByteArray(kPictureKeys[0]) : "Cover Art (Other " + QByteArray::number(n) + ')';
        }
        keys[i] = key;
        used.push_back(key);
    }
    return keys;
}

QByteArray TAPEtag::Render()
{
    version_ = 2000;
    QByteArray items;
    ByteWriter w(items);
    uint32_t count = 0;
    std::vector<QByteArray> used;
    for (const Item &item : items_) {
        if (item.value.isEmpty() || item.key.isEmpty()) {
            continue;
        }
        const QByteArray key = UnicodeToAnsi(item.key);
        const QByteArray value = textBytes(item);
        w.u32le(uint32_t(value.size()));
        w.u32le(textFlags(item));
        w.bytes(key);
        w.u8(0);
        w.bytes(value);
        used.push_back(key);
        ++count;
    }
    auto isUsed = [](const std::vector<QByteArray> &keys, QByteArrayView key) {
        return std::any_of(keys.begin(), keys.end(), [&](const QByteArray &k) { return keysEqual(k, key); });
    };
    // A picture avoids the keys of binary items; an item too short to be a
    // picture gives its key up to a picture of that key.
    std::vector<QByteArray> pictureUsed = used;
    for (const RawItem &raw : binary_) {
        if (!raw.key.startsWith("Cov")) {
            pictureUsed.push_back(raw.key);
        }
    }
    const std::vector<QByteArray> keys = pictureKeys(pictureUsed);
    for (const QByteArray &key : keys) {
        if (!key.isEmpty()) {
            used.push_back(key);
        }
    }
    for (const RawItem &raw : binary_) {
        // A text item of the same key is the record's value for that key.
        if (isUsed(used, raw.key)) {
            continue;
        }
        w.u32le(uint32_t(raw.value.size()));
        w.u32le(raw.flags);
        w.bytes(raw.key);
        w.u8(0);
        w.bytes(raw.value);
        used.push_back(raw.key);
        ++count;
    }
    for (size_t i = 0; i < Pictures.size(); ++i) {
        const auto &pic = Pictures[i];
        if (keys[i].isEmpty()) {
            continue;
        }
        const QByteArray desc = keys[i] + extensionOfMime(pic->MIME).toLatin1();
        w.u32le(uint32_t(desc.size() + 1 + pic->PData.size()));
        w.u32le(kItemBinary);
        w.bytes(keys[i]);
        w.u8(0);
        w.bytes(desc);
        w.u8(0);
        w.bytes(pic->PData);
        ++count;
    }
    const uint32_t tagSize = uint32_t(items.size() + kFooterSize);
    auto block = [&](uint32_t flags) {
        QByteArray b;
        ByteWriter bw(b);
        bw.bytes("APETAGEX");
        bw.u32le(2000);
        bw.u32le(tagSize);
        bw.u32le(count);
        bw.u32le(flags);
        bw.zeros(8);
        return b;
    };
    return block(kFlagHasHeader | kFlagIsHeader) + items + block(kFlagHasHeader);
}

bool TAPEtag::SaveToFile(const QString &fileName)
{
    TAPETailLayout t;
    QByteArray id3v1;
    {
        TFileStream stream;
        bool cut = false;
        if (!stream.open(fileName)) {
            return false;
        }
        ID3v2PrefixEnd(stream, &cut);
        if (cut) {
            return false; // a tag added here could fall inside the leading ID3v2 tag
        }
        t = writableLayout(stream);
        if (!t.ok) {
            // Ends the file in nothing we can parse (a broken Lyrics3 block):
            // add the tag at the very end rather than cut anything.
            t.cutStart = stream.size();
            t.id3v1 = false;
        } else if (t.id3v1 && !stream.readAt(stream.size() - TID3v1Tag::kBlockSize, TID3v1Tag::kBlockSize, id3v1)) {
            return false;
        }
    }
    const QByteArray tail = Render() + id3v1;
    return ReplaceTail(fileName, t.cutStart, tail);
}

bool TAPEtag::RemoveFromFile(const QString &fileName)
{
    TAPETailLayout t;
    QByteArray id3v1;
    int64_t size = 0;
    {
        TFileStream stream;
        if (!stream.open(fileName)) {
            return false;
        }
        size = stream.size();
        t = writableLayout(stream);
        if (!t.ok || (!t.found && !t.lyrics3)) {
            return true; // nothing of ours to remove
        }
        if (t.id3v1 && !stream.readAt(size - TID3v1Tag::kBlockSize, TID3v1Tag::kBlockSize, id3v1)) {
            return false;
        }
    }
    return ReplaceTail(fileName, t.cutStart, id3v1);
}
