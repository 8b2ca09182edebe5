#pragma once

// The one road by which the program moves, copies, renames and deletes files
// and folders. Every batch tool goes through it, so its promises hold for all
// of them:
//
//  - Nothing is ever replaced. A target name that exists is refused (EEXIST),
//    or, with RenameOnCollision, the first free name "name (2).ext",
//    "name (3).ext", ... is taken, and the result says which. The test and the
//    rename are one step (renameat2 with RENAME_NOREPLACE); see posixfs.h for
//    file systems that lack it.
//  - A change of letter case alone ("song.mp3" -> "Song.mp3") is exempt from
//    the existence test only where both names are the same file (a folder on
//    a case-insensitive file system); elsewhere "Song.mp3" is another file
//    and is kept.
//  - Missing target folders are made.
//  - A move to another file system copies, checks the copy (size and CRC-32
//    of the bytes read back from the disk), and only then removes the source;
//    a failure anywhere removes the copy and keeps the source. A copy appears
//    under its name only once it is whole.
//  - A folder is never moved or copied into itself or below itself.
//  - Delete moves to the desktop's trash. Where the trash cannot take an item
//    the caller's ConfirmPermanentDelete is asked once per call; without it,
//    or on "no", nothing is deleted and the call is aborted.
//
// Main thread (it may append to the undo list); QtCore only, no dialog of its
// own: the caller shows messages and asks questions.

#include "metadata/metadata.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Operation codes.
namespace FileOp {
enum : int {
    Move = 1,
    Copy = 2,
    Delete = 3,
    Rename = 4,
};
} // namespace FileOp

// Flag bits as the callers pass them. Only these two change what happens;
// the others name the silence and confirmations the program always keeps
// (it never shows a dialog from here and always makes missing folders).
namespace FileOpFlag {
enum : int {
    Silent = 0x0004,
    RenameOnCollision = 0x0008, // take a free name rather than refuse
    NoConfirmation = 0x0010,
    AllowUndo = 0x0040, // delete: to the trash (without it: permanently)
    NoConfirmMkdir = 0x0200,
    NoErrorUi = 0x0400,
};
} // namespace FileOpFlag

// The usual flag sets.
namespace FileOpFlags {
enum : int {
    RenamerFile = 0x25C,      // a renamer's move or copy of an audio file
    RenamerCompanion = 0x254, // its companion files; Undo moving a file back
    RenamerFolder = 0x65C,    // a whole source folder's content
    TrashQuietly = 0x54,      // emptied folders to the trash
    UndoRename = 0x214,       // Undo renaming a file back
    ScriptCopy = 0x61C,       // script and template files into the scripts folder
    ScriptDelete = 0x14,      // deleting or renaming script files (permanently)
    Interactive = 0x40,       // the file list's Copy to, Move to and Delete
};
} // namespace FileOpFlags

// Result codes besides errno values.
inline constexpr int kFileOpDone = 0;
inline constexpr int kFileOpAborted = -1;

// The undo entry kind of an item sent to the trash (its FileName is the
// place in the trash). Moves (1), folder renames (2) and renames (4) use
// their operation code.
inline constexpr uint8_t kUndoTrashed = 3;

// What became of one source.
struct TFileOpItem {
    QString source;
    QString target; // where it is now (the free name taken); empty unless done
    int code = kFileOpDone;
    QString message; // for the log; empty when done
};

struct TFileOpResult {
    // 0 when every item was done, -1 when the call was aborted (a question
    // answered "no"), else the errno value of the first item that failed.
    int code = kFileOpDone;
    QString message;                // the first failure's text, empty when done
    QString finalName;              // the last item's target (one source: where it is now)
    std::vector<TFileOpItem> items; // per source, in order; items after an abort are absent
    bool Ok() const { return code == kFileOpDone; }
};

struct TFileOpOptions {
    // Asked, at most once per call, before items that the trash cannot take
    // are deleted for good; Path is the first of them. None: never.
    std::function<bool(const QString &path)> confirmPermanentDelete;
    // Where RecordUndo appends its entries; null: UndoList().
    TMetaDataList *undo = nullptr;
    // The kind the undo entries get (0: the operation's own code). The
    // folder-renaming tool records its renames as 2.
    uint8_t undoKind = 0;
};

// Performs Op on Src.
//  Src: one full path, or several joined by NUL characters.
//  Dst: for Move and Copy, the exact new full name of a single source, or a
//       folder to put the sources in when it ends in "/" (always so for
//       several sources); for Rename, the new name, of which only the last
//       component counts (the item stays in its folder); empty for Delete.
//  RecordUndo: each item moved or renamed (and, for Delete, each sent to the
//       trash) appends an undo entry: unName = where it was, FileName =
//       where it is now, _fop = its kind. Copies and permanent deletions are
//       never recorded.
// A move or rename whose target is its source is done with nothing to do
// and no entry; a copy onto itself is a copy onto a taken name.
TFileOpResult FileOperationEx(const QString &src, const QString &dst, int op, int flags, bool recordUndo,
                              const TFileOpOptions &options = {});

// The same, with the result code alone: 0 done, -1 aborted, else the errno
// value of the failure.
int FileOperation(const QString &src, const QString &dst, int op, int flags, bool recordUndo);

// The log's text for a failure of Op on Path with Code.
QString FileOpMessage(int op, const QString &path, int code);

// "name.ext" as the Nth free name is tried: "name (N).ext" (N from 2); a
// name without an extension gets the number at its end, a leading dot is
// part of the name (".hidden (2)").
QString CollisionName(const QString &fileName, int n);

// Appends a file-operation entry to Undo (for a tool that moves things
// itself): unName = OldName, FileName = NewName, _fop = Kind.
void PushFileUndo(TMetaDataList &undo, const QString &oldName, const QString &newName, uint8_t kind);

// Moves an item back from the trash to Original (never over an existing
// file) and removes its trash record. InTrash is where the trash put it.
// 0 or an errno value.
int RestoreFromTrash(const QString &inTrash, const QString &original);
