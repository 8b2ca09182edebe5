#pragma once

// The folder walk and the tag scan, each on a thread of its own, and the main
// thread's side of them.
//
// The main thread owns the file list; the workers never see it. The walk
// gets a folder and hands back names; the scan gets a snapshot of (entry id,
// version, name) and hands back records, which the main thread installs only
// when the entry is still listed at that version. Results travel through a
// small locked mailbox per worker; a queued signal says "look in the
// mailbox" (at most one is pending), so the main thread takes them in
// batches and a worker never waits for it. Every walk or scan has a
// generation number: stopping the workers raises it, and anything an older
// worker still posts is ignored.

#include "metadata/metadata.h"
#include "script/settings.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

class BusyState;

// A read the scan is to make: the file of entry Id as it was at Version.
struct ScanJob {
    uint64_t id = 0;
    uint64_t version = 0;
    QString fileName;
};

// What the workers need of the file list (on the main thread only).
class FileListPort {
public:
    virtual ~FileListPort() = default;
    virtual int Count() const = 0;
    // Appends placeholders for the supported names; returns the count after.
    virtual int ListFlood(const QStringList &names) = 0;
    // The entries still to be read (read stamp 0), in list order.
    virtual std::vector<ScanJob> PendingReads() const = 0;
    // The same a piece at a time: the pending entries among Count entries
    // from Position on are appended to Jobs; returns the position after
    // them. The default takes the whole list at once.
    virtual int PendingReadsFrom(int position, int count, std::vector<ScanJob> &jobs) const;
    // True when PendingReadsFrom keeps to the entries asked for, so that a
    // walk can gather the jobs of the entries it adds as it adds them.
    virtual bool GathersByPosition() const { return false; }
    // Goes up with every change of the entries or their order; a list of
    // jobs gathered in pieces starts over when it moved. The default never
    // moves.
    virtual uint64_t Revision() const { return 0; }
    // Every read stamp to 0 (a reload).
    virtual void ResetReadStamps() = 0;
    // Puts Record in place when entry Id is still listed at Version.
    virtual bool InstallRecord(uint64_t id, uint64_t version, std::unique_ptr<TMetaData> record) = 0;
    virtual void Clear() = 0;
};

// Walks Root (its subfolders too with Recurse) and hands every file of a
// supported type to File and every folder entered to Folder. The default is
// WalkSupportedFiles, the list's own folder walk (WalkFolder); tests put
// walkers of their own in its place. A name that is not valid UTF-8 goes to
// File with its bytes kept (toolkit/nativename.h; a folder's with a trailing
// "/"): the walk's thread reports such names instead of listing them.
using FolderWalkFn =
    std::function<void(const QString &root, bool recurse, const std::function<void(const QString &)> &file,
                       const std::function<void(const QString &)> &folder, std::stop_token stop)>;
void WalkSupportedFiles(const QString &root, bool recurse, const std::function<void(const QString &)> &file,
                        const std::function<void(const QString &)> &folder, std::stop_token stop);

// Reads one file for the scan (without pictures). May return null (the entry
// keeps its placeholder); an exception is caught by the scan.
using RecordReaderFn = std::function<std::unique_ptr<TMetaData>(const QString &fileName, const TReadOptions &)>;
std::unique_ptr<TMetaData> ReadForScan(const QString &fileName, const TReadOptions &options);

// What the walk's and the scan's threads share: the stop flags, and the
// mailbox the worker fills and the main thread empties. A worker merges what
// it found into its mail under the lock and sends "posted" only when no
// notice is pending, so at most one waits in the main thread's queue.
class FileWorkerThread : public QThread {
    Q_OBJECT
public:
    uint64_t Generation() const { return generation_; }
    void RequestStop();

Q_SIGNALS:
    void posted(quint64 generation);

protected:
    FileWorkerThread(uint64_t generation, std::shared_ptr<const std::atomic<bool>> stopped);
    // Each worker's destructor calls this first, while its own members live.
    void stopAndWait();
    bool shouldStop() const;
    // Runs Merge (which moves the worker's batch into its mail) under the
    // mailbox lock, then tells the main thread unless a notice is pending.
    template <typename Merge> void post(Merge &&merge)
    {
        bool notify = false;
        {
            std::lock_guard lock(mutex_);
            merge();
            notify = !notified_;
            notified_ = true;
        }
        sinceFlush_.restart();
        if (notify) {
            notifyMainThread();
        }
    }
    // Marks the mail ended when even the last post failed.
    template <typename Mail> void forceEnded(Mail &mail)
    {
        std::lock_guard lock(mutex_);
        mail.ended = true;
    }
    template <typename Mail> Mail take(Mail &mail)
    {
        std::lock_guard lock(mutex_);
        Mail out = std::move(mail);
        mail = Mail();
        notified_ = false;
        return out;
    }
    // The last thing run() does.
    void ranOut() { ranOut_.store(true, std::memory_order_release); }

    std::stop_source stop_;
    QElapsedTimer sinceFlush_; // worker side

private:
    // The one place a worker touches Qt's event queue (kept out of line so
    // a race checker can tell it apart, see tests/tsan.supp).
    [[gnu::noinline]] void notifyMainThread();

    const uint64_t generation_;
    const std::shared_ptr<const std::atomic<bool>> stopped_;
    std::mutex mutex_;
    bool notified_ = false;
    std::atomic<bool> ranOut_{false};
};

// The walk's thread.
class FolderWalkThread : public FileWorkerThread {
    Q_OBJECT
public:
    struct Mail {
        QStringList names;
        QStringList unlisted; // names that are not valid UTF-8 (see FolderWalkFn)
        QString folder;       // the folder being walked
        bool ended = false;
    };

    FolderWalkThread(uint64_t generation, QString root, bool recurse, FolderWalkFn walker,
                     std::shared_ptr<const std::atomic<bool>> stopped);
    ~FolderWalkThread() override;

    Mail Take() { return take(mail_); }

    // A batch is sent when it holds this many names or is this old.
    static constexpr int BatchNames = 256;
    static constexpr int BatchMs = 100;

protected:
    void run() override;

private:
    void flush(bool ended);

    const QString root_;
    const bool recurse_;
    const FolderWalkFn walker_;
    // Worker side.
    QStringList batch_;
    QStringList unlisted_;
    QString folder_;
    // Guarded by the mailbox lock.
    Mail mail_;
};

// The scan's thread.
class TagScanThread : public FileWorkerThread {
    Q_OBJECT
public:
    struct Result {
        int index = 0; // in the job list
        uint64_t id = 0;
        uint64_t version = 0;
        std::unique_ptr<TMetaData> record; // null: the read failed
    };
    struct Mail {
        std::vector<Result> results;
        bool ended = false;
    };

    TagScanThread(uint64_t generation, std::vector<ScanJob> jobs, TReadOptions options, RecordReaderFn reader,
                  std::shared_ptr<const std::atomic<bool>> stopped);
    ~TagScanThread() override;

    Mail Take() { return take(mail_); }
    int JobCount() const { return jobCount_; }

    static constexpr int BatchRecords = 64;
    static constexpr int BatchMs = 50;

protected:
    void run() override;

private:
    void flush(bool ended);

    const int jobCount_;
    // Worker side once started: each job's name is let go once read, and
    // the list at the end, on this thread (freeing 100,000 names takes the
    // main thread tens of milliseconds).
    std::vector<ScanJob> jobs_;
    const TReadOptions options_;
    const RecordReaderFn reader_;
    // Worker side.
    std::vector<Result> batch_;
    // Guarded by the mailbox lock.
    Mail mail_;
};

// What the window does around the workers; every hook may be empty.
struct FileWorkerHooks {
    // Empties what shows the list before a walk that replaces it (playback,
    // views, editor, filter text): InitScanProc less the list itself.
    std::function<void()> initScan;
    // After a scan that ended on its own with entries listed: group, sort,
    // pick the first entry as the current file, draw.
    std::function<void()> scanFinished;
    std::function<void()> updateToolbar;
    // The pending automatic update check.
    std::function<void()> updateCheck;
    // The number of entries after the walk added some (the status panel).
    std::function<void(int)> filesCount;
    // Names the walk found but did not list, for they are not valid UTF-8
    // (with their bytes kept: show them through ShownName).
    std::function<void(const QStringList &)> unlisted;
    // Work that readies the end of a scan (see RegroupPrep), done while the
    // scan runs, where the main thread mostly waits: called as a scan
    // starts, it gives a step function (or none), which is then called a
    // piece per event-loop turn with a time budget until it returns true
    // (nothing left for now), and again after each share of results is
    // installed, until the scan ends or the workers stop.
    std::function<std::function<bool(std::chrono::nanoseconds)>()> scanSideWork;
};

class FileWorkers : public QObject {
    Q_OBJECT
public:
    FileWorkers(FileListPort &list, BusyState &busy, QObject *parent = nullptr);
    // Stops and waits for the workers: destroy this before the list.
    ~FileWorkers() override;

    void SetHooks(FileWorkerHooks hooks) { hooks_ = std::move(hooks); }
    void SetWalker(FolderWalkFn walker) { walker_ = std::move(walker); }
    void SetReader(RecordReaderFn reader) { reader_ = std::move(reader); }
    void SetRecurse(bool recurse) { recurse_ = recurse; }

    bool WalkRunning() const { return walk_ != nullptr; }
    // The scan counts from when its jobs are being gathered.
    bool ScanRunning() const { return scan_ != nullptr || gathering_; }
    bool Running() const { return walk_ || ScanRunning(); }

    // The entries the main thread looks at per event-loop turn while it
    // gathers a scan's jobs, so that a big list never holds it long.
    static constexpr int GatherChunk = 16384;
    // The share of an event-loop turn the scan's side work takes.
    static constexpr std::chrono::milliseconds SideWorkSlice{4};

    // A batch command runs: busy, and not because of a walk or scan.
    bool BatchRunning() const;
    // Busy for any reason.
    bool AnythingRunning() const;
    // Commands that start a busy state of their own (a batch, a save, a cell
    // edit, the duplicates finder, a rescan of the path) wait for idle.
    bool MayStartCommand() const { return !AnythingRunning(); }
    // Sort, group, filter and Remove: not during a batch; a walk or scan is
    // harmless to them (results go by entry id and version).
    bool MayRearrange() const { return !BatchRunning(); }
    // An action that empties or refills the list: refused during a batch,
    // otherwise the workers are stopped first. False when refused.
    bool PrepareListReplacement();

    // Opens Folder: PrepareListReplacement, then SearchForFiles. False when
    // refused.
    bool OpenFolder(const QString &folder, bool reset);
    // Starts a walk of Folder; Reset empties the list first.
    void SearchForFiles(const QString &folder, bool reset);
    // Starts a walk that Walker makes in place of the folder walk (a drop:
    // its folders, playlists and files in one walk, then one scan).
    void SearchWith(FolderWalkFn walker, bool reset);
    // The folder walk that walks use.
    const FolderWalkFn &Walker() const { return walker_; }
    // Starts a scan of the entries not yet read (a playlist, a drop).
    void StartScan();
    // Reads every listed file again (F5). False when nothing happens: an
    // empty list, or anything running.
    bool Reload();
    // Stops the walk and the scan and waits for them; what they started
    // nothing further (no scan, no drawing, no update check).
    void StopFileWorkers();

    uint64_t Generation() const { return generation_; }

Q_SIGNALS:
    // The walk ended and the scan did (for tests and the window).
    void walkFinished(bool scanStarted);
    void scanFinished();

private:
    void onWalkPosted(quint64 generation);
    void onScanPosted(quint64 generation);
    void drainWalk();
    void drainScan();
    void searchFinished();
    void scanEnded();
    void startScan();
    void gatherJobs();
    // Jobs gathered so far dropped: the next gathering starts at the top.
    void forgetGathered();
    void gatherWalked();
    void startWalk(const QString &root, FolderWalkFn walker, bool reset);
    void stopRaised();
    void retire(std::unique_ptr<QThread> thread);
    void stopSideWork();

    FileListPort &list_;
    BusyState &busy_;
    FileWorkerHooks hooks_;
    FolderWalkFn walker_;
    RecordReaderFn reader_;
    bool recurse_ = true;

    uint64_t generation_ = 0;
    std::unique_ptr<FolderWalkThread> walk_;
    std::unique_ptr<TagScanThread> scan_;
    std::vector<std::unique_ptr<QThread>> retired_; // ended, to be freed

    // Taken from a mailbox, not yet handled (the main thread handles a
    // bounded share per turn of the event loop).
    FolderWalkThread::Mail walkMail_;
    qsizetype walkDone_ = 0;
    TagScanThread::Mail scanMail_;
    size_t scanDone_ = 0;
    // A drain left unfinished goes on from these single-shot zero timers
    // (stopped with the workers), not from a posted call: posted calls run
    // before any timer, so a drain that kept posting itself would hold every
    // timer back until the whole backlog was handled.
    QTimer walkResume_;
    QTimer scanResume_;
    // The scan's side work (FileWorkerHooks::scanSideWork), a step per turn.
    std::function<bool(std::chrono::nanoseconds)> sideStep_;
    QTimer sideWork_;

    // The jobs of the scan being started, gathered a chunk per turn. A walk
    // onto an empty list gathers them as its names come in, so that its end
    // starts the scan at once; a change to the list by anyone else meanwhile
    // leaves them to be gathered afresh.
    bool walkGathers_ = false;
    bool gathering_ = false;
    std::vector<ScanJob> gathered_;
    int gatheredTo_ = 0;
    uint64_t gatherRevision_ = 0;
};
