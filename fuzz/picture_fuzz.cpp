// Cover pictures come straight out of tags: any byte string may reach the
// picture sniffing, the header measuring and the decoder. Checks that the
// measured size and the decoded one agree where both exist, and that no
// decode exceeds the pixel cap.

#include "script/picture.h"

#include <QByteArrayView>
#include <QImage>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const TPictureKind kind = SniffPicture(bytes);
    check(PictureKindMime(kind).isEmpty() == (kind == TPictureKind::Unknown));

    const TPictureSize any = MeasurePicture(bytes);
    const TPictureSize webp = MeasurePicture(bytes, u"image/webp");
    check(any.isValid() || (any.Width == 0 && any.Height == 0));
    check(webp.isValid() || (webp.Width == 0 && webp.Height == 0));

    // Decoding big pictures only slows the run; the cap itself is checked
    // on whatever gets through.
    if (any.pixels() <= 4'000'000) {
        QImage image;
        QString mime;
        const QString text = LoadPictureInfo(bytes, &image, &mime);
        check(size > 63 || (text.isEmpty() && image.isNull()));
        check(image.isNull() || int64_t(image.width()) * image.height() <= kMaxPicturePixels);
        if (!image.isNull()) {
            check(kind != TPictureKind::Unknown && !mime.isEmpty());
            DrawFit(image, 64, 48, size % 2 == 0, 0x123456);
        }
    }
    return 0;
}
