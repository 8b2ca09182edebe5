#include "metadata/id3v2.h"

#include "metadata/id3v2prefix.h"
#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/codepage.h"
#include "metadata/toolkit/filestream.h"
#include "metadata/toolkit/picturekind.h"
#include "metadata/toolkit/safefile.h"
#include "metadata/toolkit/spare.h"
#include "metadata/toolkit/text.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

// clang-format off
const std::array<TID3FrameName, kID3FrameKindCount> ID3FrameNames = {{
    {frmUnknown, "", "", "", "", ""},
    {frmTitle, "TIT2", "TIT2", "TT2", "TITLE", ""},
    {frmAuthor, "TPE1", "TPE1", "TP1", "ARTIST", ""},
    {frmAlbum, "TALB", "TALB", "TAL", "ALBUM", ""},
    {frmTrack, "TRCK", "TRCK", "TRK", "TRACK", ""},
    {frmYear, "TDRC", "TYER", "TYE", "YEAR", ""},
    {frmDate, "TDAT", "TDAT", "TDA", "_DATE", ""},
    {frmGenre, "TCON", "TCON", "TCO", "GENRE", ""},
    {frmComment, "COMM", "COMM", "COM", "COMMENT", ""},
    {frmComposer, "TCOM", "TCOM", "TCM", "COMPOSER", ""},
    {frmEncoder, "TENC", "TENC", "TEN", "ENCODEDBY", ""},
    {frmCopyright, "TCOP", "TCOP", "TCR", "COPYRIGHT", ""},
    {frmLink, "WXXX", "WXXX", "WXX", "WWW", ""},
    {frmAudioSize, "TSIZ", "TSIZ", "TSI", "SIZE", ""},
    {frmContentGroupDescription, "TIT1", "TIT1", "TT1", "CONTENTGROUP", ""},
    {frmSubtitleDescriptionRefinement, "TIT3", "TIT3", "TT3", "SUBTITLE", ""},
    {frmBPM, "TBPM", "TBPM", "TBP", "BPM", ""},
    {frmITCompilation, "TCMP", "TCMP", "", "COMPILATION", ""},
    {frmMood, "TMOO", "TMOO", "", "MOOD", ""},
    {frmOriginalReleaseYear, "TDOR", "TORY", "TOR", "ORIGYEAR", ""},
    {frmSortAlbum, "TSOA", "TSOA", "", "ALBUMSORT", ""},
    {frmSortPerformer, "TSOP", "TSOP", "", "ARTISTSORT", ""},
    {frmSortTitle, "TSOT", "TSOT", "", "TITLESORT", ""},
    {frmSortBand, "TSO2", "TSO2", "", "ALBUMARTISTSORT", ""},
    {frmSortComposer, "TSOC", "TSOC", "", "COMPOSERSORT", ""},
    {frmISRC, "TSRC", "TSRC", "TRC", "ISRC", ""},
    {frmSetSubtitle, "TSST", "TSST", "", "SETSUBTITLE", ""},
    {frmLyricisTextWriter, "TEXT", "TEXT", "TXT", "LYRICIST", ""},
    {frmUnsyncLyricis, "USLT", "USLT", "ULT", "LYRICS", ""},
    {frmOriginalLyricist, "TOLY", "TOLY", "TOL", "ORIGLYRICIST", ""},
    {frmOriginalAlbum, "TOAL", "TOAL", "TOT", "ORIGALBUM", ""},
    {frmOriginalFilename, "TOFN", "TOFN", "TOF", "ORIGFILENAME", ""},
    {frmOriginalArtist, "TOPE", "TOPE", "TOA", "ORIGARTIST", ""},
    {frmFileOwner, "TOWN", "TOWN", "", "FILEOWNER", ""},
    {frmBand, "TPE2", "TPE2", "TP2", "ALBUMARTIST", ""},
    {frmConductor, "TPE3", "TPE3", "TP3", "CONDUCTOR", ""},
    {frmRemixed, "TPE4", "TPE4", "TP4", "REMIXEDBY", ""},
    {frmPublisher, "TPUB", "TPUB", "TPB", "PUBLISHER", ""},
    {frmPartOfASet, "TPOS", "TPOS", "TPA", "DISC", ""},
    {frmProducedNotice, "TPRO", "TPRO", "", "PRODUCERNOTICE", ""},
    {frmInternetRadioStationName, "TRSN", "TRSN", "", "RADIOSTATION", ""},
    {frmInternetRadioStationOwner, "TRSO", "TRSO", "", "RADIOOWNER", ""},
    {frmSoftwareHardwareSettings, "TSSE", "TSSE", "TSS", "ENCODERSETTINGS", ""},
    {frmEncodingTime, "TDEN", "TDEN", "", "ENCODINGTIME", ""},
    {frmTaggingTime, "TDTG", "TDTG", "", "TAGGINGTIME", ""},
    {frmMediaType, "TMED", "TMED", "", "MEDIATYPE", ""},
    {frmLang, "TLAN", "TLAN", "", "LANGUAGE", ""},
    {frmInvolvedpeople, "TIPL", "IPLS", "IPL", "INVOLVEDPEOPLE", ""},
    {frmMusicianCredits, "TMCL", "TMCL", "", "MUSICIANCREDITS", ""},
    {frmLength, "TLEN", "TLEN", "TLE", "LENGTH", ""},
    {frmKey, "TKEY", "TKEY", "TKE", "INITIALKEY", ""},
    {frmWCOM, "WCOM", "WCOM", "WCM", "WWWCOMMERCIAL", ""},
    {frmWCOP, "WCOP", "WCOP", "WCP", "WWWCOPYRIGHT", ""},
    {frmWOAF, "WOAF", "WOAF", "WAF", "WWWAUDIOFILE", ""},
    {frmWOAR, "WOAR", "WOAR", "WAR", "WWWARTIST", ""},
    {frmWOAS, "WOAS", "WOAS", "WAS", "WWWSOURCE", ""},
    {frmWORS, "WORS", "WORS", "", "WWWRADIO", ""},
    {frmWPAY, "WPAY", "WPAY", "", "WWWPAYMENT", ""},
    {frmWPUB, "WPUB", "WPUB", "WPB", "WWWPUBLISHER", ""},
    {frmPOPM, "POPM", "POPM", "", "RATING", ""},
    {frmReleaseTime, "TDRL", "TDRL", "", "RELEASETIME", ""},
    {frmTGID, "TGID", "TGID", "", "PODCASTID", ""},
    {frmTCAT, "TCAT", "TCAT", "", "PODCASTCATEGORY", ""},
    {frmTDES, "TDES", "TDES", "", "PODCASTDESC", ""},
    {frmTKWD, "TKWD", "TKWD", "", "PODCASTKEYWORDS", ""},
    {frmWFED, "WFED", "WFED", "", "PODCASTURL", ""},
    {frmPodcast, "PCST", "PCST", "", "PODCAST", ""},
    {frmMVNM, "MVNM", "MVNM", "", "MOVEMENTNAME", ""},
    {frmMVIN, "MVIN", "MVIN", "", "MOVEMENT", ""},
    {frmGRP1, "GRP1", "GRP1", "", "GROUPING", ""},
    {frmAttachedPicture, "APIC", "APIC", "PIC", "_PICTURE", ""},
    {frmUserTextOther, "TXXX", "TXXX", "TXX", "", ""},
    {frmGEOB, "", "", "", "", ""},
    {frmUFID, "UFID", "UFID", "", "UNIQUEFILEID", ""},
}};
// clang-format on

TTagID FrameKindOf(QStringView name)
{
    for (const TID3FrameName &row : ID3FrameNames) {
        const qsizetype n = qsizetype(std::strlen(row.alias));
        if (n == 0 || n != name.size()) {
            continue;
        }
        qsizetype i = 0;
        while (i < n && AsciiUpper(name[i].unicode()) == AsciiUpper(char16_t(uint8_t(row.alias[i])))) {
            ++i;
        }
        if (i == n) {
            return row.ID;
        }
    }
    return frmUserTextOther;
}

namespace {

constexpr uint32_t kMaxSyncsafe = (uint32_t(1) << 28) - 1;
// Inflated frames larger than this are kept compressed: no real tag frame
// comes near it, and zlib bombs must not exhaust memory during a scan.
constexpr qsizetype kMaxInflated = qsizetype(64) << 20;

// Removes leading and trailing blanks and control characters.
QString trimmed(const QString &s)
{
    return TrimBlanksAndControls(s);
}

bool isUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}
bool isUpperOrDigit(char c)
{
    return isUpper(c) || (c >= '0' && c <= '9');
}

// Drops every 0x00 that directly follows 0xFF.
QByteArray unsynchronise(QByteArrayView in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '\0' && i > 0 && uint8_t(in[i - 1]) == 0xFF) {
            continue;
        }
        out.append(c);
    }
    return out;
}

// Inflates zlib data without trusting any declared size.
bool inflateData(QByteArrayView in, QByteArray &out)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        return false;
    }
    out.clear();
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
    zs.avail_in = uInt(in.size());
    char chunk[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(chunk);
        zs.avail_out = sizeof(chunk);
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            break;
        }
        const qsizetype produced = qsizetype(sizeof(chunk) - zs.avail_out);
        if (out.size() + produced > kMaxInflated) {
            rc = Z_MEM_ERROR;
            break;
        }
        out.append(chunk, produced);
        if (rc == Z_OK && produced == 0 && zs.avail_in == 0) {
            rc = Z_BUF_ERROR; // truncated stream
        }
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        out.clear();
        return false;
    }
    return true;
}

QString ansiText(QByteArrayView b)
{
    return AnsiToUnicode(ChopTrailing(b, '\0'));
}

QString decodeUtf16(QByteArrayView b, bool bigEndian)
{
    if (b.size() >= 2) {
        const uint8_t b0 = uint8_t(b[0]);
        const uint8_t b1 = uint8_t(b[1]);
        if (b0 == 0xFE && b1 == 0xFF) {
            bigEndian = true;
            b = b.sliced(2);
        } else if (b0 == 0xFF && b1 == 0xFE) {
            bigEndian = false;
            b = b.sliced(2);
        }
    }
    if (b.size() < 2) {
        return QString();
    }
    // Blanks and controls at either end are dropped as units, before the
    // text is made (a surrogate is never one of them).
    const auto unitAt = [&](qsizetype i) {
        const char *p = b.data() + 2 * i;
        return bigEndian ? getU16be(p) : getU16le(p);
    };
    qsizetype first = 0;
    qsizetype end = b.size() / 2;
    while (first < end && unitAt(first) <= 0x20) {
        ++first;
    }
    while (end > first && unitAt(end - 1) <= 0x20) {
        --end;
    }
    if (first == end) {
        return QString::fromLatin1("", 0); // empty, not null, as a trimmed text is
    }
    QString s(end - first, Qt::Uninitialized);
    QChar *d = s.data();
    for (qsizetype i = first; i < end; ++i) {
        d[i - first] = QChar(unitAt(i));
    }
    return s;
}

// Text separated by U+0000 holds several values; they are shown joined.
QString joinFrameValues(const QString &text)
{
    if (text.size() > 4096 || !text.contains(QChar(0))) {
        return text;
    }
    QString out;
    out.reserve(text.size() + 8);
    bool afterSeparator = false;
    for (QChar c : text) {
        if (c.unicode() == 0) {
            out += QStringLiteral("; ");
            afterSeparator = true;
            continue;
        }
        if (!(afterSeparator && c.unicode() == 0xFEFF)) {
            out += c;
        }
        afterSeparator = false;
    }
    return out;
}

// The tag's view of one frame: its bytes and what they decode to.
struct ID3Frame {
    TTagID kind = frmUnknown;
    QByteArray id;   // identifier as read (unknown frames keep it)
    QByteArray data; // data bytes; for pictures the part before the picture
    bool hasData = false;
    QString value;
    QString desc;
    QString encStr;
    int encoding = -1;
    int verId = 0;
    // Encrypted, grouped or undecodable compressed frames are carried as they
    // are, with the flags that say how their data was transformed.
    bool transformed = false;
    uint8_t status = 0;
    uint8_t format = 0;
    std::unique_ptr<TEmbeddedArt> picture;

    qsizetype writeSize() const { return data.size() + (picture ? picture->PData.size() : 0); }
};

struct TagStorage {
    bool headerRead = false;
    bool valid = false;
    bool damaged = false;
    bool truncated = false; // the size runs past the end of the file
    uint8_t version = 0;
    uint8_t revision = 0;
    uint8_t flags = 0;
    int64_t tagSize = 0; // header, frames, padding and footer
    bool keepAllFrames = true;
    bool keepEmptyFields = false;
    // The tag's bytes as read, when the frames' data are views into them
    // (copied only where a frame is changed).
    QByteArray held;
    std::vector<ID3Frame> frames;

    bool hasFrame(TTagID k, const QString &desc) const
    {
        return std::any_of(frames.begin(), frames.end(),
                           [&](const ID3Frame &f) { return f.kind == k && f.desc == desc; });
    }
    ID3Frame &getFrame(TTagID k, const QString &desc, int key)
    {
        ID3Frame *last = nullptr;
        int seen = 0;
        for (ID3Frame &f : frames) {
            if (f.kind == k && f.desc == desc) {
                if (seen == key) {
                    return f;
                }
                ++seen;
                last = &f;
            }
        }
        if (last) {
            return *last;
        }
        ID3Frame f;
        f.kind = k;
        f.desc = desc;
        f.id = ID3FrameNames[k].name24;
        if (k == frmAttachedPicture) {
            f.picture = std::make_unique<TEmbeddedArt>();
        }
        frames.push_back(std::move(f));
        return frames.back();
    }
    bool needThisFrame(const ID3Frame &f) const
    {
        if (f.kind == frmUnknown) {
            return keepAllFrames;
        }
        return keepEmptyFields || f.hasData;
    }
};

TTagID kindOf4(QByteArrayView id, int version)
{
    for (const TID3FrameName &row : ID3FrameNames) {
        const char *name = version == 4 ? row.name24 : row.name23;
        if (name[0] != '\0' && id == QByteArrayView(name)) {
            return row.ID;
        }
    }
    if (version == 3) {
        // Some writers put 3-character identifiers, padded, into 2.3 tags.
        const QByteArrayView t = TrimBlanksAndControls(id);
        for (const TID3FrameName &row : ID3FrameNames) {
            if (row.name22[0] != '\0' && t == QByteArrayView(row.name22)) {
                return row.ID;
            }
        }
    }
    return frmUnknown;
}

bool kindOf3(QByteArrayView id, TTagID &kind)
{
    for (const TID3FrameName &row : ID3FrameNames) {
        if (row.name22[0] != '\0' && id == QByteArrayView(row.name22)) {
            kind = row.ID;
            return true;
        }
    }
    return false;
}

// Decodes text by its encoding byte; records which Unicode form was seen.
QString decodeText(int enc, QByteArrayView b, ID3Frame &f)
{
    if (b.isEmpty()) {
        return QString();
    }
    switch (enc) {
    case 0:
        return ansiText(b);
    case 1:
        f.encStr = QStringLiteral("utf16");
        return decodeUtf16(b, false);
    case 2:
        f.encStr = QStringLiteral("utf16be");
        return decodeUtf16(b, true);
    case 3: {
        f.encStr = QStringLiteral("utf8");
        // Bytes up to 0x20 are characters of their own in UTF-8: trimming
        // them first gives the trimmed text without a second copy.
        const QByteArrayView text = TrimBlanksAndControls(b);
        return text.isEmpty() ? QString::fromLatin1("", 0) : QString::fromUtf8(text);
    }
    default:
        return QString();
    }
}

// Where the text terminator of an encoding starts; -1 when there is none.
qsizetype terminatorAt(int enc, QByteArrayView b, qsizetype from = 0)
{
    if (enc == 1 || enc == 2) {
        for (qsizetype i = from; i + 1 < b.size(); i += 2) {
            if (b[i] == '\0' && b[i + 1] == '\0') {
                return i;
            }
        }
        return -1;
    }
    for (qsizetype i = from; i < b.size(); ++i) {
        if (b[i] == '\0') {
            return i;
        }
    }
    return -1;
}
int terminatorSize(int enc)
{
    return (enc == 1 || enc == 2) ? 2 : 1;
}

// Description, terminator, text.
void splitDescription(int enc, QByteArrayView b, ID3Frame &f)
{
    const qsizetype t = terminatorAt(enc, b);
    if (t < 0) {
        f.value = joinFrameValues(decodeText(enc, b, f));
        return;
    }
    f.desc = decodeText(enc, b.first(t), f);
    f.value = joinFrameValues(decodeText(enc, b.sliced(t + terminatorSize(enc)), f));
}

void decodePicture(ID3Frame &f)
{
    TEmbeddedArt &art = *f.picture;
    art.MIME.clear();
    art.PType = 0;
    art.PData.clear();
    if (f.data.isEmpty()) {
        return;
    }
    ByteReader r(f.data);
    const int enc = r.u8();
    f.encoding = enc;
    QByteArrayView mime;
    if (f.verId == 2) {
        mime = r.bytes(std::min<qsizetype>(3, r.remaining()));
    } else {
        const qsizetype t = terminatorAt(0, QByteArrayView(r.current(), r.remaining()));
        mime = r.bytes(t < 0 ? r.remaining() : t);
        r.skip(t < 0 ? 0 : 1);
    }
    art.MIME = AnsiToUnicode(mime);
    if (f.verId == 2) {
        // Version 2.2 names an image format, not a MIME type.
        const auto names = [&](const char *format) {
            return mime.size() == 3 && AsciiUpper(uchar(mime[0])) == format[0] &&
                   AsciiUpper(uchar(mime[1])) == format[1] && AsciiUpper(uchar(mime[2])) == format[2];
        };
        if (names("JPG")) {
            art.MIME = QStringLiteral("image/jpeg");
        } else if (names("PNG")) {
            art.MIME = QStringLiteral("image/png");
        }
    }
    art.PType = r.atEnd() ? 0 : r.u8();
    const QByteArrayView rest(r.current(), r.remaining());
    const qsizetype t = terminatorAt(enc, rest);
    const qsizetype descLen = t < 0 ? rest.size() : t + terminatorSize(enc);
    f.value = joinFrameValues(decodeText(enc, rest.first(std::min(descLen, rest.size())), f));
    art.Description = f.value;
    const qsizetype picStart = r.pos() + std::min(descLen, rest.size());
    if (picStart < f.data.size()) {
        const TPictureKind kind = SniffPicture(QByteArrayView(f.data).sliced(picStart));
        if (kind != TPictureKind::Unknown) {
            art.MIME = PictureKindMime(kind);
        }
        art.PData = f.data.mid(picStart);
        if (f.data.data_ptr().isMutable()) {
            f.data.truncate(picStart);
        } else {
            // A view into the tag's bytes: a shorter view, not a copy.
            f.data = QByteArray::fromRawData(f.data.constData(), picStart);
        }
    }
}

void decodeFrame(ID3Frame &f)
{
    if (f.kind == frmAttachedPicture) {
        decodePicture(f);
        return;
    }
    if (f.data.isEmpty()) {
        return;
    }
    const QByteArrayView d(f.data);
    const int enc = uint8_t(d[0]);
    switch (f.kind) {
    case frmComment:
    case frmUnsyncLyricis:
        f.encoding = enc;
        if (d.size() > 4) {
            splitDescription(enc, d.sliced(4), f);
        }
        break;
    case frmLink: {
        f.encoding = enc;
        const QByteArrayView b = d.sliced(1);
        const qsizetype t = terminatorAt(enc, b);
        if (t < 0) {
            f.value = joinFrameValues(ansiText(b));
        } else {
            f.desc = decodeText(enc, b.first(t), f);
            f.value = joinFrameValues(ansiText(b.sliced(t + terminatorSize(enc))));
        }
        break;
    }
    case frmInvolvedpeople:
    case frmMusicianCredits: {
        f.encoding = enc;
        QString s = joinFrameValues(decodeText(enc, d.sliced(1), f));
        s.replace(QStringLiteral("; "), QStringLiteral(";"));
        bool odd = true;
        for (QChar &c : s) {
            if (c == QLatin1Char(';')) {
                if (odd) {
                    c = QLatin1Char(':');
                }
                odd = !odd;
            }
        }
        f.value = s;
        break;
    }
    case frmWCOM:
    case frmWCOP:
    case frmWOAF:
    case frmWOAR:
    case frmWOAS:
    case frmWORS:
    case frmWPAY:
    case frmWPUB:
        f.value = joinFrameValues(ansiText(d));
        break;
    case frmPOPM: {
        // The rater tells one player's frame from another's.
        const qsizetype t = terminatorAt(0, d);
        if (t >= 0) {
            f.desc = AnsiToUnicode(d.first(t));
        }
        if (t >= 0 && t + 1 < d.size()) {
            f.value = QString::number(uint8_t(d[t + 1]));
        }
        break;
    }
    case frmPodcast:
        f.value = QStringLiteral("1");
        break;
    case frmUFID: {
        const qsizetype t = terminatorAt(0, d);
        if (t < 0) {
            f.value = ansiText(d);
        } else {
            // The owner tells one identifier from another's.
            f.desc = AnsiToUnicode(d.first(t));
            f.value = f.desc + QLatin1Char('|') + ansiText(d.sliced(t + 1));
        }
        break;
    }
    case frmUserTextOther:
        f.encoding = enc;
        splitDescription(enc, d.sliced(1), f);
        break;
    default:
        f.encoding = enc;
        f.value = joinFrameValues(decodeText(enc, d.sliced(1), f));
        break;
    }
}

void addFrame(TagStorage &st, ID3Frame &&f)
{
    if (f.kind == frmUnknown) {
        if (!st.keepAllFrames) {
            return;
        }
        f.hasData = !f.data.isEmpty();
    } else if (f.kind == frmAttachedPicture) {
        f.hasData = !f.data.isEmpty();
    } else {
        f.hasData = f.kind == frmPodcast || !f.value.isEmpty();
    }
    st.frames.push_back(std::move(f));
}

// The identifier as read: a known one shares the name table's text.
QByteArray frameId(QByteArrayView id, TTagID kind, int version)
{
    if (kind != frmUnknown) {
        const char *name = version == 4   ? ID3FrameNames[kind].name24
                           : version == 3 ? ID3FrameNames[kind].name23
                                          : ID3FrameNames[kind].name22;
        if (id == QByteArrayView(name)) {
            return QByteArray::fromRawData(name, id.size());
        }
    }
    return id.toByteArray();
}

// Bytes of the tag as a frame's data: a view where the storage holds the
// tag's bytes (Held), else a copy.
QByteArray frameBytes(QByteArrayView raw, bool held)
{
    return held ? QByteArray::fromRawData(raw.data(), raw.size()) : raw.toByteArray();
}

// One 2.3 or 2.4 frame: undo the transformations this codec can undo,
// keep the others (and their flags) for a later write.
void createFrame(TagStorage &st, QByteArrayView id, uint8_t status, uint8_t format, QByteArrayView raw, bool tagUnsync,
                 bool held)
{
    const TTagID kind = kindOf4(id, st.version);
    ID3Frame f;
    f.id = frameId(id, kind, st.version);
    f.verId = st.version;
    QByteArray data;
    bool keep = false;
    if (st.version == 4) {
        data = (tagUnsync || (format & 0x02)) ? unsynchronise(raw) : frameBytes(raw, held);
        format &= uint8_t(~0x02);
        if (format & 0x44) { // grouped or encrypted
            keep = true;
        } else {
            qsizetype skip = 0;
            if (format & 0x01) {
                skip = 4; // data length indicator
            }
            if (data.size() < skip && !(format & 0x08)) {
                // A length indicator with no room for itself: plain data.
                format &= uint8_t(~0x01);
            } else if (data.size() < skip) {
                keep = true;
            } else if (format & 0x08) {
                QByteArray out;
                if (inflateData(QByteArrayView(data).sliced(skip), out)) {
                    data = out;
                } else {
                    keep = true;
                }
            } else {
                data.remove(0, skip);
            }
        }
    } else {
        if (format & 0x60) { // encrypted or grouped
            keep = true;
        } else if (format & 0x80) {
            QByteArray out;
            if (raw.size() >= 4 && inflateData(raw.sliced(4), out)) {
                data = out;
            } else {
                data = frameBytes(raw, held);
                keep = true;
            }
        } else {
            data = frameBytes(raw, held);
        }
        if (keep && data.isEmpty()) {
            data = frameBytes(raw, held);
        }
    }
    if (keep) {
        f.kind = frmUnknown;
        f.transformed = true;
        f.status = status;
        f.format = format;
        f.data = data;
        addFrame(st, std::move(f));
        return;
    }
    f.data = data;
    f.kind = kind;
    // Some encoders write the other version's year frame (TYER in 2.4, TDRC
    // in 2.3): it is still the year, written back under this version's name.
    if (f.kind == frmUnknown && id == QByteArrayView(st.version == 4 ? "TYER" : "TDRC")) {
        f.kind = frmYear;
    }
    if (f.kind == frmAttachedPicture) {
        f.picture = std::make_unique<TEmbeddedArt>();
    }
    if (f.kind != frmUnknown) {
        decodeFrame(f);
    }
    addFrame(st, std::move(f));
}

bool looksLikeFrameHeader(QByteArrayView b, qsizetype off, int version)
{
    if (off + 10 > b.size()) {
        return false;
    }
    const char *p = b.data() + off;
    if (!isUpper(p[0]) || !isUpper(p[1]) || !isUpperOrDigit(p[2]) || !isUpperOrDigit(p[3])) {
        return false;
    }
    ByteReader r(p + 4, 4);
    const uint32_t size = version == 4 ? r.syncsafe32() : r.u32be();
    return size > 0 && size <= uint64_t(b.size() - off - 10);
}

// Whether a frame may end at Pos: the end of the body, padding, or the
// start of another frame.
bool plausibleFrameEnd(QByteArrayView body, uint64_t pos)
{
    if (pos == uint64_t(body.size())) {
        return true;
    }
    if (pos > uint64_t(body.size())) {
        return false;
    }
    const char *p = body.data() + pos;
    if (*p == '\0') {
        return true;
    }
    // The same test the frame scan applies, so that a tag written here always
    // reads back with its syncsafe sizes.
    return pos + 10 <= uint64_t(body.size()) && isUpper(p[0]) && isUpper(p[1]) && isUpperOrDigit(p[2]);
}

// The size of a 2.4 frame. Some writers (iTunes among them) put plain
// big-endian sizes into 2.4 tags: a size byte with its top bit set cannot be
// syncsafe, and where both readings are possible the one that lands on the
// next frame wins.
uint32_t frameSize24(QByteArrayView body, qsizetype off)
{
    const char *p = body.data() + off + 4;
    const uint32_t plain = getU32be(p);
    if (plain & 0x80808080u) {
        return plain;
    }
    ByteReader r(p, 4);
    const uint32_t safe = r.syncsafe32();
    if (safe != plain && !plausibleFrameEnd(body, uint64_t(off) + 10 + safe) &&
        plausibleFrameEnd(body, uint64_t(off) + 10 + plain)) {
        return plain;
    }
    return safe;
}

// Whether Body starts with an extended header of the version: 2.3 gives
// its size without the size field (6 or 10), 2.4 with it and one flag byte.
bool extendedHeaderAt(QByteArrayView body, int version)
{
    if (body.size() < 6) {
        return false;
    }
    ByteReader r(body);
    if (version == 3) {
        const uint32_t n = r.u32be();
        return (n == 6 || n == 10) && qsizetype(n) + 4 <= body.size();
    }
    const uint32_t n = r.syncsafe32();
    return (uint8_t(body[0]) | uint8_t(body[1]) | uint8_t(body[2]) | uint8_t(body[3])) < 0x80 && n >= 6 &&
           qsizetype(n) <= body.size() && body[4] == 1;
}

// The frame list of the last tag read on this thread, emptied, serves the
// next one: a folder scan reads thousands of tags in a row.
std::vector<ID3Frame> &spareFrames()
{
    thread_local std::vector<ID3Frame> spare;
    return spare;
}

void reserveFrames(std::vector<ID3Frame> &frames, size_t count)
{
    if (frames.capacity() == 0) {
        std::vector<ID3Frame> &spare = spareFrames();
        if (spare.capacity() >= count) {
            frames.swap(spare);
            return;
        }
    }
    frames.reserve(count);
}

void giveBackFrames(std::vector<ID3Frame> &frames)
{
    frames.clear();
    std::vector<ID3Frame> &spare = spareFrames();
    if (frames.capacity() > spare.capacity() && frames.capacity() <= 64) {
        spare = std::move(frames);
    }
}

void parseFrames34(TagStorage &st, QByteArrayView body, bool held)
{
    QByteArray decoded;
    bool tagUnsync = (st.flags & 0x80) != 0;
    if (tagUnsync && st.version == 3) {
        decoded = unsynchronise(body);
        body = decoded;
        tagUnsync = false;
        held = false;
    }
    qsizetype off = 0;
    // Some writers set the extended-header flag with no extended header: the
    // frames start right after the tag header.
    if ((st.flags & 0x40) && !extendedHeaderAt(body, st.version) && looksLikeFrameHeader(body, 0, st.version)) {
        st.flags &= uint8_t(~0x40);
    }
    if (st.flags & 0x40) {
        ByteReader r(body);
        if (!r.has(4)) {
            st.damaged = true;
            return;
        }
        qsizetype start = 0;
        if (st.version == 3) {
            const uint32_t n = r.u32be(); // excludes its own four bytes
            if (n < 6) {
                st.damaged = true;
                return;
            }
            start = qsizetype(n) + 4;
        } else {
            const uint32_t n = r.syncsafe32(); // includes them
            if (n < 6) {
                st.damaged = true;
                return;
            }
            start = qsizetype(n);
        }
        if (start > body.size()) {
            st.damaged = true;
            return;
        }
        off = start;
    }
    // Room for the frames of a usual tag at once (each takes ten bytes or more).
    reserveFrames(st.frames, size_t(std::min<qsizetype>((body.size() - off) / 10, 16)));
    int failures = 0;
    while (off + 10 <= body.size() && failures < 17) {
        const char *p = body.data() + off;
        if (!isUpper(p[0]) || !isUpper(p[1]) || !isUpperOrDigit(p[2])) {
            ++off;
            ++failures;
            continue;
        }
        const uint32_t size = st.version == 4 ? frameSize24(body, off) : getU32be(p + 4);
        const uint8_t status = uint8_t(p[8]);
        const uint8_t format = uint8_t(p[9]);
        if (uint64_t(size) > uint64_t(body.size() - off - 10)) {
            st.damaged = true; // frame runs past the tag
            return;
        }
        createFrame(st, QByteArrayView(p, 4), status, format, QByteArrayView(p + 10, size), tagUnsync, held);
        off += 10 + qsizetype(size);
        failures = 0;
    }
    if (failures >= 17) {
        // Junk ended the scan: that is only harmless when no frame follows.
        // Mostly it is the padding, zeros, where no frame can start: those
        // are passed a word at a time.
        for (qsizetype i = off; i + 10 <= body.size();) {
            uint64_t word = 0;
            if (i + 8 <= body.size()) {
                std::memcpy(&word, body.data() + i, 8);
                if (word == 0) {
                    i += 8;
                    continue;
                }
            }
            if (looksLikeFrameHeader(body, i, st.version)) {
                st.damaged = true;
                return;
            }
            ++i;
        }
    }
}

void parseFrames22(TagStorage &st, QByteArrayView body, bool held)
{
    QByteArray decoded;
    if (st.flags & 0x80) {
        decoded = unsynchronise(body);
        body = decoded;
        held = false;
    }
    qsizetype off = 0;
    while (off + 6 <= body.size()) {
        const char *p = body.data() + off;
        if (!isUpper(p[0])) {
            break;
        }
        const uint32_t size = getU32be(p + 2) & 0xFFFFFF;
        if (uint64_t(size) > uint64_t(body.size() - off - 6)) {
            st.damaged = true;
            return;
        }
        TTagID kind = frmUnknown;
        if (kindOf3(QByteArrayView(p, 3), kind)) {
            ID3Frame f;
            f.kind = kind;
            f.id = frameId(QByteArrayView(p, 3), kind, 2); // as read; written by its kind's identifier
            f.verId = 2;
            f.data = frameBytes(QByteArrayView(p + 6, size), held);
            if (kind == frmAttachedPicture) {
                f.picture = std::make_unique<TEmbeddedArt>();
            }
            decodeFrame(f);
            addFrame(st, std::move(f));
        }
        off += 6 + qsizetype(size);
    }
}

// The header: "ID3", version, revision, flags, size. Size is the body size
// ID3v2BodySize measures for it.
bool parseHeader(QByteArrayView h, int64_t size, int64_t available, TagStorage &st, int64_t &bodySize)
{
    bodySize = 0;
    if (h.size() < 10) {
        return false;
    }
    st.headerRead = true;
    if (!h.startsWith("ID3")) {
        return true;
    }
    st.valid = true;
    st.version = uint8_t(h[3]);
    st.revision = uint8_t(h[4]);
    st.flags = uint8_t(h[5]);
    int64_t total = size + 10;
    if (st.flags & 0x10) {
        total += 10; // footer
    }
    if (st.version < 2 || st.version > 4 || (st.version == 2 && (st.flags & 0x40))) {
        // Unknown layout (or 2.2 compression, which has no defined scheme).
        st.damaged = true;
        st.tagSize = total <= available ? total : 0;
        return true;
    }
    if (total > available) {
        // Cut short: the frames that are there are still read.
        st.truncated = true;
        st.tagSize = 0;
        bodySize = std::min<int64_t>(size, available - 10);
        return true;
    }
    st.tagSize = total;
    bodySize = size;
    return true;
}

// A tag with both year frames shows its own version's one; the other's is
// dropped, so that a save does not leave a stale year beside the new one.
void dropForeignYears(TagStorage &st)
{
    const QByteArrayView own(st.version == 4 ? "TDRC" : "TYER");
    const auto foreign = [&](const ID3Frame &f) { return f.kind == frmYear && f.id != own; };
    const bool hasOwn = std::any_of(st.frames.begin(), st.frames.end(),
                                    [&](const ID3Frame &f) { return f.kind == frmYear && !foreign(f); });
    if (hasOwn) {
        st.frames.erase(std::remove_if(st.frames.begin(), st.frames.end(), foreign), st.frames.end());
    }
}

void parseBody(TagStorage &st, QByteArrayView body, bool held = false)
{
    if (st.version == 2) {
        parseFrames22(st, body, held);
    } else {
        parseFrames34(st, body, held);
        dropForeignYears(st);
    }
}

// The slot of the bytes of the tags read whole (toolkit/spare.h).
struct HeldBody;

// The same for bytes the storage keeps: the frames may view them.
void parseHeldBody(TagStorage &st, QByteArray &&body)
{
    st.held = std::move(body);
    parseBody(st, st.held, true);
}

// One picture frame of a sparse read, in tag order: where the bytes it left
// in the file begin and how many (none for a frame read whole).
struct UnreadPicture {
    int64_t fileOffset = 0;
    int64_t length = 0;
};

// Bodies smaller than this are read whole: one read costs less than the walk.
constexpr int64_t kSparseBodyMin = 64 * 1024;

// Walks the frames of a 2.3 or 2.4 body in the file and reads them, except
// the data of plain picture frames beyond their first kPictureHeadBytes:
// those frames enter Body with their size cut to what was read. The parse of
// the result is the parse of the whole body, with shorter picture data.
// False when the body is not a plain run of frames (junk, a frame running
// past the tag, sizes this walk cannot settle): the caller then reads it
// whole, and the parse decides as always.
bool readSparseBody(const TFileStream &stream, int64_t bodyStart, int64_t bodySize, int version, QByteArray &body,
                    std::vector<UnreadPicture> &unread)
{
    body.clear();
    unread.clear();
    // A frame end the way plausibleFrameEnd sees it, on the file.
    const auto plausibleAt = [&](uint64_t pos) {
        if (pos == uint64_t(bodySize)) {
            return true;
        }
        if (pos > uint64_t(bodySize)) {
            return false;
        }
        const QByteArray p = stream.readUpTo(bodyStart + int64_t(pos), 3);
        if (p.size() < 3) {
            return false;
        }
        if (p[0] == '\0') {
            return true;
        }
        return pos + 10 <= uint64_t(bodySize) && isUpper(p[0]) && isUpper(p[1]) && isUpperOrDigit(p[2]);
    };
    int64_t off = 0;
    while (off + 10 <= bodySize) {
        QByteArray h;
        if (!stream.readAt(bodyStart + off, 10, h)) {
            return false;
        }
        if (h[0] == '\0') {
            break; // padding
        }
        if (!isUpper(h[0]) || !isUpper(h[1]) || !isUpperOrDigit(h[2])) {
            return false;
        }
        uint32_t size = getU32be(h.constData() + 4);
        if (version == 4 && !(size & 0x80808080u)) {
            ByteReader r(h.constData() + 4, 4);
            const uint32_t safe = r.syncsafe32();
            if (!(safe != size && !plausibleAt(uint64_t(off) + 10 + safe) && plausibleAt(uint64_t(off) + 10 + size))) {
                size = safe;
            }
        }
        if (uint64_t(size) > uint64_t(bodySize - off - 10)) {
            return false;
        }
        const uint8_t format = uint8_t(h[9]);
        // Compressed, encrypted, grouped or unsynchronised data (and a 2.4
        // length indicator) must be read whole to be undone.
        const bool plain = version == 4 ? (format & 0x4F) == 0 : (format & 0xE0) == 0;
        if (h.startsWith("APIC") && plain && size > uint32_t(kPictureHeadBytes)) {
            const uint32_t kept = uint32_t(kPictureHeadBytes);
            if (version == 4) {
                putU32be(h.data() + 4, (kept & 0x7F) | ((kept << 1) & 0x7F00) | ((kept << 2) & 0x7F0000));
            } else {
                putU32be(h.data() + 4, kept);
            }
            const qsizetype at = body.size();
            body.resize(at + 10 + qsizetype(kept));
            std::memcpy(body.data() + at, h.constData(), 10);
            if (!stream.readInto(bodyStart + off + 10, kept, body.data() + at + 10)) {
                return false;
            }
            unread.push_back({bodyStart + off + 10 + kept, int64_t(size) - kept});
        } else {
            if (h.startsWith("APIC")) {
                unread.push_back({});
            }
            const qsizetype at = body.size();
            body.resize(at + 10 + qsizetype(size));
            if (!stream.readInto(bodyStart + off, 10 + int64_t(size), body.data() + at)) {
                return false;
            }
        }
        off += 10 + int64_t(size);
    }
    // The padding (and whatever shorter rest follows the frames) as it is.
    if (off < bodySize) {
        const qsizetype at = body.size();
        body.resize(at + qsizetype(bodySize - off));
        if (!stream.readInto(bodyStart + off, bodySize - off, body.data() + at)) {
            return false;
        }
    }
    return true;
}

// Gives the pictures of a sparse read what the file holds beyond their
// heads: the rest of the bytes (read once, straight into the picture) or,
// with HeadsOnly, the count of them. False when the frames do not match the
// walk (the body is then read whole).
// With Backing (the bytes Stream reads, the tag from its first byte), a
// picture's data is not copied: it becomes a view into Backing, which must
// outlive the storage.
bool completePictures(const TFileStream &stream, TagStorage &st, const std::vector<UnreadPicture> &walked,
                      bool headsOnly, const QByteArray *backing = nullptr)
{
    std::vector<ID3Frame *> frames;
    for (ID3Frame &f : st.frames) {
        if (f.id == "APIC") {
            frames.push_back(&f);
        }
    }
    if (frames.size() != walked.size()) {
        return false;
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const UnreadPicture &u = walked[i];
        if (u.length == 0) {
            continue; // read whole
        }
        ID3Frame &f = *frames[i];
        // A head too short for the frame's own fields is no picture head.
        if (f.kind != frmAttachedPicture || !f.picture || f.picture->PData.isEmpty()) {
            return false;
        }
        TEmbeddedArt &art = *f.picture;
        if (headsOnly) {
            art.Unread = u.length;
            continue;
        }
        const qsizetype have = art.PData.size();
        if (u.length > (int64_t(1) << 31) - have) {
            return false;
        }
        // The head read so far lies right before the rest of the data.
        const int64_t start = u.fileOffset - have;
        if (backing && start >= 0 && u.fileOffset + u.length <= backing->size() &&
            std::memcmp(backing->constData() + start, art.PData.constData(), size_t(have)) == 0) {
            art.PData = QByteArray::fromRawData(backing->constData() + start, have + qsizetype(u.length));
            continue;
        }
        art.PData.resize(have + qsizetype(u.length));
        if (!stream.readInto(u.fileOffset, u.length, art.PData.data() + have)) {
            return false;
        }
    }
    return true;
}

// Reads the tag at Offset of the stream into Storage (an empty storage when
// there is none): the header, then the body in one read. False when the
// header cannot be read. BodySize, when known, is the size the tag was
// measured with in the whole file (the stream may hold the tag alone).
bool readTagInfo(const TFileStream &stream, int64_t offset, TagStorage &st, bool headsOnly = false,
                 const QByteArray *backing = nullptr, int64_t knownBodySize = -1)
{
    const int64_t fileSize = stream.size();
    if (fileSize < 0 || offset < 0 || fileSize - offset < 10) {
        return false;
    }
    char header[10];
    if (!stream.readInto(offset, 10, header)) {
        return false;
    }
    int64_t bodySize = 0;
    const int64_t declared = knownBodySize >= 0 ? knownBodySize : ID3v2BodySize(stream, offset, header);
    if (!parseHeader(QByteArrayView(header, 10), declared, fileSize - offset, st, bodySize)) {
        return false;
    }
    // A big tag is mostly pictures: its frames are walked in the file, so
    // that picture data is read once, straight into the picture, or not at
    // all when only the heads are wanted.
    if (bodySize >= kSparseBodyMin && !st.truncated && !st.damaged && (st.version == 3 || st.version == 4) &&
        !(st.flags & 0xC0)) {
        QByteArray body;
        std::vector<UnreadPicture> walked;
        if (readSparseBody(stream, offset + 10, bodySize, st.version, body, walked)) {
            const bool damaged = st.damaged;
            parseHeldBody(st, std::move(body));
            if (completePictures(stream, st, walked, headsOnly, offset == 0 ? backing : nullptr)) {
                return true;
            }
            st.frames.clear();
            st.held.clear();
            st.damaged = damaged;
        }
    }
    if (bodySize > 0) {
        QByteArray body = TakeSpareBytes<HeldBody>();
        if (!stream.readAt(offset + 10, bodySize, body)) {
            st.damaged = true;
            return true;
        }
        parseHeldBody(st, std::move(body));
    }
    return true;
}

// The same by name; FileSize is -1 when the file cannot be opened.
bool readTagInfo(const QString &fileName, int64_t offset, TagStorage &st, int64_t &fileSize)
{
    TFileStream stream;
    if (!stream.open(fileName)) {
        fileSize = -1;
        return false;
    }
    fileSize = stream.size();
    return readTagInfo(stream, offset, st);
}

// ---- writing ----

QByteArray encodeText(const QString &s, TTagEncoded enc)
{
    switch (enc) {
    case TE_UTF_16: {
        QByteArray out("\xFF\xFE", 2);
        for (QChar c : s) {
            out.append(char(c.unicode() & 0xFF));
            out.append(char(c.unicode() >> 8));
        }
        return out;
    }
    case TE_UTF_16BE: {
        QByteArray out;
        for (QChar c : s) {
            out.append(char(c.unicode() >> 8));
            out.append(char(c.unicode() & 0xFF));
        }
        return out;
    }
    case TE_UTF_8:
        return s.toUtf8();
    case TE_ANSI:
    default:
        return UnicodeToAnsi(s);
    }
}
QByteArray terminator(TTagEncoded enc)
{
    return (enc == TE_UTF_16 || enc == TE_UTF_16BE) ? QByteArray(2, '\0') : QByteArray(1, '\0');
}

void setData(ID3Frame &f, const QString &rawValue, TTagEncoded enc)
{
    if (f.kind == frmPodcast) {
        return;
    }
    const QString value = trimmed(rawValue);
    f.value = value;
    f.hasData = !value.isEmpty();
    f.transformed = false;
    if (!f.hasData) {
        f.data.clear();
        if (f.picture) {
            f.picture->PData.clear();
        }
        return;
    }
    const char e = char(enc);
    const QByteArray v = encodeText(value, enc);
    // Descriptions are read trimmed in the Unicode encodings: written so,
    // a second save finds the same frame and changes nothing.
    const QByteArray d = encodeText(trimmed(f.desc), enc);
    const QByteArray t = terminator(enc);
    QByteArray out;
    switch (f.kind) {
    case frmComment:
        out = e + QByteArray("eng") + d + t + v;
        break;
    case frmUnsyncLyricis:
        out = e + QByteArray("xxx") + d + t + v;
        break;
    case frmLink:
        out = e + d + t + UnicodeToAnsi(value);
        break;
    case frmAudioSize:
    case frmBPM:
    case frmLength:
        out = QByteArray(1, '\0') + UnicodeToAnsi(value);
        break;
    case frmInvolvedpeople:
    case frmMusicianCredits: {
        QString list = value;
        list.replace(QLatin1Char(':'), QChar(0));
        list.replace(QLatin1Char(';'), QChar(0));
        QByteArray body = encodeText(list, enc);
        out = e + body;
        break;
    }
    case frmWCOM:
    case frmWCOP:
    case frmWOAF:
    case frmWOAR:
    case frmWOAS:
    case frmWORS:
    case frmWPAY:
    case frmWPUB:
        out = UnicodeToAnsi(value);
        break;
    case frmPOPM: {
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        const uint8_t rating = !ok || n < 0 ? 0 : (n > 255 ? 255 : uint8_t(n));
        // A frame read from the file keeps its rater and play count: only
        // the rating changes.
        QByteArray rater = kID3v2OwnRater;
        QByteArray counter;
        const qsizetype t = f.data.indexOf('\0');
        if (t >= 0) {
            rater = f.data.left(t);
            counter = f.data.mid(t + 2);
        }
        out = rater + '\0' + char(rating) + counter;
        break;
    }
    case frmAttachedPicture: {
        const uint8_t type = uint8_t(std::clamp<int32_t>(f.picture ? f.picture->PType : 0, 0, 255));
        out = e + UnicodeToAnsi(f.picture ? f.picture->MIME : QString()) + '\0' + char(type) + v + t;
        break;
    }
    case frmUFID: {
        QString s = value;
        s.replace(QLatin1Char('|'), QChar(0));
        out = UnicodeToAnsi(s);
        break;
    }
    case frmUserTextOther:
        out = e + d + t + v;
        break;
    default:
        out = e + v;
        break;
    }
    f.data = out;
}

void setPicture(ID3Frame &f, const TEmbeddedArt &art)
{
    if (!f.picture) {
        f.picture = std::make_unique<TEmbeddedArt>();
    }
    art.CopyPictureInfo(*f.picture);
    f.desc.clear();
    if (art.PData.isEmpty()) {
        f.value.clear();
        f.data.clear();
        f.hasData = false;
        return;
    }
    // The description is the frame's value; an empty one must still give
    // the frame its prefix bytes.
    const QString description = trimmed(art.Description);
    const TTagEncoded enc = description.isEmpty() ? TE_ANSI : TE_UTF_16;
    const char e = char(enc);
    const uint8_t type = uint8_t(std::clamp<int32_t>(art.PType, 0, 255));
    f.data = e + UnicodeToAnsi(art.MIME) + '\0' + char(type) + encodeText(description, enc) + terminator(enc);
    f.value = description;
    f.transformed = false;
    f.hasData = true;
}

// Flag bytes of a carried frame in the layout of Version; false when the
// frame cannot be expressed there.
bool convertTransformed(const ID3Frame &f, int version, uint8_t &status, uint8_t &format, QByteArray &data)
{
    if (f.verId == version) {
        status = f.status;
        format = f.format;
        data = f.data;
        return true;
    }
    ByteReader r(f.data);
    bool compressed = false;
    bool encrypted = false;
    bool grouped = false;
    uint32_t fullSize = 0;
    bool haveSize = false;
    uint8_t method = 0;
    uint8_t group = 0;
    if (f.verId == 3) {
        compressed = f.format & 0x80;
        encrypted = f.format & 0x40;
        grouped = f.format & 0x20;
        if (compressed) {
            fullSize = r.u32be();
            haveSize = true;
        }
        if (encrypted) {
            method = r.u8();
        }
        if (grouped) {
            group = r.u8();
        }
        status = uint8_t((f.status >> 1) & 0x70);
    } else {
        grouped = f.format & 0x40;
        compressed = f.format & 0x08;
        encrypted = f.format & 0x04;
        if (grouped) {
            group = r.u8();
        }
        if (encrypted) {
            method = r.u8();
        }
        if (f.format & 0x01) {
            fullSize = r.syncsafe32();
            haveSize = true;
        }
        status = uint8_t((f.status << 1) & 0xE0);
    }
    if (!r.ok() || (compressed && !haveSize)) {
        return false;
    }
    const QByteArrayView payload(r.current(), r.remaining());
    data.clear();
    ByteWriter w(data);
    format = 0;
    if (version == 3) {
        if (compressed) {
            format |= 0x80;
            w.u32be(fullSize);
        }
        if (encrypted) {
            format |= 0x40;
            w.u8(method);
        }
        if (grouped) {
            format |= 0x20;
            w.u8(group);
        }
    } else {
        if (grouped) {
            format |= 0x40;
            w.u8(group);
        }
        if (encrypted) {
            format |= 0x04;
            w.u8(method);
        }
        if (compressed) {
            format |= 0x08;
        }
        if (haveSize) {
            if (fullSize > kMaxSyncsafe) {
                return false;
            }
            format |= 0x01;
            w.syncsafe32(fullSize);
        }
    }
    w.bytes(payload);
    return true;
}

// Picture bytes a tag built for a save leaves out of its buffer, to be
// written from where they lie: (where in the buffer they belong, the bytes).
using MovedBytes = InsertedBytes;

// Pictures smaller than this are cheaper copied than kept apart.
constexpr qsizetype kMovedMin = 4096;

// Whether Bytes can be kept apart: owned (shared, so kept alive by the copy),
// or a view into Keep, which the save holds on to.
bool canKeepApart(const QByteArray &bytes, const QByteArray *keep)
{
    if (bytes.size() < kMovedMin) {
        return false;
    }
    if (const_cast<QByteArray &>(bytes).data_ptr().isMutable()) { // owns its bytes
        return true;
    }
    return keep && bytes.constData() >= keep->constData() &&
           bytes.constData() + bytes.size() <= keep->constData() + keep->size();
}

bool appendFrame(QByteArray &out, const ID3Frame &f, int version, const QByteArray *keep = nullptr,
                 MovedBytes *moved = nullptr)
{
    QByteArray id = f.id;
    if (f.kind != frmUnknown) {
        id = version == 3 ? ID3FrameNames[f.kind].name23 : ID3FrameNames[f.kind].name24;
    } else if (!f.transformed && kindOf4(id, version) != frmUnknown) {
        // A frame this codec did not know in the old version whose name the
        // new version reads as a known one (a padded 2.2 name in 2.3): kept,
        // it would come back as a second value nobody set.
        return true;
    }
    if (id.size() != 4) {
        return false;
    }
    uint8_t status = 0;
    uint8_t format = 0;
    QByteArray converted;
    const QByteArray *data = &f.data;
    if (f.transformed) {
        if (!convertTransformed(f, version, status, format, converted)) {
            return false;
        }
        data = &converted;
    }
    const qsizetype size = data->size() + (f.picture ? f.picture->PData.size() : 0);
    if (size == 0) {
        return true;
    }
    if (uint64_t(size) > kMaxSyncsafe) {
        return false;
    }
    ByteWriter w(out);
    w.bytes(id);
    if (version == 3) {
        w.u32be(uint32_t(size));
    } else {
        w.syncsafe32(uint32_t(size));
    }
    w.u8(status);
    w.u8(format);
    w.bytes(*data);
    if (f.picture) {
        if (moved && canKeepApart(f.picture->PData, keep)) {
            moved->emplace_back(out.size(), f.picture->PData);
        } else {
            w.bytes(f.picture->PData);
        }
    }
    return true;
}

// All frames the storage keeps, lyrics and pictures last.
bool saveFrames(const TagStorage &st, int version, QByteArray &out, const QByteArray *keep = nullptr,
                MovedBytes *moved = nullptr)
{
    for (int pass = 0; pass < 2; ++pass) {
        for (const ID3Frame &f : st.frames) {
            const bool late = f.kind == frmUnsyncLyricis || f.kind == frmAttachedPicture;
            if (late != (pass == 1) || !st.needThisFrame(f) || f.writeSize() == 0) {
                continue;
            }
            if (!appendFrame(out, f, version, keep, moved)) {
                return false;
            }
        }
    }
    return true;
}

QByteArray tagHeader(int version, qsizetype bodySize)
{
    QByteArray h("ID3");
    ByteWriter w(h);
    w.u8(uint8_t(version));
    w.u8(0);
    w.u8(0);
    w.syncsafe32(uint32_t(bodySize));
    return h;
}

} // namespace

// ---- TID3v2Tag ----

TID3v2Tag::TID3v2Tag()
{
    ResetData();
}

TID3v2Tag::~TID3v2Tag() = default;

void TID3v2Tag::ResetData()
{
    FValid = false;
    FVersionID = 3;
    FSize = 0;
    FEncStr.clear();
    FTagEnc = TE_UTF_16;
    damaged_ = false;
    offset_ = 0;
    Pictures.clear();
    TextFrames.clear();
}

namespace {

// The field name of a frame kind, made once: every text frame of every file
// read is named by it, and the records share it.
const QString &frameAlias(TTagID kind)
{
    static const std::array<QString, kID3FrameKindCount> aliases = [] {
        std::array<QString, kID3FrameKindCount> all;
        for (size_t k = 0; k < all.size(); ++k) {
            all[k] = QString::fromLatin1(ID3FrameNames[k].alias);
        }
        return all;
    }();
    return aliases[size_t(kind)];
}

void buildFromStorage(TID3v2Tag &tag, TagStorage &st, bool &valid, uint8_t &version, int64_t &size, QString &encStr,
                      bool &damaged)
{
    damaged = st.damaged;
    if (!st.valid) {
        return;
    }
    valid = true;
    version = st.version;
    size = st.tagSize;
    tag.TextFrames.reserve(st.frames.size());
    for (ID3Frame &f : st.frames) {
        if (f.kind == frmAttachedPicture && f.picture && !f.picture->PData.isEmpty()) {
            // The storage goes after this: its pictures move to the tag.
            tag.Pictures.push_back(std::move(f.picture));
        }
    }
    for (ID3Frame &f : st.frames) {
        if (f.kind == frmAttachedPicture || f.kind == frmUnknown || !f.hasData) {
            continue;
        }
        TTagData d;
        d.value = f.value;
        d.desc = f.desc;
        d.encoded = f.encoding >= 0 && f.encoding <= 3 ? TTagEncoded(f.encoding) : TE_ANSI;
        d.tag = frameAlias(f.kind);
        d.id = f.kind;
        int same = 0;
        for (const TTagData &o : tag.TextFrames) {
            if (o.id == f.kind && o.desc == f.desc) {
                ++same;
            }
        }
        d.key = uint8_t(std::min(same, 255));
        tag.TextFrames.push_back(std::move(d));
        if (!f.encStr.isEmpty()) {
            encStr = f.encStr;
        }
    }
}

} // namespace

bool TID3v2Tag::ReadFromFile(const QString &fileName, int64_t fileOffset)
{
    TFileStream stream;
    if (!stream.open(fileName)) {
        ResetData();
        return false;
    }
    return ReadFromStream(stream, fileOffset);
}

bool TID3v2Tag::ReadFromStream(const TFileStream &stream, int64_t fileOffset, bool headsOnly)
{
    ResetData();
    offset_ = fileOffset;
    TagStorage st;
    if (!readTagInfo(stream, fileOffset, st, headsOnly)) {
        return false;
    }
    buildFromStorage(*this, st, FValid, FVersionID, FSize, FEncStr, damaged_);
    // Nothing views the tag's bytes once the frames are gone.
    giveBackFrames(st.frames);
    GiveSpareBytes<HeldBody>(st.held);
    return true;
}

bool TID3v2Tag::ReadFromBuffer(QByteArrayView data)
{
    ResetData();
    TagStorage st;
    int64_t bodySize = 0;
    if (!parseHeader(data.first(std::min<qsizetype>(10, data.size())), ID3v2BodySize(data), data.size(), st,
                     bodySize)) {
        return false;
    }
    if (bodySize > 0) {
        parseBody(st, data.sliced(10, bodySize));
    }
    buildFromStorage(*this, st, FValid, FVersionID, FSize, FEncStr, damaged_);
    return true;
}

void TID3v2Tag::ClearTag()
{
    for (TTagData &d : TextFrames) {
        d.value.clear();
    }
}

void TID3v2Tag::ClearPictures()
{
    Pictures.clear();
}

void TID3v2Tag::SetValue(const QString &fieldname, const QString &wdata, uint8_t key)
{
    TTagID kind = FrameKindOf(fieldname);
    QString desc;
    // Descriptions are written trimmed (see setData), so they are matched so.
    if (fieldname.startsWith(QLatin1String("COMMENT "))) {
        desc = trimmed(fieldname.mid(8));
        kind = frmComment;
    } else if (fieldname.startsWith(QLatin1String("WWW "))) {
        // A user link keeps its description, as a comment does; links are
        // written in the ANSI code page, so the description is matched as
        // it will read back.
        desc = trimmed(AnsiToUnicode(UnicodeToAnsi(fieldname.mid(4))));
        kind = frmLink;
    }
    if (kind == frmUserTextOther) {
        desc = trimmed(fieldname);
    } else if (kind == frmPOPM) {
        desc = QString::fromLatin1(kID3v2OwnRater);
    } else if (kind == frmUFID) {
        desc = trimmed(wdata).section(QLatin1Char('|'), 0, 0);
        if (!trimmed(wdata).contains(QLatin1Char('|'))) {
            desc.clear();
        }
    }
    TTagData d;
    d.value = trimmed(wdata);
    d.encoded = FTagEnc;
    d.tag = fieldname;
    d.id = kind;
    d.desc = desc;
    d.key = key;
    const int i = getIndex(kind, desc, key);
    if (i >= 0) {
        TextFrames[size_t(i)] = std::move(d);
    } else {
        TextFrames.push_back(std::move(d));
    }
}

int TID3v2Tag::getIndex(TTagID tID, const QString &desc, int key) const
{
    int last = -1;
    int seen = 0;
    for (size_t i = 0; i < TextFrames.size(); ++i) {
        const TTagData &d = TextFrames[i];
        if (d.id == tID && d.desc == desc) {
            if (seen == key) {
                return int(i);
            }
            ++seen;
            last = int(i);
        }
    }
    return last;
}

QString TID3v2Tag::Version() const
{
    switch (FVersionID) {
    case 2:
        return QStringLiteral("ID3v2.2");
    case 3:
        return QStringLiteral("ID3v2.3");
    case 4:
        return QStringLiteral("ID3v2.4");
    default:
        return QStringLiteral("ID3v2.") + QString::number(FVersionID);
    }
}

namespace {

// Merges the tag object's frames and pictures into the storage read from
// the file and serialises the frames for Version.
bool mergeAndSerialise(const TID3v2Tag &tag, TagStorage &st, int version, TTagEncoded tagEnc, QByteArray &frames,
                       const QByteArray *keep = nullptr, MovedBytes *moved = nullptr)
{
    // Text frames that carry nothing never reached the tag object, whose
    // keys count only the frames with a value: dropped here, so that the
    // n-th frame of a kind is the same one on both sides (else an empty
    // first frame would take the new value and the old one would stay).
    st.frames.erase(std::remove_if(st.frames.begin(), st.frames.end(),
                                   [](const ID3Frame &f) {
                                       return f.kind != frmAttachedPicture && f.kind != frmUnknown && !f.hasData;
                                   }),
                    st.frames.end());
    // Version 2.3 has no UTF-8: such text is written as UTF-16 there.
    if (version == 3 && (tagEnc == TE_UTF_8 || tagEnc == TE_UTF_16BE)) {
        tagEnc = TE_UTF_16;
    }
    // Pictures known only by their heads (a read that left their bytes in
    // the file) are the file's own: the frames keep them as they are read
    // here, which is what the full read would have given.
    std::vector<std::unique_ptr<TEmbeddedArt>> filePictures;
    const bool keepFilePictures = std::any_of(tag.Pictures.begin(), tag.Pictures.end(),
                                              [](const auto &p) { return p && p->IsPartial(); });
    if (keepFilePictures) {
        for (const ID3Frame &f : st.frames) {
            if (f.kind == frmAttachedPicture && f.picture && !f.picture->PData.isEmpty()) {
                filePictures.push_back(f.picture->CreateCopy());
            }
        }
    }
    const auto &pictures = keepFilePictures ? filePictures : tag.Pictures;
    for (const TTagData &d : tag.TextFrames) {
        // Pictures travel in Pictures; kinds without identifiers have no text.
        if (d.id == frmUnknown || d.id == frmGEOB || d.id == frmAttachedPicture || d.id >= kID3FrameKindCount) {
            continue;
        }
        TTagEncoded enc = tagEnc;
        if ((d.id == frmComment && d.desc.toUpper().startsWith(QLatin1String("ITUN"))) || d.id == frmLink ||
            (d.id >= frmWCOM && d.id <= frmWPUB) || d.id == frmPOPM || d.id == frmUFID) {
            enc = TE_ANSI;
        }
        if (st.hasFrame(d.id, d.desc) || !trimmed(d.value).isEmpty()) {
            ID3Frame &f = st.getFrame(d.id, d.desc, d.key);
            // An identifier or rating left as it was keeps its bytes (a UFID
            // may hold binary data that text would not carry through).
            if ((d.id == frmUFID || d.id == frmPOPM) && f.hasData && !f.transformed && f.value == trimmed(d.value)) {
                continue;
            }
            setData(f, d.value, enc);
        }
    }
    size_t next = 0;
    for (ID3Frame &f : st.frames) {
        if (f.kind != frmAttachedPicture) {
            continue;
        }
        if (next < pictures.size()) {
            setPicture(f, *pictures[next++]);
        } else {
            f.value.clear();
            f.desc.clear();
            f.data.clear();
            f.hasData = false;
            if (f.picture) {
                f.picture->Clean();
            }
        }
    }
    for (; next < pictures.size(); ++next) {
        ID3Frame f;
        f.kind = frmAttachedPicture;
        f.id = "APIC";
        f.picture = std::make_unique<TEmbeddedArt>();
        setPicture(f, *pictures[next]);
        st.frames.push_back(std::move(f));
    }
    // Room for the frames and the padding a save adds, so that the tag is
    // built in one buffer.
    qsizetype room = 4096;
    for (const ID3Frame &f : st.frames) {
        room += 10 + f.writeSize();
    }
    frames.reserve(frames.size() + room);
    return saveFrames(st, version, frames, keep, moved);
}

} // namespace

bool TID3v2Tag::SaveToFile(const QString &fileName)
{
    if (FVersionID != 3 && FVersionID != 4) {
        return false;
    }
    // A tag that lies whole inside the file is read in one piece and parsed
    // from memory, its pictures left where they are (views, so the storage
    // goes before the bytes); an in-place save takes its old bytes from there.
    QByteArray oldTag;
    TagStorage st;
    int64_t fileSize = -1;
    bool found = false;
    {
        TFileStream file;
        if (file.open(fileName)) {
            fileSize = file.size();
            // The tag this object was read from is read whole in one go, its
            // header checked after; otherwise the header alone, read
            // directly, and the whole tag follows in one read.
            const int64_t known = FValid && offset_ == 0 && FSize > 10 && FSize <= fileSize ? FSize : 0;
            char headBytes[10];
            bool gotHead = false;
            if (known > 0 && file.readAt(0, known, oldTag)) {
                std::memcpy(headBytes, oldTag.constData(), 10);
                gotHead = true;
            } else {
                oldTag.clear();
                gotHead = fileSize >= 10 && file.readDirect(0, 10, headBytes);
            }
            const QByteArrayView head(headBytes, gotHead ? 10 : 0);
            TagStorage peek;
            int64_t body = 0;
            const bool whole = gotHead && parseHeader(head, ID3v2BodySize(file, 0, headBytes), fileSize, peek, body) &&
                               peek.valid && !peek.damaged && !peek.truncated && peek.tagSize > 10;
            if (whole && oldTag.size() != peek.tagSize) {
                // Not the size this object read (or not read whole yet).
                oldTag.clear();
            }
            if (whole && (!oldTag.isEmpty() || file.readAt(0, peek.tagSize, oldTag))) {
                TFileStream bytes;
                bytes.openBytes(oldTag);
                found = readTagInfo(bytes, 0, st, false, &oldTag, body);
            } else {
                oldTag.clear();
                found = readTagInfo(file, 0, st);
            }
        }
    }
    if (!found) {
        // Too short to hold a tag header: written as a file without a tag.
        if (fileSize < 0) {
            return false;
        }
        st = TagStorage();
    }
    if (st.damaged) {
        return false;
    }
    // The tag is built in one buffer (the header's place, the frames, the
    // padding), except for the pictures: their bytes are written from where
    // they lie, since a title whose length changes moves them and a copy of
    // a large cover costs as much as its write.
    QByteArray tagBytes(10, '\0');
    MovedBytes moved;
    if (!mergeAndSerialise(*this, st, FVersionID, FTagEnc, tagBytes, oldTag.isEmpty() ? nullptr : &oldTag, &moved)) {
        return false;
    }
    qsizetype movedSize = 0;
    for (const auto &m : moved) {
        movedSize += m.second.size();
    }
    const int64_t s = tagBytes.size() + int64_t(movedSize);
    const int64_t oldSize = st.valid ? st.tagSize : 0;
    bool rewrite = !st.valid || oldSize < s;
    int64_t padding = 0;
    if (rewrite) {
        padding = s < 4096 ? 4096 - s : 1024;
    } else {
        padding = oldSize - s;
        if (padding >= 4096) {
            padding = 1024;
            rewrite = true;
        }
    }
    const int64_t body = s - 10 + padding;
    if (body > int64_t(kMaxSyncsafe)) {
        return false;
    }
    const QByteArray header = tagHeader(FVersionID, qsizetype(body));
    std::memcpy(tagBytes.data(), header.constData(), 10);
    tagBytes.append(qsizetype(padding), '\0');
    if (header.size() != 10 || tagBytes.size() + movedSize != s + padding) {
        return false;
    }
    // The whole tag in order, as pieces.
    const std::vector<QByteArray> pieces = SplicePieces(tagBytes, moved);
    if (!rewrite) {
        if (oldTag.size() == s + padding) {
            return WriteChangedInPlace(fileName, 0, pieces, oldTag);
        }
        QByteArray whole;
        whole.reserve(qsizetype(s + padding));
        for (const QByteArray &piece : pieces) {
            whole += piece;
        }
        return WriteInPlace(fileName, 0, whole);
    }
    // A tag whose size runs past the end of the file is left behind the new
    // one: nothing of it is lost.
    const int64_t skip = st.valid ? st.tagSize : 0;
    SafeRewrite out(fileName);
    if (!out.open()) {
        return false;
    }
    for (const QByteArray &piece : pieces) {
        if (!out.write(piece)) {
            return false;
        }
    }
    if (!out.copyFrom(fileName, skip, fileSize - skip)) {
        return false;
    }
    return out.commit();
}

bool TID3v2Tag::SaveToStream(const QString &fileName, int64_t fileOffset, QByteArray &stream)
{
    if (FVersionID != 3 && FVersionID != 4) {
        return false;
    }
    TagStorage st;
    int64_t fileSize = 0;
    if (!readTagInfo(fileName, fileOffset, st, fileSize)) {
        if (fileSize < 0) {
            return false;
        }
        st = TagStorage();
    }
    // The container replaces its whole tag block: a tag not read in full
    // would lose what was not parsed.
    if (st.damaged || st.truncated) {
        return false;
    }
    QByteArray frames;
    if (!mergeAndSerialise(*this, st, FVersionID, FTagEnc, frames)) {
        return false;
    }
    if (uint64_t(frames.size()) > kMaxSyncsafe) {
        return false;
    }
    stream += tagHeader(FVersionID, frames.size());
    stream += frames;
    return true;
}

bool TID3v2Tag::SaveToStream(QByteArrayView existingTag, QByteArray &stream)
{
    if (FVersionID != 3 && FVersionID != 4) {
        return false;
    }
    TagStorage st;
    int64_t bodySize = 0;
    if (parseHeader(existingTag.first(std::min<qsizetype>(10, existingTag.size())), ID3v2BodySize(existingTag),
                    existingTag.size(), st, bodySize) &&
        bodySize > 0) {
        parseBody(st, existingTag.sliced(10, bodySize));
    }
    if (st.damaged || st.truncated) {
        return false;
    }
    QByteArray frames;
    if (!mergeAndSerialise(*this, st, FVersionID, FTagEnc, frames) || uint64_t(frames.size()) > kMaxSyncsafe) {
        return false;
    }
    stream += tagHeader(FVersionID, frames.size());
    stream += frames;
    return true;
}

bool DumpID3v2(const QString &fileName, int64_t fileOffset, TID3v2Dump &dump)
{
    dump = TID3v2Dump();
    TagStorage st;
    int64_t fileSize = 0;
    if (!readTagInfo(fileName, fileOffset, st, fileSize)) {
        return false;
    }
    dump.valid = st.valid;
    dump.damaged = st.damaged;
    dump.version = st.version;
    dump.revision = st.revision;
    dump.flags = st.flags;
    dump.size = st.tagSize;
    for (const ID3Frame &f : st.frames) {
        TID3v2FrameDump d;
        d.id = f.id;
        d.encoding = f.encoding;
        d.desc = f.desc;
        d.value = f.value;
        d.dataSize = f.data.size();
        d.kept = f.kind == frmUnknown;
        if (f.picture) {
            d.picture = true;
            d.mime = f.picture->MIME;
            d.pictureType = f.picture->PType;
            d.pictureSize = f.picture->PData.size();
        }
        dump.frames.push_back(std::move(d));
    }
    return true;
}
