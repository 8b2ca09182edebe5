/*
 * Turns raw picture bytes into a size, a decoded image or a smaller JPEG that replaces a stored
 * cover. Measuring picks a header parser and leaves the pixels alone; decoding runs the same
 * parsers first, since the size they report decides whether a decoder is called at all. The cover
 * pass at the end chains these steps: measure the width, decode, fit into a box, encode, and only
 * then overwrite the stored bytes. Failure travels as a 0x0 size, a null image or an empty array,
 * which the next step tests for, so a picture that fails on the way keeps its old data.
 */
#include "script/picture.h"

#include "metadata/metadata.h"
#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/safefile.h"
#include "script/settings.h"
#include "script/textutil.h"

#include <QBuffer>
#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <webp/decode.h>

#include <algorithm>
#include <limits>

namespace {

// Windows MulDiv: A * B / C rounded to the nearest, halves away from zero.
int MulDiv(int a, int b, int c)
{
    if (c == 0) {
        return -1;
    }
    const int64_t p = int64_t(a) * b;
    const bool negative = (p < 0) != (c < 0);
    const int64_t ap = p < 0 ? -p : p;
    const int64_t ac = c < 0 ? -int64_t(c) : c;
    // Adding half the divisor before the truncating division rounds to the nearest: 5 / 2 becomes
    // (5 + 1) / 2 = 3. The sign is put back afterwards, so -5 / 2 gives -3 and not -2.
    const int64_t q = (ap + ac / 2) / ac;
    return int(negative ? -q : q);
}

// The parsers hand in their values as read, wide or signed, and rely on this gate: a side that is
// not positive or does not fit an int makes the whole size 0x0, which isValid() rejects.
TPictureSize Size(int64_t w, int64_t h)
{
    if (w <= 0 || h <= 0 || w > std::numeric_limits<int>::max() || h > std::numeric_limits<int>::max()) {
        return {};
    }
    return {int(w), int(h)};
}

bool IsJpegFrameMarker(uint8_t m)
{
    // SOF0-SOF15 less DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// Walks the marker segments up to the first frame header. Bytes between
// segments are skipped up to the next $FF as decoders do: some cameras and
// editors leave padding there.
TPictureSize JpegSize(QByteArrayView data)
{
    ByteReader r(data);
    if (r.u8() != 0xFF || r.u8() != 0xD8) {
        return {};
    }
    while (r.ok() && !r.atEnd()) {
        while (!r.atEnd() && uint8_t(*r.current()) != 0xFF) {
            r.skip(1);
        }
        // Any number of $FF fill bytes may stand before a marker code, so the run is skipped whole
        // and the byte after it is the code.
        while (!r.atEnd() && uint8_t(*r.current()) == 0xFF) {
            r.skip(1);
        }
        if (r.atEnd()) {
            break;
        }
        const uint8_t m = r.u8();
        if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD8)) {
            continue; // stuffed byte or a marker without a segment
        }
        if (m == 0xD9 || m == 0xDA) {
            break; // end of image or scan data before any frame header
        }
        // The length field counts its own two bytes, so the position is taken before reading it
        // and the next segment starts at start + length. A length below 2 would move the walk back
        // into the field itself.
        const qsizetype start = r.pos();
        const uint16_t length = r.u16be();
        if (!r.ok() || length < 2) {
            break;
        }
        if (IsJpegFrameMarker(m)) {
            r.skip(1); // sample precision
            // The frame header stores the height before the width.
            const uint16_t h = r.u16be();
            const uint16_t w = r.u16be();
            // Two length bytes, one of precision, two each for height and width and one component
            // count make 8, the least a frame header can hold.
            if (!r.ok() || length < 8) {
                break;
            }
            return Size(w, h);
        }
        if (!r.seek(start + length)) {
            break;
        }
    }
    return {};
}

TPictureSize PngSize(QByteArrayView data)
{
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    ByteReader r(data);
    if (r.bytes(8) != QByteArrayView(kSignature, 8)) {
        return {};
    }
    // IHDR has to be the first chunk. Only its two sizes are read, so a length of 8 is enough
    // here.
    const uint32_t length = r.u32be();
    if (r.bytes(4) != QByteArrayView("IHDR") || length < 8) {
        return {};
    }
    const uint32_t w = r.u32be();
    const uint32_t h = r.u32be();
    if (!r.ok() || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) {
        return {};
    }
    return Size(w, h);
}

TPictureSize GifSize(QByteArrayView data)
{
    ByteReader r(data);
    const QByteArrayView sig = r.bytes(6);
    if (sig != QByteArrayView("GIF87a") && sig != QByteArrayView("GIF89a")) {
        return {};
    }
    const uint16_t w = r.u16le();
    const uint16_t h = r.u16le();
    return r.ok() ? Size(w, h) : TPictureSize{};
}

TPictureSize BmpSize(QByteArrayView data)
{
    ByteReader r(data);
    if (r.bytes(2) != QByteArrayView("BM")) {
        return {};
    }
    // The two letters and these 12 bytes make up the 14-byte file header. The header after it
    // begins with its own size, which tells the layouts apart.
    r.skip(12);
    const uint32_t headerSize = r.u32le();
    if (!r.ok()) {
        return {};
    }
    if (headerSize == 12) { // OS/2 core header: 16-bit sizes
        const uint16_t w = r.u16le();
        const uint16_t h = r.u16le();
        return r.ok() ? Size(w, h) : TPictureSize{};
    }
    if (headerSize < 40) {
        return {};
    }
    // Both sizes are read as signed. A negative width goes on to Size(), which turns it into 0x0;
    // only the height has a meaning below zero.
    const int32_t w = int32_t(r.u32le());
    const int32_t h = int32_t(r.u32le());
    if (!r.ok() || h == std::numeric_limits<int32_t>::min()) {
        return {};
    }
    // A negative height marks rows stored top-down.
    return Size(w, h < 0 ? -int64_t(h) : h);
}

TPictureSize WebpSize(QByteArrayView data)
{
    int w = 0;
    int h = 0;
    if (!WebPGetInfo(reinterpret_cast<const uint8_t *>(data.data()), size_t(data.size()), &w, &h)) {
        return {};
    }
    return Size(w, h);
}

const char *QtFormatOf(TPictureKind kind)
{
    switch (kind) {
    case TPictureKind::Jpeg:
        return "jpeg";
    case TPictureKind::Png:
        return "png";
    case TPictureKind::Gif:
        return "gif";
    case TPictureKind::Bmp:
        return "bmp";
    default:
        return nullptr;
    }
}

// Qt's own header read: used for kinds the parsers above do not know.
TPictureSize QtHeaderSize(QByteArrayView data, const char *format)
{
    // fromRawData makes no copy: the array borrows the caller's bytes, which must outlive the
    // reader.
    QByteArray bytes = QByteArray::fromRawData(data.data(), data.size());
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return {};
    }
    QImageReader reader(&buffer, format ? QByteArray(format) : QByteArray());
    if (!format) {
        reader.setDecideFormatFromContent(true);
    }
    // Qt reports -1 x -1 when it finds no size, and Size() turns that into 0x0.
    const QSize s = reader.size();
    return Size(s.width(), s.height());
}

// The header size of a picture whose kind the content tells.
TPictureSize HeaderSizeByContent(QByteArrayView data)
{
    if (data.size() >= 3 && uint8_t(data[0]) == 0xFF && uint8_t(data[1]) == 0xD8) {
        return JpegSize(data);
    }
    if (data.startsWith("\x89PNG")) {
        return PngSize(data);
    }
    if (data.startsWith("GIF8")) {
        return GifSize(data);
    }
    if (data.startsWith("BM")) {
        return BmpSize(data);
    }
    if (data.startsWith("RIFF")) {
        // RIFF also wraps other formats, such as WAV; libwebp checks the rest of the container, so
        // those come out as 0x0.
        return WebpSize(data);
    }
    return QtHeaderSize(data, nullptr);
}

// Takes the kind as given and does not look for another: bytes that do not match it fail in that
// parser and give 0x0, and so does a kind without a parser.
TPictureSize HeaderSizeOfKind(TPictureKind kind, QByteArrayView data)
{
    switch (kind) {
    case TPictureKind::Jpeg:
        return JpegSize(data);
    case TPictureKind::Png:
        return PngSize(data);
    case TPictureKind::Gif:
        return GifSize(data);
    case TPictureKind::Bmp:
        return BmpSize(data);
    case TPictureKind::Webp:
        return WebpSize(data);
    default:
        return {};
    }
}

QImage DecodeWebp(QByteArrayView data, TPictureSize size)
{
    // The buffer takes its dimensions from the header, so size must be the one WebpSize() read
    // from the same data. RGB888 has no room for alpha, so transparency is dropped here.
    QImage image(size.Width, size.Height, QImage::Format_RGB888);
    if (image.isNull()) {
        return {};
    }
    // QImage pads each row to a multiple of four bytes, so the stride is passed along: a width of
    // 5 takes 15 bytes of pixels in a row of 16.
    if (!WebPDecodeRGBInto(reinterpret_cast<const uint8_t *>(data.data()), size_t(data.size()), image.bits(),
                           size_t(image.sizeInBytes()), image.bytesPerLine())) {
        return {};
    }
    return image;
}

// Four bytes for each permitted pixel, rounded up to whole megabytes: 240,000,000 / 1,048,576 is
// 228.9, so 229. Rounded down, Qt would refuse the largest pictures that Decode() lets through.
constexpr int kDecodeLimitMB = int((kMaxPicturePixels * 4 + (1 << 20) - 1) >> 20);

QImage DecodeWithQt(QByteArrayView data, const char *format)
{
    QByteArray bytes = QByteArray::fromRawData(data.data(), data.size());
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return {};
    }
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    // Qt refuses images above 128 MB by default (33.5 megapixels at 4 bytes):
    // the header check before this is the limit, so the reader allows what it
    // lets through.
    reader.setAllocationLimit(kDecodeLimitMB);
    QImage image;
    if (!reader.read(&image)) {
        return {};
    }
    return image;
}

// Qt's GIF decoder grows its canvas to hold a frame that lies outside the
// logical screen, so a few damaged bytes can ask for tens of megapixels the
// header never claimed. Such a file is not decoded; the tag keeps its bytes.
bool GifFrameInsideScreen(QByteArrayView data)
{
    ByteReader r(data);
    const QByteArrayView sig = r.bytes(6);
    if (sig != QByteArrayView("GIF87a") && sig != QByteArrayView("GIF89a")) {
        return false;
    }
    const uint32_t screenW = r.u16le();
    const uint32_t screenH = r.u16le();
    const uint8_t flags = r.u8();
    r.skip(2);
    if (flags & 0x80) {
        // The low three bits n give a colour table of 2 << n entries of three bytes each: n = 7
        // means 256 entries, or 768 bytes.
        r.skip(3 * (qsizetype(2) << (flags & 7)));
    }
    while (r.ok() && !r.atEnd()) {
        const uint8_t block = r.u8();
        if (block == 0x2C) {
            const uint32_t left = r.u16le();
            const uint32_t top = r.u16le();
            const uint32_t w = r.u16le();
            const uint32_t h = r.u16le();
            // With left = 10 and w = 95 on a screen 100 wide the sum is 105 and the test fails.
            // The values are 16 bits wide and added in 32, so the sums cannot wrap.
            return r.ok() && left + w <= screenW && top + h <= screenH;
        }
        if (block != 0x21) {
            return false;
        }
        r.skip(1); // the extension's label
        // Extension data is a chain of sub-blocks, each led by its length; a length of zero ends
        // the chain.
        for (uint8_t n = r.u8(); r.ok() && n != 0; n = r.u8()) {
            r.skip(n);
        }
    }
    return false;
}

QImage Decode(TPictureKind kind, QByteArrayView data)
{
    TPictureSize size = HeaderSizeOfKind(kind, data);
    // Qt gets a second try at a header the parsers could not read. WebP is left out because
    // QtFormatOf() has no name for it.
    if (!size.isValid() && kind != TPictureKind::Webp) {
        size = QtHeaderSize(data, QtFormatOf(kind));
    }
    // The header decides what a decode may allocate.
    if (!size.isValid() || size.pixels() > kMaxPicturePixels) {
        return {};
    }
    if (kind == TPictureKind::Gif && !GifFrameInsideScreen(data)) {
        return {};
    }
    QImage image = kind == TPictureKind::Webp ? DecodeWebp(data, size) : DecodeWithQt(data, QtFormatOf(kind));
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return {};
    }
    return image;
}

QString KindText(TPictureKind kind)
{
    switch (kind) {
    case TPictureKind::Jpeg:
        return QStringLiteral("JPEG");
    case TPictureKind::Png:
        return QStringLiteral("PNG");
    case TPictureKind::Gif:
        return QStringLiteral("GIF");
    case TPictureKind::Bmp:
        return QStringLiteral("Bitmap");
    case TPictureKind::Webp:
        return QStringLiteral("WEBP");
    default:
        return {};
    }
}

QColor FromWindowsColor(uint32_t c)
{
    // The lowest byte is red, so $FF0000 is pure blue: (0, 0, 255).
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

} // namespace

TPictureSize MeasurePicture(QByteArrayView data)
{
    return HeaderSizeByContent(data);
}

TPictureSize MeasurePicture(QByteArrayView data, QStringView mime)
{
    // The stored type wins over the bytes here: a JPEG labelled image/webp measures as 0x0.
    if (mime.compare(QLatin1String("image/webp"), Qt::CaseInsensitive) == 0) {
        return WebpSize(data);
    }
    return HeaderSizeByContent(data);
}

QString LoadPictureInfo(QByteArrayView data, QImage *decoded, QString *mime)
{
    // Both outputs are cleared before the first return, so a caller who reuses its variables does
    // not keep the previous picture.
    if (decoded) {
        *decoded = QImage();
    }
    if (mime) {
        mime->clear();
    }
    if (data.size() <= 63) {
        return {};
    }
    const TPictureKind kind = SniffPicture(data);
    if (mime) {
        *mime = PictureKindMime(kind);
    }
    QImage image;
    if (kind != TPictureKind::Unknown) {
        image = Decode(kind, data);
    }
    const QString kindText = image.isNull() ? QStringLiteral("Corrupted data or unknown format. ") : KindText(kind);
    // The dimensions come from the decoded image and not from the header, so a picture with a
    // readable header but a broken body shows 0x0. The text must be built before the image is
    // moved out below.
    const QString text = kindText + QLatin1String("\r\n") + QString::number(image.width()) + QLatin1Char('x') +
                         QString::number(image.height()) + QLatin1String("\r\n") + FormatFileSize(data.size());
    if (decoded) {
        *decoded = std::move(image);
    }
    return text;
}

QImage DrawFit(const QImage &picture, int boxWidth, int boxHeight, bool crop, uint32_t background)
{
    const int pw = picture.width();
    const int ph = picture.height();
    if (picture.isNull() || pw <= 0 || ph <= 0) {
        return {};
    }
    int bw = boxWidth;
    int bh = boxHeight;
    if (bw <= 0 || bh <= 0) {
        bw = pw;
        bh = ph;
    }
    int fx = 0;
    int fy = 0;
    int fw = bw;
    int fh = bh;
    // Compares the proportions of box and picture by cross-multiplying, without fractions. For
    // 300x400 in a 200x200 box, 80000 > 60000, so the height binds: fw = 150 and fx = 25. For
    // 400x300 the width binds: fh = 150 and fy = 25.
    if (int64_t(bw) * ph > int64_t(pw) * bh) {
        fw = MulDiv(bh, pw, ph);
        fx = (bw - fw) / 2;
    } else {
        fh = MulDiv(bw, ph, pw);
        fy = (bh - fh) / 2;
    }
    // A picture far thinner than the box still keeps one pixel.
    fw = std::max(fw, 1);
    fh = std::max(fh, 1);
    const QColor bg = FromWindowsColor(background);
    QImage out(crop ? fw : bw, crop ? fh : bh, QImage::Format_RGB32);
    if (out.isNull()) {
        return {};
    }
    out.fill(bg);
    const QImage scaled =
        (fw == pw && fh == ph) ? picture : picture.scaled(fw, fh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&out);
    painter.drawImage(crop ? 0 : fx, crop ? 0 : fy, scaled);
    // Painting has to end before the image is returned, as the painter is still active on it until
    // then.
    painter.end();
    return out;
}

QImage DrawFit(const QImage &picture, int boxWidth, int boxHeight, bool crop)
{
    return DrawFit(picture, boxWidth, boxHeight, crop, Settings().ThemeColors.Window);
}

QByteArray EncodeJpeg(const QImage &image, int quality)
{
    if (image.isNull()) {
        return {};
    }
    QByteArray out;
    QBuffer buffer(&out);
    if (!buffer.open(QIODevice::WriteOnly)) {
        return {};
    }
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(std::clamp(quality, 0, 100));
    // JPEG holds no alpha: flatten first so the writer sees plain pixels.
    const QImage rgb = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image;
    if (!writer.write(rgb)) {
        return {};
    }
    return out;
}

TCoverSizeOptions TCoverSizeOptions::FromSettings()
{
    const TSettings &s = Settings();
    TCoverSizeOptions o;
    o.Mode = s.CoverMode;
    o.Width = s.CoverWidth;
    o.Height = s.CoverHeight;
    o.Quality = s.CoverQuality;
    o.File = s.CoverFile;
    return o;
}

namespace {

void ReplaceFirstPicture(TMetaData &md, const QString &file)
{
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        return;
    }
    // The new picture is filled in before the record is touched, so a file that cannot be read
    // leaves the first picture as it was.
    auto art = std::make_unique<TEmbeddedArt>();
    if (!ReadWholeFile(file, art->PData)) {
        return;
    }
    art->MIME = MimeTypeFromExt(file);
    art->PType = 3;
    if (md.Pictures.empty()) {
        md.AddPicture(std::move(art));
        return;
    }
    art->CopyPictureInfo(*md.Pictures.front());
}

} // namespace

void ApplyCoverSizeMode(TMetaData &md, const TCoverSizeOptions &options)
{
    if (options.Mode == 7) {
        ReplaceFirstPicture(md, options.File);
        return;
    }
    int boxWidth = 0;
    int boxHeight = 0;
    if (options.Mode >= 1 && options.Mode <= 4) {
        boxWidth = boxHeight = 100 + 100 * options.Mode;
    } else if (options.Mode == 5) {
        // The fit divides by the box: a box without height is the default
        // one, and so is a negative width; a width of 0 keeps meaning "own
        // size".
        boxWidth = options.Width < 0 ? 600 : options.Width;
        boxHeight = options.Height <= 0 ? 600 : options.Height;
    } else if (options.Mode != 6) {
        return;
    }
    for (const auto &pic : md.Pictures) {
        if (!pic) {
            continue;
        }
        // Only the header is read here, so a picture that already fits costs no decoding. The
        // width alone decides: with a box of 300, a picture 300 wide stays whatever its height.
        const int width = MeasurePicture(pic->PData, pic->MIME).Width;
        // A box width of 0, from mode 6 or from a width of 0 in mode 5, lets every picture
        // through, and DrawFit() then keeps its own size.
        if (!(boxWidth < width || boxWidth == 0)) {
            continue;
        }
        QImage image;
        LoadPictureInfo(pic->PData, &image);
        if (image.isNull()) {
            continue;
        }
        const QByteArray jpeg = EncodeJpeg(DrawFit(image, boxWidth, boxHeight, true), options.Quality);
        if (jpeg.isEmpty()) {
            continue;
        }
        // Bytes and MIME type change together, and only once decoding and encoding have both
        // succeeded.
        pic->PData = jpeg;
        pic->MIME = QStringLiteral("image/jpeg");
    }
}

void ApplyCoverSizeMode(TMetaData &md)
{
    ApplyCoverSizeMode(md, TCoverSizeOptions::FromSettings());
}
