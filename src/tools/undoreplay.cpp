/*
 * Plays the undo list back newest first and returns to it what could not be undone. Start takes
 * the entries over and enters the busy state; each StepOnce then plays one through
 * ReplayUndoEntry, hands the outcome to refreshList and either drops the entry or sets it aside in
 * kept_. Once next_ falls below zero, finish restores the kept entries and ends the busy state.
 * Going backwards matters because a later move may start from the name an earlier one produced.
 */
#include "tools/undoreplay.h"

#include "metadata/bridge/bridge.h"
#include "tools/fileops.h"
#include "ui/main/core/busystate.h"
#include "ui/main/core/failures.h"
#include "ui/main/core/langformat.h"
#include "ui/main/core/language.h"
#include "ui/main/core/resultslog.h"

#include <QFileInfo>
#include <QTimer>

#include <cerrno>

TUndoOutcome ReplayUndoEntry(TMetaData &entry)
{
    TUndoOutcome out;
    out.from = entry.FileName();
    if (entry.unName.isEmpty()) {
        out.to = out.from;
        // A copy taken without pictures is marked by kPicturesUntouched, and the save is told so;
        // a count of 0 is not that mark and counts as pictures held.
        const bool pictures = entry.PicturesCount != TMetaData::kPicturesUntouched;
        if (!SaveMetaData(out.from, entry, false, !pictures, false)) {
            // The save reports just true or false, so the code is worked out afterwards: ENOENT
            // when the file is gone, EIO for the rest.
            out.code = QFileInfo::exists(out.from) ? EIO : ENOENT;
            out.message = out.code == ENOENT ? FileOpMessage(FileOp::Move, out.from, ENOENT)
                                             : SaveFailedText(out.from);
        }
        return out;
    }
    out.kind = entry._fop;
    out.to = entry.unName;
    if (entry._fop == kUndoTrashed) {
        out.code = RestoreFromTrash(out.from, out.to);
        if (out.code) {
            // On EEXIST the obstacle is the occupied old name, so the message names that one.
            out.message = FileOpMessage(FileOp::Move, out.code == EEXIST ? out.to : out.from, out.code);
        }
        return out;
    }
    // Moves, renames and folder renames alike: back under the exact old
    // name, making its folder again when it is gone, never replacing.
    const TFileOpResult r = FileOperationEx(out.from, out.to, FileOp::Move, FileOpFlags::RenamerCompanion, false);
    out.code = r.code;
    out.message = r.message;
    return out;
}

TUndoReplay::TUndoReplay(const TToolHost &host, QObject *parent) : QObject(parent), host_(host) {}

TUndoReplay::~TUndoReplay() = default;

bool TUndoReplay::Start(bool autoStep)
{
    TMetaDataList &undo = host_.Undo();
    if (running_ || undo.empty() || !host_.busy || !host_.busy->Stopped()) {
        return false;
    }
    // Off the list while they play: nothing played records entries of its
    // own, and what fails goes back at the end.
    entries_ = std::move(undo);
    // A moved-from list is not promised to be empty, so it is cleared explicitly.
    undo.clear();
    kept_.clear();
    report_ = TUndoReport();
    next_ = int(entries_.size()) - 1;
    running_ = true;
    autoStep_ = autoStep;
    progressText_ = GetLangStr(QStringLiteral("str_proc"));
    host_.busy->SetCancellable(false);
    host_.busy->Func_Start(false);
    if (autoStep_) {
        QTimer::singleShot(0, this, [this] { StepOnce(); });
    }
    return true;
}

bool TUndoReplay::StepOnce()
{
    if (!running_) {
        return false;
    }
    if (next_ < 0) {
        finish();
        return false;
    }
    const int count = int(entries_.size());
    std::unique_ptr<TMetaData> entry = std::move(entries_[size_t(next_)]);
    --next_;
    // next_ has already moved on: with 3 entries the first turn has next_ at 1 and reports 3 - 1 -
    // 1 = 1.
    host_.busy->ReportProgress(progressText_, count, count - next_ - 1);
    const TUndoOutcome outcome = ReplayUndoEntry(*entry);
    refreshList(outcome);
    if (outcome.Ok()) {
        ++report_.undone;
    } else {
        ++report_.kept;
        kept_.push_back(std::move(entry));
        if (host_.log) {
            LogRow row;
            row.t2 = outcome.from;
            row.t3 = GetLangStr(QStringLiteral("str_undo_failed"));
            row.stext = outcome.message;
            host_.log->AddRow(std::move(row));
        }
    }
    Q_EMIT entryDone(outcome);
    // The last entry ends the replay in the same turn, so StepOnce returns false although it
    // played one.
    if (next_ < 0) {
        finish();
        return false;
    }
    if (autoStep_) {
        QTimer::singleShot(0, this, [this] { StepOnce(); });
    }
    return true;
}

void TUndoReplay::refreshList(const TUndoOutcome &o)
{
    if (o.kind == 0) {
        host_.UpdateListItem(o.from, QString(), true, o.Ok());
        return;
    }
    if (!o.Ok()) {
        // The entry keeps its name, marked.
        host_.UpdateListItem(o.from, QString(), false, false);
        return;
    }
    // An entry listed under the name is a file's; a folder has none.
    if (o.kind != 2 && host_.UpdateListItem(o.from, o.to, false, true)) {
        return;
    }
    // Other kinds can concern a folder too, which shows on disk at the place it went back to,
    // hence the test on o.to; the disk is not asked when neither callback is set.
    if (o.kind == 2 || ((host_.folderRenamed || host_.relist) && QFileInfo(o.to).isDir())) {
        if (host_.folderRenamed) {
            host_.folderRenamed(o.from, o.to);
        }
    } else if (host_.relist) {
        host_.relist(o.to);
    }
}

void TUndoReplay::finish()
{
    if (!running_) {
        return;
    }
    running_ = false;
    entries_.clear();
    // Back in their order, oldest first, before whatever the list holds.
    TMetaDataList &undo = host_.Undo();
    // kept_ runs newest first, so inserting each at the front turns it round: C then A gives A, C.
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        undo.insert(undo.begin(), std::move(*it));
    }
    kept_.clear();
    host_.busy->Func_Stop();
    Q_EMIT finished(report_);
}
