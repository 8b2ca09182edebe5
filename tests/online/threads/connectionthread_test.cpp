// The HTTP worker against the tests' own server: order and hand-over of the
// answers, the head of the queue, cookies per worker, the abort on ClearQueue
// and on the end, the pause after release requests.

#include "online/connectionthread.h"
#include "online/support/testserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using nettest::Header;
using nettest::TTestServer;

// How long a test waits for the worker: generous, because the race checker
// on a loaded machine runs it many times slower; a wait ends as soon as its
// condition holds.
constexpr int Patience = 30000;

// Drives a real worker thread against a local server and checks both ends of each transfer.
// QueueRequest gives a request its id, the worker hands the answer back through a queued signal,
// and Answers collects it while the test's wait runs the event loop. The server's log shows the
// other side: what was sent, in which order and when. Each test makes its own worker, but the
// suite shares one server, so the log is emptied before each test and its indexes count from
// there.
class ConnectionThreadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Queued signals need an application object; the worker tests share
        // one program, which may have made it already.
        if (!QCoreApplication::instance()) {
            // Static, because QCoreApplication keeps a reference to argc and the argument array
            // for as long as it lives.
            static int argc = 1;
            static char name[] = "worker_tests";
            static char *argv[] = {name, nullptr};
            app = new QCoreApplication(argc, argv);
        }
        server = new TTestServer();
    }
    static void TearDownTestSuite()
    {
        // Deleting the object closes the server's input and waits for its process, so none
        // outlives the suite.
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(server->Running()) << server->Failure();
        server->ClearLog();
    }

    // Collects the answers of a worker, and on which thread they came.
    struct Answers {
        explicit Answers(TConnectionThread &w)
        {
            // The worker object is the context, and it belongs to the thread that made it, so a
            // signal emitted on the worker's thread is queued to the test's. The lambda keeps this
            // object's address, so an Answers object must stay in place while answers can come.
            QObject::connect(&w, &TConnectionThread::answered, &w, [this](const TWebAnswer &a) {
                list.push_back(a);
                // Once false it stays false, so a single answer on the wrong thread is enough to
                // fail the check.
                onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            });
        }
        bool waitFor(size_t n)
        {
            // Waiting also delivers the queued answers. It stops at n or more, so tests that need
            // an exact number check the size afterwards.
            return QTest::qWaitFor([&] { return list.size() >= n; }, Patience);
        }
        std::vector<TWebAnswer> list;
        bool onMainThread = true;
    };

    static bool serverGot(size_t n)
    {
        // A logged request has really reached the server, which a request merely queued has not.
        return QTest::qWaitFor([n] { return server->Requests().size() >= n; }, Patience);
    }

    static QCoreApplication *app;
    static TTestServer *server;
};
QCoreApplication *ConnectionThreadTest::app = nullptr;
TTestServer *ConnectionThreadTest::server = nullptr;

TEST_F(ConnectionThreadTest, AnswersComeBackInOrderKeyedByRequest)
{
    TConnectionThread worker;
    Answers answers(worker);
    // Zero means refused, so a caller can tell it from the id of a request that was taken.
    EXPECT_EQ(worker.QueueRequest(TWebRequest(server->Url(QStringLiteral("/x")), TReqType::fdInit)), 0u)
        << "a step is never queued";
    const uint64_t a = worker.QueueRequest(
        TWebRequest(server->Url(QStringLiteral("/files/hello.txt")), QStringLiteral("p1"), TReqType::fdIndex));
    const uint64_t b =
        worker.QueueRequest(TWebRequest(server->Url(QStringLiteral("/knobs?status=404")), TReqType::fdElement));
    const uint64_t c =
        worker.QueueRequest(TWebRequest(server->Url(QStringLiteral("/knobs?body=three")), TReqType::upGet));
    // Busy as soon as something is queued, before the event loop has run at all.
    EXPECT_TRUE(worker.Busy());
    ASSERT_TRUE(answers.waitFor(3));
    EXPECT_TRUE(answers.onMainThread);
    ASSERT_EQ(answers.list.size(), 3u);
    const TWebAnswer &first = answers.list[0];
    EXPECT_EQ(first.Id, a);
    EXPECT_EQ(first.Request.RequestType, TReqType::fdIndex);
    EXPECT_EQ(first.Request.Param, QStringLiteral("p1"));
    EXPECT_FALSE(first.Failed());
    EXPECT_EQ(first.Body, QByteArray("Hello from the fixture folder.\n"));
    EXPECT_EQ(first.StatusLine, QStringLiteral("HTTP/1.1 200 OK"));
    const TWebAnswer &second = answers.list[1];
    EXPECT_EQ(second.Id, b);
    // The status line of a failed transfer serves as its error message, and the requests behind it
    // still run.
    EXPECT_EQ(second.Request.ErrorMessage, QStringLiteral("HTTP/1.1 404 Not Found"));
    EXPECT_TRUE(second.Body.isEmpty()) << "a failed transfer's body reaches no handler";
    EXPECT_EQ(answers.list[2].Id, c);
    EXPECT_EQ(answers.list[2].Body, QByteArray("three"));
    EXPECT_FALSE(worker.Busy());
}

TEST_F(ConnectionThreadTest, AThumbnailQueuedAtTheHeadIsTakenNext)
{
    TConnectionThread worker;
    Answers answers(worker);
    // The delay of 300 ms holds the worker on the first request while the others, and then the
    // thumbnail, are queued.
    for (const char *path : {"/knobs?body=e1&delay_ms=300", "/knobs?body=e2", "/knobs?body=e3"}) {
        worker.QueueRequest(TWebRequest(server->Url(QString::fromLatin1(path)), TReqType::doElement));
    }
    // The leading 0 is the place in the queue; without it a request goes to the end.
    worker.QueueRequest(0, TWebRequest(server->Url(QStringLiteral("/knobs?body=thumb")), TReqType::imThumb));
    ASSERT_TRUE(answers.waitFor(4));
    // The first release may already be under way; the thumbnail comes
    // before every release still waiting.
    const auto targets = server->Targets();
    ASSERT_EQ(targets.size(), 4u);
    const auto thumb = std::find(targets.begin(), targets.end(), "/knobs?body=thumb");
    const auto e2 = std::find(targets.begin(), targets.end(), "/knobs?body=e2");
    // Position 0 if the worker had not yet taken e1, position 1 if it had; both are right.
    EXPECT_LT(thumb - targets.begin(), 2);
    EXPECT_LT(thumb, e2);
}

TEST_F(ConnectionThreadTest, CookiesLiveAsLongAsTheirWorker)
{
    {
        TConnectionThread worker;
        Answers answers(worker);
        // %3D is an encoded equals sign, so the cookie set is id=7. The inner block destroys this
        // worker before the next one is made.
        worker.QueueRequest(TWebRequest(server->Url(QStringLiteral("/knobs?cookie=id%3D7")), TReqType::fdIndex));
        worker.QueueRequest(TWebRequest(server->Url(QStringLiteral("/echo")), TReqType::fdIndex));
        ASSERT_TRUE(answers.waitFor(2));
    }
    TConnectionThread next;
    Answers answers(next);
    next.QueueRequest(TWebRequest(server->Url(QStringLiteral("/echo")), TReqType::fdIndex));
    ASSERT_TRUE(answers.waitFor(1));
    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 3u);
    // Request 0 set the cookie, 1 came from the same worker and 2 from the new one. A header that
    // was not sent reads as an empty string.
    EXPECT_EQ(Header(requests[1], "Cookie"), "id=7");
    EXPECT_EQ(Header(requests[2], "Cookie"), "") << "a new worker starts without cookies";
}

TEST_F(ConnectionThreadTest, ClearQueueAbortsTheTransferAndHandsNothingOver)
{
    TConnectionThread worker;
    Answers answers(worker);
    worker.QueueRequest(TWebRequest(server->Url(QStringLiteral("/knobs?delay_ms=20000")), TReqType::mbIndex));
    worker.QueueRequest(TWebRequest(server->Url(QStringLiteral("/files/hello.txt")), TReqType::mbIndex));
    // Without this wait the queue might be cleared before anything was sent, and no running
    // transfer would be aborted.
    ASSERT_TRUE(serverGot(1));
    QElapsedTimer clock;
    clock.start();
    worker.ClearQueue();
    // True directly after the call, with no wait for the worker thread to wind down.
    EXPECT_FALSE(worker.Busy());
    // The worker is free again at once: the slow answer would have taken
    // 20 s.
    worker.QueueRequest(TWebRequest(server->Url(QStringLiteral("/knobs?body=after")), TReqType::fdIndex));
    ASSERT_TRUE(answers.waitFor(1));
    EXPECT_LT(clock.elapsed(), 1000);
    // Gives an answer from the aborted transfer the chance to turn up, which the exact count below
    // would catch.
    QTest::qWait(50);
    ASSERT_EQ(answers.list.size(), 1u);
    EXPECT_EQ(answers.list[0].Body, QByteArray("after"));
    // The two are the slow request and the one queued after clearing.
    EXPECT_EQ(server->Requests().size(), 2u) << "the cleared request was never sent";
}

TEST_F(ConnectionThreadTest, AWorkerToldToEndDuringADripFedAnswerEndsAtOnce)
{
    auto worker = std::make_unique<TConnectionThread>();
    Answers answers(*worker);
    // 1000 pieces 50 ms apart: 50 s to the end.
    worker->QueueRequest(
        TWebRequest(server->Url(QStringLiteral("/knobs?big=100000&drip_bytes=100&drip_ms=50")), TReqType::imGet));
    ASSERT_TRUE(serverGot(1));
    // At 50 ms a piece, about two pieces arrive in this time, so the stop comes in the middle of a
    // body.
    QTest::qWait(100);
    QElapsedTimer clock;
    clock.start();
    worker->StopAndWait();
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(worker->QueueRequest(TWebRequest(server->Url(QStringLiteral("/echo")), TReqType::fdIndex)), 0u)
        << "an ended worker takes nothing more";
    // Queued answers arrive only while events are processed, so the empty list proves something
    // only after this wait.
    QTest::qWait(50);
    EXPECT_TRUE(answers.list.empty());
    // Destroying a worker that was already stopped must work too, so it is done inside the test.
    worker.reset();
}

TEST_F(ConnectionThreadTest, AWorkerThatNeverRanEndsWithoutWaiting)
{
    TConnectionThread worker;
    // Nothing was queued, so there is no transfer to abort, and the call has to return all the
    // same.
    worker.StopAndWait();
    EXPECT_FALSE(worker.isRunning());
    EXPECT_FALSE(worker.Busy());
}

TEST_F(ConnectionThreadTest, ReleaseRequestsAreSpacedAsTheServiceAsks)
{
    TConnectionThread worker;
    Answers answers(worker);
    // The release request goes first, because the pause follows it and holds back whatever comes
    // next, here a request of another type.
    worker.QueueRequest(TWebRequest(server->Url(QStringLiteral("/knobs?body=release")), TReqType::doElement));
    worker.QueueRequest(TWebRequest(server->Url(QStringLiteral("/knobs?body=next")), TReqType::doIndex));
    ASSERT_TRUE(answers.waitFor(2));
    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Both times come from the server's log, in seconds, so this measures the gap between arrivals
    // and not between answers. Were the times absent, the difference would be 0 and the check
    // would fail.
    EXPECT_GE(requests[1].value("t", 0.0) - requests[0].value("t", 0.0), 0.2);
}

} // namespace
