/*
 * Runs a step over a list of files while BusyState is held busy. StepOnce handles one file and,
 * with autoStep_, posts a zero timer for the next, so control returns to the event loop in
 * between. A stop raised meanwhile is noticed when StepOnce next begins, and each way a run ends
 * goes through finish().
 */
#include "ui/main/core/batchrun.h"

#include "ui/main/core/busystate.h"
#include "ui/main/core/language.h"

#include <QTimer>

TBatchRun::TBatchRun(BusyState &busy, QStringList files, Step step, QObject *parent)
    : QObject(parent), busy_(busy), files_(std::move(files)), step_(std::move(step))
{
}

bool TBatchRun::Start(bool autoStep)
{
    // Tested before anything is reset, so a refused call leaves a current run and the last report
    // untouched.
    if (running_ || files_.isEmpty() || !busy_.Stopped()) {
        return false;
    }
    autoStep_ = autoStep;
    running_ = true;
    next_ = 0;
    report_ = TBatchReport();
    if (prologue_) {
        prologue_();
    }
    // No pump here: the click that started the command may sit in a slot
    // that also receives worker signals.
    busy_.Func_Start(false);
    if (autoStep_) {
        QTimer::singleShot(0, this, [this] { StepOnce(); });
    }
    return true;
}

bool TBatchRun::StepOnce()
{
    if (!running_) {
        return false;
    }
    if (busy_.Stopped()) {
        report_.cancelled = next_ < files_.size();
        finish();
        return false;
    }
    if (next_ >= files_.size()) {
        finish();
        return false;
    }
    const QString fn = files_[next_];
    // Advanced before the report, so progress counts from 1: the first of four files shows as 1 of
    // 4.
    ++next_;
    busy_.ReportProgress(GetLangStr(QStringLiteral("str_proc")), int(files_.size()), next_);
    const TBatchResult r = step_(fn);
    switch (r) {
    case TBatchResult::Written:
        ++report_.written;
        break;
    case TBatchResult::Unchanged:
        ++report_.unchanged;
        break;
    case TBatchResult::Failed:
        report_.failed.append(fn);
        break;
    case TBatchResult::Skipped:
        ++report_.skipped;
        break;
    }
    if (r != TBatchResult::Skipped) {
        Q_EMIT fileDone(fn, r);
    }
    if (next_ >= files_.size()) {
        finish();
        return false;
    }
    if (autoStep_) {
        QTimer::singleShot(0, this, [this] { StepOnce(); });
    }
    return true;
}

void TBatchRun::finish()
{
    if (!running_) {
        return;
    }
    running_ = false;
    // After a cancel the busy state has already ended; a second Func_Stop would send its signals
    // again.
    if (!busy_.Stopped()) {
        busy_.Func_Stop();
    }
    Q_EMIT finished(report_);
}
