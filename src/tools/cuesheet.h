#pragma once

// Tags from a CUE sheet. The sheet is read by its TRACK blocks: the lines
// before the first TRACK are the album's (PERFORMER, TITLE), each block's
// own PERFORMER and TITLE are its track's, and a track without a PERFORMER
// takes the album's. "REM GENRE" and "REM DATE" count wherever they stand
// (the last one wins). Words are separated by blanks and tabs; values lose
// their double quotes. The text is decoded by its byte-order mark, else as
// strict UTF-8, else in the ANSI code page.
//
// Track i of the sheet goes to the i-th selected file; files beyond the
// last track are left alone. Every field of a file is replaced by the
// track's (its pictures stay), and the undo copies join what the undo list
// already holds.

#include "metadata/metadata.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

struct TCueTrack {
    QString performer; // the album's when the block names none
    QString title;     // empty when the block names none
};

struct TCueSheet {
    bool read = false; // false: the file could not be read
    QString albumPerformer;
    QString albumTitle;
    QString genre;
    QString date;
    std::vector<TCueTrack> tracks;
};

// Sheets larger than this are no CUE sheets; they are refused.
inline constexpr qint64 kMaxCueSheetBytes = 4 * 1024 * 1024;

TCueSheet ParseCueSheet(const QString &text);
// Decodes Bytes as the header says and parses them.
TCueSheet ParseCueSheetBytes(const QByteArray &bytes);
TCueSheet ReadCueSheet(const QString &fileName);

// The fields of track Index (from 0) for the file: ALBUMARTIST, ARTIST,
// ALBUM, TITLE, GENRE, YEAR through the user's transformation scripts, TRACK
// and TOTALTRACKS as two digits at least; an empty value is left out.
std::unique_ptr<TMetaData> CueTrackRecord(const TCueSheet &sheet, int index, const QString &fileName);
