/*
 * Turns downloaded bytes into thumbnails and into cover files on disk, judging the picture's kind
 * by its leading bytes on both ways. InstallPictureHandlers ties them to a session: an answered
 * imThumb runs through AddThumbnail and MakeThumbnail into the results, an answered imGet through
 * SavePicture, which fits the extension to the bytes before it writes. Both handlers return true
 * whatever the bytes were, so one bad picture does not end the operation. The results are held by
 * reference and must outlive the handlers.
 */
#include "online/picturedl.h"

#include "online/onlinesession.h"
#include "online/webresults.h"
#include "script/filefunc.h"
#include "script/picture.h"

#include <QFileInfo>
#include <QSaveFile>

#include <array>

namespace {

bool StartsWith(QByteArrayView bytes, QByteArrayView prefix)
{
    // The size test must come first: first() may not be asked for more bytes than there are.
    return bytes.size() >= prefix.size() && bytes.first(prefix.size()) == prefix;
}

uint32_t U32le(QByteArrayView b, qsizetype at)
{
    // Lowest byte first; the caller makes sure that at + 3 is inside. The uint8_t step keeps a
    // byte of 0x80 or more from being sign-extended.
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// "BM" alone begins many texts: the info header's size must be one that
// bitmaps use.
bool IsBitmap(QByteArrayView b)
{
    // 18 bytes, because the header size read below takes bytes 14 to 17.
    if (b.size() < 18 || !StartsWith(b, "BM")) {
        return false;
    }
    static constexpr std::array<uint32_t, 8> kHeaderSizes{12, 16, 40, 52, 56, 64, 108, 124};
    // Bytes 28 00 00 00 give 40, a size in the table; four letters of a text give a number far
    // above 124.
    const uint32_t header = U32le(b, 14);
    for (const uint32_t size : kHeaderSizes) {
        if (header == size) {
            return true;
        }
    }
    return false;
}

constexpr int MaxNameBytes = 255;
// ".webp" and ".jpeg": the longest extension a picture file may get.
constexpr int LongestExtensionBytes = 5;

qsizetype Utf8Bytes(QStringView s)
{
    return s.toUtf8().size();
}

// The longest start of S that takes at most Bytes bytes in UTF-8, never
// ending inside a surrogate pair.
QString CutToBytes(const QString &s, qsizetype bytes)
{
    qsizetype used = 0;
    qsizetype i = 0;
    while (i < s.size()) {
        // A surrogate pair is one step of 4 bytes: with 3 bytes left it is dropped whole.
        const qsizetype n = (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ? 2 : 1;
        const qsizetype b = Utf8Bytes(QStringView(s).mid(i, n));
        // Stops at the first character that does not fit: "aé" cut to 2 bytes gives "a", as 1 + 2
        // is over.
        if (used + b > bytes) {
            break;
        }
        used += b;
        i += n;
    }
    return s.left(i);
}

TPictureKind KindOfExtension(const QString &ext)
{
    const QString e = ext.toLower();
    if (e == QLatin1String("jpg") || e == QLatin1String("jpeg") || e == QLatin1String("jpe")) {
        return TPictureKind::Jpeg;
    }
    if (e == QLatin1String("png")) {
        return TPictureKind::Png;
    }
    if (e == QLatin1String("gif")) {
        return TPictureKind::Gif;
    }
    if (e == QLatin1String("bmp")) {
        return TPictureKind::Bmp;
    }
    if (e == QLatin1String("webp")) {
        return TPictureKind::Webp;
    }
    return TPictureKind::Unknown;
}

} // namespace

TPictureKind DownloadedPictureKind(QByteArrayView bytes)
{
    if (StartsWith(bytes, "\xFF\xD8\xFF")) {
        return TPictureKind::Jpeg;
    }
    if (StartsWith(bytes, QByteArrayView("\x89PNG\r\n\x1A\n", 8))) {
        return TPictureKind::Png;
    }
    if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a")) {
        return TPictureKind::Gif;
    }
    if (IsBitmap(bytes)) {
        return TPictureKind::Bmp;
    }
    // Bytes 4 to 7 hold a length and are not compared; "RIFF" alone also begins WAV files. The
    // size test keeps sliced(8, 4) in range.
    if (bytes.size() >= 12 && StartsWith(bytes, "RIFF") && bytes.sliced(8, 4) == QByteArrayView("WEBP")) {
        return TPictureKind::Webp;
    }
    return TPictureKind::Unknown;
}

QImage MakeThumbnail(QByteArrayView source, int side, uint32_t background, bool *blank)
{
    // Blank until a fitted picture is really returned, so the failures below need no code of their
    // own.
    if (blank) {
        *blank = true;
    }
    side = std::max(side, 1);
    if (DownloadedPictureKind(source) != TPictureKind::Unknown) {
        // The loader decodes by content, 64 bytes and more, within its
        // size limits.
        QImage decoded;
        LoadPictureInfo(source, &decoded);
        if (!decoded.isNull()) {
            QImage fitted = DrawFit(decoded, side, side, false, background);
            if (!fitted.isNull()) {
                if (blank) {
                    *blank = false;
                }
                return fitted;
            }
        }
    }
    QImage square(side, side, QImage::Format_RGB32);
    // The low byte is red: 0x336699 gives red 0x99, green 0x66, blue 0x33.
    square.fill(QColor(int(background & 0xFF), int((background >> 8) & 0xFF), int((background >> 16) & 0xFF)));
    return square;
}

void AddThumbnail(TWebResults &results, const QByteArray *source)
{
    TThumbnail thumb;
    // A null source becomes an empty view, which matches no signature and so ends as the blank
    // square.
    thumb.Image = MakeThumbnail(source ? QByteArrayView(*source) : QByteArrayView(), results.ThumbnailSide(),
                                results.ThumbnailBackground(), &thumb.Blank);
    results.AppendThumbnail(std::move(thumb));
}

QString PictureExtension(TPictureKind kind)
{
    switch (kind) {
    case TPictureKind::Jpeg:
        return QStringLiteral(".jpg");
    case TPictureKind::Png:
        return QStringLiteral(".png");
    case TPictureKind::Gif:
        return QStringLiteral(".gif");
    case TPictureKind::Bmp:
        return QStringLiteral(".bmp");
    case TPictureKind::Webp:
        return QStringLiteral(".webp");
    default:
        return {};
    }
}

QString PictureFileNameFor(const QString &fileName, TPictureKind kind)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Covers a name without a dot, a dot in a folder's name and a dot that begins the name:
    // "/a.b/cover" has slash 4 and dot 2, "/x/.png" slash 2 and dot 3; both are kept.
    if (kind == TPictureKind::Unknown || dot <= slash + 1) {
        return fileName;
    }
    const TPictureKind named = KindOfExtension(fileName.mid(dot + 1));
    if (named == TPictureKind::Unknown || named == kind) {
        return fileName;
    }
    const QString renamed = fileName.left(dot) + PictureExtension(kind);
    // A 255-byte name ending in ".jpg" would take 256 with ".webp" and is kept as it was.
    if (Utf8Bytes(QStringView(renamed).mid(slash + 1)) > MaxNameBytes) {
        return fileName;
    }
    return renamed;
}

QString CoverBaseName(const QString &text, const QString &fallback, int reserve)
{
    // The default reserve of 4 leaves 255 - 5 - 4 = 246 bytes; the clamp keeps the room between
    // 186 and 250.
    const qsizetype room = MaxNameBytes - LongestExtensionBytes - std::clamp(reserve, 0, 64);
    auto fit = [room](const QString &s) {
        // Cutting may leave a dot or blank at the end, which the second pass
        // takes off.
        return SanitizeFileName(CutToBytes(SanitizeFileName(s, false), room), false);
    };
    QString base = fit(text);
    if (base.isEmpty()) {
        base = fit(fallback);
    }
    return base.isEmpty() ? QStringLiteral("cover") : base;
}

TSaveOutcome SavePicture(const QString &fileName, const QByteArray &body, QString *savedAs)
{
    if (savedAs) {
        // Cleared first, so that it stays empty on each outcome but Saved.
        savedAs->clear();
    }
    if (body.isEmpty()) {
        return TSaveOutcome::Empty;
    }
    const TPictureKind kind = DownloadedPictureKind(body);
    if (kind == TPictureKind::Unknown) {
        return TSaveOutcome::NotAPicture;
    }
    const QString target = PictureFileNameFor(fileName, kind);
    if (target.isEmpty() || QFileInfo(target).isDir()) {
        return TSaveOutcome::WriteFailed;
    }
    // Written beside the target and put in its place at the end: a failure
    // on the way leaves no half picture and the old file as it was.
    QSaveFile file(target);
    // Tried in this order and stopped at the first failure; the target is replaced by commit()
    // alone, so a short write does not reach it.
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        file.cancelWriting();
        return TSaveOutcome::WriteFailed;
    }
    if (savedAs) {
        *savedAs = target;
    }
    return TSaveOutcome::Saved;
}

void InstallPictureHandlers(TOnlineSession &session, TWebResults &results, TLookupHooks hooks)
{
    session.SetHandler(TReqType::imThumb, [&results](const TWebAnswer &a) {
        AddThumbnail(results, &a.Body);
        return true;
    });
    session.SetThumbnailFailureHandler([&results](const TWebAnswer &) { AddThumbnail(results, nullptr); });
    session.SetHandler(TReqType::imGet, [hooks = std::move(hooks)](const TWebAnswer &a) {
        if (SavePicture(a.Request.Param, a.Body) == TSaveOutcome::NotAPicture) {
            hooks.Info(hooks.Text("str_webnotpic"));
        }
        return true;
    });
}
