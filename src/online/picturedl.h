#pragma once

// Downloaded pictures: the thumbnails of the results and the covers saved
// to files. Main thread (the answers' handlers), QImage only.
//
// Nothing downloaded is trusted: bytes count as a picture only when they
// start with the full signature of a JPEG, PNG, GIF, BMP or WebP file, and
// the picture's kind is taken from them, never from the server's word or
// the address. Anything else (an error page answered with 200, a truncated
// body) makes a blank thumbnail and is never saved.
//
// Thumbnails keep their places: every thumbnail request appends exactly one
// square to the results, a blank one on any failure, so that the n-th
// request lands at index n (see webresults.h).

#include "metadata/toolkit/picturekind.h"
#include "online/lookuphooks.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QString>

#include <cstdint>

class TOnlineSession;
class TWebResults;

// The kind whose whole signature Bytes start with: FF D8 FF (JPEG), the
// eight bytes of PNG, "GIF87a" or "GIF89a", "BM" with a header size that
// fits, "RIFF" .... "WEBP". Unknown for anything else.
TPictureKind DownloadedPictureKind(QByteArrayView bytes);

// A square of Side pixels: the picture fitted into it, proportions kept, on
// Background ($BBGGRR); Background alone when Source is not a picture of a
// known kind or does not decode (Blank is then true).
QImage MakeThumbnail(QByteArrayView source, int side, uint32_t background, bool *blank = nullptr);

// Appends the thumbnail of Source to Results (its side and background);
// null Source: a failed download, a blank square.
void AddThumbnail(TWebResults &results, const QByteArray *source);

// The extension of a kind's files, with its dot: ".jpg", ".png", ".gif",
// ".bmp", ".webp"; empty for Unknown.
QString PictureExtension(TPictureKind kind);

// FileName with its extension made to fit Kind: a picture extension of
// another kind is replaced (".jpg" for PNG bytes becomes ".png"); a name
// without one, or with another extension the user chose, is kept. The name
// stays as it is when the new one would be too long.
QString PictureFileNameFor(const QString &fileName, TPictureKind kind);

// The base of a cover file's name made from text that holds data of a
// server (the cover-name pattern over a found release): made safe as one
// name, never hidden, never empty (Fallback then), and short enough that the
// base, an index of up to Reserve characters and the longest picture
// extension stay within 255 bytes.
QString CoverBaseName(const QString &text, const QString &fallback = QStringLiteral("cover"), int reserve = 4);

enum class TSaveOutcome {
    Saved,
    Empty,       // no body: nothing written
    NotAPicture, // nothing written
    WriteFailed, // nothing left behind
};
// Writes Body whole to FileName (its extension fitted to the picture's
// kind), creating or replacing the file in one step: a failure leaves the
// file that was there. SavedAs receives the name written.
TSaveOutcome SavePicture(const QString &fileName, const QByteArray &body, QString *savedAs = nullptr);

// Puts the thumbnail and picture-saving handlers on Session: an answered
// thumbnail is added to Results, a failed one gives a blank square; an
// answered picture is saved to the request's Param. A write that fails is
// not reported (the next picture of the operation is still fetched); bytes
// that are no picture are said in the panel's status line.
void InstallPictureHandlers(TOnlineSession &session, TWebResults &results, TLookupHooks hooks);
