#pragma once

// The frame every batch tool runs in: the files of the work list one per turn
// of the event loop (TBatchRun underneath: busy state, progress, a Cancel
// seen between two files, nothing pumped from inside a loop), the undo list
// emptied under the tool's caption first, each file's list entry refreshed
// with what the step says became of it, and a line in the results log when
// the undo list's picture bound dropped entries, so that the user knows Undo
// no longer covers the whole command.
//
// A tool supplies the step: read, change, write (SaveMetaData with undo) or
// move (FileOperationEx with RecordUndo), add its log rows to Host.log, and
// say what it did. For example, a tag command:
//
//     TToolRunOptions o;
//     o.undoKey = QStringLiteral("str_undo_change");
//     auto *run = new TToolRun(host, work, [](const QString &fn, int) {
//         auto md = ReadMetaData(fn, true);
//         ... change *md ...
//         TToolStep s;
//         s.result = SaveMetaData(fn, *md, false, true, true) ? TBatchResult::Written : TBatchResult::Failed;
//         return s;
//     }, o, parent);
//     connect(run, &TToolRun::finished, ...);   // the window refills the editor
//     run->Start();
//
// A renamer's step returns the new name (TToolStep::newName, reread false),
// and the entry takes it. Main thread only.

#include "tools/toolhost.h"
#include "ui/main/core/batchrun.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// What one step did to its file.
struct TToolStep {
    TBatchResult result = TBatchResult::Unchanged;
    // The file's full name now, when the step moved or renamed it.
    QString newName;
    // The entry reads the file again (its tags changed).
    bool reread = true;
};

struct TToolRunOptions {
    // The caption the undo list is emptied under before the first file:
    // "str_undo_change" for commands that change tags, "str_undo_file" for
    // those that move or rename. Empty: the undo list is left alone (the
    // list export).
    QString undoKey;
    // The list entries follow each step (off: the tool changes no file).
    bool updateRows = true;
};

class TToolRun : public QObject {
    Q_OBJECT
public:
    // The step gets the file's full name and its index in the work list;
    // meanwhile the patterns' "%_counter%" is Index + 1.
    using Step = std::function<TToolStep(const QString &fileName, int index)>;

    TToolRun(const TToolHost &host, QStringList files, Step step, TToolRunOptions options = {},
             QObject *parent = nullptr);
    ~TToolRun() override;

    // Runs before the first file, after the undo list was emptied (a tool
    // sets up the log's columns here).
    void SetPrologue(std::function<void()> prologue) { prologue_ = std::move(prologue); }

    // Refused (false) when there are no files or anything else runs; else
    // the busy state begins and the files follow, one per turn of the event
    // loop (AutoStep) or one per StepOnce.
    bool Start(bool autoStep = true);
    bool StepOnce();
    bool Running() const;
    const TBatchReport &Report() const;
    // The undo list's picture bound dropped entries during the run.
    bool UndoPartial() const { return partial_; }

Q_SIGNALS:
    void fileDone(const QString &fileName, const TToolStep &step);
    void finished(const TBatchReport &report);

private:
    TBatchResult runStep(const QString &fileName);

    TToolHost host_;
    Step step_;
    TToolRunOptions options_;
    std::function<void()> prologue_;
    TBatchRun *run_;
    int index_ = 0;
    bool partial_ = false;
};
