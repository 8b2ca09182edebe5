#pragma once

// A batch command over the selected files, run on the main thread one file
// per turn of the event loop: between two files the window stays live, so a
// Cancel is seen there, and nothing ever pumps events from inside a loop.
// Each step gets the file's name and says what became of it.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class BusyState;

enum class TBatchResult {
    Written,   // the file (or its companion file) was written
    Unchanged, // nothing had to change; counts as done
    Failed,    // the write failed: the file's row is marked
    Skipped,   // nothing to do for this file; its row is left alone
};

struct TBatchReport {
    int written = 0;
    int unchanged = 0;
    int skipped = 0;
    QStringList failed;
    bool cancelled = false;
};

class TBatchRun : public QObject {
    Q_OBJECT
public:
    using Step = std::function<TBatchResult(const QString &fileName)>;

    TBatchRun(BusyState &busy, QStringList files, Step step, QObject *parent = nullptr);

    // Before the first file (empties the undo list, for a command that
    // changes tags).
    void SetPrologue(std::function<void()> prologue) { prologue_ = std::move(prologue); }

    // Enters the busy state and runs the files, one per turn of the event
    // loop (AutoStep) or one per call of StepOnce. Refused (false) when there
    // are no files or another command, a walk or a scan runs.
    bool Start(bool autoStep = true);
    // Runs the next file; false once the run has ended.
    bool StepOnce();
    bool Running() const { return running_; }
    const TBatchReport &Report() const { return report_; }

Q_SIGNALS:
    // After each file that was not skipped (the list re-reads its row).
    void fileDone(const QString &fileName, TBatchResult result);
    void finished(const TBatchReport &report);

private:
    void finish();

    BusyState &busy_;
    QStringList files_;
    Step step_;
    std::function<void()> prologue_;
    int next_ = 0;
    bool running_ = false;
    bool autoStep_ = true;
    TBatchReport report_;
};
