#include "metadata/vorbis.h"

#include "metadata/metadata.h"
#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/codepage.h"
#include "metadata/toolkit/text.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Whether the bytes are all ASCII (read as UTF-8 or as Latin-1 alike).
bool isAscii(QByteArrayView bytes)
{
    return QtPrivate::isAscii(QLatin1StringView(bytes));
}

bool isAscii(QStringView text)
{
    return QtPrivate::isAscii(text);
}

// The keys most tags hold, in upper case: a key read is handed out as one of
// these, shared, rather than made anew for every comment of every file.
const std::vector<QString> &knownKeys()
{
    static const std::vector<QString> kKeys = {
        QStringLiteral("TITLE"),
        QStringLiteral("ARTIST"),
        QStringLiteral("ALBUM"),
        QStringLiteral("ALBUMARTIST"),
        QStringLiteral("TRACKNUMBER"),
        QStringLiteral("TRACKTOTAL"),
        QStringLiteral("TOTALTRACKS"),
        QStringLiteral("DISCNUMBER"),
        QStringLiteral("DISCTOTAL"),
        QStringLiteral("TOTALDISCS"),
        QStringLiteral("DATE"),
        QStringLiteral("YEAR"),
        QStringLiteral("GENRE"),
        QStringLiteral("COMMENT"),
        QStringLiteral("DESCRIPTION"),
        QStringLiteral("COMPOSER"),
        QStringLiteral("PERFORMER"),
        QStringLiteral("CONDUCTOR"),
        QStringLiteral("LYRICIST"),
        QStringLiteral("ENSEMBLE"),
        QStringLiteral("ORGANIZATION"),
        QStringLiteral("COPYRIGHT"),
        QStringLiteral("LICENSE"),
        QStringLiteral("ISRC"),
        QStringLiteral("ENCODER"),
        QStringLiteral("ENCODED-BY"),
        QStringLiteral("LYRICS"),
        QStringLiteral("LANGUAGE"),
        QStringLiteral("BPM"),
        QStringLiteral("GROUPING"),
        QStringLiteral("LOCATION"),
        QStringLiteral("CONTACT"),
        QStringLiteral("VERSION"),
        QStringLiteral("REPLAYGAIN_TRACK_GAIN"),
        QStringLiteral("REPLAYGAIN_TRACK_PEAK"),
        QStringLiteral("REPLAYGAIN_ALBUM_GAIN"),
        QStringLiteral("REPLAYGAIN_ALBUM_PEAK"),
        QStringLiteral("METADATA_BLOCK_PICTURE"),
        QStringLiteral("COVERART"),
        QStringLiteral("COVERARTMIME"),
    };
    return kKeys;
}

// The known key equal to Key but for the case of ASCII letters (Key a text,
// or bytes read as Latin-1).
template <typename Key> const QString *knownKey(Key key)
{
    for (const QString &k : knownKeys()) {
        if (AsciiEqualsIgnoreCase(k, key)) {
            return &k;
        }
    }
    return nullptr;
}

// The bytes toUtf8 gives for Text.
qsizetype utf8Size(const QString &text)
{
    // Mostly ASCII (a picture in base64 is long): a byte per character.
    if (isAscii(text)) {
        return text.size();
    }
    qsizetype n = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (QChar::isSurrogate(u)) {
            return text.toUtf8().size(); // pairs and strays: as the encoder has them
        }
        n += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
    }
    return n;
}

} // namespace

void TVorbisTag::Clear()
{
    FComments.clear();
    FRaw.clear();
    FOwner.clear();
}

bool TVorbisTag::LoadFromStream(ByteReader &reader)
{
    return load(reader, nullptr);
}

bool TVorbisTag::LoadFromBytes(const QByteArray &owner, QByteArrayView block)
{
    const char *base = owner.constData();
    if (block.isEmpty() || block.data() < base || block.data() + block.size() > base + owner.size()) {
        return LoadFromBytes(block);
    }
    // Comments kept from another owner lose their bytes (one owner only),
    // their text made first.
    for (qsizetype i = 0; i < FRaw.size(); ++i) {
        textOf(i);
        FRaw[i] = kNoBytes;
    }
    FOwner = owner;
    ByteReader r(block);
    return load(r, base);
}

bool TVorbisTag::load(ByteReader &reader, const char *owned)
{
    const uint32_t vendorLen = reader.u32le();
    if (!reader.ok() || !reader.has(vendorLen)) {
        return false;
    }
    FVendor = reader.copy(vendorLen);
    const uint32_t count = reader.u32le();
    if (!reader.ok()) {
        return false;
    }
    // Every comment takes at least its 4 length bytes, so the count can never
    // make us loop longer than the block allows.
    Reserve(qMin<qsizetype>(qsizetype(count), reader.remaining() / 4));
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t len = reader.u32le();
        if (!reader.ok() || !reader.has(len)) {
            return false;
        }
        const QByteArrayView text = reader.bytes(len);
        const bool ascii = isAscii(text);
        // Text that writes back to its bytes: ASCII with nothing trimmed.
        const bool asIs = owned && ascii && !text.isEmpty() && uint8_t(text.front()) > 0x20 &&
                          uint8_t(text.back()) > 0x20;
        if (asIs && text.size() >= kLazyBytes) {
            // Made text only when asked for (a save that keeps the picture
            // never asks).
            FComments.append(QString());
        } else {
            // ASCII (a picture in base64) takes the quicker conversion.
            FComments.append(TrimBlanksAndControls(ascii ? QString::fromLatin1(text) : QString::fromUtf8(text)));
        }
        FRaw.append(asIs ? Span{qsizetype(text.data() - owned), text.size()} : kNoBytes);
    }
    return true;
}

bool TVorbisTag::LoadFromBytes(QByteArrayView block)
{
    ByteReader r(block);
    return LoadFromStream(r);
}

qsizetype VorbisCommentsEnd(QByteArrayView block)
{
    ByteReader r(block);
    const uint32_t vendorLen = r.u32le();
    if (!r.ok() || !r.has(vendorLen)) {
        return -1;
    }
    r.skip(vendorLen);
    const uint32_t count = r.u32le();
    if (!r.ok()) {
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t len = r.u32le();
        if (!r.ok() || !r.has(len)) {
            return -1;
        }
        r.skip(len);
    }
    return r.pos();
}

QByteArray TVorbisTag::SaveToBytes() const
{
    QByteArray out;
    out.reserve(qsizetype(Size()));
    WriteTo([&out](QByteArrayView bytes) { out.append(bytes.data(), bytes.size()); });
    return out;
}

void TVorbisTag::Reserve(qsizetype count)
{
    // Room beyond what a tag of many comments needs is left to growth: the
    // count comes from the file.
    const qsizetype n = FComments.size() + qBound(qsizetype(0), count, qsizetype(1024));
    FComments.reserve(n);
    FRaw.reserve(n);
}

int64_t TVorbisTag::Size() const
{
    int64_t n = 8 + FVendor.size();
    for (qsizetype i = 0; i < FComments.size(); ++i) {
        const QByteArrayView raw = rawOf(i);
        n += 4 + (raw.isNull() ? utf8Size(FComments.at(i)) : raw.size());
    }
    return n;
}

int TVorbisTag::GetIndexOf(QStringView key) const
{
    for (int i = 0; i < FComments.size(); ++i) {
        if (keyIs(i, key)) {
            return i;
        }
    }
    return -1;
}

bool TVorbisTag::keyIs(int index, QStringView key) const
{
    if (FComments.at(index).isNull() && FRaw.at(index).at >= 0) {
        // Bytes kept as read are ASCII: the key is compared where it lies.
        QByteArrayView raw = rawOf(index);
        const qsizetype eq = raw.indexOf('=');
        if (eq >= 0) {
            raw = raw.first(eq);
        }
        return AsciiEqualsIgnoreCase(key, QLatin1StringView(raw));
    }
    const QString &c = FComments.at(index);
    const qsizetype eq = c.indexOf(QLatin1Char('='));
    const QStringView k = eq < 0 ? QStringView(c) : QStringView(c).first(eq);
    if (isAscii(k)) {
        // Upper case by the full rules changes ASCII as the ASCII rules do.
        return AsciiEqualsIgnoreCase(k, key);
    }
    return AsciiUpperCase(GetKey(index)) == AsciiUpperCase(key);
}

const QString &TVorbisTag::textOf(qsizetype index) const
{
    if (FComments.at(index).isNull() && FRaw.at(index).at >= 0) {
        FComments[index] = QString::fromLatin1(rawOf(index));
    }
    return FComments.at(index);
}

const QStringList &TVorbisTag::Comments() const
{
    for (qsizetype i = 0; i < FComments.size(); ++i) {
        textOf(i);
    }
    return FComments;
}

QString TVorbisTag::GetKey(int index) const
{
    if (index < 0 || index >= FComments.size()) {
        return QString();
    }
    if (FComments.at(index).isNull() && FRaw.at(index).at >= 0) {
        // The key from the bytes alone: ASCII, nothing trimmed.
        const QByteArrayView raw = rawOf(index);
        const qsizetype eq = raw.indexOf('=');
        if (eq >= 0) {
            const QString *known = knownKey(QLatin1StringView(raw.first(eq)));
            return known ? *known : QString::fromLatin1(raw.first(eq)).toUpper();
        }
    }
    const QString &c = textOf(index);
    const qsizetype eq = c.indexOf(QLatin1Char('='));
    if (eq < 0) {
        return c.toUpper();
    }
    const QString *known = knownKey(QStringView(c).first(eq));
    return known ? *known : c.left(eq).toUpper();
}

QString TVorbisTag::GetValueI(int index) const
{
    if (index < 0 || index >= FComments.size()) {
        return QString();
    }
    const QString &c = textOf(index);
    const qsizetype eq = c.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : c.mid(eq + 1);
}

QString TVorbisTag::GetValue(QStringView key) const
{
    return GetValueI(GetIndexOf(key));
}

void TVorbisTag::SetValueI(int index, const QString &value)
{
    if (index < 0 || index >= FComments.size()) {
        return;
    }
    if (value.isEmpty()) {
        FComments.removeAt(index);
        FRaw.removeAt(index);
        return;
    }
    const QString &c = textOf(index);
    const qsizetype eq = c.indexOf(QLatin1Char('='));
    const QString key = eq < 0 ? c : c.left(eq);
    FComments[index] = key + QLatin1Char('=') + TrimBlanksAndControls(value);
    FRaw[index] = kNoBytes;
}

void TVorbisTag::SetValue(const QString &key, const QString &value)
{
    if (key.isEmpty()) {
        return;
    }
    const int i = GetIndexOf(key);
    if (i >= 0) {
        SetValueI(i, value);
    } else if (!value.isEmpty()) {
        AddComment(AsciiUpperCase(key) + QLatin1Char('=') + value);
    }
}

void TVorbisTag::DeleteI(int index)
{
    if (index >= 0 && index < FComments.size()) {
        FComments.removeAt(index);
        FRaw.removeAt(index);
    }
}

bool ParsePictureBlockHeader(QByteArrayView head, TEmbeddedArt &art, qsizetype &dataStart, uint32_t &dataLen)
{
    ByteReader r(head);
    const uint32_t type = r.u32be();
    const uint32_t mimeLen = r.u32be();
    if (!r.ok() || !r.has(mimeLen)) {
        return false;
    }
    const QByteArrayView mime = r.bytes(mimeLen);
    const uint32_t descLen = r.u32be();
    if (!r.ok() || !r.has(descLen)) {
        return false;
    }
    const QByteArrayView desc = r.bytes(descLen);
    r.skip(16); // width, height, colour depth, colours
    dataLen = r.u32be();
    if (!r.ok()) {
        return false;
    }
    art.PType = int32_t(type);
    art.MIME = AnsiToUnicode(mime);
    art.Description = QString::fromUtf8(desc);
    dataStart = r.pos();
    return true;
}

bool ParsePictureBlock(QByteArrayView body, TEmbeddedArt &art)
{
    qsizetype start = 0;
    uint32_t dataLen = 0;
    if (!ParsePictureBlockHeader(body, art, start, dataLen)) {
        return false;
    }
    // Writers that get the data length wrong still leave the picture in the
    // block: take what is really there.
    const qsizetype n = qMin<qsizetype>(qsizetype(dataLen), body.size() - start);
    art.PData = body.sliced(start, n).toByteArray();
    art.Unread = 0;
    return true;
}

QByteArray BuildPictureBlock(const TEmbeddedArt &art)
{
    const QByteArray mime = UnicodeToAnsi(art.MIME);
    const QByteArray desc = art.Description.toUtf8();
    QByteArray out;
    out.reserve(32 + mime.size() + desc.size() + art.PData.size());
    ByteWriter w(out);
    w.u32be(uint32_t(art.PType));
    w.u32be(uint32_t(mime.size()));
    w.bytes(mime);
    w.u32be(uint32_t(desc.size()));
    w.bytes(desc);
    w.zeros(16);
    w.u32be(uint32_t(art.PData.size()));
    w.bytes(art.PData);
    return out;
}

namespace {

constexpr qsizetype kHeadChars = (kPictureHeadBytes + 1024) / 3 * 4;

bool isBase64Char(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' ||
           c == u'/';
}

} // namespace

qsizetype PictureCommentHeadChars()
{
    return kHeadChars;
}

bool ParsePictureCommentEnds(QByteArrayView head, QByteArrayView tail, qsizetype length, TEmbeddedArt &art)
{
    if (head.size() != kHeadChars || tail.size() != 4 || length % 4 != 0 || length < kHeadChars + 4) {
        return false;
    }
    const qsizetype pad = tail.endsWith("==") ? 2 : tail.endsWith("=") ? 1 : 0;
    for (qsizetype i = 0; i < 4 - pad; ++i) {
        if (!isBase64Char(uint8_t(tail[i]))) {
            return false;
        }
    }
    for (char c : head) {
        if (!isBase64Char(uint8_t(c))) {
            return false;
        }
    }
    const QByteArray decoded = QByteArray::fromBase64(head.toByteArray());
    TEmbeddedArt found;
    qsizetype start = 0;
    uint32_t dataLen = 0;
    if (!ParsePictureBlockHeader(decoded, found, start, dataLen)) {
        return false;
    }
    // A block that ends where the value ends leaves no room for characters
    // the decoder would pass over in the part not read.
    const qsizetype total = length / 4 * 3 - pad;
    if (start + qsizetype(dataLen) != total) {
        return false;
    }
    const qsizetype kept = std::min<qsizetype>({qsizetype(dataLen), kPictureHeadBytes, decoded.size() - start});
    found.PData = decoded.sliced(start, kept);
    found.Unread = qsizetype(dataLen) - kept;
    art.PType = found.PType;
    art.MIME = found.MIME;
    art.Description = found.Description;
    art.PData = found.PData;
    art.Unread = found.Unread;
    return true;
}

void Base64PictureHead(QStringView text, TEmbeddedArt &art)
{
    // Four characters give three bytes.
    const qsizetype headChars = (kPictureHeadBytes + 2) / 3 * 4;
    qsizetype count = 0;
    qsizetype headEnd = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isBase64Char(text[i].unicode()) && ++count == headChars) {
            headEnd = i + 1;
        }
    }
    const qsizetype size = count * 6 / 8;
    if (headEnd < 0 || size <= kPictureHeadBytes) {
        art.PData = QByteArray::fromBase64(text.toLatin1());
        return;
    }
    art.PData = QByteArray::fromBase64(text.first(headEnd).toLatin1());
    art.PData.truncate(kPictureHeadBytes);
    art.Unread = size - art.PData.size();
}

bool ParsePictureCommentHead(QStringView base64, TEmbeddedArt &art)
{
    // Only clean base64 (whole groups of four, padding at the end alone)
    // tells the decoded length without decoding; anything else is decoded
    // whole, as the full read does.
    const qsizetype len = base64.size();
    qsizetype pad = 0;
    while (pad < 2 && pad < len && base64[len - 1 - pad] == u'=') {
        ++pad;
    }
    bool clean = len % 4 == 0;
    const char16_t *p = base64.utf16();
    for (qsizetype i = 0; clean && i < len - pad; ++i) {
        clean = isBase64Char(p[i]);
    }
    if (!clean || len <= kHeadChars) {
        return ParsePictureComment(base64, art);
    }
    const QByteArray head = QByteArray::fromBase64(base64.first(kHeadChars).toLatin1());
    qsizetype start = 0;
    uint32_t dataLen = 0;
    if (!ParsePictureBlockHeader(head, art, start, dataLen)) {
        return ParsePictureComment(base64, art);
    }
    const qsizetype total = len / 4 * 3 - pad;
    const qsizetype n = qMin<qsizetype>(qsizetype(dataLen), total - start);
    const qsizetype kept = std::min<qsizetype>({n, kPictureHeadBytes, head.size() - start});
    art.PData = head.sliced(start, kept);
    art.Unread = n - kept;
    return true;
}

bool ParsePictureComment(QStringView base64, TEmbeddedArt &art)
{
    const QByteArray body = QByteArray::fromBase64(base64.toLatin1());
    return ParsePictureBlock(body, art);
}

QString BuildPictureComment(const TEmbeddedArt &art)
{
    return QString::fromLatin1(BuildPictureBlock(art).toBase64());
}
