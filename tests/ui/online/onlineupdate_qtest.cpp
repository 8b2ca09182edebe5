// The update check in the real main window against the tests' own server:
// the automatic check says what it found in the status line only, the
// options page's link answers in a box, a new version is offered with the
// download page, and a batch that runs meanwhile stays busy.

#include "online/support/testserver.h"
#include "ui/main/core/busystate.h"
#include "ui/main/core/options.h"
#include "ui/main/core/settingsfile.h"
#include "ui/main/desktop.h"
#include "ui/main/mainwindow.h"
#include "ui/main/optionspanel.h"
#include "ui/online/onlinehttp.h"
#include "ui/online/onlineupdate.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

class TRecordingDesktop : public TDesktop {
public:
    // Keeps the address instead of opening a browser, and returns true so that the caller sees a
    // page that opened.
    bool OpenPage(const QUrl &url) override
    {
        pages << url.toString();
        return true;
    }
    void LauncherProgress(bool, double) override {}
    QStringList pages;
};

} // namespace

// One window serves both tests, and Qt Test runs them in the order they are declared. The
// automatic check has to come first because it needs the window's first activation. What a test
// leaves behind, such as an open box or a running batch, would be met by the next.
class OnlineUpdateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<nettest::TTestServer> server;
    std::unique_ptr<TSettingsFile> settings;
    TRecordingDesktop desktop;
    // The window is given pointers to these objects and to the settings and desktop above. It is
    // declared last, so it would also be destroyed first.
    TOnlineHttp online;
    TOnlineUpdateCheck updates;
    std::unique_ptr<TMain> window;

    // Sets what the next check will read: one route whose body is a JSON text with the version and
    // a fixed date. It must be called before the check starts.
    void answerVersion(const QString &version)
    {
        const nlohmann::json file = {{"version", version.toStdString()}, {"date", "2030-01-02"}};
        server->SetRoutes(nlohmann::json::array({{{"path", "/site/ver.txt"}, {"body", file.dump()}}}));
    }

    // Waits only until the checker has stopped. A box may open a little later, so the tests that
    // expect one wait for it separately.
    bool checked()
    {
        return QTest::qWaitFor([&] { return !updates.Checker().Running(); }, 30000);
    }

    // findChild returns a single match, so an earlier box has to be gone before a new one can be
    // told from it.
    QMessageBox *box() const { return window->findChild<QMessageBox *>(); }

private Q_SLOTS:
    void initTestCase()
    {
        dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(dir->filePath(QStringLiteral("lang")));
        QVERIFY(QFile::copy(QStringLiteral(MELODEX_BUILD_DIR "/lang/English.lng"),
                            dir->filePath(QStringLiteral("lang/English.lng"))));
        server = std::make_unique<nettest::TTestServer>();
        QVERIFY2(server->Running(), server->Failure().c_str());
        // The file is written and closed before TSettingsFile is made from it, so the settings
        // already name the test server when the window starts.
        QFile ini(dir->filePath(QStringLiteral("Aurelo.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Settings]\nCheckUpdates=1\nUpdateSite=" + server->Url(QStringLiteral("/site/")).toUtf8() + "\n");
        ini.close();
        settings = std::make_unique<TSettingsFile>(ini.fileName(), nullptr);

        TMainEnvironment env;
        env.dataDir = dir->path();
        env.settingsFile = settings.get();
        env.desktop = &desktop;
        env.http = &online;
        env.updateCheck = &updates;
        window = std::make_unique<TMain>(env);
        online.Attach(*window);
        updates.Attach(*window);
    }

    void cleanupTestCase()
    {
        // The window goes first, while the server it talks to and the settings it was given still
        // exist.
        window.reset();
        server.reset();
    }

    void theAutomaticCheckSaysItInTheStatusLine()
    {
        answerVersion(ProgramVersion());
        window->FirstActivation({});
        // Checked without waiting: the check has to start within FirstActivation itself. Otherwise
        // checked() could return at once, before anything ran.
        QVERIFY(updates.Checker().Running());
        QVERIFY(checked());
        // Lets events still queued after the check be handled, so that a box opened late would be
        // caught below.
        QTest::qWait(30);
        QCOMPARE(window->Busy().StatusText(), QStringLiteral("You have the latest version."));
        QVERIFY(!box());
        QVERIFY(window->Stopped());
        // Once per start.
        window->FirstActivation({});
        QVERIFY(!updates.Checker().Running());
    }

    void theLinkAnswersInABoxBesideABatch()
    {
        window->Func_Start(); // a batch command that runs meanwhile
        answerVersion(ProgramVersion());
        auto *link = window->findChild<TLinkLabel *>(QStringLiteral("lbl_lnk_updates"));
        QVERIFY(link);
        // The signal is sent directly, so the options page need not be on view.
        Q_EMIT link->clicked();
        QVERIFY(checked());
        QMessageBox *info = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (info = box()) != nullptr; }, 5000));
        QCOMPARE(info->windowTitle(), QStringLiteral("Check for updates"));
        QCOMPARE(info->text(), QStringLiteral("You have the latest version."));
        QCOMPARE(info->icon(), QMessageBox::Information);
        // The check must not end the batch started above, neither here nor after the second
        // answer.
        QVERIFY(!window->Stopped());
        info->close();
        // Gives the closed box time to go away, as box() could otherwise find it again instead of
        // the question.
        QTest::qWait(10);

        // Another version, its text shown as written, not as markup.
        answerVersion(QStringLiteral("<b>9.9</b>"));
        Q_EMIT link->clicked();
        QVERIFY(checked());
        QMessageBox *question = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (question = box()) != nullptr; }, 5000));
        QCOMPARE(question->text(),
                 QStringLiteral("Version <b>9.9</b> [2030-01-02] is available.\nOpen the download page?"));
        QCOMPARE(question->textFormat(), Qt::PlainText);
        QCOMPARE(question->icon(), QMessageBox::Question);
        QVERIFY(desktop.pages.isEmpty());
        question->button(QMessageBox::Yes)->click();
        // The address is the UpdateSite value from the settings file, ending in /site/, with
        // en/download.htm added.
        QCOMPARE(desktop.pages, QStringList{server->Url(QStringLiteral("/site/en/download.htm"))});
        QVERIFY(!window->Stopped());
        window->Func_Stop();
    }
};

QTEST_MAIN(OnlineUpdateTest)
#include "onlineupdate_qtest.moc"
