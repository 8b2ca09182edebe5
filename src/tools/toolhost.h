#pragma once

// What a batch tool reaches of the main window while it runs: the busy
// state, the results log, the undo list and the file list's rows. The window
// hands out one (TMain::ToolHost); a test or the probe builds its own from a
// BusyState, a ResultsLog, an undo list and a FileList of its own. Every
// member but Busy may be empty; all of it lives on the main thread.

#include "metadata/metadata.h"

#include <QString>

#include <functional>

class BusyState;
class ResultsLog;

struct TToolHost {
    BusyState *busy = nullptr;
    // The rows a tool leaves; none: no log.
    ResultsLog *log = nullptr;
    // The undo list; null: UndoList().
    TMetaDataList *undo = nullptr;
    // Empties the undo list before a command and names it (a language key,
    // the Undo button's hint). Empty: the list is only emptied.
    std::function<void(const QString &captionKey)> undoClean;
    // Refreshes the list entry named FileName: NewName (when not empty)
    // renames it, Reread reads the file again, Passed clears or sets its
    // failure mark. False when no entry has that name.
    std::function<bool(const QString &fileName, const QString &newName, bool reread, bool passed)> updateListItem;
    // A file back under a name no entry shows (an undone move out of the
    // list, a file restored from the trash): the list may show it again.
    std::function<void(const QString &fileName)> relist;
    // A folder now has another name: the entries below it, the work path and
    // the start folder follow.
    std::function<void(const QString &oldFolder, const QString &newFolder)> folderRenamed;
    // Asked before items that the trash cannot take are deleted for good.
    std::function<bool(const QString &path)> confirmPermanentDelete;

    TMetaDataList &Undo() const;
    // UndoClean when set, else empties the undo list.
    void CleanUndo(const QString &captionKey) const;
    bool UpdateListItem(const QString &fileName, const QString &newName, bool reread, bool passed) const;
};
