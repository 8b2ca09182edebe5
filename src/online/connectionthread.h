#pragma once

// The HTTP worker of the online lookup: a queue of GET requests, performed
// one at a time on a thread of its own, each answer handed to the main
// thread.
//
// The main thread queues requests (at the end, or at the head for
// thumbnails) and gets every finished request back through the queued
// signal `answered`, keyed by the id QueueRequest gave, in the order the
// requests were performed. The worker never waits for the main thread: it
// puts each answer into a small locked mailbox and goes on with the next
// request, so an answer's handler may find the following request already
// under way.
//
// ClearQueue (the window's Cancel, an error that ends the operation) empties
// the queue and aborts the transfer of any request taken before it: no
// answer of a request taken before a ClearQueue is ever handed over. Told to
// end, the worker aborts its transfer at once and hands nothing more over,
// so that the main thread's wait for it is short.
//
// One worker, one set of cookies: they live as long as the worker. Each
// online operation starts with a new worker (see TOnlineSession).

#include "online/httptransport.h"
#include "online/netoptions.h"
#include "online/webrequest.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class TConnectionThread : public QThread {
    Q_OBJECT
public:
    explicit TConnectionThread(const TNetOptions &options = TNetOptions(), QObject *parent = nullptr);
    // Ends the worker and waits for it.
    ~TConnectionThread() override;

    // The options for the transfers from the next one on.
    void UpdateConfig(const TNetOptions &options);

    // Appends Request, or inserts it at Index (0: taken next; clamped to the
    // queue), and starts the worker when it does not run yet. Returns the id
    // its answer will carry; 0 when the request was refused (a kind that is
    // only a step, or a worker told to end).
    uint64_t QueueRequest(TWebRequest request);
    uint64_t QueueRequest(int index, TWebRequest request);

    // True while requests wait, or a request was taken and its answer has
    // not yet been handed to its handler. Inside a handler: whether more is
    // to come.
    bool Busy() const;
    // The number of requests waiting in the queue.
    int Queued() const;

    // Empties the queue and aborts the transfer of a request taken before
    // it; nothing of them is handed over. Requests queued afterwards run as
    // usual.
    void ClearQueue();

    // Tells the worker to end: the running transfer is aborted, nothing more
    // is handed over, new requests are refused. Returns at once.
    void RequestEnd();
    // RequestEnd, then waits for the thread. Never blocks long: the worker
    // waits for nothing of the main thread's.
    void StopAndWait();
    bool Ending() const { return ending_.load(std::memory_order_acquire); }

Q_SIGNALS:
    // On the main thread, for each finished request in the order performed.
    void answered(const TWebAnswer &answer);

protected:
    void run() override;

private:
    struct Job {
        uint64_t id = 0;
        TWebRequest request;
    };
    struct Mail {
        uint64_t epoch = 0;
        TWebAnswer answer;
    };

    uint64_t enqueue(int index, TWebRequest request);
    void deliver();
    // The one place the worker touches Qt's event queue (kept out of line so
    // that a race checker can tell it apart, see tests/tsan.supp).
    [[gnu::noinline]] void notifyMainThread();

    // Created here, used by the worker thread only while it runs.
    std::unique_ptr<THttpTransport> transport_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    // Guarded by mutex_.
    std::deque<Job> queue_;
    std::deque<Mail> mailbox_;
    bool notified_ = false;
    int live_ = 0; // taken since the last ClearQueue, not yet handed over
    uint64_t nextId_ = 1;
    TNetOptions options_;
    bool optionsChanged_ = false;
    bool started_ = false;
    // Written under mutex_, read freely by the transfer's stop test.
    std::atomic<uint64_t> epoch_{0};
    std::atomic<bool> ending_{false};
    // Set last by the worker: pairs the end of run() with the wait (Qt's
    // own join is invisible to a race checker).
    std::atomic<bool> ranOut_{false};
};
