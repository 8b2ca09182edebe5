#include "metadata/apetag.h"

#include "metadata/bytes.h"
#include "metadata/filestream.h"
#include "metadata/id3v1.h"
#include "metadata/metainfo.h"
#include "metadata/safefile.h"
#include "script/codepage.h"

#include <algorithm>

namespace {

constexpr int kFooterSize = 32;
constexpr uint32_t kFlagHasHeader = 0x80000000u;
constexpr uint32_t kFlagIsHeader = 0x20000000u;
// A Lyrics3 v1 block holds at most 5100 bytes of lyrics between its markers.
constexpr int64_t kLyrics3v1Max = 11 + 5100 + 9;

bool isTrimmed(QChar c)
{
    return c.unicode() <= 0x20;
}

QString trimControl(const QString &s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isTrimmed(s[b])) {
        ++b;
    }
    while (e > b && isTrimmed(s[e - 1])) {
        --e;
    }
    return s.mid(b, e - b);
}

QString mimeOfPicture(QByteArrayView bytes)
{
    switch (bytes.isEmpty() ? 0 : uint8_t(bytes[0])) {
    case 0x89:
        return QStringLiteral("image/png");
    case 'G':
        return QStringLiteral("image/gif");
    case 'B':
        return QStringLiteral("image/bmp");
    case 'R':
        return QStringLiteral("image/webp");
    default:
        return QStringLiteral("image/jpeg");
    }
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

bool allDigits(QByteArrayView v)
{
    return !v.isEmpty() && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

void TAPEtag::ResetData()
{
    Valid_ = false;
    Gain_ = true;
    Version_ = 0;
    Size_ = 0;
    TagOffset_ = 0;
    Items_.clear();
}

TAPETailLayout TAPEtag::ReadFooter(const TFileStream &stream)
{
    TAPETailLayout t;
    const int64_t size = stream.size();
    QByteArray footer;
    if (size < kFooterSize || !stream.readAt(size - kFooterSize, kFooterSize, footer)) {
        return t;
    }
    if (!footer.startsWith("APETAGEX")) {
        QByteArray block;
        if (size >= TID3v1Tag::BlockSize && stream.readAt(size - TID3v1Tag::BlockSize, TID3v1Tag::BlockSize, block) &&
            block.startsWith("TAG")) {
            t.distance = TID3v1Tag::BlockSize;
            t.id3v1 = true;
        }
        QByteArray mark;
        if (size - t.distance >= 15 && stream.readAt(size - t.distance - 15, 15, mark)) {
            const QByteArrayView m(mark);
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
            !stream.readAt(size - t.distance - kFooterSize, kFooterSize, footer)) {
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
    if (!footer.startsWith("APETAGEX")) {
        return t;
    }
    t.version = getU32le(footer.constData() + 8);
    t.tagSize = getU32le(footer.constData() + 12);
    t.itemCount = getU32le(footer.constData() + 16);
    t.flags = getU32le(footer.constData() + 20);
    const int64_t footerEnd = t.footerStart + kFooterSize;
    // A size that does not fit in front of the footer is no tag of this file.
    if (t.tagSize < kFooterSize || int64_t(t.tagSize) > footerEnd - prefixEnd) {
        return t;
    }
    t.found = true;
    t.tagStart = footerEnd - t.tagSize;
    if ((t.flags & kFlagHasHeader) && t.tagStart - kFooterSize >= prefixEnd) {
        QByteArray header;
        if (stream.readAt(t.tagStart - kFooterSize, 8, header) && header == "APETAGEX") {
            t.hasHeader = true;
            t.tagStart -= kFooterSize;
        }
    }
    t.cutStart = t.tagStart;
    return t;
}

bool TAPEtag::LoadFromStream(const TFileStream &stream)
{
    ResetData();
    const TAPETailLayout t = ReadFooter(stream);
    if (!t.ok) {
        return false;
    }
    if (!t.found) {
        return true;
    }
    Valid_ = true;
    Version_ = t.version;
    Size_ = t.tagSize;
    TagOffset_ = t.tagStart;
    const int64_t itemsStart = t.footerStart + kFooterSize - t.tagSize;
    QByteArray items;
    if (stream.readAt(itemsStart, t.footerStart - itemsStart, items)) {
        parseItems(items, t.itemCount, t.version);
    }
    return true;
}

void TAPEtag::parseItems(QByteArrayView items, uint32_t count, uint32_t version)
{
    ByteReader r(items);
    for (uint32_t i = 0; i < count && r.remaining() >= 9; ++i) {
        const uint32_t valueSize = r.u32le();
        r.skip(4); // item flags
        const qsizetype keyEnd = QByteArrayView(r.current(), r.remaining()).indexOf('\0');
        if (keyEnd < 0) {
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
                art->PType = keyBytes == "Cover Art (Front)" ? 0 : 1;
                Pictures.push_back(std::move(art));
            }
            continue;
        }
        const QString key = trimControl(AnsiToUnicode(keyBytes));
        if (Gain_ && !IsGainKey(key)) {
            Gain_ = false;
        }
        QString text = version > 1000 ? QString::fromUtf8(value) : AnsiToUnicode(value);
        text = trimControl(text);
        text.replace(QChar(0), QLatin1Char('/'));
        Items_.push_back({key, text});
    }
}

QString TAPEtag::GetKey(int index) const
{
    return index >= 0 && index < Count() ? Items_[size_t(index)].key : QString();
}

QString TAPEtag::GetValueI(int index) const
{
    return index >= 0 && index < Count() ? Items_[size_t(index)].value : QString();
}

QByteArray TAPEtag::GetValueUtf8(int index) const
{
    return GetValueI(index).toUtf8();
}

int TAPEtag::GetIndexOf(const QString &key) const
{
    for (int i = 0; i < Count(); ++i) {
        if (Items_[size_t(i)].key.compare(key, Qt::CaseInsensitive) == 0) {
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
        Items_[size_t(index)].value = value;
    }
}

void TAPEtag::DeleteI(int index)
{
    if (index >= 0 && index < Count()) {
        Items_.erase(Items_.begin() + index);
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
        Items_.push_back({key, value});
    }
}

bool TAPEtag::IsGainKey(const QString &key)
{
    static const char *const keys[] = {
        "REPLAYGAIN_TRACK_GAIN",         "REPLAYGAIN_TRACK_PEAK", "REPLAYGAIN_ALBUM_GAIN",
        "REPLAYGAIN_ALBUM_PEAK",         "REPLAYGAIN_REFERENCE_LOUDNESS", "MP3GAIN_MINMAX",
        "MP3GAIN_ALBUM_MINMAX",          "MP3GAIN_UNDO",
    };
    const QString upper = key.toUpper();
    return std::any_of(std::begin(keys), std::end(keys), [&](const char *k) { return upper == QLatin1String(k); });
}

QByteArray TAPEtag::Render()
{
    Version_ = 2000;
    QByteArray items;
    ByteWriter w(items);
    uint32_t count = 0;
    for (const Item &item : Items_) {
        if (item.value.isEmpty() || item.key.isEmpty()) {
            continue;
        }
        const QByteArray key = UnicodeToAnsi(item.key);
        const QByteArray value = item.value.toUtf8();
        w.u32le(uint32_t(value.size()));
        w.u32le(0);
        w.bytes(key);
        w.u8(0);
        w.bytes(value);
        ++count;
    }
    for (const auto &pic : Pictures) {
        if (!pic || pic->PData.isEmpty()) {
            continue;
        }
        const QString key = pic->PType == 1 ? QStringLiteral("Cover Art (Back)") : QStringLiteral("Cover Art (Front)");
        const QByteArray desc = (key + extensionOfMime(pic->MIME)).toUtf8();
        w.u32le(uint32_t(desc.size() + 1 + pic->PData.size()));
        w.u32le(2); // binary
        w.bytes(key.toLatin1());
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
        t = ReadFooter(stream);
        if (!t.ok) {
            // Ends the file in nothing we can parse (a broken Lyrics3 block):
            // add the tag at the very end rather than cut anything.
            t.cutStart = stream.size();
            t.id3v1 = false;
        } else if (t.id3v1 && !stream.readAt(stream.size() - TID3v1Tag::BlockSize, TID3v1Tag::BlockSize, id3v1)) {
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
        t = ReadFooter(stream);
        if (!t.ok || (!t.found && !t.lyrics3)) {
            return true; // nothing of ours to remove
        }
        if (t.id3v1 && !stream.readAt(size - TID3v1Tag::BlockSize, TID3v1Tag::BlockSize, id3v1)) {
            return false;
        }
    }
    return ReplaceTail(fileName, t.cutStart, id3v1);
}
