#pragma once

// What a drop of files and folders on the file list or the results log does.
// Refused while a batch command runs; otherwise a running walk or scan is
// stopped, the list is emptied (or, with Ctrl, kept and appended to), and
// the dropped items are listed in drop order by one walk on the walk's
// thread: a folder is walked like an opened one (never following a link to
// a folder), an .m3u, .m3u8 or .pls playlist (in any case) is read, any
// other path is offered as a file. One tag scan follows.
//
// Paths are taken whole: a cut-off path could name another existing folder.

#include "ui/main/core/fileworkers.h"

#include <QString>
#include <QStringList>

#include <functional>

// The playlist extensions a drop opens, compared without regard to case.
bool IsDroppedPlaylist(const QString &path);

// A walk over the dropped Paths (full names) in their order: folders through
// FolderWalk, playlists read in the code page AnsiCodePage, other paths
// handed on as they are (the list keeps the supported ones).
FolderWalkFn DroppedItemsWalker(const QStringList &paths, int ansiCodePage, FolderWalkFn folderWalk);

struct DropHooks {
    // The file list's tab to the front.
    std::function<void()> showFileList;
    // Ctrl, or a playlist among the items: the list keeps its order through
    // the next sort (once).
    std::function<void()> keepOrder;
    // The folder box is empty.
    std::function<bool()> workPathEmpty;
    // The current folder becomes Folder (with a trailing "/").
    std::function<void(const QString &folder)> setWorkPath;
};

enum class DropOutcome {
    Refused, // a batch command runs: nothing changed
    Empty,   // nothing was dropped
    Walking, // the walk runs; the scan follows it
};

// Append is the Ctrl key's state. The list is the workers' own.
DropOutcome DropFiles(FileWorkers &workers, int listCount, const QStringList &paths, bool append,
                      int ansiCodePage, const DropHooks &hooks);
