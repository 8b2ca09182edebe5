// The results log's list, the preview bar over a soundless engine, and the
// desktop's media controls over a private session bus.

#include "controls/flatgauge.h"
#include "ui/main/core/filelist.h"
#include "ui/main/core/language.h"
#include "ui/main/core/mainsettings.h"
#include "ui/main/core/previewengine.h"
#include "ui/main/core/previewplayer.h"
#include "ui/main/core/resultslog.h"
#include "ui/main/mpris.h"
#include "ui/main/previewbar.h"
#include "ui/main/resultslogview.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

namespace {

// Gives the player its row order and focus from two plain fields, so a test can set them without a
// real list widget. A focused entry also counts as the selection, so leaving focused at NoEntry
// means nothing is selected.
class TFakeView : public PreviewView {
public:
    std::vector<EntryId> ViewRows() const override { return rows; }
    EntryId FocusedEntry() const override { return focused; }
    bool HasSelection() const override { return focused != NoEntry; }
    void PlayingChanged() override {}

    std::vector<EntryId> rows;
    EntryId focused = NoEntry;
};

// A list of two files with a player over a soundless engine.
struct TPlayerRig {
    // The members are already built when this body runs, so the player starts over an empty list
    // and gets its files here. The flood has to come first: the ids in view.rows and view.focused
    // are read back from the list's entries. Row order a.mp3, b.mp3 is what makes b.mp3 the next
    // file in the tests.
    TPlayerRig()
    {
        list.ListFlood(QStringList{QStringLiteral("/m/a.mp3"), QStringLiteral("/m/b.mp3")});
        view.rows = {list.At(0).id, list.At(1).id};
        view.focused = list.At(0).id;
        list.CurrentFile = QStringLiteral("/m/a.mp3");
    }
    FileList list;
    TFakeView view;
    FakePreviewEngine engine;
    TMainSettings settings;
    // Built from the four members above, so it is declared last: they are then constructed before
    // it and destroyed after it.
    PreviewPlayer player{list, view, &engine, settings};
};

} // namespace

class TPreviewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The captions compared below are English. If this load fails, Qt Test runs none of the
        // test functions.
        QVERIFY(Language().Load(QStringLiteral(MELODEX_BUILD_DIR "/lang/"), QStringLiteral("English"), 1252));
    }

    void logViewShowsTheLogAndCopiesEveryRow()
    {
        ResultsLog log;
        TResultsLogView view(log);
        view.resize(700, 200);
        log.UpdateLogView(2, nullptr);
        TMetaData record;
        record.SetFileName(QStringLiteral("/m/a.mp3"));
        // The mark goes in front of the value. The cell is expected to show plain "Rock" and to
        // have a violet foreground.
        record.SetValue(QStringLiteral("TITLE"), QString(kChangeMark) + QStringLiteral("Rock"));
        record.SetValue(QStringLiteral("TRACK"), QStringLiteral("5"));
        record.SetValue(QStringLiteral("TOTALTRACKS"), QStringLiteral("12"));
        // The columns for the tags come from this record; the call before it passed none. The
        // three tags give only two columns, 2 and 3, because TRACK 5 and TOTALTRACKS 12 share one
        // cell as "5/12".
        log.UpdateLogView(2, &record);
        LogRow row;
        // The row owns its own copy of the record through a unique_ptr, which is also why the row
        // can only be moved into the log, not copied.
        row.pt = std::make_unique<TMetaData>(record);
        row.t2 = QStringLiteral("a.mp3");
        log.AddRow(std::move(row));
        QAbstractItemModel *model = view.model();
        QCOMPARE(model->columnCount(), 4);
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("TITLE"));
        QCOMPARE(model->index(0, 2).data().toString(), QStringLiteral("Rock"));
        QCOMPARE(model->index(0, 3).data().toString(), QStringLiteral("5/12"));
        QCOMPARE(model->index(0, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(0x7F, 0x00, 0xFF));
        QCOMPARE(view.columnWidth(2), 180);
        QCOMPARE(log.TabCaption(), QStringLiteral("  Results (1)  "));
        // Nothing is selected first, so the copy has to take the rows by itself. The expected line
        // holds the file name, a separator and an empty text, and ends in CR LF; the tag cells
        // "Rock" and "5/12" are not in it.
        view.CopyToClipboard();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a.mp3 | \r\n"));
    }

    void barFollowsThePlayerAndHeldButtonsSeek()
    {
        TPlayerRig rig;
        TPreviewBar bar(rig.player);
        bar.resize(400, 50);
        // Needed for the isVisible() check on the pause button below: a child of a hidden widget
        // is never visible.
        bar.show();
        QVERIFY(bar.PlayShown());
        // The buttons are looked up by object name, so these names must stay equal to the ones the
        // bar gives them; otherwise findChild returns null.
        auto *play = bar.findChild<QToolButton *>(QStringLiteral("dlg_ply_but_play_h"));
        auto *pause = bar.findChild<QToolButton *>(QStringLiteral("dlg_ply_but_pause_h"));
        auto *next = bar.findChild<QToolButton *>(QStringLiteral("dlg_ply_but_next_h"));
        QTest::mouseClick(play, Qt::LeftButton);
        QCOMPARE(rig.player.State(), PreviewState::Playing);
        // Play and pause take turns: while the player runs, pause is the visible one, and pausing
        // brings play back.
        QVERIFY(!bar.PlayShown());
        QVERIFY(pause->isVisible());
        QTest::mouseClick(pause, Qt::LeftButton);
        QCOMPARE(rig.player.State(), PreviewState::Paused);
        QVERIFY(bar.PlayShown());
        QTest::mouseClick(play, Qt::LeftButton);
        QCOMPARE(rig.player.State(), PreviewState::Playing);

        // A short press moves on; a held one seeks instead.
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(rig.engine.loaded, QStringLiteral("/m/b.mp3"));
        // The engine plays nothing, so length and position are set by hand. Each step of the held
        // button adds 2000: from 5000 to 7000, then 9000. One more would reach 11000, beyond the
        // length of 10000.
        rig.engine.length = 10000;
        rig.engine.position = 5000;
        QTest::mousePress(next, Qt::LeftButton);
        // Runs the event loop while the button stays down, so that the repeated seeks can happen,
        // and goes on as soon as there are two.
        QTRY_COMPARE_WITH_TIMEOUT(rig.engine.seeks.size(), 2, 5000);
        QTest::mouseRelease(next, Qt::LeftButton);
        // The release that ends a hold must not count as a short press too, so the loaded file is
        // still b.mp3 and no third seek is recorded.
        QCOMPARE(rig.engine.loaded, QStringLiteral("/m/b.mp3"));
        QCOMPARE(rig.engine.seeks, (QStringList{QStringLiteral("7000"), QStringLiteral("9000")}));

        // The volume bar's far ends.
        auto *volume = bar.findChild<TFlatGauge *>(QStringLiteral("btnpl_vol"));
        // The last pixel column, width - 1, has to give the full 100 and column 0 has to give
        // exactly 0, so both ends of the range can be reached with the mouse.
        QTest::mouseClick(volume, Qt::LeftButton, {}, QPoint(volume->width() - 1, 4));
        QCOMPARE(rig.settings.PlaybackVolume, 100);
        QTest::mouseClick(volume, Qt::LeftButton, {}, QPoint(0, 4));
        QCOMPARE(rig.settings.PlaybackVolume, 0);
        QCOMPARE(volume->Progress(), 0);
    }

    void desktopMediaControlsDriveThePlayer()
    {
        // The test starts a bus of its own and sends to it from a second process, so it needs both
        // programs and is skipped when either is missing.
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        const QString send = QStandardPaths::findExecutable(QStringLiteral("dbus-send"));
        if (daemon.isEmpty() || send.isEmpty()) {
            QSKIP("dbus-daemon or dbus-send is not installed (package dbus): no session bus to test on");
        }
        QProcess bus;
        // With --nofork the daemon stays this QProcess's own child, so terminate() below reaches
        // it. The address goes to standard output, descriptor 1, where the test reads it.
        bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QVERIFY(bus.waitForStarted(5000));
        // Waits for a whole line, so that the address is not read half written.
        QTRY_VERIFY_WITH_TIMEOUT(bus.canReadLine(), 5000);
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();
        {
            // The enclosing block makes the service, the rig and this connection object go away
            // before disconnectFromBus() closes the named connection.
            QDBusConnection connection = QDBusConnection::connectToBus(address, QStringLiteral("mpris-test"));
            QVERIFY(connection.isConnected());
            TPlayerRig rig;
            TMprisService service(rig.player, connection);
            QVERIFY(service.Registered());
            // Runs dbus-send for one method call and returns what it printed, or "no answer" after
            // ten seconds. The wait keeps handling events: a blocking wait would stop this thread
            // from serving the very call it is waiting for.
            const auto call = [&](const QString &method, const QStringList &args = {}) -> QString {
                QProcess p;
                p.start(send, QStringList{QStringLiteral("--bus=") + address, QStringLiteral("--print-reply"),
                                          QStringLiteral("--dest=") + service.ServiceName(),
                                          QStringLiteral("/org/mpris/MediaPlayer2"), method} +
                                  args);
                // The service answers from this thread's event loop.
                if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 10000)) {
                    return QStringLiteral("no answer");
                }
                return QString::fromUtf8(p.readAllStandardOutput());
            };
            // From idle, PlayPause has to start playback, with a.mp3, the rig's focused and
            // current file.
            call(QStringLiteral("org.mpris.MediaPlayer2.Player.PlayPause"));
            QCOMPARE(rig.player.State(), PreviewState::Playing);
            QCOMPARE(rig.engine.loaded, QStringLiteral("/m/a.mp3"));
            const QString status =
                call(QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                     {QStringLiteral("string:org.mpris.MediaPlayer2.Player"), QStringLiteral("string:PlaybackStatus")});
            QVERIFY2(status.contains(QStringLiteral("Playing")), qPrintable(status));
            const QString metadata =
                call(QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                     {QStringLiteral("string:org.mpris.MediaPlayer2.Player"), QStringLiteral("string:Metadata")});
            // The closing quote matters: dbus-send prints strings in quotes, so this matches the
            // bare name "a" and not "a.mp3".
            QVERIFY2(metadata.contains(QStringLiteral("string \"a\"")), qPrintable(metadata));
            call(QStringLiteral("org.mpris.MediaPlayer2.Player.Next"));
            QCOMPARE(rig.engine.loaded, QStringLiteral("/m/b.mp3"));
            call(QStringLiteral("org.mpris.MediaPlayer2.Player.Pause"));
            QCOMPARE(rig.player.State(), PreviewState::Paused);
            call(QStringLiteral("org.mpris.MediaPlayer2.Player.Stop"));
            QCOMPARE(rig.player.State(), PreviewState::Idle);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("mpris-test"));
        // Only now, with the test's own connection closed, is the daemon stopped; the wait makes
        // sure that the process has ended before the QProcess is destroyed.
        bus.terminate();
        QVERIFY(bus.waitForFinished(5000));
    }

    void withoutABusNothingIsOffered()
    {
        TPlayerRig rig;
        // Naming a connection that was never opened gives a disconnected QDBusConnection. The
        // service must still construct on it and report that it is not registered.
        TMprisService service(rig.player, QDBusConnection(QStringLiteral("no-such-bus")));
        QVERIFY(!service.Registered());
    }
};

QTEST_MAIN(TPreviewTest)
#include "preview_qtest.moc"
