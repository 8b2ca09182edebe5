#pragma once

// The main thread's side of the online lookup: the current HTTP worker, the
// handlers of its answers by request kind, and what a failed request does.
//
// An online operation (a lookup, the saving of pictures, the update check)
// starts with ReplaceWorker, which ends the previous worker (a short wait:
// workers never wait for the main thread) and makes a new one with fresh
// cookies and the proxy settings of the moment; then it queues its first
// request. Each answer comes back on the main thread to the handler
// registered for its kind, which reads the body and may queue further
// requests. The operation ends, and the window leaves its busy state, when a
// handler returns with nothing left to come, when an error empties the
// queue, or when the user cancels.
//
// How a client plugs in (the CDDB, MusicBrainz and Discogs clients, the
// update check, the thumbnails):
//
//   session.SetHandler(TReqType::mbIndex, [&](const TWebAnswer &a) {
//       if (!parseSearch(a.Body, a.Request.Param)) {
//           return false; // unreadable: the session ends the operation
//       }
//       for (const QString &url : releaseUrls) {
//           session.Queue(TWebRequest(url, TReqType::mbElement));
//       }
//       session.QueueAt(0, TWebRequest(thumbUrl, TReqType::imThumb));
//       return true;
//   });
//   session.ReplaceWorker();
//   session.Queue(TWebRequest(searchUrl, server, TReqType::mbIndex));
//
// A handler must not block and must not run a nested event loop (a box it
// shows is opened, not executed). A handler that needs the user's answer
// before the operation can go on opens its box and holds the operation
// with BeginUserWait; the box's answer ends the wait (EndUserWait) and may
// queue the next request.
//
// Failures follow one plan (PlanError in neterrors.h): a refused Discogs
// identity check starts the authorisation, a missing thumbnail becomes a
// blank one, anything else empties the queue, ends the operation and is
// reported (quietly while the automatic update check is pending, in a box
// unless the error is one of the silent ones).

#include "online/connectionthread.h"
#include "online/netoptions.h"
#include "online/webrequest.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

// What the session asks of the window. Every hook may be empty.
struct TOnlineHooks {
    // The options of a new worker: the proxy settings as they are now.
    std::function<TNetOptions()> netOptions;
    // Leaves the window's busy state (Func_Stop).
    std::function<void()> endBusy;
    // A text in the window's status line.
    std::function<void(const QString &)> showStatus;
    // A warning box over the window; it must not block.
    std::function<void(const QString &)> showWarning;
    // The language text of a key; none: the key itself.
    std::function<QString(const QString &)> text;
    // Whether the automatic update check has not ended yet, and its end.
    std::function<bool()> updateCheckPending;
    std::function<void()> endUpdateCheckPending;
};

class TOnlineSession : public QObject {
    Q_OBJECT
public:
    // Reads an answer's body; false when it cannot be used (the session then
    // ends the operation). An exception counts as false.
    using Handler = std::function<bool(const TWebAnswer &)>;
    // Told about a failed request of its kind.
    using FailureHandler = std::function<void(const TWebAnswer &)>;

    explicit TOnlineSession(QObject *parent = nullptr);
    // Ends the worker and waits for it.
    ~TOnlineSession() override;

    void SetHooks(TOnlineHooks hooks) { hooks_ = std::move(hooks); }
    void SetHandler(TReqType kind, Handler handler);
    // A Discogs identity check that failed other than by a connect time-out:
    // the stored token was refused, the authorisation starts.
    void SetAuthorisationHandler(FailureHandler handler) { authorise_ = std::move(handler); }
    // A thumbnail that failed other than by a connect time-out: a blank one
    // takes its place, so that the following ones keep theirs.
    void SetThumbnailFailureHandler(FailureHandler handler) { thumbFailed_ = std::move(handler); }

    // Ends the current worker and makes a new one (the start of an
    // operation).
    TConnectionThread &ReplaceWorker();
    TConnectionThread *Worker() const { return worker_.get(); }

    // Queue on the current worker (a new one when there is none); the id of
    // the answer to come, 0 when refused.
    uint64_t Queue(TWebRequest request);
    uint64_t QueueAt(int index, TWebRequest request);
    // More answers are to come (see TConnectionThread::Busy), or the
    // operation waits for the user.
    bool Busy() const;

    // The operation waits for the user's answer (a box opened by a handler):
    // it stays under way, and Busy() true, until EndUserWait. Returns the
    // wait's ticket.
    uint64_t BeginUserWait();
    // Ends the wait of Ticket and runs Resume (which may queue more); when
    // nothing is to come then, the operation ends (the window leaves its busy
    // state). False, and Resume not run, when the operation was cancelled or
    // replaced meanwhile: the answer has come too late.
    bool EndUserWait(uint64_t ticket, const std::function<void()> &resume = {});

    // The window's Cancel: empties the queue and aborts the transfer; no
    // answer of the cancelled operation reaches a handler.
    void Cancel();
    // Ends the worker and waits for it (the window's shutdown).
    void StopAndWait();

    // The body of the last successful answer.
    const QByteArray &LastBody() const { return lastBody_; }

Q_SIGNALS:
    // After an answer, good or failed, was dealt with.
    void answerHandled(const TWebAnswer &answer);

private:
    void onAnswer(TConnectionThread *from, const TWebAnswer &answer);
    void onFailure(const TWebAnswer &answer);
    void endOperation(TReqType kind);
    QString text(const char *key) const;
    void retire();
    void purgeRetired();

    TOnlineHooks hooks_;
    std::map<TReqType, Handler> handlers_;
    FailureHandler authorise_;
    FailureHandler thumbFailed_;
    std::unique_ptr<TConnectionThread> worker_;
    // Ended workers, freed outside of their own hand-over.
    std::vector<std::unique_ptr<TConnectionThread>> retired_;
    QByteArray lastBody_;
    uint64_t userWait_ = 0; // the open wait's ticket; 0: none
    uint64_t lastTicket_ = 0;
};
