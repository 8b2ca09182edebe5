// The main thread's side of the online lookup with a real worker and the
// tests' own server: handlers by kind, the end of an operation, and what each
// failure shows.

#include "online/onlinesession.h"
#include "online/support/testserver.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using nettest::TTestServer;

// Checks how the session turns answers and failures from its worker into handler calls and window
// hooks. Hooks and handlers append to one event list, so the tests verify the order as well as the
// content. A counter fed by the session's signal tells when an answer has been dealt with, even if
// it leaves no event. The tests replace the worker before they queue anything, and those with
// several rounds do so again in each, which keeps leftovers of one round out of the next. The
// server is shared by the whole suite, while the session and the records are new for each test.
constexpr int Patience = 30000;

class OnlineSessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "worker_tests";
            static char *argv[] = {name, nullptr};
            app = new QCoreApplication(argc, argv);
        }
        // Started once for the suite, with TLS enabled because the certificate cases need it.
        server = new TTestServer(/*tls=*/true);
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(server->Running()) << server->Failure();
        // The server outlives the single test, so its log still holds the requests of the test
        // before.
        server->ClearLog();
        TOnlineHooks hooks;
        // The options are built from the fixture's fields when the hook is called, so a test can
        // change the timeout after SetUp, provided it does so before its request runs.
        hooks.netOptions = [this] {
            TNetOptions o;
            o.CaFile = server->CaFile();
            o.ConnectTimeoutMs = connectTimeoutMs;
            return o;
        };
        hooks.endBusy = [this] { events.push_back(QStringLiteral("end busy")); };
        hooks.showStatus = [this](const QString &t) { events.push_back(QStringLiteral("status: ") + t); };
        hooks.showWarning = [this](const QString &t) { events.push_back(QStringLiteral("box: ") + t); };
        hooks.updateCheckPending = [this] { return pending; };
        // Clears the flag as well as logging, so the check counts as pending for one failure only.
        hooks.endUpdateCheckPending = [this] {
            pending = false;
            events.push_back(QStringLiteral("check ended"));
        };
        session.SetHooks(hooks);
        session.SetThumbnailFailureHandler(
            [this](const TWebAnswer &) { events.push_back(QStringLiteral("blank thumbnail")); });
        session.SetAuthorisationHandler([this](const TWebAnswer &) { events.push_back(QStringLiteral("authorise")); });
    }

    // Waits until N answers were dealt with, then a little for anything
    // that should not come.
    bool handled(int n)
    {
        const bool ok = QTest::qWaitFor([&] { return handledCount >= n; }, Patience);
        QTest::qWait(30);
        return ok;
    }
    QString url(const char *pathAndQuery) const { return server->Url(QString::fromLatin1(pathAndQuery)); }

    // The session and the counter's variable have to precede the connection below, whose
    // initialiser refers to both.
    TOnlineSession session;
    QStringList events;
    bool pending = false;
    int handledCount = 0;
    int connectTimeoutMs = 10000;
    // Connected while the fixture is being built, so it is in place before a test can queue a
    // request.
    QMetaObject::Connection counter =
        QObject::connect(&session, &TOnlineSession::answerHandled, [this] { ++handledCount; });

    static QCoreApplication *app;
    static TTestServer *server;
};
QCoreApplication *OnlineSessionTest::app = nullptr;
TTestServer *OnlineSessionTest::server = nullptr;

// Three answers are expected, the index and the two requests its handler queues. Because those are
// queued before the handler returns, the index answer is not the last one and must not end the
// operation.
TEST_F(OnlineSessionTest, HandlersQueueMoreAndTheLastAnswerEndsTheOperation)
{
    QStringList bodies;
    session.SetHandler(TReqType::fdIndex, [&](const TWebAnswer &a) {
        bodies << QString::fromUtf8(a.Body);
        session.Queue(TWebRequest(url("/knobs?body=r1"), TReqType::fdElement));
        session.Queue(TWebRequest(url("/knobs?body=r2"), TReqType::fdElement));
        return true;
    });
    session.SetHandler(TReqType::fdElement, [&](const TWebAnswer &a) {
        bodies << QString::fromUtf8(a.Body);
        // Shows when the session stops being busy. During r1 the second request is still
        // outstanding, so the answer is yes; during r2 nothing is left and it is already no,
        // before the end hook has run.
        events.push_back(QStringLiteral("busy: ") + (session.Busy() ? QStringLiteral("yes") : QStringLiteral("no")));
        return true;
    });
    session.ReplaceWorker();
    session.Queue(TWebRequest(url("/knobs?body=index"), TReqType::fdIndex));
    ASSERT_TRUE(handled(3));
    EXPECT_EQ(bodies, (QStringList{QStringLiteral("index"), QStringLiteral("r1"), QStringLiteral("r2")}));
    EXPECT_EQ(events,
              (QStringList{QStringLiteral("busy: yes"), QStringLiteral("busy: no"), QStringLiteral("end busy")}));
    EXPECT_EQ(session.LastBody(), QByteArray("r2"));
}

TEST_F(OnlineSessionTest, FailuresAreShownAsTheirKindAsks)
{
    // No answer handler hears of a failed request.
    for (TReqType kind : {TReqType::mbIndex, TReqType::fdIndex, TReqType::upGet, TReqType::doIdent}) {
        session.SetHandler(kind, [this](const TWebAnswer &) {
            events.push_back(QStringLiteral("handler"));
            return true;
        });
    }
    // Each row pairs a kind of request and a failing address with the events it must cause, in
    // order. Where a box is shown, the busy state ends first.
    struct Case {
        TReqType kind;
        QString url;
        bool pending;
        QStringList events;
        const char *why;
    } cases[] = {
        {TReqType::mbIndex, url("/knobs?status=404"), false, {QStringLiteral("end busy")}, "404: silent"},
        {TReqType::mbIndex,
         url("/knobs?status=403"),
         false,
         {QStringLiteral("end busy"), QStringLiteral("box: msg_errconnect\nService unavailable. Please try to "
                                                     "connect later.")},
         "403: the service is unavailable"},
        {TReqType::fdIndex,
         url("/knobs?status=500"),
         false,
         {QStringLiteral("end busy"), QStringLiteral("box: msg_errconnect\nHTTP/1.1 500 Internal Server Error")},
         "other errors: their text"},
        {TReqType::upGet,
         url("/knobs?status=500"),
         true,
         {QStringLiteral("check ended"), QStringLiteral("status: msg_errconnect: HTTP/1.1 500 Internal Server Error")},
         "the pending update check: quietly, and the busy state left alone"},
        {TReqType::doIdent,
         url("/knobs?status=401"),
         false,
         {QStringLiteral("authorise")},
         "a refused token: authorisation"},
        {TReqType::imThumb,
         url("/knobs?status=404"),
         false,
         {QStringLiteral("blank thumbnail"), QStringLiteral("end busy")},
         "a missing thumbnail: a blank one"},
        {TReqType::fdIndex,
         server->TlsUrl(QStringLiteral("/echo"), nettest::TTls::Untrusted),
         false,
         {QStringLiteral("end busy"), QStringLiteral("box: msg_errconnect\nThe server's certificate is not trusted.")},
         "an untrusted certificate"},
        {TReqType::fdIndex,
         server->TlsUrl(QStringLiteral("/echo"), nettest::TTls::WrongName),
         false,
         {QStringLiteral("end busy"),
          QStringLiteral("box: msg_errconnect\nThe server's certificate is issued for another host.")},
         "a certificate for another name"},
    };
    for (const Case &c : cases) {
        events.clear();
        handledCount = 0;
        // Set from the row each time, because the hook clears it once the pending check has been
        // reported.
        pending = c.pending;
        server->ClearLog();
        session.ReplaceWorker();
        session.Queue(TWebRequest(c.url, c.kind));
        // Behind it: run only when the failure does not end the operation.
        session.Queue(TWebRequest(url("/knobs?body=behind"), TReqType::imThumb));
        // A missing thumbnail and a refused identity do not stop the queue, so the request behind
        // is handled too and the count reaches 2. After the other failures it must stay at 1, even
        // after the extra wait in handled().
        const bool goesOn = c.kind == TReqType::imThumb || c.kind == TReqType::doIdent;
        ASSERT_TRUE(handled(goesOn ? 2 : 1)) << c.why;
        // The worker may have started the request behind before the failure
        // was handled; its answer never arrives.
        EXPECT_EQ(handledCount, goesOn ? 2 : 1) << c.why;
        // Whether the thumbnail's failure or the answer behind it ends the
        // busy state depends on which the worker had taken by then.
        QStringList expected = c.events;
        // Taken out of both lists, so the remaining events are still compared in their order.
        if (goesOn) {
            events.removeAll(QStringLiteral("end busy"));
            expected.removeAll(QStringLiteral("end busy"));
        }
        EXPECT_EQ(events, expected) << c.why;
        EXPECT_FALSE(session.Busy()) << c.why;
    }
}

// Only a refusal by the service asks for a new authorisation. A timeout says nothing about the
// token, so it must end the operation with the usual box and log no authorise event.
TEST_F(OnlineSessionTest, AnIdentityCheckThatTimesOutTakesTheGeneralPath)
{
    // Lowered from 10000 ms before the worker is replaced, so the silent address fails quickly.
    connectTimeoutMs = 300;
    session.ReplaceWorker();
    session.Queue(TWebRequest(server->SilentUrl("https"), TReqType::doIdent));
    ASSERT_TRUE(handled(1));
    EXPECT_EQ(events,
              (QStringList{QStringLiteral("end busy"), QStringLiteral("box: msg_errconnect\nConnect timed out.")}));
}

// A handler can fail in two ways, by returning false or by throwing, and both must lead to the
// same two events. An exception must not escape into the event loop.
TEST_F(OnlineSessionTest, AnAnswerTheHandlerCannotReadEndsTheOperation)
{
    // Kept outside the loop so that it counts across the rounds: the first call returns false, the
    // second throws.
    int calls = 0;
    session.SetHandler(TReqType::mbIndex, [&](const TWebAnswer &) -> bool {
        if (++calls == 1) {
            return false;
        }
        throw std::runtime_error("bad XML");
    });
    for (int round = 0; round < 2; ++round) {
        events.clear();
        handledCount = 0;
        server->ClearLog();
        session.ReplaceWorker();
        session.Queue(TWebRequest(url("/knobs?body=%3Cbroken"), TReqType::mbIndex));
        session.Queue(TWebRequest(url("/knobs?body=next"), TReqType::mbIndex));
        ASSERT_TRUE(handled(1));
        EXPECT_EQ(events, (QStringList{QStringLiteral("end busy"), QStringLiteral("status: msg_badanswer")}));
        // The worker may already have sent the second request when the first answer is rejected,
        // so one or two requests are both right. What matters is that the second is not handled,
        // which the count of 1 shows.
        EXPECT_LE(server->Requests().size(), 2u);
        EXPECT_EQ(handledCount, 1);
    }
}

TEST_F(OnlineSessionTest, CancelEndsTheOperationWithoutAWord)
{
    bool called = false;
    session.SetHandler(TReqType::mbIndex, [&](const TWebAnswer &) {
        called = true;
        return true;
    });
    session.ReplaceWorker();
    session.Queue(TWebRequest(url("/knobs?delay_ms=20000"), TReqType::mbIndex));
    // Waits until the request has reached the server, so the cancel hits one that is under way and
    // not one still queued. The answer is held back for 20 seconds, so it cannot arrive first.
    ASSERT_TRUE(QTest::qWaitFor([] { return !server->Requests().empty(); }, Patience));
    session.Cancel();
    // Checked without turning the event loop: the session must be idle as soon as Cancel returns.
    // The wait that follows would let a late answer through to the handler or the counter.
    EXPECT_FALSE(session.Busy());
    QTest::qWait(100);
    EXPECT_FALSE(called);
    EXPECT_EQ(handledCount, 0);
    EXPECT_TRUE(events.isEmpty()) << "the window's Cancel ends the busy state itself";
}

// Here the check succeeds and no check is pending, so neither the end of the busy state nor the
// end of a check may be logged. The count in handled() is the only sign that the answer came.
TEST_F(OnlineSessionTest, AnUpdateCheckNeverEndsTheBusyState)
{
    session.SetHandler(TReqType::upGet, [](const TWebAnswer &) { return true; });
    session.ReplaceWorker();
    session.Queue(TWebRequest(url("/knobs?body=%7B%7D"), TReqType::upGet));
    ASSERT_TRUE(handled(1));
    EXPECT_TRUE(events.isEmpty());
}

} // namespace
