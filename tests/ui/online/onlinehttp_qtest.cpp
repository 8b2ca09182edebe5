// The online lookup's worker in the real main window: the settings become
// the worker's options, the window's Cancel empties the queue, failures reach
// the status line and a box that does not block, and closing the window ends
// a transfer at once.

#include "online/support/testserver.h"
#include "ui/main/core/busystate.h"
#include "ui/main/core/mainsettings.h"
#include "ui/main/core/settingsfile.h"
#include "ui/main/mainwindow.h"
#include "ui/online/onlinehttp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The folder and the server are made once and serve both tests. The windows are not shared: a test
// makes its own through makeWindow, together with the TOnlineHttp it belongs to.
class OnlineHttpTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<nettest::TTestServer> server;

    // Attach needs a finished window, so it comes after the constructor, which already holds the
    // pointer to the same object. The caller declares online before the window, so the window is
    // destroyed first.
    std::unique_ptr<TMain> makeWindow(TOnlineHttp &online)
    {
        TMainEnvironment env;
        env.dataDir = dir->path();
        env.http = &online;
        auto window = std::make_unique<TMain>(env);
        online.Attach(*window);
        return window;
    }

private Q_SLOTS:
    void initTestCase()
    {
        dir = std::make_unique<QTemporaryDir>();
        // QFile::copy does not create missing folders, so lang has to exist before the language
        // file is copied.
        QDir().mkpath(dir->filePath(QStringLiteral("lang")));
        QVERIFY(QFile::copy(QStringLiteral(MELODEX_BUILD_DIR "/lang/English.lng"),
                            dir->filePath(QStringLiteral("lang/English.lng"))));
        server = std::make_unique<nettest::TTestServer>();
        QVERIFY2(server->Running(), server->Failure().c_str());
    }

    void cleanupTestCase() { server.reset(); }

    void settingsBecomeTheWorkersOptions()
    {
        // The test sets no port, yet expects 1080 for type 4 and 3128 for type 1: a port left
        // alone follows the proxy type. Auth follows the password, as setting only that turns it
        // on.
        TMainSettings s;
        s.ProxyType = 4;
        s.ProxyHost = QStringLiteral("proxy.lan");
        TNetOptions o = NetOptionsFromSettings(s);
        QCOMPARE(o.Proxy.Kind, TProxyKind::Socks5);
        QCOMPARE(o.Proxy.Port, 1080);
        QVERIFY(!o.Proxy.Auth);
        QCOMPARE(o.ConnectTimeoutMs, 10000);

        s.ProxyType = 1;
        s.ProxyPass = QStringLiteral("secret");
        o = NetOptionsFromSettings(s);
        QCOMPARE(o.Proxy.Kind, TProxyKind::Http);
        QCOMPARE(o.Proxy.Port, 3128);
        QVERIFY(o.Proxy.Auth);
        QCOMPARE(o.Proxy.Password, QStringLiteral("secret"));
    }

    void cancelFailuresAndCloseReachTheWorker()
    {
        TOnlineHttp online;
        auto window = makeWindow(online);
        TOnlineSession &session = online.Session();
        bool handled = false;
        // The answers below are cancelled, refused or cut off, so none may get here; the check at
        // the end covers all three.
        session.SetHandler(TReqType::mbIndex, [&](const TWebAnswer &) {
            handled = true;
            return true;
        });

        // The window's Cancel during a slow answer.
        server->ClearLog();
        // Func_Start makes Stopped() false, so the later check proves that Cancel ended the
        // operation.
        window->Func_Start();
        session.ReplaceWorker();
        session.Queue(TWebRequest(server->Url(QStringLiteral("/knobs?delay_ms=20000")), TReqType::mbIndex));
        // Cancel has to meet a transfer under way, not a request still in the queue. The answer is
        // held for 20 seconds and this wait ends after 10 at most, so it cannot have finished by
        // itself.
        QVERIFY(QTest::qWaitFor([&] { return !server->Requests().empty(); }, 10000));
        window->Busy().Cancel();
        QVERIFY(window->Stopped());
        QVERIFY(!session.Busy());

        // A refusal: the operation ends and a box opens without waiting.
        window->Func_Start();
        session.ReplaceWorker();
        session.Queue(TWebRequest(server->Url(QStringLiteral("/knobs?status=403")), TReqType::mbIndex));
        QMessageBox *box = nullptr;
        // The wait runs the event loop, which lets the failure arrive and the box open. The lambda
        // also stores the pointer used below.
        QVERIFY(QTest::qWaitFor([&] { return (box = window->findChild<QMessageBox *>()) != nullptr; }, 10000));
        QCOMPARE(box->windowTitle(), QStringLiteral("Warning"));
        QCOMPARE(box->text(), QStringLiteral("Could not connect\nService unavailable. Please try to connect later."));
        QVERIFY(window->Stopped());
        box->close();

        // Closing the window ends a transfer that would last a minute.
        window->Func_Start();
        session.ReplaceWorker();
        // 100000 bytes in pieces of 100 make 1000 pieces, and at 50 ms each that is about 50
        // seconds, far beyond the one second allowed for closing.
        session.Queue(
            TWebRequest(server->Url(QStringLiteral("/knobs?big=100000&drip_bytes=100&drip_ms=50")), TReqType::mbIndex));
        // The log was last cleared before the delayed request, so the third entry is this one,
        // after the delayed and the refused.
        QVERIFY(QTest::qWaitFor([&] { return server->Requests().size() >= 3; }, 10000));
        QElapsedTimer clock;
        clock.start();
        window->close();
        QVERIFY(clock.elapsed() < 1000);
        QVERIFY(!handled);
        window.reset();
    }
};

QTEST_MAIN(OnlineHttpTest)
#include "onlinehttp_qtest.moc"
