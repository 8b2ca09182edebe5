#pragma once

// The technical values of a file's audio stream, copied from the stream
// reader that the reader set ran into the record, and the one- or two-line
// summary of them in `_info` that the list and the editor show.

#include <QString>

class TMetaData;
class TMetaInfo;

// For the format code Typ (GetFileType) and a reader that found a valid
// stream: sets Samplerate, Time, Bitrate and the other stream fields of the
// record and writes `_info` (size, length, then the format's own pieces; CR
// splits the two lines). Needs the record's Size. False, and the record left
// as it was, when the format has no reader or its stream is not valid.
//
// A new format reader adds one block to the dispatch in streaminfo.cpp.
bool SetStreamValues(TMetaData &md, const TMetaInfo &info, const QString &typ);
