/*
 * Finds files and reads their tags on worker threads, and brings the results into the list on the
 * main thread in short slices. A walk posts batches of names, which onWalkPosted takes and
 * drainWalk lists; when the walk has ended, searchFinished starts the scan. The scan first gathers
 * its jobs from the list, then posts records that drainScan installs. Each worker carries a
 * generation number, so a post that arrives after its worker was stopped or replaced is ignored.
 * The busy state must be stopped for one phase before it is started for the next, and a stop
 * raised there reaches both workers.
 */
#include "ui/main/core/fileworkers.h"

#include "metadata/bridge/bridge.h"
#include "metadata/metainfo.h"
#include "metadata/toolkit/nativename.h"
#include "ui/main/core/busystate.h"
#include "ui/main/core/folderwalk.h"
#include "ui/main/core/growth.h"
#include "ui/main/core/langformat.h"
#include "ui/main/core/language.h"

#include <utility>

namespace {

// The main thread handles worker results for at most this long per turn of
// its event loop, so timers and input keep flowing during a scan.
constexpr qint64 DrainBudgetNs = 8'000'000;
// The clock is read only between chunks, so a turn can overrun the budget by the time one chunk
// takes. 150 names waiting are listed as 64, 64 and 22.
constexpr int DrainChunk = 64;

} // namespace

void WalkSupportedFiles(const QString &root, bool recurse, const std::function<void(const QString &)> &file,
                        const std::function<void(const QString &)> &folder, std::stop_token stop)
{
    TFolderWalkSink sink;
    sink.file = file;
    sink.folder = folder;
    // Both kinds of name go to one callback; FolderWalkThread::run sorts out those it must not
    // list by looking at the name itself.
    sink.unlisted = file;
    WalkFolder(root, recurse, sink, std::move(stop));
}

std::unique_ptr<TMetaData> ReadForScan(const QString &fileName, const TReadOptions &options)
{
    return ReadMetaData(fileName, true, options);
}

// Hands over all the jobs at position 0 and reports the whole list as covered, so gatherJobs is
// done after one call. A call at a later position adds nothing, since its entries were in the
// first answer. Jobs are appended to what the caller already holds.
int FileListPort::PendingReadsFrom(int position, int count, std::vector<ScanJob> &jobs) const
{
    (void)count;
    if (position == 0) {
        std::vector<ScanJob> all = PendingReads();
        jobs.insert(jobs.end(), std::make_move_iterator(all.begin()), std::make_move_iterator(all.end()));
    }
    return Count();
}

// ---------------------------------------------------------------------------

FileWorkerThread::FileWorkerThread(uint64_t generation, std::shared_ptr<const std::atomic<bool>> stopped)
    : generation_(generation), stopped_(std::move(stopped))
{
}

// Must be called by the destructor of each derived class: run() works on that class's members,
// which are already destroyed when the base destructor starts.
void FileWorkerThread::stopAndWait()
{
    RequestStop();
    wait();
    // QThread's own join is invisible to a race checker (Qt's locks are not
    // instrumented): this pairs with the store that ends run().
    (void)ranOut_.load(std::memory_order_acquire);
}

// Only asks and returns at once. The stop source reaches a walker through its token, while the
// interruption is seen by shouldStop.
void FileWorkerThread::RequestStop()
{
    stop_.request_stop();
    requestInterruption();
}

// Any one of three is enough: a stop of this worker alone, the busy state's shared flag, or an
// interruption of the thread.
bool FileWorkerThread::shouldStop() const
{
    return stop_.stop_requested() || stopped_->load(std::memory_order_acquire) || isInterruptionRequested();
}

// The connections to posted are queued, so the slot runs later on the main thread, when this
// worker may already have been replaced. The generation lets the slot tell.
void FileWorkerThread::notifyMainThread()
{
    Q_EMIT posted(generation_);
}

// ---------------------------------------------------------------------------

FolderWalkThread::FolderWalkThread(uint64_t generation, QString root, bool recurse, FolderWalkFn walker,
                                   std::shared_ptr<const std::atomic<bool>> stopped)
    : FileWorkerThread(generation, std::move(stopped)), root_(std::move(root)), recurse_(recurse),
      walker_(std::move(walker))
{
}

// The walk must be over before batch_ and the other members go.
FolderWalkThread::~FolderWalkThread()
{
    stopAndWait();
}

// Hands the names found so far to the main thread. Mail that has not been taken yet is added to,
// not overwritten, so a slow main thread loses no names; only the folder is replaced, as just the
// latest one is shown. Once set, ended stays set.
void FolderWalkThread::flush(bool ended)
{
    post([&] {
        if (mail_.names.isEmpty()) {
            mail_.names.swap(batch_);
        } else {
            mail_.names.append(batch_);
        }
        mail_.unlisted.append(unlisted_);
        mail_.folder = folder_;
        mail_.ended = mail_.ended || ended;
    });
    // After the swap batch_ holds the mail's empty list, after the append it still holds its
    // names; clearing serves both cases.
    batch_.clear();
    batch_.reserve(BatchNames);
    unlisted_.clear();
}

void FolderWalkThread::run()
{
    sinceFlush_.start();
    batch_.reserve(BatchNames);
    try {
        const auto onFile = [this](const QString &name) {
            if (HoldsEscapedBytes(name)) {
                // Listed, it would be read and saved through another name.
                unlisted_.append(name);
                return;
            }
            batch_.append(name);
            if (batch_.size() >= BatchNames || sinceFlush_.elapsed() >= BatchMs) {
                flush(false);
            }
            // The walker knows only the stop token, so a stop that came through the shared flag or
            // an interruption is passed on to it here.
            if (shouldStop()) {
                stop_.request_stop();
            }
        };
        // Names already found are also sent from here when they have waited long enough, so a long
        // stretch of folders without files doesn't hold them back. With no names waiting, a new
        // folder is not posted by itself.
        const auto onFolder = [this](const QString &name) {
            folder_ = name;
            if (!batch_.isEmpty() && sinceFlush_.elapsed() >= BatchMs) {
                flush(false);
            }
            if (shouldStop()) {
                stop_.request_stop();
            }
        };
        // A walk stopped before it began skips the walker but still posts its end below, which the
        // main thread needs to finish the phase.
        if (!shouldStop()) {
            walker_(root_, recurse_, onFile, onFolder, stop_.get_token());
        }
    } catch (...) {
        // The names found so far are still handed over.
    }
    // The end must reach the main thread even if this flush fails, for instance for lack of
    // memory: searchFinished, which releases the thread and the busy state, runs only on that
    // news.
    try {
        flush(true);
    } catch (...) {
        forceEnded(mail_);
    }
    // Stays last: the acquire in stopAndWait pairs with it, so all the work above is visible to
    // the thread that waited.
    ranOut();
}

// ---------------------------------------------------------------------------

TagScanThread::TagScanThread(uint64_t generation, std::vector<ScanJob> jobs, TReadOptions options,
                             RecordReaderFn reader, std::shared_ptr<const std::atomic<bool>> stopped)
    : FileWorkerThread(generation, std::move(stopped)), jobCount_(int(jobs.size())), jobs_(std::move(jobs)),
      options_(std::move(options)), reader_(std::move(reader))
{
}

TagScanThread::~TagScanThread()
{
    stopAndWait();
}

// Hands the records over by moving them. They are appended in job order, which drainScan relies on
// when it takes the index of the last result as the progress.
void TagScanThread::flush(bool ended)
{
    post([&] {
        if (mail_.results.empty()) {
            mail_.results.swap(batch_);
        } else {
            for (Result &r : batch_) {
                mail_.results.push_back(std::move(r));
            }
        }
        mail_.ended = mail_.ended || ended;
    });
    batch_.clear();
}

void TagScanThread::run()
{
    sinceFlush_.start();
    try {
        for (size_t i = 0; i < jobs_.size(); ++i) {
            if (shouldStop()) {
                break;
            }
            ScanJob &job = jobs_[i];
            std::unique_ptr<TMetaData> record;
            try {
                record = reader_(job.fileName, options_);
            } catch (...) {
                // A reader that gives up on one file leaves its placeholder;
                // the other files are still read.
                record.reset();
            }
            // The name is not needed any more; letting it go now keeps memory from holding both
            // the names and the records of a big list.
            job.fileName = QString();
            // A failed read is posted too, with a null record, so that the progress counts the
            // file.
            batch_.push_back(Result{int(i), job.id, job.version, std::move(record)});
            if (batch_.size() >= size_t(BatchRecords) || sinceFlush_.elapsed() >= BatchMs) {
                flush(false);
            }
        }
        // Frees the job table here on the worker, not later on the main thread when the thread
        // object is destroyed.
        std::vector<ScanJob>().swap(jobs_);
    } catch (...) {
    }
    try {
        flush(true);
    } catch (...) {
        forceEnded(mail_);
    }
    ranOut();
}

// ---------------------------------------------------------------------------

FileWorkers::FileWorkers(FileListPort &list, BusyState &busy, QObject *parent)
    : QObject(parent), list_(list), busy_(busy), walker_(WalkSupportedFiles), reader_(ReadForScan)
{
    connect(&busy_, &BusyState::stopRaised, this, &FileWorkers::stopRaised);
    // A single shot with no delay runs its slot once on a later turn of the event loop, which is
    // how a drain that used up its budget lets other events in before it goes on.
    for (QTimer *t : {&walkResume_, &scanResume_, &sideWork_}) {
        t->setSingleShot(true);
        t->setInterval(0);
    }
    connect(&walkResume_, &QTimer::timeout, this, [this] {
        if (walk_) {
            drainWalk();
        }
    });
    connect(&scanResume_, &QTimer::timeout, this, [this] {
        if (scan_) {
            drainScan();
        }
    });
    // A step gets one slice of time and returns true when it has nothing more to do for now; on
    // false the timer is started for another slice.
    connect(&sideWork_, &QTimer::timeout, this, [this] {
        // Done for now: the next results installed start it again.
        if (scan_ && sideStep_ && !sideStep_(SideWorkSlice)) {
            sideWork_.start();
        }
    });
}

void FileWorkers::stopSideWork()
{
    sideWork_.stop();
    sideStep_ = nullptr;
}

// Both workers are told to stop before either is waited for, so the two waits overlap instead of
// adding up.
FileWorkers::~FileWorkers()
{
    // Not through the busy state: it may be gone already at shutdown.
    if (walk_) {
        walk_->RequestStop();
    }
    if (scan_) {
        scan_->RequestStop();
    }
    walk_.reset();
    scan_.reset();
    retired_.clear();
}

void FileWorkers::retire(std::unique_ptr<QThread> thread)
{
    // Called from the slot that took the worker's last news: the thread is
    // past its last word but may not have returned yet, and the slot's
    // caller still knows it as the sender. Freed (after a short wait) once
    // control is back in the event loop, or by the destructor.
    retired_.push_back(std::move(thread));
    // Frees whatever is retired by the time it runs. With this object as the context, the call is
    // dropped if the object is destroyed first.
    QMetaObject::invokeMethod(
        this, [this] { retired_.clear(); }, Qt::QueuedConnection);
}

// Something holds the busy state, but it is neither a walk nor a scan of this class.
bool FileWorkers::BatchRunning() const
{
    return !busy_.Stopped() && !Running();
}

bool FileWorkers::AnythingRunning() const
{
    return !busy_.Stopped() || Running();
}

// A walk or scan gives way to a new list, a batch does not: on false nothing was stopped and the
// caller must leave the list alone.
bool FileWorkers::PrepareListReplacement()
{
    if (BatchRunning()) {
        return false;
    }
    StopFileWorkers();
    return true;
}

bool FileWorkers::OpenFolder(const QString &folder, bool reset)
{
    if (!PrepareListReplacement()) {
        return false;
    }
    SearchForFiles(folder, reset);
    return true;
}

// The workers are only told, not dropped. They still post their last batch and their end, so what
// was found or read before the cancel is kept, unlike in StopFileWorkers.
void FileWorkers::stopRaised()
{
    if (walk_) {
        walk_->RequestStop();
    }
    if (scan_) {
        scan_->RequestStop();
    }
}

// Stops at once and drops the results not yet in the list; entries whose records were still
// waiting keep what they had. Blocks until both threads are done.
void FileWorkers::StopFileWorkers()
{
    if (!Running()) {
        return;
    }
    busy_.Func_Stop(); // raises the flag: both are told through stopRaised
    walk_.reset();     // each waits for its thread, which never waits for us
    scan_.reset();
    walkResume_.stop();
    scanResume_.stop();
    stopSideWork();
    gathering_ = false;
    walkGathers_ = false;
    gathered_ = {};
    // Posts and gathering turns already queued carry the old number and are ignored when they
    // arrive.
    ++generation_;
    walkMail_ = {};
    walkDone_ = 0;
    scanMail_ = {};
    scanDone_ = 0;
    if (hooks_.updateToolbar) {
        hooks_.updateToolbar();
    }
}

void FileWorkers::SearchForFiles(const QString &folder, bool reset)
{
    startWalk(folder, walker_, reset);
}

void FileWorkers::SearchWith(FolderWalkFn walker, bool reset)
{
    startWalk(QString(), std::move(walker), reset);
}

// Without reset the names found are added to the current list. Any earlier worker is stopped
// first, since its late results would otherwise mix with this walk's.
void FileWorkers::startWalk(const QString &root, FolderWalkFn walker, bool reset)
{
    StopFileWorkers();
    if (reset) {
        list_.Clear();
        if (hooks_.initScan) {
            hooks_.initScan();
        }
    }
    busy_.SetStatusText(GetLangStr(QStringLiteral("str_searching")));
    busy_.Func_Indeterminate();
    busy_.Func_Start(false);
    walkMail_ = {};
    walkDone_ = 0;
    // From an empty list, the scan's jobs can be collected while the names are being listed, so
    // the scan needs no gathering pass of its own afterwards.
    walkGathers_ = list_.Count() == 0 && list_.GathersByPosition();
    forgetGathered();
    walk_ = std::make_unique<FolderWalkThread>(++generation_, root, recurse_, std::move(walker), busy_.StopFlag());
    connect(walk_.get(), &FolderWalkThread::posted, this, &FileWorkers::onWalkPosted, Qt::QueuedConnection);
    walk_->start();
    // Neither running nor finished means the thread could not be started; one that has already
    // finished is fine, its post is on the way. Without this the busy state would wait for an end
    // that never comes.
    if (!walk_->isRunning() && !walk_->isFinished()) {
        walk_.reset();
        busy_.Func_Stop();
    }
}

void FileWorkers::StartScan()
{
    if (Running()) {
        return;
    }
    startScan();
}

bool FileWorkers::Reload()
{
    if (list_.Count() == 0 || AnythingRunning()) {
        return false;
    }
    // Must come before startScan, which begins gathering the pending entries at once.
    list_.ResetReadStamps();
    startScan();
    return true;
}

void FileWorkers::startScan()
{
    busy_.Func_Start(false);
    scanMail_ = {};
    scanDone_ = 0;
    // The jobs of a big list are gathered over a few turns of the event
    // loop (copying 100,000 names takes tens of milliseconds, most of it in
    // fresh pages); the thread starts once they are all in hand.
    ++generation_;
    gathering_ = true;
    // The jobs a walk gathered serve one scan only: the flag is cleared as it is read, and any
    // other scan starts from an empty table.
    if (!std::exchange(walkGathers_, false)) {
        forgetGathered();
    }
    gatherJobs();
}

// Takes one chunk of the list per call and queues itself until the list is covered. If no entry is
// pending, the thread still runs with no jobs, so the scan ends through the same path as any
// other.
void FileWorkers::gatherJobs()
{
    if (list_.Revision() != gatherRevision_) {
        // Entries went, came or moved meanwhile: positions no longer hold.
        gathered_.clear();
        gatheredTo_ = 0;
        gatherRevision_ = list_.Revision();
    }
    gatheredTo_ = list_.PendingReadsFrom(gatheredTo_, GatherChunk, gathered_);
    if (gatheredTo_ < list_.Count()) {
        // If the scan is stopped and another started before this call arrives, gathering_ is true
        // again; the generation keeps the old chain from gathering beside the new one.
        const uint64_t generation = generation_;
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (gathering_ && generation_ == generation) {
                    gatherJobs();
                }
            },
            Qt::QueuedConnection);
        return;
    }
    gathering_ = false;
    scan_ = std::make_unique<TagScanThread>(generation_, std::exchange(gathered_, {}), Settings().ReadOptions(),
                                            reader_, busy_.StopFlag());
    connect(scan_.get(), &TagScanThread::posted, this, &FileWorkers::onScanPosted, Qt::QueuedConnection);
    scan_->start();
    if (!scan_->isRunning() && !scan_->isFinished()) {
        scan_.reset();
        busy_.Func_Stop();
        return;
    }
    sideStep_ = hooks_.scanSideWork ? hooks_.scanSideWork() : nullptr;
    if (sideStep_) {
        sideWork_.start();
    }
}

void FileWorkers::forgetGathered()
{
    gathered_ = {};
    gatheredTo_ = 0;
    gatherRevision_ = list_.Revision();
}

// Takes the jobs of the entries just listed at the end. If 128 were covered and the list now has
// 192, it asks for 64 from position 128. The revision is noted afterwards, so that the listing's
// own change doesn't count as a foreign one.
void FileWorkers::gatherWalked()
{
    const int count = list_.Count();
    if (gathered_.capacity() < size_t(count)) {
        gathered_.reserve(RoomToGrow(size_t(count), gathered_.capacity()));
    }
    gatheredTo_ = list_.PendingReadsFrom(gatheredTo_, count - gatheredTo_, gathered_);
    gatherRevision_ = list_.Revision();
}

void FileWorkers::onWalkPosted(quint64 generation)
{
    if (!walk_ || walk_->Generation() != generation) {
        return; // a walk stopped since: its news is dropped
    }
    FolderWalkThread::Mail mail = walk_->Take();
    if (walkMail_.names.isEmpty()) {
        walkMail_.names.swap(mail.names); // the usual case: the last batch is done
    } else {
        walkMail_.names.append(mail.names);
    }
    // An empty folder is no news and leaves the last known one in place.
    if (!mail.folder.isEmpty()) {
        walkMail_.folder = mail.folder;
    }
    if (!mail.unlisted.isEmpty() && hooks_.unlisted) {
        hooks_.unlisted(mail.unlisted);
    }
    walkMail_.ended = walkMail_.ended || mail.ended;
    drainWalk();
}

// Lists the waiting names until they are used up or the budget is spent; walkDone_ marks where the
// next turn goes on. The walk counts as finished only when its end was posted and no name is left.
void FileWorkers::drainWalk()
{
    QElapsedTimer clock;
    clock.start();
    const int before = list_.Count();
    while (walkDone_ < walkMail_.names.size()) {
        const qsizetype n = std::min<qsizetype>(DrainChunk, walkMail_.names.size() - walkDone_);
        // Checked before each chunk, because listing it changes the revision as well.
        if (walkGathers_ && (list_.Revision() != gatherRevision_ || list_.Count() != gatheredTo_)) {
            // The list changed since the last batch (a Remove, a sort): the
            // scan gathers its jobs afresh.
            walkGathers_ = false;
            forgetGathered();
        }
        list_.ListFlood(walkMail_.names.mid(walkDone_, n));
        walkDone_ += n;
        if (walkGathers_) {
            gatherWalked();
        }
        if (walkDone_ < walkMail_.names.size() && clock.nsecsElapsed() > DrainBudgetNs) {
            walkResume_.start();
            break;
        }
    }
    const int count = list_.Count();
    // Names that were not added, such as those of unsupported types, leave the count and the
    // display alone.
    if (count != before) {
        if (hooks_.filesCount) {
            hooks_.filesCount(count);
        }
        busy_.SetStatusText(walkMail_.folder);
    }
    if (walkDone_ < walkMail_.names.size()) {
        return;
    }
    walkMail_.names.clear();
    walkDone_ = 0;
    if (walkMail_.ended) {
        searchFinished();
    }
}

void FileWorkers::searchFinished()
{
    // Given away before Func_Stop, so that the stop raised there finds no walk to tell, and a late
    // post finds none to take from.
    retire(std::move(walk_));
    walkMail_ = {};
    busy_.Func_Stop();
    // Also after a cancel: the files found so far are read.
    if (list_.Count() > 0) {
        startScan();
        Q_EMIT walkFinished(true);
        return;
    }
    if (hooks_.updateCheck) {
        hooks_.updateCheck();
    }
    Q_EMIT walkFinished(false);
}

void FileWorkers::onScanPosted(quint64 generation)
{
    if (!scan_ || scan_->Generation() != generation) {
        return;
    }
    TagScanThread::Mail mail = scan_->Take();
    if (scanMail_.results.empty()) {
        scanMail_.results = std::move(mail.results);
        scanDone_ = 0;
    } else {
        // Added behind the results still waiting, so scanDone_ keeps pointing at the next one to
        // install.
        for (TagScanThread::Result &r : mail.results) {
            scanMail_.results.push_back(std::move(r));
        }
    }
    scanMail_.ended = scanMail_.ended || mail.ended;
    drainScan();
}

// Installs the waiting records within the time budget, with scanDone_ as the place to resume. A
// null record leaves the entry as it is but still counts.
void FileWorkers::drainScan()
{
    QElapsedTimer clock;
    clock.start();
    int lastIndex = -1;
    while (scanDone_ < scanMail_.results.size()) {
        TagScanThread::Result &r = scanMail_.results[scanDone_++];
        lastIndex = r.index;
        if (r.record) {
            // Dropped when the entry was removed or replaced meanwhile.
            list_.InstallRecord(r.id, r.version, std::move(r.record));
        }
        if (scanDone_ % DrainChunk == 0 && scanDone_ < scanMail_.results.size() &&
            clock.nsecsElapsed() > DrainBudgetNs) {
            scanResume_.start();
            break;
        }
    }
    // Reported once per turn, not per file. Indexes start at 0, so a last index of 63 shows as 64
    // of the job count.
    if (lastIndex >= 0 && scan_) {
        busy_.ReportProgress(GetLangStr(QStringLiteral("str_scan")), scan_->JobCount(), lastIndex + 1);
        if (sideStep_ && !sideWork_.isActive()) {
            sideWork_.start();
        }
    }
    if (scanDone_ < scanMail_.results.size()) {
        return;
    }
    scanMail_.results.clear();
    scanDone_ = 0;
    if (scanMail_.ended) {
        scanEnded();
    }
}

// Runs after a cancelled scan as well. The side work is stopped first, as it belongs to the scan
// that is being given away. The signal is sent even when the list was emptied meanwhile, the
// scanFinished hook only when entries remain.
void FileWorkers::scanEnded()
{
    stopSideWork();
    retire(std::move(scan_));
    scanMail_ = {};
    busy_.Func_Stop();
    if (hooks_.updateToolbar) {
        hooks_.updateToolbar();
    }
    if (list_.Count() > 0) {
        if (hooks_.scanFinished) {
            hooks_.scanFinished();
        }
        if (hooks_.updateCheck) {
            hooks_.updateCheck();
        }
    }
    Q_EMIT scanFinished();
}
