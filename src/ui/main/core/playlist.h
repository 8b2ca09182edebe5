#pragma once

// Reading M3U, M3U8 and PLS playlists into the names of the files they list.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct TPlaylistResult {
    bool opened = false; // the playlist could be read at all
    QStringList files;   // existing files of a supported type, in playlist order
};

// Reads the playlist. Lines are taken as they stand (never trimmed); empty
// lines and lines starting with "#" are skipped; a line starting with "File"
// (a PLS entry) stands for the text after its first "=". A relative name is
// taken against the playlist's folder. Only existing files of a supported
// type are listed; a file named twice is listed twice. Text without a
// byte-order mark is UTF-8 in an .m3u8 file; in other playlists it is UTF-8
// when it is valid UTF-8, else in the code page AnsiCodePage.
TPlaylistResult ReadPlaylist(const QString &fileName, int ansiCodePage);

// The decoding and line splitting of ReadPlaylist: by the byte-order mark
// (UTF-8, UTF-16 LE or BE), else as above. Lines end at CR, LF or CR LF.
QStringList DecodePlaylistLines(const QByteArray &data, bool utf8WithoutBom, int ansiCodePage);

// Playlists larger than this are refused: no real one comes near it.
inline constexpr qint64 kPlaylistSizeLimit = qint64(64) << 20;
