/*
 * Runs a tool's step over a work list and carries each outcome to the window. Start resets the
 * counters and passes control to the batch run, which calls back into runStep for one file at a
 * time; there the step's result becomes a row refresh, a possible log line and a signal. The host
 * is copied, but what it points to must outlive the run, and its busy state must not be null.
 */
#include "tools/toolrun.h"

#include "metadata/bridge/bridge.h"
#include "metadata/bridge/undo.h"
#include "script/settings.h"
#include "ui/main/core/language.h"
#include "ui/main/core/resultslog.h"

TMetaDataList &TToolHost::Undo() const
{
    return undo ? *undo : UndoList();
}

void TToolHost::CleanUndo(const QString &captionKey) const
{
    if (undoClean) {
        undoClean(captionKey);
    } else {
        Undo().clear();
    }
}

bool TToolHost::UpdateListItem(const QString &fileName, const QString &newName, bool reread, bool passed) const
{
    return updateListItem && updateListItem(fileName, newName, reread, passed);
}

TToolRun::TToolRun(const TToolHost &host, QStringList files, Step step, TToolRunOptions options, QObject *parent)
    : QObject(parent), host_(host), step_(std::move(step)), options_(std::move(options)),
      run_(new TBatchRun(
          *host.busy, std::move(files), [this](const QString &fn) { return runStep(fn); }, this))
{
    // The tool's prologue is looked up when this runs, not now, so SetPrologue may follow
    // construction as long as it precedes Start.
    run_->SetPrologue([this] {
        if (!options_.undoKey.isEmpty()) {
            host_.CleanUndo(options_.undoKey);
        }
        if (prologue_) {
            prologue_();
        }
    });
    connect(run_, &TBatchRun::finished, this, [this](const TBatchReport &report) {
        Settings().ProgressCounter = 1;
        Q_EMIT finished(report);
    });
}

TToolRun::~TToolRun() = default;

bool TToolRun::Start(bool autoStep)
{
    index_ = 0;
    partial_ = false;
    Settings().ProgressCounter = 1;
    return run_->Start(autoStep);
}

bool TToolRun::StepOnce()
{
    return run_->StepOnce();
}

bool TToolRun::Running() const
{
    return run_->Running();
}

const TBatchReport &TToolRun::Report() const
{
    return run_->Report();
}

TBatchResult TToolRun::runStep(const QString &fileName)
{
    const int index = index_++;
    Settings().ProgressCounter = index + 1;
    const uint64_t dropped = UndoEntriesDropped();
    const TToolStep step = step_(fileName, index);
    // The drop count is compared around this one step, and partial_ then stays set, so a run logs
    // the warning once however many entries go.
    if (!partial_ && UndoEntriesDropped() != dropped) {
        partial_ = true;
        if (host_.log) {
            LogRow row;
            row.t2 = GetLangStr(QStringLiteral("str_undo_partial"));
            host_.log->AddRow(std::move(row));
        }
    }
    // Unchanged counts as passed here and clears a failure mark; Skipped leaves the row as it was.
    if (options_.updateRows && step.result != TBatchResult::Skipped) {
        host_.UpdateListItem(fileName, step.newName, step.reread, step.result != TBatchResult::Failed);
    }
    Q_EMIT fileDone(fileName, step);
    return step.result;
}
