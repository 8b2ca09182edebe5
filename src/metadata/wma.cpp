#include "metadata/wma.h"

#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/filestream.h"
#include "metadata/toolkit/safefile.h"
#include "metadata/toolkit/text.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

struct Guid {
    uint8_t b[16];
};

// GUIDs are stored as a 32-bit, two 16-bit little-endian numbers and eight
// bytes as written.
constexpr Guid makeGuid(uint32_t a, uint16_t b, uint16_t c, uint64_t d)
{
    Guid g{};
    for (int i = 0; i < 4; ++i) {
        g.b[i] = uint8_t(a >> (8 * i));
    }
    g.b[4] = uint8_t(b);
    g.b[5] = uint8_t(b >> 8);
    g.b[6] = uint8_t(c);
    g.b[7] = uint8_t(c >> 8);
    for (int i = 0; i < 8; ++i) {
        g.b[8 + i] = uint8_t(d >> (8 * (7 - i)));
    }
    return g;
}

constexpr Guid kHeader = makeGuid(0x75B22630, 0x668E, 0x11CF, 0xA6D900AA0062CE6CULL);
constexpr Guid kData = makeGuid(0x75B22636, 0x668E, 0x11CF, 0xA6D900AA0062CE6CULL);
constexpr Guid kFileProperties = makeGuid(0x8CABDCA1, 0xA947, 0x11CF, 0x8EE400C00C205365ULL);
constexpr Guid kStreamProperties = makeGuid(0xB7DC0791, 0xA9B7, 0x11CF, 0x8EE600C00C205365ULL);
constexpr Guid kAudioMedia = makeGuid(0xF8699E40, 0x5B4D, 0x11CF, 0xA8FD00805F5C442BULL);
constexpr Guid kCodecList = makeGuid(0x86D15240, 0x311D, 0x11D0, 0xA3A400A0C90348F6ULL);
constexpr Guid kContent = makeGuid(0x75B22633, 0x668E, 0x11CF, 0xA6D900AA0062CE6CULL);
constexpr Guid kExtContent = makeGuid(0xD2D0A440, 0xE307, 0x11D2, 0x97F000A0C95EA850ULL);
constexpr Guid kHeaderExtension = makeGuid(0x5FBF03B5, 0xA92E, 0x11CF, 0x8EE300C00C205365ULL);
constexpr Guid kMetadata = makeGuid(0xC5F8CBEA, 0x5BAF, 0x4877, 0x8467AA8C44FA4CCAULL);
constexpr Guid kMetadataLibrary = makeGuid(0x44231C94, 0x9498, 0x49D1, 0xA1411D134E457054ULL);
// The reserved field that opens every header extension's body.
constexpr Guid kHeaderExtensionReserved = makeGuid(0xABD3D211, 0xA9BA, 0x11CF, 0x8EE600C00C205365ULL);

bool sameGuid(const char *p, const Guid &g)
{
    return std::memcmp(p, g.b, 16) == 0;
}

QByteArrayView guidBytes(const Guid &g)
{
    return QByteArrayView(reinterpret_cast<const char *>(g.b), 16);
}

constexpr qsizetype kObjectHead = 24;
// Longest value an extended content description can hold (16-bit length).
constexpr qsizetype kMaxShortValue = 0xFFFF;
// A header is read whole; larger ones are not ASF files we can handle.
constexpr int64_t kMaxHeaderSize = int64_t(1) << 30;

struct NameRow {
    const char16_t *attribute;
    const char16_t *field;
};

// Rows 1-47 take part in lookups; the last row (the SDK version) in none.
const std::array<NameRow, 48> WmaNameMap = {{
    {u"WM/AlbumArtist", u"ALBUMARTIST"},
    {u"WM/AlbumSortOrder", u"ALBUMSORTORDER"},
    {u"WM/AlbumTitle", u"ALBUM"},
    {u"WM/ArtistSortOrder", u"ARTISTSORT"},
    {u"WM/AudioFileURL", u"WWWFILE"},
    {u"WM/AudioSourceURL", u"WWWSOURCE"},
    {u"WM/AuthorURL", u"WWWARTIST"},
    {u"WM/BeatsPerMinute", u"BPM"},
    {u"WM/Binary", u"_BIN"},
    {u"WM/Comments", u"_COMMENT"},
    {u"WM/Composer", u"COMPOSER"},
    {u"WM/Conductor", u"CONDUCTOR"},
    {u"WM/ContentGroupDescription", u"CONTENTGROUP"},
    {u"WM/EncodedBy", u"ENCODEDBY"},
    {u"WM/EncodingSettings", u"ENCODERSETTINGS"},
    {u"WM/EncodingTime", u"ENCODINGTIME"},
    {u"WM/Genre", u"GENRE"},
    {u"WM/InitialKey", u"INITIALKEY"},
    {u"WM/ISRC", u"ISRC"},
    {u"WM/Language", u"LANGUAGE"},
    {u"WM/Lyrics", u"LYRICS"},
    {u"WM/Lyrics_Synchronised", u"SYNCLYRICS"},
    {u"WM/MCDI", u"MCDI"},
    {u"WM/ModifiedBy", u"REMIXEDBY"},
    {u"WM/Mood", u"MOOD"},
    {u"WM/OriginalAlbumTitle", u"ORIGALBUM"},
    {u"WM/OriginalArtist", u"ORIGARTIST"},
    {u"WM/OriginalFilename", u"ORIGFILENAME"},
    {u"WM/OriginalLyricist", u"ORIGLYRICIST"},
    {u"WM/OriginalReleaseYear", u"ORIGYEAR"},
    {u"WM/PartOfSet", u"DISC"},
    {u"WM/Picture", u"_PICTURE"},
    {u"WM/PlaylistDelay", u"PLAYLISTDELAY"},
    {u"WM/Publisher", u"PUBLISHER"},
    {u"WM/RadioStationName", u"RADIOSTATION"},
    {u"WM/RadioStationOwner", u"RADIONOWNER"},
    {u"WM/SetSubTitle", u"SETSUBTITLE"},
    {u"WM/SharedUserRating", u"RATING"},
    {u"WM/SubTitle", u"SUBTITLE"},
    {u"WM/Text", u"TEXT"},
    {u"WM/TitleSortOrder", u"TITLESORT"},
    {u"WM/Track", u"_TRACK"},
    {u"WM/TrackNumber", u"TRACK"},
    {u"WM/UniqueFileIdentifier", u"UFID"},
    {u"WM/UserWebURL", u"WWW"},
    {u"WM/Writer", u"LYRICIST"},
    {u"WM/Year", u"YEAR"},
    {u"WMFSDKVersion", u"#"},
}};
constexpr int kLookupRows = 47;

// Attribute names that ASF encoders and players use for their own data; they
// are never fields of the record.
const std::array<const char16_t *, 40> kSystemNames = {{
    u"Title",
    u"Author",
    u"Copyright",
    u"Description",
    u"Rating",
    u"WMFSDKVersion",
    u"WMFSDKNeeded",
    u"IsVBR",
    u"VBR Peak",
    u"Buffer Average",
    u"VBRPeak",
    u"BufferAverage",
    u"DeviceConformanceTemplate",
    u"ASFLeakyBucketPairs",
    u"MediaFoundationVersion",
    u"PeakValue",
    u"AverageLevel",
    u"Duration",
    u"Bitrate",
    u"Seekable",
    u"Stridable",
    u"Broadcast",
    u"Is_Protected",
    u"Is_Trusted",
    u"Signature_Name",
    u"HasAudio",
    u"HasImage",
    u"HasScript",
    u"HasVideo",
    u"CurrentBitrate",
    u"OptimalBitrate",
    u"HasAttachedImages",
    u"Can_Skip_Backward",
    u"Can_Skip_Forward",
    u"NumberOfFrames",
    u"FileSize",
    u"HasArbitraryDataStream",
    u"HasFileTransferStream",
    u"Is_Encrypted",
    u"ContentDistributor",
}};

const char16_t *const kContentFields[5] = {u"TITLE", u"ARTIST", u"COPYRIGHT", u"COMMENT", u"RATING"};

bool namesEqual(const QString &a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The attribute names of the content description's texts: further values of
// those texts are stored under them.
const char16_t *const kContentAttributes[5] = {u"Title", u"Author", u"Copyright", u"Description", u"Rating"};

int contentIndexOfAttribute(const QString &name)
{
    for (int i = 0; i < 5; ++i) {
        if (namesEqual(name, QStringView(kContentAttributes[i]))) {
            return i;
        }
    }
    return -1;
}

// The lookup row whose name in Column (NameRow::field or ::attribute) is
// Name; -1 when there is none.
int rowOf(const QString &name, const char16_t *NameRow::*column)
{
    for (int i = 0; i < kLookupRows; ++i) {
        if (namesEqual(name, QStringView(WmaNameMap[size_t(i)].*column))) {
            return i;
        }
    }
    return -1;
}

int contentIndex(const QString &upperField)
{
    for (int i = 0; i < 5; ++i) {
        if (upperField == QStringView(kContentFields[i])) {
            return i;
        }
    }
    return -1;
}

// UTF-16LE up to the first zero character (a trailing odd byte is ignored).
QString utf16Text(QByteArrayView v)
{
    const qsizetype n = v.size() / 2;
    QString s;
    s.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = char16_t(getU16le(v.data() + 2 * i));
        if (c == 0) {
            break;
        }
        s.append(QChar(c));
    }
    return s;
}

// The name of an attribute as utf16Text reads it; the names most files hold
// are handed out made once, shared.
QString attributeName(QByteArrayView v)
{
    static const std::vector<QString> kNames = [] {
        std::vector<QString> names;
        for (const NameRow &row : WmaNameMap) {
            names.push_back(QString::fromUtf16(row.attribute));
        }
        for (const char16_t *name : kSystemNames) {
            names.push_back(QString::fromUtf16(name));
        }
        return names;
    }();
    qsizetype len = 0;
    while (len < v.size() / 2 && getU16le(v.data() + 2 * len) != 0) {
        ++len;
    }
    for (const QString &name : kNames) {
        if (name.size() != len) {
            continue;
        }
        qsizetype i = 0;
        while (i < len && getU16le(v.data() + 2 * i) == name[i].unicode()) {
            ++i;
        }
        if (i == len) {
            return name;
        }
    }
    return utf16Text(v);
}

// Picture MIME types and descriptions: an optional byte-order mark, then
// UTF-16LE, trimmed of blanks and control characters (the terminator too).
QString decodeAttributeText(QByteArrayView v)
{
    if (v.size() >= 2 &&
        ((uint8_t(v[0]) == 0xFF && uint8_t(v[1]) == 0xFE) || (uint8_t(v[0]) == 0xFE && uint8_t(v[1]) == 0xFF))) {
        v = v.sliced(2);
    }
    if (v.size() < 2) {
        return QString();
    }
    // Trimmed before the text is made (as TrimBlanksAndAnyControls trims).
    const auto unit = [&v](qsizetype i) { return char16_t(getU16le(v.data() + 2 * i)); };
    const auto trimmed = [](char16_t c) { return c <= 0x20 || (c >= 0x7F && c <= 0x9F); };
    qsizetype b = 0;
    qsizetype e = v.size() / 2;
    while (b < e && trimmed(unit(b))) {
        ++b;
    }
    while (e > b && trimmed(unit(e - 1))) {
        --e;
    }
    QString s(e - b, Qt::Uninitialized);
    for (qsizetype i = b; i < e; ++i) {
        s[i - b] = QChar(unit(i));
    }
    return s;
}

uint64_t sizedValue(QByteArrayView v)
{
    switch (v.size()) {
    case 1:
        return uint8_t(v[0]);
    case 2:
        return getU16le(v.data());
    case 4:
        return getU32le(v.data());
    case 8:
        return getU64le(v.data());
    default:
        return 0;
    }
}

// The end (exclusive) of a UTF-16 string that starts at From and ends with a
// zero character at an even distance; -1 when there is none.
qsizetype utf16End(QByteArrayView v, qsizetype from)
{
    for (qsizetype i = from; i + 1 < v.size(); i += 2) {
        if (v[i] == 0 && v[i + 1] == 0) {
            return i + 2;
        }
    }
    return -1;
}

// A "WM/Picture" value: type byte, 32-bit length, MIME and description as
// zero-terminated UTF-16LE, then the picture bytes.
std::unique_ptr<TEmbeddedArt> decodePicture(QByteArrayView v)
{
    if (v.size() < 5) {
        return nullptr;
    }
    const qsizetype mimeEnd = utf16End(v, 5);
    if (mimeEnd < 0) {
        return nullptr;
    }
    const qsizetype descEnd = utf16End(v, mimeEnd);
    if (descEnd < 0) {
        return nullptr;
    }
    auto art = std::make_unique<TEmbeddedArt>();
    art->PType = uint8_t(v[0]);
    art->MIME = decodeAttributeText(v.sliced(5, mimeEnd - 5));
    art->Description = decodeAttributeText(v.sliced(mimeEnd, descEnd - mimeEnd));
    art->PData = v.sliced(descEnd).toByteArray();
    return art;
}

void appendUtf16(QByteArray &out, const QString &s)
{
    ByteWriter w(out);
    for (QChar c : s) {
        w.u16le(c.unicode());
    }
    w.u16le(0);
}

QByteArray encodePicture(const TEmbeddedArt &art)
{
    QByteArray v;
    ByteWriter w(v);
    w.u8(uint8_t(art.PType));
    w.u32le(uint32_t(art.PData.size()));
    appendUtf16(v, art.MIME);
    appendUtf16(v, art.Description);
    w.bytes(art.PData);
    return v;
}

bool samePicture(const TEmbeddedArt &a, const TEmbeddedArt &b)
{
    return uint8_t(a.PType) == uint8_t(b.PType) && a.MIME == b.MIME && a.Description == b.Description &&
           a.PData == b.PData;
}

bool isTextType(const TExAttribute &a)
{
    return a.ExAttributeType == 0 || a.ExAttributeType == 3;
}

bool isUint32Text(const QString &s)
{
    bool ok = false;
    const qulonglong v = s.toULongLong(&ok);
    return ok && v <= 0xFFFFFFFFULL && !s.startsWith(u'+') && !s.contains(u' ');
}

// The longest text a 16-bit byte count can hold with its terminator, never
// ending in half of a surrogate pair.
QString fitShortText(const QString &s)
{
    constexpr qsizetype kMaxUnits = (kMaxShortValue - 2) / 2 - 0; // 32766
    if (s.size() <= kMaxUnits) {
        return s;
    }
    qsizetype n = kMaxUnits;
    if (s[n - 1].isHighSurrogate()) {
        --n;
    }
    return s.left(n);
}

QByteArray encodeValue(const TExAttribute &a)
{
    QByteArray v;
    if (a.ExAttributeType == 0) {
        appendUtf16(v, a.Value);
    } else if (a.ExAttributeType == 3) {
        bool ok = false;
        qlonglong n = a.Value.toLongLong(&ok);
        ByteWriter(v).u32le(ok ? uint32_t(n) : 0);
    } else {
        v = a.BinBuff;
    }
    return v;
}

QByteArray encodeName(const QString &name)
{
    QByteArray n;
    appendUtf16(n, name);
    return n;
}

// The fetch of a run that is held whole.
struct AllRead {
    bool operator()(qsizetype, qsizetype) const { return true; }
};

// One object of a run: its head (the GUID first), where that head lies in
// the run and the object's size, head included.
struct RawObject {
    const char *guid;
    qsizetype offset;
    qsizetype size;

    QByteArrayView body() const { return QByteArrayView(guid + kObjectHead, size - kObjectHead); }
};

// Steps through the objects that lie head to tail from a start to the end of
// a run: a 16-byte GUID, the 64-bit size of the whole object, the body. Each
// object's head and size are checked here, before anything of it is read.
class ObjectWalker {
public:
    // Why the walk stopped: the objects fill the run exactly (End); fewer
    // bytes than a head left, or a size below a head's (Short); a size past
    // the run, or a head that could not be fetched (Damaged).
    enum class Stop { None, End, Short, Damaged };

    ObjectWalker(QByteArrayView run, qsizetype from) : run_(run), pos_(from) {}

    // The next object; false with stop() telling why there is none. Fetch
    // (offset, length) makes the head's bytes readable first, for a read
    // that brings in only what the walk asks for.
    template <typename Fetch> bool next(RawObject &obj, Fetch &&fetch)
    {
        const qsizetype left = run_.size() - pos_;
        if (left < kObjectHead) {
            return halt(left == 0 ? Stop::End : Stop::Short);
        }
        if (!fetch(pos_, kObjectHead)) {
            return halt(Stop::Damaged);
        }
        const uint64_t size = getU64le(run_.data() + pos_ + 16);
        if (size < uint64_t(kObjectHead) || size > uint64_t(left)) {
            return halt(size < uint64_t(kObjectHead) ? Stop::Short : Stop::Damaged);
        }
        obj = {run_.data() + pos_, pos_, qsizetype(size)};
        pos_ += qsizetype(size);
        return true;
    }
    bool next(RawObject &obj) { return next(obj, AllRead()); }

    Stop stop() const { return stop_; }
    // After the last object given.
    qsizetype pos() const { return pos_; }

private:
    bool halt(Stop why)
    {
        stop_ = why;
        return false;
    }

    QByteArrayView run_;
    qsizetype pos_;
    Stop stop_ = Stop::None;
};

// The objects of a run from From on, as far as they go; true when they fill
// the rest of the run exactly.
bool splitObjects(QByteArrayView run, qsizetype from, std::vector<RawObject> &out)
{
    ObjectWalker walk(run, from);
    RawObject obj;
    while (walk.next(obj)) {
        out.push_back(obj);
    }
    return walk.stop() == ObjectWalker::Stop::End;
}

// The parsers below read one object's body (after its 24-byte head) and
// report false on any length that runs past it.
bool parseContent(QByteArrayView body, std::array<QString, 5> &out, std::array<bool, 5> &present)
{
    ByteReader r(body);
    uint16_t len[5];
    for (auto &l : len) {
        l = r.u16le();
    }
    for (int i = 0; i < 5; ++i) {
        present[size_t(i)] = false;
        if (len[i] > 0) {
            QByteArrayView v = r.bytes(len[i]);
            if (!r.ok()) {
                return false;
            }
            out[size_t(i)] = utf16Text(v);
            present[size_t(i)] = true;
        }
    }
    return r.ok();
}

using AttrList = std::vector<std::unique_ptr<TExAttribute>>;

void fillValue(TExAttribute &a, uint16_t type, QByteArrayView v)
{
    a.ExAttributeType = type;
    if (type == 0) {
        a.Value = utf16Text(v);
    } else if (type == 3) {
        a.Value = QString::number(sizedValue(v));
    } else {
        a.BinBuff = v.toByteArray();
    }
}

bool parseExtContent(QByteArrayView body, AttrList &out)
{
    ByteReader r(body);
    const uint16_t count = r.u16le();
    // An attribute takes 6 bytes at least.
    out.reserve(out.size() + size_t(std::min<qsizetype>(count, body.size() / 6)));
    for (int i = 0; i < count && r.ok(); ++i) {
        const uint16_t nameLen = r.u16le();
        QByteArrayView name = r.bytes(nameLen);
        const uint16_t type = r.u16le();
        const uint16_t valueLen = r.u16le();
        QByteArrayView value = r.bytes(valueLen);
        if (!r.ok()) {
            return false;
        }
        auto a = std::make_unique<TExAttribute>();
        a->Name = attributeName(name);
        fillValue(*a, type, value);
        out.push_back(std::move(a));
    }
    return r.ok();
}

// Base is the start of the header the body lies in; Tails are the picture
// values a header-only read took as far as their heads, in file order, and
// NextTail the first of them not met yet.
bool parseLibrary(QByteArrayView body, AttrList &out, const char *base, const std::vector<TWMAPictureTail> &tails,
                  size_t &nextTail)
{
    ByteReader r(body);
    const uint16_t count = r.u16le();
    // An entry takes 12 bytes at least.
    out.reserve(out.size() + size_t(std::min<qsizetype>(count, body.size() / 12)));
    for (int i = 0; i < count && r.ok(); ++i) {
        const uint16_t language = r.u16le();
        const uint16_t stream = r.u16le();
        const uint16_t nameLen = r.u16le();
        const uint16_t type = r.u16le();
        const uint32_t valueLen = r.u32le();
        QByteArrayView name = r.bytes(nameLen);
        QByteArrayView value = r.bytes(qsizetype(valueLen));
        if (!r.ok()) {
            return false;
        }
        auto a = std::make_unique<TExAttribute>();
        a->Name = attributeName(name);
        a->Library = true;
        a->Stream = stream;
        a->Language = language;
        if (nextTail < tails.size() && value.data() - base == tails[nextTail].valueAt) {
            const TWMAPictureTail &t = tails[nextTail++];
            a->ExAttributeType = type;
            a->BinBuff = value.first(t.kept).toByteArray();
            a->Unread = t.unread;
        } else {
            fillValue(*a, type, value);
        }
        out.push_back(std::move(a));
    }
    return r.ok();
}

bool parseLibrary(QByteArrayView body, AttrList &out)
{
    size_t none = 0;
    return parseLibrary(body, out, body.data(), {}, none);
}

// The header extension's body: reserved GUID, reserved 16-bit field, the
// 32-bit size of the objects that follow, the objects.
constexpr qsizetype kHeaderExtensionFixed = 22;

// Where the objects of the header extension whose body lies from At to the
// end of Run begin, once the fixed part is checked (the size it gives must be
// that of the rest of the body); -1 when the check fails.
template <typename Fetch> qsizetype extensionObjectsAt(QByteArrayView run, qsizetype at, Fetch &&fetch)
{
    if (run.size() - at < kHeaderExtensionFixed || !fetch(at, kHeaderExtensionFixed) ||
        qsizetype(getU32le(run.data() + at + 18)) != run.size() - at - kHeaderExtensionFixed) {
        return -1;
    }
    return at + kHeaderExtensionFixed;
}

// The objects of a header extension's body (their offsets from the body's
// start), as far as they go; true when they fill it exactly.
bool headerExtensionObjects(QByteArrayView body, std::vector<RawObject> &out)
{
    const qsizetype from = extensionObjectsAt(body, 0, AllRead());
    return from >= 0 && splitObjects(body, from, out);
}

// Reads the header for a folder scan: every byte of it except the tails of
// big picture values in the metadata library, which stay in the file (Buf's
// bytes there are left unset; Tails says where they are). Buf holds the
// header's first bytes already. False when the objects do not lie as the
// parser walks them: the header is then read whole, damage and all.
bool readHeaderSparse(const TFileStream &stream, qsizetype headerSize, QByteArray &buf,
                      std::vector<TWMAPictureTail> &tails)
{
    qsizetype have = buf.size(); // everything before it is read or passed over
    buf.resize(headerSize);
    char *d = buf.data();
    // The walk asks for ranges in file order.
    auto need = [&](qsizetype at, qsizetype len) {
        const qsizetype end = at + len;
        if (end <= have) {
            return true;
        }
        const qsizetype from = std::max(at, have);
        if (!stream.readInto(from, end - from, d + from)) {
            return false;
        }
        have = end;
        return true;
    };
    auto walkLibrary = [&](qsizetype at, qsizetype end) {
        if (end - at < 2 || !need(at, 2)) {
            return false;
        }
        const uint16_t count = getU16le(d + at);
        qsizetype q = at + 2;
        for (int i = 0; i < count; ++i) {
            if (end - q < 12 || !need(q, 12)) {
                return false;
            }
            const qsizetype nameLen = getU16le(d + q + 4);
            const uint16_t type = getU16le(d + q + 6);
            const qsizetype valueLen = qsizetype(getU32le(d + q + 8));
            q += 12;
            if (nameLen > end - q || !need(q, nameLen)) {
                return false;
            }
            const bool picture = type == 1 && utf16Text(QByteArrayView(d + q, nameLen)) == u"WM/Picture";
            q += nameLen;
            if (valueLen > end - q) {
                return false;
            }
            // Type, length, MIME type and description, then the first bytes
            // of the image, which give its dimensions.
            qsizetype kept = valueLen;
            if (picture && valueLen > 2 * kPictureHeadBytes) {
                if (!need(q, kPictureHeadBytes)) {
                    return false;
                }
                const QByteArrayView head(d + q, kPictureHeadBytes);
                const qsizetype mimeEnd = utf16End(head, 5);
                const qsizetype descEnd = mimeEnd < 0 ? -1 : utf16End(head, mimeEnd);
                if (descEnd >= 0) {
                    kept = descEnd + kPictureHeadBytes;
                }
            }
            if (!need(q, kept)) {
                return false;
            }
            if (kept < valueLen) {
                tails.push_back({q, kept, int64_t(valueLen - kept)});
            }
            q += valueLen;
        }
        return need(q, end - q);
    };
    auto walkExtension = [&](qsizetype at, qsizetype end) {
        const QByteArrayView run(d, end);
        const qsizetype from = extensionObjectsAt(run, at, need);
        if (from < 0) {
            return false;
        }
        ObjectWalker walk(run, from);
        RawObject obj;
        while (walk.next(obj, need)) {
            const bool ok = sameGuid(obj.guid, kMetadataLibrary)
                                ? walkLibrary(obj.offset + kObjectHead, obj.offset + obj.size)
                                : need(obj.offset, obj.size);
            if (!ok) {
                return false;
            }
        }
        return walk.stop() == ObjectWalker::Stop::End;
    };

    // As the parser does, the walk ends early, without harm, at a short
    // head or a size below one, after which the rest is read as it is.
    const uint32_t count = getU32le(d + 24);
    ObjectWalker walk(QByteArrayView(d, headerSize), 30);
    RawObject obj;
    for (uint32_t i = 0; i < count && walk.next(obj, need); ++i) {
        const bool ok = sameGuid(obj.guid, kHeaderExtension)
                            ? walkExtension(obj.offset + kObjectHead, obj.offset + obj.size)
                            : need(obj.offset, obj.size);
        if (!ok) {
            return false;
        }
    }
    return walk.stop() != ObjectWalker::Stop::Damaged && need(walk.pos(), headerSize - walk.pos());
}

void appendObject(QByteArray &out, const Guid &g, const QByteArray &body)
{
    ByteWriter w(out);
    w.bytes(guidBytes(g));
    w.u64le(uint64_t(body.size() + kObjectHead));
    w.bytes(body);
}

} // namespace

TWMAfmtInfo::TWMAfmtInfo()
{
    ResetData();
}

TWMAfmtInfo::~TWMAfmtInfo() = default;

void TWMAfmtInfo::ResetData()
{
    FValid = false;
    FValidMeta = false;
    PictureUpdated = false;
    FFileSize = 0;
    FTagSize = 0;
    FChannels = 0;
    FSampleRate = 0;
    FDuration = 0;
    FBitRate = 0;
    PictureCount = 0;
    FVersion.clear();
    FWMAHeader = TWMAHeader();
    Pictures.clear();
    ClearTag(true);
    removed_.clear();
    contentPresent_ = {};
}

QString TWMAfmtInfo::AliasOf(const QString &attributeName)
{
    // Made once: every attribute of every file read asks.
    static const std::vector<QString> kFields = [] {
        std::vector<QString> fields;
        for (const NameRow &row : WmaNameMap) {
            fields.push_back(QString::fromUtf16(row.field));
        }
        return fields;
    }();
    const int row = rowOf(attributeName, &NameRow::attribute);
    return row >= 0 ? kFields[size_t(row)] : attributeName;
}

std::unique_ptr<TExAttribute> TWMAfmtInfo::MakeAttribute(const QString &name, const QString &value, int type) const
{
    auto a = std::make_unique<TExAttribute>();
    a->Name = name;
    a->Value = value;
    a->ExAttributeType = uint16_t(type);
    a->Alias = AliasOf(name);
    return a;
}

PExAttribute TWMAfmtInfo::GetExAttribute(int index) const
{
    if (index < 0 || index >= int(FTagList.size())) {
        return nullptr;
    }
    return FTagList[size_t(index)].get();
}

PExAttribute TWMAfmtInfo::GetExAttributeByName(const QString &name) const
{
    for (const auto &a : FTagList) {
        if (namesEqual(a->Name, name)) {
            return a.get();
        }
    }
    return nullptr;
}

QString TWMAfmtInfo::GetExAttributeByString(const QString &name) const
{
    const PExAttribute a = GetExAttributeByName(name);
    return a ? a->Value : QString();
}

int TWMAfmtInfo::AddExAttribute(const QString &name, const QString &value, int type)
{
    auto a = MakeAttribute(name, value, type);
    a->Order = nextOrder_++;
    FTagList.push_back(std::move(a));
    return int(FTagList.size()) - 1;
}

void TWMAfmtInfo::InsertByOrder(std::unique_ptr<TExAttribute> a)
{
    auto at = std::find_if(FTagList.begin(), FTagList.end(),
                           [&](const std::unique_ptr<TExAttribute> &x) { return x->Order > a->Order; });
    FTagList.insert(at, std::move(a));
}

void TWMAfmtInfo::SetExAttribute(const QString &name, const QString &value, int type)
{
    if (PExAttribute a = GetExAttributeByName(name)) {
        a->Value = value;
        // A 32-bit attribute given a text that is no such number keeps the
        // text rather than turning it into 0.
        if (a->ExAttributeType == 3 && !value.isEmpty() && !isUint32Text(value)) {
            a->ExAttributeType = 0;
        }
        return;
    }
    // An attribute that ClearTag took away comes back whole when its value
    // is set again unchanged: every value of a repeated attribute, its type,
    // place and spelling. A changed value takes the place of the first one.
    std::vector<size_t> group;
    for (size_t i = 0; i < removed_.size(); ++i) {
        if (namesEqual(removed_[i]->Name, name)) {
            group.push_back(i);
        }
    }
    if (!group.empty() && !value.isEmpty()) {
        QStringList values;
        for (size_t i : group) {
            values.append(removed_[i]->Value);
        }
        if (value == values.first() || value == values.join(QStringLiteral("; "))) {
            for (auto it = group.rbegin(); it != group.rend(); ++it) {
                InsertByOrder(std::move(removed_[*it]));
                removed_.erase(removed_.begin() + ptrdiff_t(*it));
            }
            return;
        }
        std::unique_ptr<TExAttribute> a = std::move(removed_[group.front()]);
        removed_.erase(removed_.begin() + ptrdiff_t(group.front()));
        a->Value = value;
        if (a->ExAttributeType != 3 || !isUint32Text(value)) {
            a->ExAttributeType = 0;
        }
        a->BinBuff.clear();
        InsertByOrder(std::move(a));
        return;
    }
    AddExAttribute(name, value, type);
}

void TWMAfmtInfo::SetAttributeEx(const QString &name, const QString &value)
{
    SetExAttribute(name, value, 0);
}

void TWMAfmtInfo::DelAttributeEx(int index)
{
    if (index >= 0 && index < int(FTagList.size())) {
        FTagList.erase(FTagList.begin() + index);
    }
}

void TWMAfmtInfo::ClearTag(bool delAll)
{
    xTitle.clear();
    xArtist.clear();
    xCopyRight.clear();
    xComment.clear();
    xRating.clear();
    for (int i = int(FTagList.size()) - 1; i >= 0; --i) {
        const TExAttribute &a = *FTagList[size_t(i)];
        // Fields stored under their own names (CATALOGNUMBER, a custom
        // field) are cleared too, or a deleted one would come back.
        const bool ownName = !a.Name.contains(QStringLiteral("WM/")) && isTextType(a) && a.Stream == 0 &&
                             (IsFieldAttributeName(a.Name) || contentIndexOfAttribute(a.Name) >= 0);
        if (!a.Name.contains(QStringLiteral("WM/")) && !ownName) {
            continue;
        }
        if (!delAll && (a.Name.contains(QStringLiteral("WM/Picture")) || !isTextType(a))) {
            continue;
        }
        removed_.insert(removed_.begin(), std::move(FTagList[size_t(i)]));
        FTagList.erase(FTagList.begin() + i);
    }
    std::stable_sort(removed_.begin(), removed_.end(),
                     [](const std::unique_ptr<TExAttribute> &x, const std::unique_ptr<TExAttribute> &y) {
                         return x->Order < y->Order;
                     });
}

QString TWMAfmtInfo::GetValue(const QString &field) const
{
    const QString up = field.toUpper();
    const int row = rowOf(up, &NameRow::field);
    QString result = GetExAttributeByString(row >= 0 ? QString::fromUtf16(WmaNameMap[size_t(row)].attribute) : up);
    switch (contentIndex(up)) {
    case 0:
        result = xTitle;
        break;
    case 1:
        result = xArtist;
        break;
    case 2:
        result = xCopyRight;
        break;
    case 3:
        result = xComment;
        break;
    case 4:
        result = xRating;
        break;
    default:
        break;
    }
    if (up == QLatin1String("TRACK") && result.isEmpty()) {
        result = GetExAttributeByString(QStringLiteral("WM/Track"));
    }
    if (up == QLatin1String("COMMENT") && result.isEmpty()) {
        result = GetExAttributeByString(QStringLiteral("WM/Comment"));
    }
    return result;
}

void TWMAfmtInfo::SetValue(const QString &field, const QString &value)
{
    const QString up = field.toUpper();
    switch (contentIndex(up)) {
    case 0:
        SetContentValue(xTitle, u"Title", value);
        return;
    case 1:
        SetContentValue(xArtist, u"Author", value);
        return;
    case 2:
        SetContentValue(xCopyRight, u"Copyright", value);
        return;
    case 3:
        SetContentValue(xComment, u"Description", value);
        return;
    case 4:
        SetContentValue(xRating, u"Rating", value);
        return;
    default:
        break;
    }
    const int row = rowOf(up, &NameRow::field);
    // A name without a table row keeps its spelling, so an attribute read as
    // "WM/AlbumArtistSortOrder" is written back under that name.
    SetAttributeEx(row >= 0 ? QString::fromUtf16(WmaNameMap[size_t(row)].attribute) : field, value);
}

// A text of the content description can have further values in attributes
// of the same name (a second "Author" in the metadata library): the record
// shows them joined after the first. Given back unchanged, or with only the
// first value changed, they stay; a value without them replaces them all.
void TWMAfmtInfo::SetContentValue(QString &slot, QStringView attribute, const QString &value)
{
    std::vector<size_t> group;
    QStringList more;
    for (size_t i = 0; i < removed_.size(); ++i) {
        if (namesEqual(removed_[i]->Name, attribute)) {
            group.push_back(i);
            more.append(removed_[i]->Value);
        }
    }
    slot = value;
    if (group.empty()) {
        return;
    }
    const QString joined = more.join(QStringLiteral("; "));
    const QString tail = QStringLiteral("; ") + joined;
    if (value == joined) {
        slot.clear();
    } else if (value.size() > tail.size() && value.endsWith(tail)) {
        slot = value.chopped(tail.size());
    } else {
        return;
    }
    for (auto it = group.rbegin(); it != group.rend(); ++it) {
        InsertByOrder(std::move(removed_[*it]));
        removed_.erase(removed_.begin() + ptrdiff_t(*it));
    }
}

bool TWMAfmtInfo::IsFieldAttributeName(const QString &name)
{
    if (name.isEmpty()) {
        return false;
    }
    if (name.contains(QStringLiteral("WM/"))) {
        return true;
    }
    for (const char16_t *s : kSystemNames) {
        if (namesEqual(name, QStringView(s))) {
            return false;
        }
    }
    // A name that is itself a field served by the content description or a
    // table row would shadow that field.
    for (const char16_t *s : kContentFields) {
        if (namesEqual(name, QStringView(s))) {
            return false;
        }
    }
    return rowOf(name, &NameRow::field) < 0 && name != QLatin1String("#");
}

bool TWMAfmtInfo::IsFieldAttribute(int index) const
{
    const PExAttribute a = GetExAttribute(index);
    return a && isTextType(*a) && a->Stream == 0 && IsFieldAttributeName(a->Name);
}

// ---------------------------------------------------------------- reading

bool TWMAfmtInfo::Locate(const QString &fileName)
{
    TFileStream stream;
    if (!stream.open(fileName)) {
        ResetData();
        FTagList.clear();
        return false;
    }
    return Locate(stream);
}

bool TWMAfmtInfo::Locate(const TFileStream &stream)
{
    ResetData();
    FTagList.clear();
    nextOrder_ = 0;
    const int64_t size = stream.size();
    // Most headers fit in the first read; a header with large pictures takes
    // a second one.
    QByteArray buf = stream.readUpTo(0, 64 * 1024);
    if (buf.size() >= 30 && sameGuid(buf.constData(), kHeader)) {
        const uint64_t hs = getU64le(buf.constData() + 16);
        if (hs > uint64_t(buf.size()) && hs <= uint64_t(size) && int64_t(hs) <= kMaxHeaderSize) {
            const qsizetype first = buf.size();
            std::vector<TWMAPictureTail> tails;
            if (PictureHeadsOnly && readHeaderSparse(stream, qsizetype(hs), buf, tails)) {
                bool tailsMet = false;
                const bool ok = ParseFile(buf, size, tails, &tailsMet);
                if (tailsMet) {
                    return ok;
                }
                // The parse took another way than the walk: whole after all.
                ResetData();
                FTagList.clear();
                nextOrder_ = 0;
            }
            buf.truncate(first);
            buf.append(stream.readUpTo(buf.size(), int64_t(hs) - buf.size()));
        }
    }
    return ParseFile(buf, size);
}

bool TWMAfmtInfo::LocateInMemory(QByteArrayView file)
{
    ResetData();
    FTagList.clear();
    nextOrder_ = 0;
    return ParseFile(file, file.size());
}

void TWMAfmtInfo::AddRead(AttrList &dest, std::unique_ptr<TExAttribute> a)
{
    a->Alias = AliasOf(a->Name);
    dest.push_back(std::move(a));
}

bool TWMAfmtInfo::ParseFile(QByteArrayView file, int64_t fileSize, const std::vector<TWMAPictureTail> &tails,
                            bool *tailsMet)
{
    size_t nextTail = 0;
    FFileSize = fileSize;
    if (file.size() < 30 || !sameGuid(file.data(), kHeader)) {
        return false;
    }
    std::memcpy(FWMAHeader.ID, file.data(), 16);
    FWMAHeader.HeadSize = getU64le(file.data() + 16);
    FWMAHeader.CountObject = getU32le(file.data() + 24);
    FWMAHeader.Skip_2 = getU16le(file.data() + 28);

    // A header that claims more bytes than the file (or the read) holds is
    // walked as far as it goes and reported as damaged.
    bool ok = true;
    bool complete = FWMAHeader.HeadSize >= 30 && FWMAHeader.HeadSize <= uint64_t(fileSize) &&
                    FWMAHeader.HeadSize <= uint64_t(file.size());
    const qsizetype headerEnd = complete ? qsizetype(FWMAHeader.HeadSize) : file.size();

    // Attributes of the extended content description come first, then those
    // of the metadata library, whatever the order of the two objects: the
    // writer keeps the pictures in that order.
    AttrList ext;
    AttrList lib;
    bool sawTags = false;
    bool extensionDamaged = false;
    uint64_t maxBitRate = 0;
    // Fewer objects than counted (a short head, a size below one): what is
    // there has been read. An object running past the header is damage.
    // Damage inside an object whose size is sound (a codec entry longer than
    // its object, a tag object whose lengths do not add up) is reported, but
    // the walk goes on: the writer keeps such a stream object as it is and
    // rewrites the tag objects after it, so the tags there must be read.
    ObjectWalker walk(QByteArrayView(file.data(), headerEnd), 30);
    RawObject object;
    for (uint32_t i = 0; i < FWMAHeader.CountObject && walk.next(object); ++i) {
        const char *obj = object.guid;
        const qsizetype size = object.size;
        const QByteArrayView body = object.body();
        if (sameGuid(obj, kFileProperties)) {
            ByteReader r(body);
            r.skip(16 + 8 + 16);
            const uint64_t play = r.u64le();
            r.skip(8);
            const uint64_t preroll = r.u64le();
            r.skip(12);
            const uint32_t maxBits = r.u32le();
            if (!r.ok()) {
                ok = false;
                continue;
            }
            maxBitRate = maxBits;
            // Play duration in 100 ns units, rounded to milliseconds with
            // halves to even.
            uint64_t ms = play / 10000;
            const uint64_t rest = play % 10000;
            if (rest > 5000 || (rest == 5000 && (ms & 1))) {
                ++ms;
            }
            FDuration = int64_t(ms) - int64_t(std::min<uint64_t>(preroll, uint64_t(1) << 62));
        } else if (sameGuid(obj, kStreamProperties)) {
            ByteReader r(body);
            QByteArrayView type = r.bytes(16);
            if (r.ok() && sameGuid(type.data(), kAudioMedia)) {
                r.skip(38);
                r.u16le();
                const uint16_t channels = r.u16le();
                const uint32_t rate = r.u32le();
                const uint32_t avg = r.u32le();
                if (!r.ok()) {
                    ok = false;
                    continue;
                }
                FChannels = channels;
                FSampleRate = int32_t(std::min<uint32_t>(rate, 0x7FFFFFFF));
                FBitRate = int32_t(std::min<uint32_t>(avg, 0x7FFFFFFF));
            }
        } else if (sameGuid(obj, kCodecList)) {
            ByteReader r(body);
            r.skip(16);
            const uint32_t entries = r.u32le();
            if (entries > 0) {
                r.u16le();
                const uint16_t chars = r.u16le();
                QByteArrayView name = r.bytes(qsizetype(chars) * 2);
                if (!r.ok()) {
                    ok = false;
                    continue;
                }
                FVersion = utf16Text(name).replace(QStringLiteral("Windows Media Audio"), QStringLiteral("WMA"),
                                                   Qt::CaseInsensitive);
            }
        } else if (sameGuid(obj, kContent)) {
            std::array<QString, 5> s;
            std::array<bool, 5> present{};
            ok = parseContent(body, s, present) && ok;
            QString *dest[5] = {&xTitle, &xArtist, &xCopyRight, &xComment, &xRating};
            for (int k = 0; k < 5; ++k) {
                if (present[size_t(k)]) {
                    *dest[k] = s[size_t(k)];
                    contentPresent_[size_t(k)] = true;
                }
            }
            FTagSize += int64_t(size);
            sawTags = true;
        } else if (sameGuid(obj, kExtContent)) {
            AttrList read;
            ok = parseExtContent(body, read) && ok;
            for (auto &a : read) {
                AddRead(ext, std::move(a));
            }
            FTagSize += int64_t(size);
            sawTags = true;
        } else if (sameGuid(obj, kMetadata)) {
            FVersion += QStringLiteral("meta+");
        } else if (sameGuid(obj, kHeaderExtension)) {
            // The metadata library lives in here: large values (pictures
            // over 64 KB among them) and repeated values of some writers.
            std::vector<RawObject> children;
            const bool tiled = headerExtensionObjects(body, children);
            for (const RawObject &c : children) {
                if (sameGuid(c.guid, kMetadataLibrary)) {
                    AttrList read;
                    const bool libOk = parseLibrary(c.body(), read, file.data(), tails, nextTail);
                    for (auto &a : read) {
                        sawTags = true;
                        AddRead(lib, std::move(a));
                    }
                    ok = ok && libOk;
                }
            }
            // Its own size is sound: the objects after it (where a save may
            // have put the content description) are still read.
            extensionDamaged = extensionDamaged || !tiled;
        }
    }
    ok = ok && walk.stop() != ObjectWalker::Stop::Damaged && !extensionDamaged;

    FTagList.reserve(FTagList.size() + ext.size() + lib.size());
    for (auto *list : {&ext, &lib}) {
        for (auto &a : *list) {
            a->Order = nextOrder_++;
            if (a->Name == QLatin1String("WM/Picture") && !isTextType(*a)) {
                ++PictureCount;
                if (auto art = decodePicture(a->BinBuff)) {
                    art->Unread = a->Unread;
                    if (PictureHeadsOnly && art->PData.size() > kPictureHeadBytes) {
                        art->Unread += art->PData.size() - kPictureHeadBytes;
                        art->PData.truncate(kPictureHeadBytes);
                    }
                    Pictures.push_back(std::move(art));
                }
            }
            FTagList.push_back(std::move(a));
        }
    }

    FBitRate = int32_t(maxBitRate / 1000);
    FValid = maxBitRate > 0 && FChannels != 0 && FSampleRate >= 8000 && FSampleRate <= 96000 && FBitRate > 0 &&
             FBitRate < 400000;
    // A file with a title alone, or one attribute, has tags too.
    FValidMeta = sawTags || !FTagList.empty();
    if (tailsMet) {
        *tailsMet = nextTail == tails.size();
    }
    return ok && complete;
}

// ---------------------------------------------------------------- writing

void TWMAfmtInfo::SyncPictureAttributes()
{
    std::vector<TExAttribute *> attrs;
    for (const auto &a : FTagList) {
        if (a->Name == QLatin1String("WM/Picture")) {
            attrs.push_back(a.get());
        }
    }
    const size_t paired = std::min(attrs.size(), Pictures.size());
    for (size_t i = 0; i < paired; ++i) {
        TExAttribute &a = *attrs[i];
        const TEmbeddedArt &art = *Pictures[i];
        // An unchanged picture keeps its stored bytes.
        auto old = (a.ExAttributeType != 0 && a.ExAttributeType != 3) ? decodePicture(a.BinBuff) : nullptr;
        if (!old || !samePicture(*old, art)) {
            a.BinBuff = encodePicture(art);
        }
        a.ExAttributeType = 1;
        a.Value.clear();
    }
    for (size_t i = paired; i < attrs.size(); ++i) {
        auto it = std::find_if(FTagList.begin(), FTagList.end(),
                               [&](const std::unique_ptr<TExAttribute> &x) { return x.get() == attrs[i]; });
        FTagList.erase(it);
    }
    for (size_t i = paired; i < Pictures.size(); ++i) {
        const int idx = AddExAttribute(QStringLiteral("WM/Picture"), QString(), 1);
        FTagList[size_t(idx)]->BinBuff = encodePicture(*Pictures[i]);
    }
}

void TWMAfmtInfo::DropEmptyAttributes()
{
    for (int i = int(FTagList.size()) - 1; i >= 0; --i) {
        const TExAttribute &a = *FTagList[size_t(i)];
        if (a.Value.isEmpty() && a.BinBuff.isEmpty()) {
            FTagList.erase(FTagList.begin() + i);
        }
    }
}

void TWMAfmtInfo::PrepareForSave()
{
    if (PictureUpdated) {
        SyncPictureAttributes();
    }
    DropEmptyAttributes();
    bool pictureInLibrary = false;
    for (auto &a : FTagList) {
        // A track number keeps the type the file gave it; "3/12" has no
        // 32-bit form and is written as text.
        if (a->Name == QLatin1String("WM/TrackNumber") && a->ExAttributeType == 3 && !isUint32Text(a->Value)) {
            a->ExAttributeType = 0;
        }
        const bool picture = a->Name == QLatin1String("WM/Picture");
        if (!a->Library) {
            const qsizetype valueLen = a->ExAttributeType == 0   ? (a->Value.size() + 1) * 2
                                       : a->ExAttributeType == 3 ? 4
                                                                 : a->BinBuff.size();
            // Values longer than a 16-bit length, and GUID values, only fit
            // in the metadata library. Once one picture goes there, the later
            // ones follow, so that pictures keep their order when read back.
            if (valueLen > kMaxShortValue || a->ExAttributeType > 5 || (picture && pictureInLibrary)) {
                a->Library = true;
            }
        }
        if (picture && a->Library) {
            pictureInLibrary = true;
        }
    }
}

bool TWMAfmtInfo::BuildHeader(QByteArrayView oldHeader, int64_t tailSize, QByteArray &out) const
{
    out.clear();
    if (oldHeader.size() < 30 || !sameGuid(oldHeader.data(), kHeader) ||
        getU64le(oldHeader.data() + 16) != uint64_t(oldHeader.size()) || tailSize < 0) {
        return false;
    }
    // The reader walks as many objects as the header counts: a header whose
    // count disagrees with its objects may hold tags that were never read.
    std::vector<RawObject> children;
    if (!splitObjects(oldHeader, 30, children) || children.size() != getU32le(oldHeader.data() + 24)) {
        return false;
    }

    // Every tag object must be whole: a damaged one is never replaced by the
    // part of it that could be read.
    bool hasContent = false;
    bool hasExt = false;
    bool hasExtension = false;
    for (const RawObject &c : children) {
        const QByteArrayView body = c.body();
        if (sameGuid(c.guid, kContent)) {
            std::array<QString, 5> s;
            std::array<bool, 5> present{};
            if (!parseContent(body, s, present)) {
                return false;
            }
            hasContent = true;
        } else if (sameGuid(c.guid, kExtContent)) {
            AttrList scratch;
            if (!parseExtContent(body, scratch)) {
                return false;
            }
            hasExt = true;
        } else if (sameGuid(c.guid, kHeaderExtension)) {
            // As far as its objects go, tiled or not: the reader reads the
            // libraries among them.
            std::vector<RawObject> inner;
            headerExtensionObjects(body, inner);
            for (const RawObject &x : inner) {
                AttrList scratch;
                if (sameGuid(x.guid, kMetadataLibrary) && !parseLibrary(x.body(), scratch)) {
                    return false;
                }
            }
            hasExtension = true;
        }
    }

    // The new extended content description, content description and
    // metadata library.
    QByteArray ext;
    QByteArray lib;
    int extCount = 0;
    int libCount = 0;
    {
        QByteArray extBody;
        QByteArray libBody;
        ByteWriter ew(extBody);
        ByteWriter lw(libBody);
        for (const auto &a : FTagList) {
            const QByteArray name = encodeName(a->Name);
            const QByteArray value = encodeValue(*a);
            if (name.size() > kMaxShortValue) {
                return false;
            }
            if (!a->Library) {
                if (value.size() > kMaxShortValue) {
                    return false;
                }
                ew.u16le(uint16_t(name.size()));
                ew.bytes(name);
                ew.u16le(a->ExAttributeType);
                ew.u16le(uint16_t(value.size()));
                ew.bytes(value);
                ++extCount;
            } else {
                if (uint64_t(value.size()) > 0xFFFFFFFFULL) {
                    return false;
                }
                lw.u16le(a->Language);
                lw.u16le(a->Stream);
                lw.u16le(uint16_t(name.size()));
                lw.u16le(a->ExAttributeType);
                lw.u32le(uint32_t(value.size()));
                lw.bytes(name);
                lw.bytes(value);
                ++libCount;
            }
        }
        if (extCount > 0xFFFF || libCount > 0xFFFF) {
            return false;
        }
        QByteArray b;
        ByteWriter(b).u16le(uint16_t(extCount));
        b.append(extBody);
        appendObject(ext, kExtContent, b);
        if (libCount > 0) {
            QByteArray lb;
            ByteWriter(lb).u16le(uint16_t(libCount));
            lb.append(libBody);
            appendObject(lib, kMetadataLibrary, lb);
        }
    }
    QByteArray content;
    {
        QByteArray strings[5];
        const QString *src[5] = {&xTitle, &xArtist, &xCopyRight, &xComment, &xRating};
        QByteArray body;
        ByteWriter w(body);
        for (int i = 0; i < 5; ++i) {
            if (!src[i]->isEmpty() || contentPresent_[size_t(i)]) {
                appendUtf16(strings[i], fitShortText(*src[i]));
            }
            w.u16le(uint16_t(strings[i].size()));
        }
        for (const QByteArray &s : strings) {
            w.bytes(s);
        }
        appendObject(content, kContent, body);
    }

    QByteArray body;
    uint32_t count = 0;
    bool wroteExt = false;
    bool wroteContent = false;
    bool wroteExtension = false;
    for (const RawObject &c : children) {
        QByteArrayView raw(c.guid, c.size);
        if (sameGuid(c.guid, kContent) || sameGuid(c.guid, kExtContent)) {
            // The extended content description takes the place of the first
            // of the two objects, the content description that of the second.
            if (!wroteExt) {
                body.append(ext);
                ++count;
                wroteExt = true;
                if (!(hasContent && hasExt)) {
                    body.append(content);
                    ++count;
                    wroteContent = true;
                }
            } else if (!wroteContent) {
                body.append(content);
                ++count;
                wroteContent = true;
            }
            // Further copies of either object were read into the attributes
            // already written.
            continue;
        }
        if (sameGuid(c.guid, kHeaderExtension) && !wroteExtension) {
            wroteExtension = true;
            QByteArrayView eb = raw.sliced(kObjectHead);
            std::vector<RawObject> inner;
            const bool tiled = headerExtensionObjects(eb, inner);
            bool hadLibrary = false;
            for (const RawObject &x : inner) {
                hadLibrary = hadLibrary || sameGuid(x.guid, kMetadataLibrary);
            }
            if (!tiled) {
                if (libCount > 0) {
                    return false;
                }
                body.append(raw);
                ++count;
                continue;
            }
            if (!hadLibrary && libCount == 0) {
                body.append(raw);
                ++count;
                continue;
            }
            QByteArray data;
            bool wroteLibrary = false;
            for (const RawObject &x : inner) {
                if (sameGuid(x.guid, kMetadataLibrary)) {
                    if (!wroteLibrary) {
                        data.append(lib);
                        wroteLibrary = true;
                    }
                    continue;
                }
                data.append(QByteArrayView(x.guid, x.size));
            }
            if (!wroteLibrary) {
                data.append(lib);
            }
            if (uint64_t(data.size()) > 0xFFFFFFFFULL) {
                return false;
            }
            QByteArray nb = eb.first(18).toByteArray();
            ByteWriter(nb).u32le(uint32_t(data.size()));
            nb.append(data);
            appendObject(body, kHeaderExtension, nb);
            ++count;
            continue;
        }
        body.append(raw);
        ++count;
    }
    if (!wroteExt) {
        body.append(ext);
        body.append(content);
        count += 2;
    }
    if (!hasExtension && libCount > 0) {
        QByteArray nb;
        ByteWriter w(nb);
        w.bytes(guidBytes(kHeaderExtensionReserved));
        w.u16le(6);
        w.u32le(uint32_t(lib.size()));
        nb.append(lib);
        appendObject(body, kHeaderExtension, nb);
        ++count;
    }

    ByteWriter w(out);
    w.bytes(guidBytes(kHeader));
    w.u64le(uint64_t(30 + body.size()));
    w.u32le(count);
    w.bytes(oldHeader.sliced(28, 2));
    out.append(body);

    // The file properties carry the size of the whole file.
    std::vector<RawObject> fresh;
    if (!splitObjects(out, 30, fresh)) {
        return false;
    }
    for (const RawObject &c : fresh) {
        if (sameGuid(c.guid, kFileProperties) && c.size >= 48) {
            putU64le(out.data() + c.offset + 40, uint64_t(out.size()) + uint64_t(tailSize));
            break;
        }
    }
    return true;
}

bool TWMAfmtInfo::SaveToFile(const QString &fileName)
{
    // A header-only read describes the file's pictures; it never writes them,
    // neither from its attributes nor from the pictures cut to their heads.
    if (std::any_of(FTagList.begin(), FTagList.end(), [](const auto &a) { return a->Unread > 0; }) ||
        std::any_of(Pictures.begin(), Pictures.end(), [](const auto &p) { return p && p->IsPartial(); })) {
        return false;
    }
    PrepareForSave();
    const int64_t size = FileSizeOf(fileName);
    QByteArray head;
    if (size < 30 || !ReadFileRange(fileName, 0, 30, head) || !sameGuid(head.constData(), kHeader)) {
        return false;
    }
    const uint64_t hs = getU64le(head.constData() + 16);
    if (hs < 30 || hs > uint64_t(size) || int64_t(hs) > kMaxHeaderSize) {
        return false;
    }
    QByteArray header;
    if (!ReadFileRange(fileName, 0, int64_t(hs), header)) {
        return false;
    }
    // The data object follows the header; without it this is no file we
    // know how to rewrite.
    QByteArray next;
    if (!ReadFileRange(fileName, int64_t(hs), 16, next) || !sameGuid(next.constData(), kData)) {
        return false;
    }
    const int64_t tail = size - int64_t(hs);
    QByteArray fresh;
    if (!BuildHeader(header, tail, fresh)) {
        return false;
    }
    SafeRewrite w(fileName);
    if (!w.open() || !w.write(fresh) || !w.copyFrom(fileName, int64_t(hs), tail)) {
        return false;
    }
    return w.commit();
}

bool TWMAfmtInfo::RemoveFromFile(const QString &fileName)
{
    ResetData();
    return SaveToFile(fileName);
}
