/*
 * Recognises a picture's format by its first byte alone and gives the matching MIME type. The rest
 * of the data is not examined, so a result says nothing about whether the picture is complete.
 */
#include "metadata/toolkit/picturekind.h"

TPictureKind SniffPicture(QByteArrayView data)
{
    // Must come first: the switch reads byte 0.
    if (data.isEmpty()) {
        return TPictureKind::Unknown;
    }
    switch (uint8_t(data[0])) {
    case 0xFF:
        return TPictureKind::Jpeg;
    case 0x89:
        return TPictureKind::Png;
    case 'G':
        return TPictureKind::Gif;
    case 'B':
        return TPictureKind::Bmp;
    case 'R':
        return TPictureKind::Webp;
    default:
        return TPictureKind::Unknown;
    }
}

QString PictureKindMime(TPictureKind kind)
{
    switch (kind) {
    case TPictureKind::Jpeg:
        return QStringLiteral("image/jpeg");
    case TPictureKind::Png:
        return QStringLiteral("image/png");
    case TPictureKind::Gif:
        return QStringLiteral("image/gif");
    case TPictureKind::Bmp:
        return QStringLiteral("image/bmp");
    case TPictureKind::Webp:
        return QStringLiteral("image/webp");
    default:
        return {};
    }
}

// The caller's fallback is returned for empty data as well as for an unrecognised first byte.
QString PictureMimeOf(QByteArrayView data, const QString &unknown)
{
    const TPictureKind kind = SniffPicture(data);
    return kind == TPictureKind::Unknown ? unknown : PictureKindMime(kind);
}
