#pragma once

// The editor's save command: the changes of the editor go into every file of
// the work list, each save keeping an undo copy, one file after another on
// the main thread with the progress bar; a cancel is seen between files.

#include "metadata/metadata.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class BusyState;
class TEditorModel;

// Empties the undo list and names the command whose changes it will hold
// (a language key for the Undo button's hint).
void UndoClean(const QString &captionKey);
QString UndoCaptionKey();

struct TEditorSaveReport {
    bool started = false; // false: refused (nothing to save, or busy)
    int written = 0;
    QStringList failed;
    bool cancelled = false;
};

// Called after each file with whether its save succeeded (the list re-reads
// the file and marks a failure).
using TSaveFileDone = std::function<void(const QString &fileName, bool passed)>;

// The window's busy state as the save sees it.
struct TBusyHooks {
    std::function<bool()> stopped; // true while idle or after a cancel
    std::function<void()> start;
    std::function<void()> stop;
    // Step Pos of Max; lets pending events run (a cancel is seen after it).
    std::function<void(const QString &msg, int max, int pos)> gauge;
    // Empties the undo list for a command (UndoClean when not set).
    std::function<void(const QString &captionKey)> undoClean;
};
TBusyHooks BusyHooks(BusyState &busy);

// Saves the editor into the files, in order. Refused while another command,
// a walk or a scan runs. Undo receives the undo copies (the process's undo
// list when null).
TEditorSaveReport SaveEditorFiles(const TEditorModel &editor, const QStringList &workList, const TBusyHooks &busy,
                                  const TSaveFileDone &done, TMetaDataList *undo = nullptr);
TEditorSaveReport SaveEditorFiles(const TEditorModel &editor, const QStringList &workList, BusyState &busy,
                                  const TSaveFileDone &done, TMetaDataList *undo = nullptr);

// The row to select after a save of one selected row: the row after it in
// tree order, the first file of a group when that row is a group row; -1
// when there is none. IsGroup holds one flag per row in tree order.
int NextFileRow(const std::vector<bool> &isGroup, int selected);
