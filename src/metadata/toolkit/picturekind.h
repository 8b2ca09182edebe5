#pragma once

// What kind of picture a tag holds, told from its bytes alone: the tag
// readers, the picture loader and the writers decide it the same way.

#include <QByteArrayView>
#include <QString>

enum class TPictureKind { Unknown, Jpeg, Png, Gif, Bmp, Webp };

// The kind told by the first byte, as the picture loader decides it
// ($FF JPEG, $89 PNG, "G" GIF, "B" BMP, "R" WebP).
TPictureKind SniffPicture(QByteArrayView data);
// "image/jpeg", ...; empty for Unknown.
QString PictureKindMime(TPictureKind kind);

// The MIME type of picture bytes, Unknown giving the given one (the tags
// that carry no type of their own take an unknown picture for JPEG).
QString PictureMimeOf(QByteArrayView data, const QString &unknown = QStringLiteral("image/jpeg"));
