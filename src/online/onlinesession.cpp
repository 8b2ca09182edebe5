/*
 * Passes requests to one worker at a time and brings each answer back to the handler for its kind,
 * or turns a failure into the steps PlanError chose. Answers arrive through the worker's answered
 * signal in onAnswer, which emits answerHandled once it is done with one. The session counts as
 * busy while the worker is or while a user wait is open, and the end of that state is reported
 * through a hook. Hooks are optional and tested before each use.
 */
#include "online/onlinesession.h"

#include "online/neterrors.h"

#include <QTimer>

#include <exception>

TOnlineSession::TOnlineSession(QObject *parent) : QObject(parent) {}

TOnlineSession::~TOnlineSession()
{
    // Stops the worker before anything is freed; those in retired_ were stopped when they were
    // retired.
    StopAndWait();
    worker_.reset();
    retired_.clear();
}

void TOnlineSession::SetHandler(TReqType kind, Handler handler)
{
    // A later handler for the same kind replaces the earlier one.
    handlers_[kind] = std::move(handler);
}

QString TOnlineSession::text(const char *key) const
{
    const QString k = QString::fromLatin1(key);
    return hooks_.text ? hooks_.text(k) : k;
}

void TOnlineSession::retire()
{
    if (!worker_) {
        return;
    }
    // The worker is stopped while worker_ still owns it; the move then leaves worker_ empty, so
    // Queue would create a new one.
    worker_->StopAndWait();
    // This may run inside the worker's own hand-over (a handler that starts
    // a new operation): it is freed on a later turn of the event loop.
    retired_.push_back(std::move(worker_));
    QTimer::singleShot(0, this, &TOnlineSession::purgeRetired);
}

void TOnlineSession::purgeRetired()
{
    // Frees all workers retired so far; a second timer from the same turn then finds the list
    // empty.
    retired_.clear();
}

TConnectionThread &TOnlineSession::ReplaceWorker()
{
    userWait_ = 0;
    retire();
    // Options are asked for anew with each worker, so changed settings take effect only when a
    // worker is replaced.
    const TNetOptions options = hooks_.netOptions ? hooks_.netOptions() : TNetOptions();
    worker_ = std::make_unique<TConnectionThread>(options);
    TConnectionThread *w = worker_.get();
    // The connection carries the worker's own pointer so that onAnswer can tell its answers from
    // those of a successor.
    connect(w, &TConnectionThread::answered, this, [this, w](const TWebAnswer &a) { onAnswer(w, a); });
    return *w;
}

uint64_t TOnlineSession::Queue(TWebRequest request)
{
    if (!worker_) {
        ReplaceWorker();
    }
    return worker_->QueueRequest(std::move(request));
}

uint64_t TOnlineSession::QueueAt(int index, TWebRequest request)
{
    if (!worker_) {
        ReplaceWorker();
    }
    return worker_->QueueRequest(index, std::move(request));
}

bool TOnlineSession::Busy() const
{
    return userWait_ != 0 || (worker_ && worker_->Busy());
}

uint64_t TOnlineSession::BeginUserWait()
{
    // Each wait gets a new number, so the ticket of a cancelled or replaced wait no longer matches
    // in EndUserWait. Zero stands for no wait.
    userWait_ = ++lastTicket_;
    return userWait_;
}

bool TOnlineSession::EndUserWait(uint64_t ticket, const std::function<void()> &resume)
{
    if (ticket == 0 || ticket != userWait_) {
        return false;
    }
    // Cleared before resume runs, because resume may queue requests or open another wait. Busy()
    // is asked afterwards and then sees them.
    userWait_ = 0;
    if (resume) {
        resume();
    }
    if (!Busy() && hooks_.endBusy) {
        hooks_.endBusy();
    }
    return true;
}

void TOnlineSession::Cancel()
{
    // Voids the open ticket: a late EndUserWait returns false and does not resume.
    userWait_ = 0;
    if (worker_) {
        worker_->ClearQueue();
    }
}

void TOnlineSession::StopAndWait()
{
    userWait_ = 0;
    if (worker_) {
        worker_->StopAndWait();
    }
}

void TOnlineSession::endOperation(TReqType kind)
{
    userWait_ = 0;
    if (worker_) {
        worker_->ClearQueue();
    }
    // The update check never entered the busy state: ending it would end a
    // batch that runs beside it.
    if (kind != TReqType::upGet && hooks_.endBusy) {
        hooks_.endBusy();
    }
}

void TOnlineSession::onAnswer(TConnectionThread *from, const TWebAnswer &answer)
{
    // An answer of a replaced worker is dropped without a handler call or a signal.
    if (from != worker_.get()) {
        return;
    }
    if (answer.Failed()) {
        onFailure(answer);
        Q_EMIT answerHandled(answer);
        return;
    }
    const TReqType kind = answer.Request.RequestType;
    // Kept before the handler runs, so the body is there even when the handler rejects it.
    lastBody_ = answer.Body;
    // A kind without a handler counts as usable. A handler rejects an answer by returning false or
    // by throwing; the exception is caught so that it does not travel through the signal into the
    // event loop.
    bool usable = true;
    if (const auto h = handlers_.find(kind); h != handlers_.end() && h->second) {
        try {
            usable = h->second(answer);
        } catch (const std::exception &) {
            usable = false;
        } catch (...) {
            usable = false;
        }
    }
    if (!usable) {
        // An answer the handler cannot read ends the operation like an
        // error, with a word in the status line rather than a box.
        endOperation(kind);
        if (hooks_.showStatus) {
            hooks_.showStatus(text("msg_badanswer"));
        }
    } else if (!Busy() && kind != TReqType::upGet && hooks_.endBusy) {
        // Busy() was asked after the handler, which may have queued a follow-up request or opened
        // a user wait; the operation then goes on.
        hooks_.endBusy();
    }
    Q_EMIT answerHandled(answer);
}

void TOnlineSession::onFailure(const TWebAnswer &answer)
{
    const TReqType kind = answer.Request.RequestType;
    const QString &error = answer.Request.ErrorMessage;
    const bool pending = hooks_.updateCheckPending && hooks_.updateCheckPending();
    // Busy() is read before anything is cleared, since a failed thumbnail ends the busy state only
    // if no other work is left.
    const TErrorPlan plan = PlanError(kind, error, pending, Busy());
    switch (plan.route) {
    case TErrorPlan::Route::Authorise:
        if (authorise_) {
            authorise_(answer);
        }
        // Returns without endOperation, so the queue is left as it is.
        return;
    case TErrorPlan::Route::BlankThumbnail:
        if (thumbFailed_) {
            thumbFailed_(answer);
        }
        if (plan.endBusy && hooks_.endBusy) {
            hooks_.endBusy();
        }
        return;
    case TErrorPlan::Route::EndOperation:
        break;
    }
    // Runs before anything is shown, so the queue is cleared by the time a warning appears. It
    // applies the update check's exception itself, which is why plan.endBusy is not read on this
    // route.
    endOperation(kind);
    switch (plan.report) {
    case TErrorPlan::Report::None:
        break;
    case TErrorPlan::Report::Quiet:
        if (hooks_.endUpdateCheckPending) {
            hooks_.endUpdateCheckPending();
        }
        if (hooks_.showStatus) {
            hooks_.showStatus(text("msg_errconnect") + QStringLiteral(": ") + error);
        }
        break;
    case TErrorPlan::Report::Unavailable:
        if (hooks_.showWarning) {
            hooks_.showWarning(text("msg_errconnect") + QLatin1Char('\n') +
                               QString::fromLatin1(ServiceUnavailableText));
        }
        break;
    case TErrorPlan::Report::Box:
        if (hooks_.showWarning) {
            hooks_.showWarning(text("msg_errconnect") + QLatin1Char('\n') + error);
        }
        break;
    }
}
