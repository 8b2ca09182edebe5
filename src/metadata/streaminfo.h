#pragma once

// The technical values of a file's audio stream, copied from the stream
// reader that the reader set ran into the record, and the one- or two-line
// summary of them in `_info` that the list and the editor show.

#include <QString>

class TMetaData;
class TMetaInfo;
class TAACfmtInfo;
class TAIFFfmtInfo;
class TDSDIFFfmtInfo;
class TDSDfmtInfo;
class TFLACfmtInfo;
class TMP4fmtInfo;
class TMPPfmtInfo;
class TMonkeyfmtInfo;
class TMpgfmtInfo;
class TOFRfmtInfo;
class TOGGfmtInfo;
class TTTAfmtInfo;
class TWAVfmtInfo;
class TWMAfmtInfo;
class TWVfmtInfo;

// For the format code Typ (GetFileType) and a reader that found a valid
// stream: sets Samplerate, Time, Bitrate and the other stream fields of the
// record and writes `_info` (size, length, then the format's own pieces; CR
// splits the two lines). Needs the record's Size. False, and the record left
// as it was, when the format has no reader or its stream is not valid.
bool SetStreamValues(TMetaData &md, const TMetaInfo &info, const QString &typ);

// The same for one reader (the table of formats names one per format).
bool StreamValues(TMetaData &md, const TMpgfmtInfo &r);
bool StreamValues(TMetaData &md, const TOGGfmtInfo &r);
bool StreamValues(TMetaData &md, const TFLACfmtInfo &r);
bool StreamValues(TMetaData &md, const TWMAfmtInfo &r);
bool StreamValues(TMetaData &md, const TMP4fmtInfo &r);
bool StreamValues(TMetaData &md, const TMPPfmtInfo &r);
bool StreamValues(TMetaData &md, const TMonkeyfmtInfo &r);
bool StreamValues(TMetaData &md, const TAACfmtInfo &r);
bool StreamValues(TMetaData &md, const TWVfmtInfo &r);
bool StreamValues(TMetaData &md, const TOFRfmtInfo &r);
bool StreamValues(TMetaData &md, const TTTAfmtInfo &r);
bool StreamValues(TMetaData &md, const TWAVfmtInfo &r);
bool StreamValues(TMetaData &md, const TAIFFfmtInfo &r);
bool StreamValues(TMetaData &md, const TDSDfmtInfo &r);
bool StreamValues(TMetaData &md, const TDSDIFFfmtInfo &r);
