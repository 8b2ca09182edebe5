/*
 * Runs queued GET requests on a worker thread and passes the answers back to the thread this
 * object lives in. A request goes from enqueue() into queue_; run() takes it, transfers it with
 * mutex_ released, puts the answer into mailbox_ and posts deliver(), which emits it. A job
 * remembers the value of epoch_ at the moment it was taken; ClearQueue raises epoch_, so that a
 * differing number marks the job and its answer as void. Ending goes through ending_, which is set
 * under the same lock that guards the queue.
 */
#include "online/connectionthread.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>

TConnectionThread::TConnectionThread(const TNetOptions &options, QObject *parent)
    : QThread(parent), transport_(std::make_unique<THttpTransport>(options)), options_(options)
{
    // A queued connection to `answered` can copy its argument only when Qt knows the type.
    qRegisterMetaType<TWebAnswer>();
}

TConnectionThread::~TConnectionThread()
{
    // The thread must have left run() before transport_, the mutex and the QThread base are
    // destroyed.
    StopAndWait();
}

void TConnectionThread::UpdateConfig(const TNetOptions &options)
{
    // Only stores a copy: run() applies it between two transfers, so transport_ is never
    // reconfigured while it works.
    std::lock_guard lock(mutex_);
    options_ = options;
    optionsChanged_ = true;
}

uint64_t TConnectionThread::QueueRequest(TWebRequest request)
{
    return enqueue(-1, std::move(request));
}

uint64_t TConnectionThread::QueueRequest(int index, TWebRequest request)
{
    // A negative index means the head here, whereas enqueue() reads -1 as "append".
    return enqueue(std::max(0, index), std::move(request));
}

uint64_t TConnectionThread::enqueue(int index, TWebRequest request)
{
    if (!IsQueuedKind(request.RequestType)) {
        return 0;
    }
    uint64_t id = 0;
    bool launch = false;
    {
        std::lock_guard lock(mutex_);
        // Tested under the lock that RequestEnd holds while it empties the queue, so no job can
        // slip in behind it.
        if (ending_.load(std::memory_order_relaxed)) {
            return 0;
        }
        // Numbers start at 1, which leaves 0 free to mean "refused".
        id = nextId_++;
        request.ErrorMessage.clear();
        Job job{id, std::move(request)};
        if (index < 0 || index >= int(queue_.size())) {
            queue_.push_back(std::move(job));
        } else {
            queue_.insert(queue_.begin() + index, std::move(job));
        }
        // Set under the lock, so that start() is called for the first request alone.
        launch = !started_;
        started_ = true;
    }
    // No wake-up is lost when the thread is not running yet: run() looks at the queue before it
    // sleeps.
    wake_.notify_one();
    if (launch) {
        start();
    }
    return id;
}

bool TConnectionThread::Busy() const
{
    std::lock_guard lock(mutex_);
    return !queue_.empty() || live_ > 0;
}

int TConnectionThread::Queued() const
{
    std::lock_guard lock(mutex_);
    return int(queue_.size());
}

void TConnectionThread::ClearQueue()
{
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        mailbox_.clear();
        // Void jobs must leave the count here, because neither run() nor deliver() lowers it for a
        // stale epoch.
        live_ = 0;
        epoch_.fetch_add(1, std::memory_order_acq_rel);
    }
    // Comes after the epoch has changed, so that a roused transfer finds its stop test already
    // true.
    transport_->Wake();
}

void TConnectionThread::RequestEnd()
{
    {
        std::lock_guard lock(mutex_);
        ending_.store(true, std::memory_order_release);
        queue_.clear();
        mailbox_.clear();
        live_ = 0;
    }
    wake_.notify_all();
    transport_->Wake();
}

void TConnectionThread::StopAndWait()
{
    RequestEnd();
    bool started = false;
    {
        std::lock_guard lock(mutex_);
        started = started_;
    }
    if (started) {
        wait();
        (void)ranOut_.load(std::memory_order_acquire);
    }
}

void TConnectionThread::notifyMainThread()
{
    QMetaObject::invokeMethod(this, &TConnectionThread::deliver, Qt::QueuedConnection);
}

void TConnectionThread::deliver()
{
    for (;;) {
        TWebAnswer answer;
        {
            std::lock_guard lock(mutex_);
            if (ending_.load(std::memory_order_relaxed) || mailbox_.empty()) {
                // Cleared under the same lock that found the mailbox empty: an answer stored later
                // sees false and posts a new deliver().
                notified_ = false;
                return;
            }
            Mail mail = std::move(mailbox_.front());
            mailbox_.pop_front();
            // An answer that waited while the queue was cleared belongs to
            // the operation that ended.
            if (mail.epoch != epoch_.load(std::memory_order_relaxed)) {
                continue;
            }
            // Lowered before the signal, so that Busy() inside the handler of the last answer is
            // already false. The signal itself goes out unlocked, as a handler may call back into
            // methods that lock mutex_.
            --live_;
            answer = std::move(mail.answer);
        }
        // The handler may clear the queue or end this worker; the next turn
        // of the loop sees it.
        Q_EMIT answered(answer);
    }
}

void TConnectionThread::run()
{
    bool used = false; // connections may be open
    TNetOptions options;
    bool configure = false;
    for (;;) {
        Job job;
        uint64_t epoch = 0;
        {
            std::unique_lock lock(mutex_);
            if (queue_.empty() && used) {
                // Idle: the connections are closed until the next request.
                lock.unlock();
                // Done unlocked, so that closing connections does not hold up callers; a request
                // queued meanwhile is noticed by the wait below.
                transport_->Disconnect();
                used = false;
                lock.lock();
            }
            wake_.wait(lock, [this] { return ending_.load(std::memory_order_relaxed) || !queue_.empty(); });
            if (ending_.load(std::memory_order_relaxed)) {
                break;
            }
            job = std::move(queue_.front());
            queue_.pop_front();
            // Raised in the same locked step as the removal; otherwise Busy() could briefly report
            // false for a request in hand.
            ++live_;
            epoch = epoch_.load(std::memory_order_relaxed);
            if (optionsChanged_) {
                options = options_;
                optionsChanged_ = false;
                configure = true;
            }
        }
        if (configure) {
            transport_->Configure(options);
            configure = false;
        }
        const TReqType kind = job.request.RequestType;
        TTransferResult result = transport_->Get(job.request.HTTPCommand, AnswerLimit(kind), [this, epoch] {
            return ending_.load(std::memory_order_acquire) || epoch_.load(std::memory_order_acquire) != epoch;
        });
        used = true;

        TWebAnswer answer;
        answer.Id = job.id;
        answer.Request = std::move(job.request);
        answer.Request.ErrorMessage = result.Ok ? QString() : result.Error;
        answer.Body = std::move(result.Body);
        answer.Status = result.Status;
        answer.StatusLine = result.StatusLine;
        bool notify = false;
        {
            std::lock_guard lock(mutex_);
            if (ending_.load(std::memory_order_relaxed)) {
                break;
            }
            // A transfer may finish just as ClearQueue runs, so the epoch is compared once more
            // before storing.
            if (epoch == epoch_.load(std::memory_order_relaxed)) {
                mailbox_.push_back(Mail{epoch, std::move(answer)});
                notify = !notified_;
                notified_ = true;
            }
        }
        if (notify) {
            notifyMainThread();
        }

        // Spaces the release requests as the services ask, whether this one
        // succeeded or not; an end request cuts the pause short.
        if (const int pause = PauseAfterMs(kind); pause > 0) {
            std::unique_lock lock(mutex_);
            // A new request also notifies wake_, but the condition looks at ending_ alone, so the
            // pause keeps its full length.
            if (wake_.wait_for(lock, std::chrono::milliseconds(pause),
                               [this] { return ending_.load(std::memory_order_relaxed); })) {
                break;
            }
        }
    }
    ranOut_.store(true, std::memory_order_release);
}
