#pragma once

// Removing whole tags, and the tag clipboard.
//
// A removal takes the file's full record (pictures included) onto the undo
// list first, under the picture bound every save obeys, then cuts the
// chosen tag kinds through the formats' own remove operations: the ID3v2
// tags at the start, the ID3v1 block, the APE tag, and for "every tag" the
// container's own tags (Ogg and FLAC comments and pictures, WMA, MP4, DSF,
// DSDIFF, WAV and AIFF). All of one file's cuts are one save: the file
// changes once, or, when any cut fails, not at all (and its undo copy is
// dropped again). With KeepDate the file keeps its access and modification
// times.
//
// The tag clipboard holds full records in the selection's order; Paste
// writes one record into every file, or records 1..n into the first n
// files, through SaveMetaData with undo. Main thread only.

#include "metadata/metadata.h"
#include "script/settings.h"
#include "tools/toolrun.h"

#include <QString>
#include <QStringList>

// What the removal dialog's check boxes choose, by the numbers its callers
// have always used.
namespace TagKinds {
inline constexpr int ID3v1 = 0;
inline constexpr int ID3v2 = 1;
inline constexpr int APE = 2;
inline constexpr int ID3v1AndID3v2 = 3;
inline constexpr int ID3v1AndAPE = 4;
inline constexpr int All = 5;
inline constexpr int ID3v2AndAPE = 7;
inline constexpr int None = -1;
} // namespace TagKinds

// The choice of the dialog's boxes: Complete, or all three single kinds,
// is every tag; no box at all is None.
int TagRemovalChoice(bool complete, bool id3v1, bool id3v2, bool ape);
// "id3v1", "id3v2", "ape", "all" (or "complete") joined by "," or "+"; None
// for an empty or unknown list.
int TagRemovalChoiceOf(const QString &list);

// Removes the chosen kinds from one file, its undo copy (with pictures) put
// on Undo first. Written when done (also when the file had none of them),
// Unchanged for None, Failed (file and Undo as they were) when a cut failed
// or the file cannot be read or written.
TBatchResult RemoveTags(const QString &fileName, int choice, TMetaDataList &undo, const TWriteOptions &options);

// The full records of Files (pictures included), in order, for the clipboard.
TMetaDataList CopyTags(const QStringList &files, const TReadOptions &options);

// Tag Cut of one file: its record onto the clipboard, then every tag removed
// as RemoveTags does.
TBatchResult CutTags(const QString &fileName, TMetaDataList &clipboard, TMetaDataList &undo,
                     const TWriteOptions &options);

// The clipboard record that the Index-th file of a paste gets (from 0); null
// for a file beyond the records (it is left alone).
const TMetaData *PasteSource(const TMetaDataList &clipboard, int index);
// Writes Record's fields and pictures into the file, with undo.
TBatchResult PasteTags(const QString &fileName, const TMetaData &record, TMetaDataList &undo,
                       const TWriteOptions &options);
