#pragma once

// The picture loader: recognises cover pictures (JPEG, PNG, GIF, BMP, WebP)
// by their content, measures them from their headers, decodes them, fits
// them into a box and applies the cover size mode before a save.
//
// Everything here is safe on any thread (QImage, never a screen pixmap), and
// nothing throws or fails with an error: a picture that cannot be read gives
// a size of 0x0 or an empty image. The only QtGui user of the library; this
// header stays free of QtGui includes, callers that handle the decoded image
// include <QImage> themselves.

#include "metadata/toolkit/picturekind.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>

class QImage;
class TMetaData;

struct TPictureSize {
    int Width = 0;
    int Height = 0;
    bool isValid() const { return Width > 0 && Height > 0; }
    int64_t pixels() const { return int64_t(Width) * Height; }
};

// Decoding stops short of pictures with more pixels than this, whatever the
// header claims (a 4-byte pixel each: 240 MB at most).
constexpr int64_t kMaxPicturePixels = 60'000'000;

// A picture's size from its header alone, without decoding the body: the
// JPEG frame header, the PNG IHDR, the GIF logical screen, the BMP info
// header, WebP through libwebp's size query; other kinds Qt reads through
// its own header reader. 0x0 when the header cannot be read.
TPictureSize MeasurePicture(QByteArrayView data);
// The same with the picture's MIME type as stored: "image/webp" (any case)
// asks the WebP size query only, as the tag reader describes covers.
TPictureSize MeasurePicture(QByteArrayView data, QStringView mime);

// The text shown under a cover: kind ("JPEG", "PNG", "GIF", "Bitmap",
// "WEBP", or "Corrupted data or unknown format. "), CR LF, width "x" height,
// CR LF, the size in bytes as text. Empty for 63 bytes or fewer. Decoded
// receives the picture (a null image when it does not decode), Mime the MIME
// type of the first byte's kind (empty when unknown).
QString LoadPictureInfo(QByteArrayView data, QImage *decoded = nullptr, QString *mime = nullptr);

// Scales Picture into a box of BoxWidth x BoxHeight keeping its aspect ratio
// (a box without width is the picture's own size). With Crop the result is
// the fitted area only; without it the fitted picture is centred on the box
// and the rest is Background (a Windows colour value $BBGGRR). Transparent
// parts show the background too.
QImage DrawFit(const QImage &picture, int boxWidth, int boxHeight, bool crop, uint32_t background);
// The same on the theme's window colour.
QImage DrawFit(const QImage &picture, int boxWidth, int boxHeight, bool crop);

// The cover size mode applied to a record's pictures before they are written:
// 1-4 shrink pictures wider than 200..500 pixels into that square, 5 into
// Width x Height, 6 re-encode every picture as JPEG at its own size, 7 put
// the picture file File in place of the first picture; 0 leaves them.
struct TCoverSizeOptions {
    int Mode = 0;
    int Width = 600;
    int Height = 600;
    int Quality = 70;
    QString File;
    // CoverMode, CoverWidth, CoverHeight, CoverQuality and CoverFile.
    static TCoverSizeOptions FromSettings();
};
void ApplyCoverSizeMode(TMetaData &md, const TCoverSizeOptions &options);
void ApplyCoverSizeMode(TMetaData &md);

// Encodes a picture as JPEG at Quality (0-100); empty when it cannot.
QByteArray EncodeJpeg(const QImage &image, int quality);
