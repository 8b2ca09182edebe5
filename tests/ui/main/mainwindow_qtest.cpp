/*
 * Drives the real main window through Qt Test and checks what a user would see: widgets, the file
 * list, the log, the settings file and the tags on disk. Before a test function or data row runs,
 * init builds a fresh temporary folder of tiny WAV files and a settings file, and the test then
 * makes its own window from them. Fakes stand in for the desktop, the dialogs, playback, scripts,
 * HTTP and the update check, and record what the window asked of them. Settings must be written
 * before the window is made, and results of a scan may be read only after waitScan has let the
 * event loop run.
 */
#include "metadata/bridge/bridge.h"
#include "metadata/toolkit/nativename.h"
#include "script/settings.h"
#include "support/testsupport.h"
#include "ui/main/core/busystate.h"
#include "ui/main/core/fileworkers.h"
#include "ui/main/core/language.h"
#include "ui/main/core/previewplayer.h"
#include "ui/main/core/resultslog.h"
#include "ui/main/core/settingsfile.h"
#include "ui/main/desktop.h"
#include "ui/main/editordialogs.h"
#include "ui/main/editorpanel.h"
#include "ui/main/favouritesbox.h"
#include "ui/main/filelistmodel.h"
#include "ui/main/filelistview.h"
#include "ui/main/listdialogs.h"
#include "ui/main/mainwindow.h"
#include "ui/main/optionspanel.h"
#include "ui/main/pendingcommands.h"
#include "ui/main/segmentbar.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QMimeData>
#include <QStackedWidget>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QAction>
#include <QUrl>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QSignalSpy>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <QTreeView>
#include <QWheelEvent>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <cstdio>

namespace {

// Keeps the pages it was asked to open instead of opening them. It belongs to the test object and
// so outlives the windows that point to it; init empties pages but leaves progressCalls running
// on, so a test has to compare that counter with a value it took earlier.
class TRecordingDesktop : public TDesktop {
public:
    QList<QUrl> pages;
    int progressCalls = 0;
    // Reports success, so the window takes the page as opened.
    bool OpenPage(const QUrl &url) override
    {
        pages << url;
        return true;
    }
    void LauncherProgress(bool, double) override { ++progressCalls; }
};

// Appends the low bytes of v, least significant first: putLE(b, 8000, 4) turns 0x1F40 into 40 1F
// 00 00. The count must not pass 4, because shifting a 32-bit value by 32 or more is undefined.
void putLE(QByteArray &b, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        b.append(char((v >> (8 * i)) & 0xFF));
    }
}

// Writes a minimal PCM file: header, a 16-byte format chunk and 8 zero bytes of samples. That is
// four 16-bit mono samples at 8000 Hz, half a millisecond of silence, so that tests can make many
// files quickly and still have ones the tag code accepts.
void writeWav(const QString &fileName)
{
    QByteArray b("RIFF");
    // The RIFF size counts what follows this field: 4 for "WAVE", 24 for the format chunk with its
    // header, 8 for the data header and 8 for the samples, 44 in all.
    putLE(b, 36 + 8, 4);
    b.append("WAVEfmt ");
    putLE(b, 16, 4);
    // Format 1 is uncompressed PCM; the next 1 is the channel count.
    putLE(b, 1, 2);
    putLE(b, 1, 2);
    putLE(b, 8000, 4);
    // The byte rate and the frame size follow from the other fields: 1 channel of 16 bits is 2
    // bytes a frame, and 8000 frames a second make 16000 bytes. Change one of these fields and the
    // others must change with it.
    putLE(b, 16000, 4);
    putLE(b, 2, 2);
    putLE(b, 16, 2);
    b.append("data");
    putLE(b, 8, 4);
    b.append(QByteArray(8, '\0'));
    QFile f(fileName);
    // A failed QVERIFY returns from this helper only. The failure is recorded, but the calling
    // test goes on with the file missing.
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The QFile destructor flushes and closes at the end of this function, so the caller can read
    // the file back at once.
    f.write(b);
}

// Makes a plain WAV, reads its metadata, sets the given fields and saves it again through the
// program's own writer. The list alternates name and value, as in {"TITLE", "Alpha"}. An existing
// file is overwritten first, so fields from an earlier call do not survive.
void writeTaggedWav(const QString &fileName, const QStringList &fields)
{
    writeWav(fileName);
    std::unique_ptr<TMetaData> md = ReadMetaData(fileName, true);
    // Stops when no full pair is left, so an odd last name without a value is ignored and not read
    // past the end.
    for (int i = 0; i + 1 < fields.size(); i += 2) {
        md->SetValue(fields[i], fields[i + 1]);
    }
    // The last argument is false here and true in the undo test, where the save has to leave an
    // undo copy.
    QVERIFY(SaveMetaData(fileName, *md, false, true, false));
}

// What the window asked of the subsystems behind its hooks, in order.
struct THookLog {
    QStringList calls;
    // Runs after the call has been appended, so a handler can check the state of the window at the
    // very moment of that call. It is called from inside the window's code, and whatever it
    // captures must still exist then.
    std::function<void(const QString &)> onCall;
    void add(const QString &call)
    {
        calls << call;
        // Calling an empty std::function throws, and most tests set no handler.
        if (onCall) {
            onCall(call);
        }
    }
};

// Logs the order of script and template calls and hands back the last chosen template. The round
// trip matters: the shutdown test finds the choice again under Export/Format after the window has
// closed. The log is held by reference and must outlive this object.
class TRecordingScripts : public TScriptLibrary {
public:
    explicit TRecordingScripts(THookLog &log) : log_(log) {}
    void LoadScripts(const QString &) override { log_.add(QStringLiteral("scripts")); }
    void LoadTemplates(const QString &, const QString &chosen) override
    {
        // Stored before the log entry is made, so a handler on the log would already see the new
        // choice.
        chosen_ = chosen;
        log_.add(QStringLiteral("templates:") + chosen);
    }
    QString ChosenTemplate() const override { return chosen_; }
    void Release() override { log_.add(QStringLiteral("release")); }

private:
    THookLog &log_;
    QString chosen_;
};

class TRecordingUpdateCheck : public TUpdateCheck {
public:
    explicit TRecordingUpdateCheck(THookLog &log) : log_(log) {}
    void Start() override { log_.add(QStringLiteral("update check")); }

private:
    THookLog &log_;
};

class TRecordingHttp : public THttpWorker {
public:
    explicit TRecordingHttp(THookLog &log) : log_(log) {}
    void StopAndWait() override { log_.add(QStringLiteral("http")); }

private:
    THookLog &log_;
};

// A fake player that also logs when it is stopped, which lets the shutdown test place playback
// between the HTTP worker and the scripts.
class TRecordingPreview : public FakePreviewEngine {
public:
    explicit TRecordingPreview(THookLog &log) : log_(log) {}
    void Stop() override
    {
        // The base stops first; by the time "preview" is logged, the fake is already in its
        // stopped state.
        FakePreviewEngine::Stop();
        log_.add(QStringLiteral("preview"));
    }

private:
    THookLog &log_;
};

// A tag reader that takes its time and counts the reads in progress.
struct TSlowReader {
    // Atomic because the reads run on a worker thread while the test thread polls the counters.
    std::atomic<int> inFlight{0};
    std::atomic<int> reads{0};
    int delayMs = 30;
    // Returns a reader for FileWorkers::SetReader. The closure holds a plain pointer to this
    // object, so the object must live until the last scan using it has ended.
    RecordReaderFn fn()
    {
        return [this](const QString &name, const TReadOptions &options) {
            ++inFlight;
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            auto md = ReadForScan(name, options);
            // Counted before inFlight drops. A test that sees inFlight at 0 can therefore rely on
            // reads including the files that were finished.
            ++reads;
            --inFlight;
            return md;
        };
    }
};

// The folder picker answered as a test asks: its "subfolders" box toggled,
// then cancelled or confirmed.
class TFolderDialogs : public TListDialogs {
public:
    // What the picker returns. Left empty, as after init, it stands for a cancelled dialog.
    QString folder;
    bool toggle = false;
    int asked = 0;
    QString SelectFolder(const QString &, const QString &, bool recurse,
                         const std::function<void(bool)> &recurseChanged) override
    {
        ++asked;
        // The change is reported through the callback before the answer is returned and whatever
        // that answer is, which is how a picker that is toggled and then cancelled can be tested.
        if (toggle) {
            recurseChanged(!recurse);
        }
        return folder;
    }
    QString fileAnswer; // the file an open dialog returns; empty: cancelled
    QString fileFilter;
    // Stores the filter it was offered so the test can look at the file types, then answers with
    // fileAnswer. The name is written even when it is empty, but the return value false marks that
    // as cancelled.
    bool FileName(const QString &, const QString &filter, const QString &, const QString &, QString &fileName, int &,
                  bool) override
    {
        fileFilter = filter;
        fileName = fileAnswer;
        return !fileAnswer.isEmpty();
    }
    bool EditField(TFieldDialogData &) override { return false; }
    bool CustomOrder(bool, const std::vector<std::pair<QString, QString>> &, QStringList &) override { return false; }
    bool DuplicatesField(QString &) override { return false; }
};

// The editor's question about unsaved changes, answered as a test asks.
class TAnsweringEditorDialogs : public TEditorDialogs {
public:
    // Stay is the answer unless a test sets another, so an unexpected question leaves the typed
    // changes alone; asked then shows that the question came.
    Unsaved answer = Unsaved::Stay;
    int asked = 0;
    QString OpenFile(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString SaveFile(QWidget *, const QString &, const QString &, const QString &, const QString &) override
    {
        return {};
    }
    void Warning(QWidget *, const QString &) override {}
    int patternsAsked = 0;
    // Returns false and leaves the output pointers alone, as a dismissed dialog would. Only the
    // count tells a test that the command got as far as asking.
    bool AskPattern(QWidget *, TDlgCover::Kind, QString *, bool *, bool *) override
    {
        ++patternsAsked;
        return false;
    }
    void OpenWithDesktop(const QString &) override {}
    Unsaved AskUnsavedChanges(QWidget *) override
    {
        ++asked;
        return answer;
    }
};

} // namespace

// The test fixture. Qt Test runs the private slots in order of declaration, and a slot named like
// another with _data added supplies its rows. The window is local to each test, while the folder,
// settings file and fakes are members, so they are still there when a window closes and writes its
// settings.
class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // Shared by the windows a test makes one after another, which lets the second window show what
    // the first one saved. Declared after dir, so it is destroyed before the folder its file lies
    // in.
    std::unique_ptr<TSettingsFile> store;
    TRecordingDesktop desktop;

    // Worked out from dir on each call, because init replaces the folder.
    QString ini() const { return dir->filePath(QStringLiteral("Aurelo.ini")); }
    QString music() const { return dir->filePath(QStringLiteral("Music")); }

    // Writes one value straight into the settings file. The local QSettings flushes when it is
    // destroyed at the end of the function, so a window made afterwards can read the value.
    // Calling this after makeWindow would be too late for what the window reads at its start.
    void setIni(const QString &key, const QVariant &value)
    {
        QSettings s(ini(), QSettings::IniFormat);
        s.setValue(key, value);
    }

    TFolderDialogs dialogs;
    TAnsweringEditorDialogs editorDialogs;

    // Builds a window on the fixture's settings file and fakes. The environment gets raw pointers
    // to members of this object, which keep their ownership. Tests that need script, HTTP or
    // update hooks, or another data folder, fill in their own TMainEnvironment instead.
    std::unique_ptr<TMain> makeWindow()
    {
        TMainEnvironment env;
        env.editorDialogs = &editorDialogs;
        env.settingsFile = store.get();
        env.desktop = &desktop;
        // The build folder holds the lang and help folders that several tests read from.
        env.dataDir = QStringLiteral(MELODEX_BUILD_DIR);
        // A factory and not an object, so the window can do without a player altogether when
        // NoSound is set.
        env.makePreview = [] { return std::make_unique<FakePreviewEngine>(); };
        env.listDialogs = &dialogs;
        return std::make_unique<TMain>(env);
    }

    // Runs the event loop until no walk or scan is left, for at most 20 seconds, and returns false
    // on timeout. Returns at once if nothing is scanning, so it also suits start arguments that
    // open no folder. Take care to wrap it in QVERIFY, or a timeout goes unnoticed.
    static bool waitScan(TMain &w)
    {
        return QTest::qWaitFor([&] { return !w.Scanning(); }, 20000);
    }

    // The list's first file row, double-clicked as the mouse does it: a real
    // double click makes the row current first, and the view plays that row.
    static QModelIndex doubleClickFirstFile(TMain &w)
    {
        QTreeView &tree = w.ListView().Tree();
        // Folders are opened so that the file row is a visible one.
        tree.expandAll();
        QModelIndex first = tree.model()->index(0, 0);
        // In a grouped list the top rows are folders, and the file is the first child of the first
        // folder. In a flat list the first row has no children and is the file itself.
        if (tree.model()->rowCount(first) > 0) {
            first = tree.model()->index(0, 0, first);
        }
        tree.setCurrentIndex(first);
        // The signal is emitted directly, with no mouse events and no need for the window to be
        // shown. The index returned is a plain QModelIndex and holds only until the model changes
        // its rows.
        Q_EMIT tree.doubleClicked(first);
        return first;
    }

private Q_SLOTS:
    // Runs before each test function and again before each data row, so rows cannot influence each
    // other through files or settings. It leaves four supported files, Album/01.wav to
    // Album/03.wav and top.wav, plus one unsupported notes.txt; the counts of 3 and 4 in the tests
    // come from here.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        // Made after the new folder, because ini() takes its path from dir.
        store = std::make_unique<TSettingsFile>(ini(), nullptr);
        desktop.pages.clear();
        // Assigned in place and not reallocated, so the address handed to a window stays the same.
        dialogs = TFolderDialogs();
        editorDialogs = TAnsweringEditorDialogs();
        QDir().mkpath(music() + QStringLiteral("/Album"));
        for (int i = 1; i <= 3; ++i) {
            writeWav(music() + QStringLiteral("/Album/0%1.wav").arg(i));
        }
        writeWav(music() + QStringLiteral("/top.wav"));
        QFile notes(music() + QStringLiteral("/notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
    }

    // With no settings file the defaults must hold: the editor module, its settings panel shown,
    // and the default window bounds. Closing the window then has to create the file.
    void firstStartWithoutSettingsFile()
    {
        auto w = makeWindow();
        QCOMPARE(w->ActiveModule(), 2);
        QVERIFY(w->findChild<QToolButton *>(QStringLiteral("MainTab2"))->isChecked());
        QVERIFY(w->MainSettings().ShowTransformation);
        QCOMPARE(Settings().MainBounds, QRect(50, 50, 920, 620));
        QVERIFY(w->findChild<QAbstractButton *>(QStringLiteral("dlg_main_tbut_trans_h"))->isChecked());
        QCOMPARE(w->Preview() != nullptr, true);
        // The field picker: the three choices, then the 70 field names.
        auto *picker = w->findChild<QComboBox *>(QStringLiteral("ccb_field"));
        // 3 choices and 70 names make 73 entries, so the first name sits at index 3 and the last
        // at 72.
        QCOMPARE(picker->count(), 73);
        QCOMPARE(picker->itemText(2), QStringLiteral("--FILENAME"));
        QCOMPARE(picker->itemText(3), QStringLiteral("ALBUM"));
        QCOMPARE(picker->itemText(72), QStringLiteral("YEAR"));
        w->close();
        // Opened only after close(), since that is when the window writes its settings.
        QSettings written(ini(), QSettings::IniFormat);
        QCOMPARE(written.value(QStringLiteral("Settings/LastModule")).toInt(), 2);
    }

    // Settings that are not read, or will not be saved, are told once, in the
    // status bar and the results log; a file whose name is not UTF-8 is told
    // the same way rather than listed.
    void noticesReachTheStatusBarAndTheLog()
    {
        // Collects the text of the log's rows, so that a test can check both how many notices
        // there are and what they say.
        const auto notices = [](TMain &w) {
            QStringList texts;
            for (int i = 0; i < w.Log().RowCount(); ++i) {
                texts.append(w.Log().Row(i).t2);
            }
            return texts;
        };
        {
            // The plain case first: a settings file that does not exist yet is no reason for a
            // notice.
            auto w = makeWindow();
            QCOMPARE(notices(*w), QStringList());
        }
        // QFile::remove fails on a missing file, so this also relies on the first window having
        // left a settings file behind.
        QVERIFY(QFile::remove(ini()));
        // A folder under the file's name cannot be read as a file, which forces the read error.
        QVERIFY(QDir().mkpath(ini()));
        {
            auto w = makeWindow();
            const QStringList texts = notices(*w);
            QCOMPARE(texts.size(), 1);
            QVERIFY(texts[0].contains(QStringLiteral("could not be read")));
            QVERIFY(texts[0].contains(ini()));
            QCOMPARE(w->Busy().StatusText(), texts[0]);
        }
        // The folder has to go before setIni can write a real file under that name.
        QVERIFY(QDir(ini()).removeRecursively());
        setIni(QStringLiteral("Settings/LastModule"), 3);
        // Readable but not writable: the stored module 3 must still take effect, and only the
        // saving is announced as impossible.
        QVERIFY(QFile::setPermissions(ini(), QFileDevice::ReadOwner));
        {
            auto w = makeWindow();
            QCOMPARE(w->ActiveModule(), 3);
            const QStringList texts = notices(*w);
            QCOMPARE(texts.size(), 1);
            QVERIFY(texts[0].contains(QStringLiteral("will not be saved")));
        }
        // Made writable again, or the windows below would add this notice to the one they are
        // checked for.
        QVERIFY(QFile::setPermissions(ini(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));

        // The byte E9 opens a three-byte sequence in UTF-8, but a full stop follows it, so the
        // name is invalid. The path is built as raw bytes because a QString could not carry that
        // byte unchanged.
        const QByteArray bad = QFile::encodeName(music()) + "/caf\xE9.wav";
        QVERIFY(QFile::copy(music() + QStringLiteral("/top.wav"), music() + QStringLiteral("/copy.wav")));
        // The C function takes the bytes as they are. The file is therefore first copied under an
        // ordinary name through Qt and only then given the bad one.
        QCOMPARE(::rename(QFile::encodeName(music() + QStringLiteral("/copy.wav")).constData(), bad.constData()), 0);
        auto w = makeWindow();
        w->OpenFolder(music());
        QVERIFY(waitScan(*w));
        // Polled, as the notice need not be in the log at the moment the scan ends.
        QTRY_COMPARE(notices(*w).size(), 1);
        QCOMPARE(notices(*w)[0], QStringLiteral("\"%1/caf\uFFFD.wav\" is not listed: the name is not valid UTF-8: "
                                                "rename it.")
                                     .arg(music()));
        // The four good files are still listed; one bad name must not end the walk.
        QCOMPARE(w->ListView().Model().FileRowCount(), 4);
        w.reset();
        // Named on the command line, it is refused the same way.
        w = makeWindow();
        // Passed in the form DecodeNativeName gives it. That form must still let the window tell
        // the name is invalid, or the refusal below could not happen.
        w->FirstActivation({DecodeNativeName(bad)});
        QCOMPARE(notices(*w), (QStringList{QStringLiteral("\"%1/caf\uFFFD.wav\" is not listed: the name is not "
                                                          "valid UTF-8: rename it.")
                                               .arg(music())}));
        QCOMPARE(w->Busy().StatusText(), notices(*w)[0]);
        QVERIFY(!w->Scanning());
        QCOMPARE(w->ListView().Model().FileRowCount(), 0);
        w.reset();
        // Removed by the same raw bytes it was created with, for want of a QString that names it.
        QCOMPARE(::unlink(bad.constData()), 0);
    }

    void missingLanguageFallsBackToEnglish()
    {
        // There is no language file of this name, so both the setting and the chosen file must
        // come back as English.
        setIni(QStringLiteral("Settings/Language"), QStringLiteral("Klingon"));
        auto w = makeWindow();
        QCOMPARE(w->MainSettings().LanguageName, QStringLiteral("English"));
        QVERIFY(Language().ChosenFile().endsWith(QStringLiteral("English.lng")));
        QCOMPARE(w->findChild<QToolButton *>(QStringLiteral("MainTab2"))->text().trimmed(), QStringLiteral("EDITOR"));
    }

    // Qt Test calls this function before init has run for its rows, so the temporary folder is not
    // there yet. Paths are therefore written with the placeholder MUSIC/, which commandLine
    // replaces once the folder exists.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("lastFolder");
        QTest::addColumn<QString>("workPath");
        QTest::addColumn<QStringList>("listed");
        const QString m = QStringLiteral("MUSIC/");
        // Naming 02.wav with the switch lists all three files of its folder. Without the switch,
        // as in the top.wav row, the file is listed alone.
        QTest::newRow("--FOLDER and a file: its folder is walked")
            << QStringList{QStringLiteral("--FOLDER"), m + QStringLiteral("Album/02.wav")} << false
            << m + QStringLiteral("Album/")
            << QStringList{m + QStringLiteral("Album/01.wav"), m + QStringLiteral("Album/02.wav"),
                           m + QStringLiteral("Album/03.wav")};
        QTest::newRow("a folder, walked with its subfolders")
            << QStringList{m} << false << m
            << QStringList{m + QStringLiteral("Album/01.wav"), m + QStringLiteral("Album/02.wav"),
                           m + QStringLiteral("Album/03.wav"), m + QStringLiteral("top.wav")};
        QTest::newRow("a single supported file: listed alone, no walk")
            << QStringList{m + QStringLiteral("top.wav")} << false << m << QStringList{m + QStringLiteral("top.wav")};
        // The working folder still moves to the folder of the unsupported file, though the list
        // stays empty.
        QTest::newRow("an unsupported file: nothing listed")
            << QStringList{m + QStringLiteral("notes.txt")} << false << m << QStringList{};
        QTest::newRow("--folder alone: nothing")
            << QStringList{QStringLiteral("--folder")} << false << QString() << QStringList{};
        // Both are given here: the stored folder would list three files, the argument only one.
        QTest::newRow("an argument beats the last folder")
            << QStringList{m + QStringLiteral("Album/03.wav")} << true << m + QStringLiteral("Album/")
            << QStringList{m + QStringLiteral("Album/03.wav")};
        QTest::newRow("the last folder without an argument")
            << QStringList{} << true << m + QStringLiteral("Album/")
            << QStringList{m + QStringLiteral("Album/01.wav"), m + QStringLiteral("Album/02.wav"),
                           m + QStringLiteral("Album/03.wav")};
    }

    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, lastFolder);
        QFETCH(QString, workPath);
        QFETCH(QStringList, listed);
        const QString m = music() + QLatin1Char('/');
        // Takes its string by value, because QString::replace changes the string it is called on
        // and the fetched data should stay as it is.
        auto expand = [&](QString s) { return s.replace(QStringLiteral("MUSIC/"), m); };
        // Must come before makeWindow, so that the window finds the stored folder.
        if (lastFolder) {
            setIni(QStringLiteral("Settings/LastFolderAutoopen"), 1);
            setIni(QStringLiteral("Settings/LastFolder"), m + QStringLiteral("Album"));
        }
        for (QString &a : args) {
            a = expand(a);
        }
        auto w = makeWindow();
        w->FirstActivation(args);
        QVERIFY(waitScan(*w));
        QCOMPARE(w->WorkPath(), expand(workPath));
        QStringList got = w->ListedFiles();
        // Only the set of files matters in this test, so the found names are sorted. The expected
        // lists have to be written in that same order.
        got.sort();
        QStringList want;
        for (const QString &s : listed) {
            want << expand(s);
        }
        QCOMPARE(got, want);
        // Holds for the rows that open nothing as well: the window must not be left in its busy
        // state.
        QVERIFY(w->Stopped());
    }

    // Closing must stop a running walk, wait for it and still save. No event loop runs between
    // close() and the checks, so the waiting has to happen inside close() itself.
    void closingDuringAWalkWaitsThenWritesSettings()
    {
        // Enough files that the walk is still running when the window closes.
        const QString big = dir->filePath(QStringLiteral("Big"));
        // 40 folders of 50 files make 2000 names to walk. The files are empty, as the walk is to
        // be interrupted before their content matters.
        for (int d = 0; d < 40; ++d) {
            const QString sub = big + QStringLiteral("/%1").arg(d);
            QDir().mkpath(sub);
            for (int i = 0; i < 50; ++i) {
                QFile f(sub + QStringLiteral("/%1.mp3").arg(i));
                QVERIFY(f.open(QIODevice::WriteOnly));
            }
        }
        auto w = makeWindow();
        w->FirstActivation({big});
        QVERIFY(!w->Stopped());
        w->close();
        QVERIFY(!w->Scanning());
        QVERIFY(w->Stopped());
        QSettings written(ini(), QSettings::IniFormat);
        // cleanPath drops a closing slash, so the comparison does not depend on how the folder was
        // stored.
        QCOMPARE(QDir::cleanPath(written.value(QStringLiteral("Settings/LastFolder")).toString()), big);
        w.reset(); // nothing of the stopped walk arrives later
        // Gives events that were still queued for the destroyed window a chance to arrive, so that
        // a late one would show up here as a crash.
        QTest::qWait(20);
    }

    // makeWindow does offer a player factory, so a null Preview() shows that the setting kept it
    // from being used. The setting must also still be there after the window has saved.
    void noSoundCreatesNoPlayerAndKeepsTheKey()
    {
        setIni(QStringLiteral("Settings/NoSound"), 1);
        auto w = makeWindow();
        QVERIFY(w->Preview() == nullptr);
        w->close();
        QSettings written(ini(), QSettings::IniFormat);
        QCOMPARE(written.value(QStringLiteral("Settings/NoSound")).toInt(), 1);
    }

    // A double click marks the row as playing only when something plays:
    // not with sound switched off, not when the file would not start.
    void doubleClickMarksOnlyWhatPlays()
    {
        // One row for normal playback, one with sound off and one with files the player refuses.
        // Only the first may set the mark.
        const struct {
            bool noSound;
            bool unplayable;
            bool marked;
        } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
        for (const auto &c : cases) {
            // Written on each pass, 0 included, because the passes share one settings file and the
            // value of the pass before would otherwise remain.
            setIni(QStringLiteral("Settings/NoSound"), c.noSound ? 1 : 0);
            auto w = makeWindow();
            w->FirstActivation({music() + QStringLiteral("/Album")});
            QVERIFY(waitScan(*w));
            if (c.unplayable) {
                const QStringList files = w->ListedFiles();
                // The cast holds because makeWindow supplies a FakePreviewEngine. It is not
                // reached in the pass without sound, where Preview() is null.
                static_cast<FakePreviewEngine *>(w->Preview())->unplayable = QSet<QString>(files.begin(), files.end());
            }
            const QModelIndex first = doubleClickFirstFile(*w);
            QCOMPARE(w->Player().State() != PreviewState::Idle, c.marked);
            QCOMPARE(first.data(TFileListModel::PlayingRole).toBool(), c.marked);
            w->Player().Stop();
            // After a stop the mark must be gone in all three cases, including those where it was
            // never set.
            QVERIFY(!first.data(TFileListModel::PlayingRole).toBool());
        }
    }

    // The fold state of the editor's four field groups outlives the window.
    void editorGroupsFoldStateKept()
    {
        // 0 means folded and 1 open, so the first four digits, 0101, give folded, open, folded,
        // open. The fifth digit matches none of the four groups checked here.
        setIni(QStringLiteral("Settings/editorGroups"), QStringLiteral("01011"));
        const auto folded = [](TMain &w) { return w.findChild<TEditorFieldPanel *>()->Folded(); };
        {
            auto w = makeWindow();
            QCOMPARE(folded(*w), (std::array<bool, 4>{true, false, true, false}));
            TEditorFieldPanel *panel = w->findChild<TEditorFieldPanel *>();
            // Opening group 0 and folding group 3 turns folded, open, folded, open into open,
            // open, folded, folded, which the next window must show.
            panel->SetFolded(0, false, false);
            panel->SetFolded(3, true, false);
            w->close();
        }
        auto w = makeWindow();
        QCOMPARE(folded(*w), (std::array<bool, 4>{false, false, true, true}));
    }

    void shortcutsFollowTheTabsVisualOrder()
    {
        auto w = makeWindow();
        w->show();
        // Key events go to a window that is on the screen, so the test waits until it is.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The module numbers do not run with the tabs: module 5 stands third, so Ctrl+3 must
        // activate 5, Ctrl+4 module 3 and Ctrl+5 module 4.
        const int expected[] = {1, 2, 5, 3, 4};
        for (int i = 0; i < 5; ++i) {
            // The key codes from Qt::Key_1 on are consecutive, so adding i gives the next digit.
            QTest::keyClick(w.get(), static_cast<Qt::Key>(Qt::Key_1 + i), Qt::ControlModifier);
            QCOMPARE(w->ActiveModule(), expected[i]);
            QVERIFY(w->findChild<QToolButton *>(QStringLiteral("MainTab%1").arg(expected[i]))->isChecked());
        }
        // The tab row stands in the same order.
        int lastX = -1;
        for (int module : expected) {
            const int x = w->findChild<QToolButton *>(QStringLiteral("MainTab%1").arg(module))->x();
            QVERIFY(x > lastX);
            lastX = x;
        }
    }

    void f1OpensTheModulesHelpPage()
    {
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Indexed by module number less one, not by place in the tab row, so the page of module 5
        // comes last here.
        const char *pages[] = {"mod_rename", "mod_edit", "mod_generate", "mod_export", "mod_online"};
        for (int module = 1; module <= 5; ++module) {
            w->ActivateModule(module);
            QTest::keyClick(w.get(), Qt::Key_F1);
            const QString page = desktop.pages.last().toLocalFile();
            QVERIFY(page.endsWith(QStringLiteral("/help/%1.html").arg(QLatin1String(pages[module - 1]))));
            // Checks the built help as well as the address: a page that was renamed or left out of
            // the build fails here.
            QVERIFY2(QFile::exists(page), qPrintable(page));
        }
        QVERIFY(QFile::exists(QStringLiteral(MELODEX_BUILD_DIR "/help/getting_started.html")));
    }

    // UpdateToolbar takes the number of selected files and then the number listed. The test calls
    // it directly with 0 of 3, 1 of 3 and 0 of 0, so no files have to be loaded.
    void toolbarFollowsTheSelection()
    {
        auto w = makeWindow();
        auto enabled = [&](const char *name) {
            return w->findChild<QAbstractButton *>(QString::fromLatin1(name))->isEnabled();
        };
        w->UpdateToolbar(0, 3);
        QVERIFY(enabled("dlg_main_tbut_selall_h"));
        QVERIFY(!enabled("dlg_main_tbut_unselall_h"));
        QVERIFY(!enabled("IBtn_tagsave"));
        QVERIFY(!enabled("toolbtn_picin"));
        w->UpdateToolbar(1, 3);
        QVERIFY(enabled("IBtn_tagsave"));
        QVERIFY(enabled("toolbtn_up"));
        for (const char *name : {"toolbtn_picin", "toolbtn_picout", "toolbtn_txtin", "dlg_main_tbut_txtimport_h"}) {
            QVERIFY2(enabled(name), name);
        }
        // The commands of modules not built yet never look live.
        for (const char *name : kPendingCommands) {
            // Checked with a file selected, the state in which the other commands above are
            // enabled.
            QVERIFY2(!enabled(name), name);
        }
        // With nothing listed even "select all" goes off, which was enabled at 0 of 3.
        w->UpdateToolbar(0, 0);
        QVERIFY(!enabled("dlg_main_tbut_selall_h"));
        QVERIFY(!enabled("toolbtn_txtin"));
    }

    // Rows for the gaugeSegments test further down. The bar has 17 segments, and the lit number is
    // pos × 17 / max, with halves going to the even neighbour: 1 of 34 is 0.5 and gives 0, while 3
    // of 34 is 1.5 and gives 2. Plain truncation would fail the second and rounding halves up the
    // first. The percentage is rounded too: 3 of 34 is 8.8, shown as 9.
    void gaugeSegments_data()
    {
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("lit");
        QTest::addColumn<int>("percent");
        QTest::newRow("max 0 counts as 100") << 50 << 0 << 8 << 50; // 8.5 rounds to even
        QTest::newRow("all") << 12 << 12 << 17 << 100;
        QTest::newRow("none yet") << 0 << 12 << 0 << 0;
        QTest::newRow("one of 34: half a segment, to even") << 1 << 34 << 0 << 3;
        QTest::newRow("three of 34") << 3 << 34 << 2 << 9;
    }

    // Covers the three outcomes of a drop: without Ctrl the list is replaced, with Ctrl it is
    // extended, and during a batch command the drop is ignored. Real drag events are sent for the
    // first two; the last one calls DropFiles directly.
    void dropsReplaceOrAppendAndAreRefusedDuringABatch()
    {
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->FirstActivation({music() + QStringLiteral("/Album")});
        QVERIFY(waitScan(*w));
        QCOMPARE(w->Files().Count(), 3);
        const QString other = dir->filePath(QStringLiteral("Other"));
        QDir().mkpath(other + QStringLiteral("/Sub"));
        writeWav(other + QStringLiteral("/x.wav"));
        writeWav(other + QStringLiteral("/Sub/y.wav"));
        const QString single = dir->filePath(QStringLiteral("single.wav"));
        writeWav(single);

        // Dropped from the desktop on the list, without Ctrl: emptied once.
        int clears = 0;
        connect(&w->Files(), &FileList::cleared, this, [&] { ++clears; });
        // Counts finished scans, to show that three paths dropped together are handled as one
        // scan.
        QSignalSpy scans(&w->Workers(), &FileWorkers::scanFinished);
        // Sends the drag-enter event before the drop, as a real drag does, and checks that both
        // are accepted. The checks return from this lambda only, so the test goes on after a
        // failure here.
        auto dropOn = [&](QWidget *target, const QStringList &paths, Qt::KeyboardModifiers modifiers) {
            QMimeData mime;
            QList<QUrl> urls;
            for (const QString &p : paths) {
                urls << QUrl::fromLocalFile(p);
            }
            mime.setUrls(urls);
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, modifiers);
            QCoreApplication::sendEvent(target, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, modifiers);
            QCoreApplication::sendEvent(target, &drop);
            QVERIFY(drop.isAccepted());
        };
        // Item views receive drops on their viewport, not on the view widget.
        QWidget *list = w->ListView().Tree().viewport();
        dropOn(list, {music() + QStringLiteral("/Album"), other, single}, Qt::NoModifier);
        QVERIFY(waitScan(*w));
        QCOMPARE(clears, 1);
        QCOMPARE(scans.count(), 1);
        // 3 files from Album, x.wav, y.wav from the subfolder, and single.wav make 6.
        QCOMPARE(w->Files().Count(), 6);
        // The path box shows the folder that holds the first item dropped: for Music/Album that is
        // Music/.
        QCOMPARE(w->findChild<QLineEdit *>(QStringLiteral("ed_path"))->text(),
                 QDir::toNativeSeparators(dir->path() + QStringLiteral("/Music/")));

        // With Ctrl, dropped on the log: appended, and the list comes to the front.
        w->ShowLog();
        auto *log = w->findChild<QTreeView *>(QStringLiteral("LogBoxV"));
        dropOn(log->viewport(), {single}, Qt::ControlModifier);
        QVERIFY(waitScan(*w));
        QCOMPARE(clears, 1);
        // single.wav was already among the 6, so appending it once more makes 7: a duplicate is
        // not filtered out.
        QCOMPARE(w->Files().Count(), 7);
        QVERIFY(w->findChild<QToolButton *>(QStringLiteral("toolbtn_tab_flist"))->isChecked());

        // During a batch command nothing changes.
        w->Func_Start();
        // Without append this drop would empty the list and bring in the 2 files of the other
        // folder, so 7 shows that nothing at all was done.
        w->DropFiles({other}, false);
        QCOMPARE(w->Files().Count(), 7);
        w->Func_Stop();
    }

    // Esc has two duties: it stops a scan, and with nothing to stop it must still reach the
    // control that has the focus. The first half uses a slow reader to catch the scan while it
    // runs.
    void escapeCancelsAScanAndStillReachesTheFocusedControl()
    {
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->activateWindow();
        TSlowReader reader;
        reader.delayMs = 300;
        // Set before the folder is opened, so that the scan uses the slow reader from its first
        // file.
        w->Workers().SetReader(reader.fn());
        w->OpenFolder(music());
        QTRY_VERIFY_WITH_TIMEOUT(w->Workers().ScanRunning(), 10000);
        // Sent to the native window and not to a widget, so the key passes through the
        // application's normal dispatch, as a typed one would.
        QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
        QVERIFY(w->Stopped());
        QVERIFY(waitScan(*w));
        // Fewer than the folder's four files were read, so the scan was really cut short and did
        // not just run to its end.
        QVERIFY(reader.reads.load() < 4);

        // Idle: nothing to cancel, and the control with the focus still gets Esc.
        auto *path = w->findChild<QLineEdit *>(QStringLiteral("ed_path"));
        path->setFocus();
        QTRY_VERIFY(path->hasFocus());
        // An event filter that counts Esc presses and returns false, so the event still goes on to
        // the widget.
        struct TEscSpy : QObject {
            int seen = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape) {
                    ++seen;
                }
                return false;
            }
        } spy;
        // The path box's drop-down holds the focus for its edit.
        QApplication::focusWidget()->installEventFilter(&spy);
        QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
        // Exactly 1: the key must neither be swallowed by the window nor be delivered twice.
        QCOMPARE(spy.seen, 1);
    }

    void theLogTabThePlayerAndTheMediaKeys()
    {
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->activateWindow();
        w->FirstActivation({music() + QStringLiteral("/Album")});
        QVERIFY(waitScan(*w));

        auto *logTab = w->findChild<QToolButton *>(QStringLiteral("toolbtn_tab_log"));
        QTest::mouseClick(logTab, Qt::LeftButton);
        auto *stack = w->findChild<QStackedWidget *>(QStringLiteral("PP_lists"));
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("LogBoxV"));
        // A freshly cleared log shows its caption without a number; the number appears with the
        // first row.
        w->Log().UpdateLogView(3, nullptr);
        QCOMPARE(logTab->text(), QStringLiteral("  Results  "));
        LogRow row;
        row.t2 = QStringLiteral("list.m3u");
        w->Log().AddRow(std::move(row));
        QCOMPARE(logTab->text(), QStringLiteral("  Results (1)  "));
        QTest::keyClick(w.get(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        // A copied row is its cells joined by " | " and closed with CR LF. The second cell is
        // empty here, which leaves the separator at the end.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("list.m3u | \r\n"));
        w->ShowFileList();

        // A double click on a file row plays it; the media keys move on.
        auto *engine = static_cast<FakePreviewEngine *>(w->Preview());
        doubleClickFirstFile(*w);
        QCOMPARE(w->Player().State(), PreviewState::Playing);
        QVERIFY(engine->loaded.endsWith(QStringLiteral("01.wav")));
        auto *play = w->findChild<QToolButton *>(QStringLiteral("dlg_ply_but_play_h"));
        // The play button is hidden while playing and comes back on pause, so its visibility tells
        // the two states apart.
        QVERIFY(play->isHidden());
        // Media keys have no text, which the test library's key clicks need.
        const auto mediaKey = [&](Qt::Key key) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(w->windowHandle(), &press);
        };
        // From 01.wav to 02.wav: the next file is taken in the order of the list.
        mediaKey(Qt::Key_MediaNext);
        QVERIFY(engine->loaded.endsWith(QStringLiteral("02.wav")));
        mediaKey(Qt::Key_MediaTogglePlayPause);
        QCOMPARE(w->Player().State(), PreviewState::Paused);
        QVERIFY(!play->isHidden());
        mediaKey(Qt::Key_MediaStop);
        QCOMPARE(w->Player().State(), PreviewState::Idle);
        // Stopping must also clear the entry that counts as playing, not just the state.
        QCOMPARE(w->Player().PlayingEntry(), NoEntry);
    }

    // The functions tested are static, so no window is needed. The two width checks do not depend
    // on the row and are simply repeated with each.
    void gaugeSegments()
    {
        QFETCH(int, pos);
        QFETCH(int, max);
        QFETCH(int, lit);
        QFETCH(int, percent);
        QCOMPARE(TSegmentBar::LitSegments(pos, max), lit);
        QCOMPARE(TSegmentBar::Percent(pos, max), percent);
        QCOMPARE(TSegmentBar::SegmentWidth(1.0), 7);
        // 7 pixels at a scale of 1.5 would be 10.5, and the width must come out as 10.
        QCOMPARE(TSegmentBar::SegmentWidth(1.5), 10);
    }

    // Follows one busy period from start to cancel. The gauge redraws its segments and reports to
    // the desktop only when the number of lit segments changes, while its text changes with each
    // file; the desktop's call counter makes that difference visible.
    void busyStateAndCancel()
    {
        auto w = makeWindow();
        w->show();
        auto *bar = w->findChild<TSegmentBar *>(QStringLiteral("ProgImg"));
        auto *text = w->findChild<QLabel *>(QStringLiteral("lbl_progress"));
        auto *cancel = w->findChild<QToolButton *>(QStringLiteral("lbl_cancel"));
        QVERIFY(bar->isHidden());
        w->Func_Start();
        QVERIFY(!w->Stopped());
        QVERIFY(QApplication::overrideCursor());
        // There are two starts here but one cancel below. If the cursor had been pushed twice, one
        // would be left over and the check after the click would fail.
        w->Func_Start(); // the busy cursor is pushed once per busy state
        QCOMPARE(text->text(), QStringLiteral("Please wait..."));
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        // Taken as a starting point, because the counter is not reset between tests.
        const int calls = desktop.progressCalls;
        // The arguments after the text are the total, 34, and the position, 1. The first %d takes
        // the position and the second the percentage, 1 / 34 = 2.9, shown as 3.
        w->ShowGauge(QStringLiteral("Processing file %d (%d%%)"), 34, 1, false);
        QVERIFY(bar->isVisible());
        QCOMPARE(text->text(), QStringLiteral("Processing file 1 (3%)"));
        QCOMPARE(desktop.progressCalls, calls + 1); // the first call after showing draws
        // 2 of 34 is 5.9 percent, shown as 6, and 2 × 17 / 34 lights exactly 1 segment.
        w->ShowGauge(QStringLiteral("Processing file %d (%d%%)"), 34, 2, false);
        QCOMPARE(text->text(), QStringLiteral("Processing file 2 (6%)"));
        QCOMPARE(bar->Lit(), 1);
        // 3 of 34 gives 1.5 segments, rounded to 2, so this is the third change and the third call
        // to the desktop.
        w->ShowGauge(QStringLiteral("Processing file %d (%d%%)"), 34, 3, false);
        QCOMPARE(desktop.progressCalls, calls + 3);
        // 4 of 34 gives exactly 2 segments, the same as before, so the desktop is not called
        // again.
        w->ShowGauge(QStringLiteral("Processing file %d (%d%%)"), 34, 4, false);
        QCOMPARE(desktop.progressCalls, calls + 3); // same segment count: text only
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(w->Stopped());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(text->text(), QStringLiteral("Done"));
        QVERIFY(cancel->isHidden());
        // Nothing was written during this busy period, so there is nothing to undo.
        QVERIFY(!w->findChild<QAbstractButton *>(QStringLiteral("toolbtn_undo"))->isEnabled());
        QVERIFY(bar->isVisible()); // until the hide timer fires
        // The bar stays for a moment after the end and is hidden by a timer, so the test waits up
        // to 7 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(bar->isHidden(), 7000);
        // Cancel while idle changes nothing.
        QTest::keyClick(w.get(), Qt::Key_Escape);
        QCOMPARE(text->text(), QStringLiteral("Done"));
    }

    void wheelScrollsSettingsPanelsBy51Pixels()
    {
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto *scroll = w->findChild<QScrollArea *>(QStringLiteral("Panel_editor"));
        // Makes the content taller than the panel, or there would be nothing to scroll.
        scroll->widget()->setMinimumHeight(3000);
        // Lets the layout run, so that the scroll bar has its new range before the wheel event
        // comes.
        QCoreApplication::processEvents();
        QWidget *viewport = scroll->viewport();
        const QPointF at(10, 10);
        // 120 is one notch of a usual wheel, and a negative value turns it down.
        QWheelEvent down(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &down);
        QCOMPARE(scroll->verticalScrollBar()->value(), 51);
        // Half a notch up: 51 × 60 / 120 = 25.5 is cut to 25, and 51 − 25 leaves 26. Moving by 26
        // would leave 25.
        QWheelEvent half(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 60), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &half);
        QCOMPARE(scroll->verticalScrollBar()->value(), 26); // 25.5 truncated toward zero
    }

    // The wheel over a drop-down or spin field without the focus scrolls the
    // panel and leaves the value; with the focus it steps the value.
    void wheelOverAnUnfocusedFieldScrollsThePanel()
    {
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->activateWindow();
        // A widget gets the keyboard focus only in an active window, and this test turns on who
        // has the focus.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        auto *scroll = w->findChild<QScrollArea *>(QStringLiteral("Panel_editor"));
        scroll->widget()->setMinimumHeight(3000);
        QCoreApplication::processEvents();
        auto *genre = w->findChild<QComboBox *>(QStringLiteral("taged_genre"));
        // Starts on an entry that has another one after it, so that a turn down can change the
        // value once the field has the focus.
        genre->setCurrentIndex(genre->findText(QStringLiteral("Rock")));
        auto *trackFormat = w->findChild<QComboBox *>(QStringLiteral("cbb_fmt_trk"));
        auto *quality = w->findChild<QLineEdit *>(QStringLiteral("ed_cvr_qual"));
        QVERIFY(genre && trackFormat && quality);
        // The number field is found as a line edit, so the value is read as the current text of a
        // drop-down or as the text of an edit.
        auto value = [](QWidget *field) {
            if (auto *combo = qobject_cast<QComboBox *>(field)) {
                return combo->currentText();
            }
            return static_cast<QLineEdit *>(field)->text();
        };
        auto wheel = [](QWidget *target) {
            const QPointF at(5, 5);
            QWheelEvent down(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                             Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(target, &down);
        };
        auto *path = w->findChild<QLineEdit *>(QStringLiteral("ed_path"));
        for (QWidget *field : {static_cast<QWidget *>(genre), static_cast<QWidget *>(trackFormat),
                               static_cast<QWidget *>(quality)}) {
            // The third field sits in the options panel, so the panel is opened only now. The
            // pages are tried in turn until the field shows, which keeps the test independent of
            // its page number.
            if (field == quality) {
                // The options panel, on the page with the field.
                w->Options().Open();
                for (int page = 0; page < OptionsPageCount && !field->isVisible(); ++page) {
                    w->Options().ShowPage(OptionsPage(page));
                }
                QVERIFY(field->isVisible());
            }
            const QString before = value(field);
            // The focus is parked on the path box, to be sure the tested field does not have it.
            path->setFocus();
            QTRY_VERIFY(path->hasFocus());
            // Over the field, and over the edit inside it.
            wheel(field);
            // An editable drop-down contains a line edit that gets wheel events of its own, so
            // both are tried.
            if (auto *combo = qobject_cast<QComboBox *>(field); combo && combo->lineEdit()) {
                wheel(combo->lineEdit());
            }
            QCOMPARE(value(field), before);
            field->setFocus();
            // The focus may land on that inner edit, which counts as the field having it.
            QTRY_VERIFY(field->hasFocus() || field->isAncestorOf(QApplication::focusWidget()));
            wheel(field);
            QVERIFY2(value(field) != before, qPrintable(field->objectName()));
        }
        // The editor's panel moved instead of its genre.
        QVERIFY(scroll->verticalScrollBar()->value() > 0);
    }

    void splitterKeepsBothSidesMinimums()
    {
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The smallest size allowed is the tightest case for the two minimum widths: 350 and 356
        // leave 94 of the 800 pixels to spare.
        w->resize(800, 560);
        QCoreApplication::processEvents();
        QVERIFY(w->findChild<QWidget *>(QStringLiteral("PP_left"))->width() >= 350);
        QVERIFY(w->findChild<QWidget *>(QStringLiteral("PP_right"))->width() >= 356);
        QCOMPARE(w->minimumSize(), QSize(800, 560));
    }

    // At the minimum width every toolbar command stands on the toolbar
    // itself, none behind Qt's overflow button.
    void toolbarFitsTheMinimumWidth()
    {
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto *toolbar = w->findChild<QToolBar *>(QStringLiteral("tb_navi_main"));
        auto *format = toolbar->findChild<QToolButton *>(QStringLiteral("toolbtn_formatval"));
        // Narrowed from a width where the adaptive captions had room, too.
        for (const int width : {800, 1400, 800}) {
            w->resize(width, 560);
            if (width > 800) {
                // Waits until the caption has really appeared, so that the last pass starts from
                // the wide layout.
                QTRY_VERIFY(!format->text().isEmpty());
                continue;
            }
            // The name Qt gives its overflow button. The button may not exist at all, which is
            // just as good as its being hidden.
            auto *overflow = toolbar->findChild<QWidget *>(QStringLiteral("qt_toolbar_ext_button"));
            QTRY_VERIFY(!overflow || !overflow->isVisible());
            for (const char *name :
                 {"toolbtn_openfolder", "toolbtn_find", "cbb_fmt_trk", "cbb_fmt_dsk", "toolbtn_set", "toolbtn_help"}) {
                auto *control = toolbar->findChild<QWidget *>(QString::fromLatin1(name));
                QVERIFY2(control && control->isVisible(), name);
                // geometry() is relative to the parent, so comparing it with the toolbar's
                // rectangle is right for controls that stand directly on the toolbar.
                QVERIFY2(toolbar->rect().contains(control->geometry()), name);
            }
        }
    }

    // Every control a user can operate has a name a screen reader says.
    void everyInteractiveControlHasAnAccessibleName()
    {
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Loads files first, so the list is checked with content in it.
        w->FirstActivation({music()});
        QVERIFY(waitScan(*w));
        const QSet<QAccessible::Role> interactive{
            QAccessible::Button,    QAccessible::PushButton,   QAccessible::CheckBox, QAccessible::RadioButton,
            QAccessible::ComboBox,  QAccessible::EditableText, QAccessible::List,     QAccessible::Tree,
            QAccessible::Table,     QAccessible::PageTab,      QAccessible::Slider,   QAccessible::SpinBox,
            QAccessible::ButtonMenu};
        QStringList unnamed;
        int checked = 0;
        // A std::function, since a lambda held in auto cannot call itself by name. The depth limit
        // of 40 ends the walk even if the tree should loop back on itself.
        std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *node, int depth) {
            if (!node || depth > 40) {
                return;
            }
            // Qt's own helpers (the toolbar's overflow button) are not ours to name.
            const bool qtsOwn = node->object() && node->object()->objectName().startsWith(QLatin1String("qt_"));
            // An invisible node is not counted, but its children are still visited; the next test
            // drops the whole branch instead.
            if (interactive.contains(node->role()) && !node->state().invisible && !qtsOwn) {
                ++checked;
                // A name of blanks only is as useless as none, so it is trimmed before the check.
                if (node->text(QAccessible::Name).trimmed().isEmpty()) {
                    QObject *o = node->object();
                    unnamed << (o ? o->objectName() + QStringLiteral(" (") +
                                        QLatin1String(o->metaObject()->className()) + QLatin1Char(')')
                                  : QStringLiteral("?"));
                }
            }
            for (int i = 0; i < node->childCount(); ++i) {
                walk(node->child(i), depth + 1);
            }
        };
        walk(QAccessible::queryAccessibleInterface(w.get()), 0);
        // Guards against an empty success: if the walk found almost no controls, the list of
        // unnamed ones would be empty too.
        QVERIFY(checked > 20);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    }

    // What a screen reader hears: every control named for what it is for
    // (a drop-down by its purpose, not its value), no two alike on view, on
    // every page of the options too; a pop-up menu has a name.
    void controlsAreNamedDistinctly()
    {
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->FirstActivation({music()});
        QVERIFY(waitScan(*w));
        const QSet<QAccessible::Role> interactive{
            QAccessible::Button,   QAccessible::PushButton,   QAccessible::CheckBox, QAccessible::RadioButton,
            QAccessible::ComboBox, QAccessible::EditableText, QAccessible::SpinBox,  QAccessible::Slider,
            QAccessible::ButtonMenu, QAccessible::ButtonDropDown};
        QStringList problems;
        auto check = [&](const QString &where) {
            // Created anew on each call, so equal names on two different option pages do not
            // clash.
            QMap<QString, QStringList> byName;
            std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *node, int depth) {
                // Leaves out everything below an invisible node, so controls on hidden pages take
                // no part in the comparison.
                if (!node || depth > 40 || node->state().invisible) {
                    return;
                }
                QObject *o = node->object();
                const bool qtsOwn = o && o->objectName().startsWith(QLatin1String("qt_"));
                if (interactive.contains(node->role()) && !qtsOwn) {
                    // Subclasses are reported under QComboBox or QLineEdit, because the search for
                    // pairs below looks for exactly these two words in the identifiers.
                    const char *kind = !o                         ? "?"
                                       : o->inherits("QComboBox") ? "QComboBox"
                                       : o->inherits("QLineEdit") ? "QLineEdit"
                                                                  : o->metaObject()->className();
                    const QString id = (o ? o->objectName() : QString()) + QLatin1Char('/') + QLatin1String(kind);
                    const QString name = node->text(QAccessible::Name).trimmed();
                    const QString value = node->text(QAccessible::Value).trimmed();
                    if (name.isEmpty()) {
                        problems << where + QStringLiteral(": unnamed ") + id;
                    } else if (node->role() == QAccessible::ComboBox && name == value) {
                        problems << where + QStringLiteral(": named by its value ") + id;
                    } else {
                        byName[name] << id;
                    }
                }
                for (int i = 0; i < node->childCount(); ++i) {
                    walk(node->child(i), depth + 1);
                }
            };
            walk(QAccessible::queryAccessibleInterface(w.get()), 0);
            for (auto it = byName.cbegin(); it != byName.cend(); ++it) {
                // An editable drop-down and its edit are one control.
                const QStringList &ids = it.value();
                // Two controls may share a name only if one is a drop-down and the other a line
                // edit. Three with the same name, or two drop-downs, are a problem.
                const bool comboAndEdit = ids.size() == 2 && ids.filter(QStringLiteral("/QLineEdit")).size() == 1 &&
                                          ids.filter(QStringLiteral("/QComboBox")).size() == 1;
                if (ids.size() > 1 && !comboAndEdit) {
                    problems << where + QStringLiteral(": \"") + it.key() + QStringLiteral("\" names ") +
                                    it.value().join(QStringLiteral(", "));
                }
            }
        };
        check(QStringLiteral("editor"));
        w->Options().Open();
        for (int page = 0; page < OptionsPageCount; ++page) {
            w->Options().ShowPage(OptionsPage(page));
            // Lets the page finish showing itself, so the visibility states are right before the
            // walk.
            QCoreApplication::processEvents();
            check(QStringLiteral("options page %1").arg(page));
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // The menu is not open and so is not met by the walks above; its name is asked for
        // directly.
        auto *sort = w->findChild<QToolButton *>(QStringLiteral("dlg_plist_tbut_sort_h"));
        QVERIFY(!QAccessible::queryAccessibleInterface(sort->menu())->text(QAccessible::Name).isEmpty());
    }

    // Like the test of closing during a walk, but one step later, while tags are being read.
    // close() must wait for the file in progress, begin no other and then save the settings.
    void closingDuringAScanWaitsForTheCurrentFileThenWritesSettings()
    {
        TSlowReader reader;
        // Slow enough that a loaded machine still finds the scan in the
        // middle of a file, and closes before it has read them all.
        reader.delayMs = 300;
        auto w = makeWindow();
        w->Workers().SetReader(reader.fn());
        w->FirstActivation({music()});
        // Waits until a read has really begun; ScanRunning alone could be true between two files.
        QVERIFY(QTest::qWaitFor([&] { return w->Workers().ScanRunning() && reader.inFlight.load() > 0; }, 10000));
        w->close();
        QCOMPARE(reader.inFlight.load(), 0); // the file being read was finished, none begun after
        QVERIFY(!w->Scanning());
        // With four files in the folder, a count below 4 shows that closing did not simply wait
        // for the whole scan.
        QVERIFY(reader.reads.load() < 4);
        QSettings written(ini(), QSettings::IniFormat);
        QCOMPARE(QDir::cleanPath(written.value(QStringLiteral("Settings/LastFolder")).toString()), music());
        const int reads = reader.reads.load();
        w.reset();
        QTest::qWait(50);
        // The count must not rise after the window is gone, which would mean that a worker had
        // lived on.
        QCOMPARE(reader.reads.load(), reads);
    }

    // A second folder opened while the first is still being scanned replaces it, and no late
    // result of the first may slip into the new list.
    void openingAnotherFolderDuringTheScanShowsOnlyThatOne()
    {
        const QString other = dir->filePath(QStringLiteral("Other"));
        QDir().mkpath(other + QStringLiteral("/Sub"));
        QDir().mkpath(other);
        writeWav(other + QStringLiteral("/x.wav"));
        writeWav(other + QStringLiteral("/y.wav"));
        TSlowReader reader;
        auto w = makeWindow();
        w->Workers().SetReader(reader.fn());
        w->FirstActivation({music()});
        QVERIFY(QTest::qWaitFor([&] { return w->Workers().ScanRunning(); }, 10000));
        // Called with the first scan still running and without cancelling it; ending that scan is
        // left to the window.
        w->OpenFolder(other);
        QVERIFY(waitScan(*w));
        QTest::qWait(50); // whatever the first scan still had queued arrives now
        QCOMPARE(w->ListedFiles(), (QStringList{other + QStringLiteral("/x.wav"), other + QStringLiteral("/y.wav")}));
        // The view's model is checked as well as the list, since a stale row could remain in one
        // of them only.
        QCOMPARE(w->ListView().Model().FileRowCount(), 2);
        QCOMPARE(w->WorkPath(), other + QLatin1Char('/'));
    }

    // The scanned tags reach the list view, grouped by folder and sorted.
    void theListShowsTheScannedTagsGroupedAndSorted()
    {
        const QString root = dir->filePath(QStringLiteral("Tagged"));
        QDir().mkpath(root + QStringLiteral("/B"));
        QDir().mkpath(root + QStringLiteral("/A"));
        writeTaggedWav(root + QStringLiteral("/B/1.wav"), {QStringLiteral("ARTIST"), QStringLiteral("Zed")});
        writeTaggedWav(root + QStringLiteral("/B/2.wav"), {QStringLiteral("ARTIST"), QStringLiteral("Abel")});
        writeTaggedWav(root + QStringLiteral("/A/3.wav"), {QStringLiteral("ARTIST"), QStringLiteral("Moe")});
        setIni(QStringLiteral("Settings/ListSort"), 2); // stored less one: the artist column
        auto w = makeWindow();
        w->FirstActivation({root});
        QVERIFY(waitScan(*w));
        // The stored 2 has become column 3 in the program, the column read through kArtist below.
        QCOMPARE(w->CurrentSortSettings().listSort, 3);
        const TFileListModel &model = w->ListView().Model();
        QVERIFY(model.Grouped());
        QCOMPARE(model.rowCount(), 2); // folders A and B
        const QModelIndex b = model.index(1, 0);
        QCOMPARE(model.rowCount(b), 2);
        constexpr int kArtist = 3;
        // Abel belongs to 2.wav and Zed to 1.wav, so this order comes from sorting by artist and
        // not by file name.
        QCOMPARE(model.data(model.index(0, kArtist, b)).toString(), QStringLiteral("Abel"));
        QCOMPARE(model.data(model.index(1, kArtist, b)).toString(), QStringLiteral("Zed"));
        QCOMPARE(model.data(model.index(0, kArtist, model.index(0, 0))).toString(), QStringLiteral("Moe"));
        // ListedFiles follows the sorted view: folder A comes first, though its file has the
        // highest number.
        QCOMPARE(w->ListedFiles().first(), root + QStringLiteral("/A/3.wav"));
        auto *count = w->findChild<QLabel *>(QStringLiteral("lbl_count"));
        QVERIFY2(count->text().contains(QLatin1Char('3')), qPrintable(count->text()));
    }

    // The end of a scan selects the first file, which the editor shows; a
    // file listed alone is read then, unclicked.
    void theFirstFileIsSelectedAfterAScan()
    {
        const QString root = dir->filePath(QStringLiteral("Tagged"));
        QDir().mkpath(root);
        writeTaggedWav(root + QStringLiteral("/1.wav"), {QStringLiteral("TITLE"), QStringLiteral("One")});
        writeTaggedWav(root + QStringLiteral("/2.wav"), {QStringLiteral("TITLE"), QStringLiteral("Two")});
        // A folder, where 1.wav must be selected, and then 2.wav on its own, where the title must
        // be "Two" without any click.
        for (const QString &arg : {root, root + QStringLiteral("/2.wav")}) {
            auto w = makeWindow();
            w->FirstActivation({arg});
            QVERIFY(waitScan(*w));
            QTRY_COMPARE(w->ListView().SelectedEntries().size(), size_t(1));
            const QString first = w->ListedFiles().first();
            QCOMPARE(w->Files().Find(w->ListView().SelectedEntries().front())->record->FileName(), first);
            // The editor is checked and not just the selection, as the tags must have been read
            // and shown as well.
            QCOMPARE(w->findChild<QLineEdit *>(QStringLiteral("taged_Title"))->text(),
                     first.endsWith(QLatin1String("1.wav")) ? QStringLiteral("One") : QStringLiteral("Two"));
        }
    }

    // A filter about to hide the files the editor holds unsaved changes for
    // asks first: save them, drop them, or keep the filter as it was and the
    // changes live.
    void unsavedEditsBeforeAFilterHidesTheirFiles_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("titleOnDisk");
        QTest::addColumn<QString>("filterText");
        QTest::newRow("save") << int(TEditorDialogs::Unsaved::Save) << "Typed" << "Beta";
        QTest::newRow("discard") << int(TEditorDialogs::Unsaved::Discard) << "Alpha" << "Beta";
        // Stay puts the filter back to what it was before, which is empty, and leaves the old
        // title on disk.
        QTest::newRow("stay") << int(TEditorDialogs::Unsaved::Stay) << "Alpha" << "";
    }
    void unsavedEditsBeforeAFilterHidesTheirFiles()
    {
        QFETCH(int, answer);
        QFETCH(QString, titleOnDisk);
        QFETCH(QString, filterText);
        const QString root = dir->filePath(QStringLiteral("Tagged"));
        QDir().mkpath(root);
        const QString a = root + QStringLiteral("/a.wav");
        writeTaggedWav(a, {QStringLiteral("TITLE"), QStringLiteral("Alpha")});
        writeTaggedWav(root + QStringLiteral("/b.wav"), {QStringLiteral("TITLE"), QStringLiteral("Beta")});
        editorDialogs.answer = TEditorDialogs::Unsaved(answer);
        auto w = makeWindow();
        w->FirstActivation({root});
        QVERIFY(waitScan(*w));
        w->ListView().SelectEntry(w->Files().FirstNamed(a));
        auto *title = w->findChild<QLineEdit *>(QStringLiteral("taged_Title"));
        QCOMPARE(title->text(), QStringLiteral("Alpha"));
        // Selects the old title first, so that typing replaces it and does not add to it.
        title->selectAll();
        QTest::keyClicks(title, QStringLiteral("Typed"));

        // Only b.wav has "Beta" in its title, so this filter would hide a.wav, the file with the
        // unsaved title. The question is asked within this call, which is why the next lines need
        // no waiting.
        w->ListView().FilterEdit().setText(QStringLiteral("Beta"));
        QCOMPARE(editorDialogs.asked, 1);
        // Read from the disk again, since the record in memory would not prove that anything was
        // saved.
        QCOMPARE(ReadMetaData(a, true)->GetValue(u"TITLE"), titleOnDisk);
        QCOMPARE(w->ListView().FilterEdit().text(), filterText);
        if (filterText.isEmpty()) {
            // Stayed: the file is still selected and the typed title saves.
            QCOMPARE(title->text(), QStringLiteral("Typed"));
            w->findChild<QToolButton *>(QStringLiteral("IBtn_tagsave"))->click();
            QCOMPARE(ReadMetaData(a, true)->GetValue(u"TITLE"), QStringLiteral("Typed"));
        } else {
            // Saved or dropped, the file is now hidden: it must leave the selection, and the
            // editor must no longer show its title.
            QVERIFY(w->ListView().SelectedEntries().empty());
            QVERIFY(title->text().isEmpty());
        }
    }

    // A rename refused and a save that failed say so, with the reason, in
    // the status bar and in the log.
    void failuresAreShownWithTheirReason()
    {
        const QString root = dir->filePath(QStringLiteral("Tagged"));
        QDir().mkpath(root);
        const QString a = root + QStringLiteral("/a.wav");
        writeTaggedWav(a, {QStringLiteral("TITLE"), QStringLiteral("Alpha")});
        writeTaggedWav(root + QStringLiteral("/b.wav"), {QStringLiteral("TITLE"), QStringLiteral("Beta")});
        auto w = makeWindow();
        w->FirstActivation({root});
        QVERIFY(waitScan(*w));
        auto *status = w->findChild<QLabel *>(QStringLiteral("lbl_progress"));
        TFileListModel &model = w->ListView().Model();
        const EntryId id = w->Files().FirstNamed(a);

        // Edits the file name cell to a name that is already taken. The model must refuse, or
        // b.wav would be lost.
        QVERIFY(!model.setData(model.IndexOfEntry(id, 1), QStringLiteral("b.wav")));
        QVERIFY2(status->text().contains(QStringLiteral("already exists")), qPrintable(status->text()));
        QCOMPARE(w->Log().RowCount(), 1);
        QVERIFY(w->Log().CellText(0, 0).contains(QStringLiteral("b.wav")));

        w->ListView().SelectEntry(id);
        // Deleted without the window's knowledge, so the save finds its target missing.
        QVERIFY(QFile::remove(a));
        auto *title = w->findChild<QLineEdit *>(QStringLiteral("taged_Title"));
        QTest::keyClicks(title, QStringLiteral("x"));
        w->findChild<QToolButton *>(QStringLiteral("IBtn_tagsave"))->click();
        const QString expected = QStringLiteral("Could not save the tags of \"%1\": the file is no longer there.").arg(a);
        QCOMPARE(status->text(), expected);
        // Still a single row: the failed save starts a new log, and the refused rename no longer
        // stands in it.
        QCOMPARE(w->Log().RowCount(), 1);
        QCOMPARE(w->Log().CellText(0, 0), expected);
        QCOMPARE(w->Log().CellText(0, 1), QStringLiteral("Failed"));

        // A file that cannot be read is not only a pink row: selected, it
        // says why the editor shows nothing.
        w->ListView().SelectEntry(w->Files().FirstNamed(root + QStringLiteral("/b.wav")));
        w->ListView().SelectEntry(id);
        QCOMPARE(status->text(), QStringLiteral("Could not read \"%1\": the file is no longer there.").arg(a));
    }

    // A playlist keeps its own order, dropped or opened with Ctrl+Shift+O.
    void playlistsKeepTheirOrder()
    {
        const QString root = dir->filePath(QStringLiteral("Listed"));
        QDir().mkpath(root);
        for (const char *name : {"z.wav", "a.wav", "m.wav"}) {
            writeWav(root + QLatin1Char('/') + QLatin1String(name));
        }
        const QString playlist = root + QStringLiteral("/mix.m3u");
        QVERIFY(testsupport::WriteAll(playlist, "#EXTM3U\nz.wav\na.wav\nm.wav\n"));
        // z, a, m is not in alphabetical order, so a list sorted by name would show up at once.
        const QStringList order{root + QStringLiteral("/z.wav"), root + QStringLiteral("/a.wav"),
                                root + QStringLiteral("/m.wav")};
        for (const bool dropped : {true, false}) {
            auto w = makeWindow();
            // The same playlist goes in by both ways: dropped on the window, then picked in the
            // open dialog behind the menu action.
            if (dropped) {
                w->DropFiles({playlist}, false);
            } else {
                dialogs.fileAnswer = playlist;
                w->findChild<QAction *>(QStringLiteral("acthot_playlist"))->trigger();
                QVERIFY(dialogs.fileFilter.contains(QStringLiteral("*.m3u8")));
            }
            QVERIFY(waitScan(*w));
            // Compared unsorted, unlike in the command line test, because here the order is the
            // point.
            QTRY_COMPARE(w->ListedFiles(), order);
            QCOMPARE(w->findChild<QAction *>(QStringLiteral("acthot_playlist"))->shortcut(),
                     QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
        }
    }

    // The path box drops down the favourite folders of the settings file;
    // its menu adds, removes and sorts them, and they are written back. The
    // covers folder has the same menu.
    void favouriteFolders()
    {
        // The list is stored as a count and numbered lines that begin at Line0.
        setIni(QStringLiteral("Paths/Lines"), 2);
        setIni(QStringLiteral("Paths/Line0"), QStringLiteral("/music/b/"));
        setIni(QStringLiteral("Paths/Line1"), QStringLiteral("/music/a/"));
        {
            auto w = makeWindow();
            auto *box = w->findChild<TFavouritesBox *>(QStringLiteral("ed_path_box"));
            QVERIFY(box);
            QCOMPARE(box->Favourites(), (QStringList{"/music/b/", "/music/a/"}));
            QMenu *menu = box->FavouritesMenu();
            const QList<QAction *> items = menu->actions(); // add, remove, separator, sort
            box->setEditText(QStringLiteral("/music/c/"));
            items[0]->trigger();
            // A new folder goes to the front, so c stands before the b and a that were loaded.
            QCOMPARE(box->Favourites(), (QStringList{"/music/c/", "/music/b/", "/music/a/"}));
            box->setEditText(QStringLiteral("/music/b/"));
            // Removes the folder named in the box, b, and empties the box.
            items[1]->trigger();
            QCOMPARE(box->currentText(), QString());
            // Index 3, because the separator takes index 2. Sorting turns c, a into a, c.
            items[3]->trigger();
            QCOMPARE(box->Favourites(), (QStringList{"/music/a/", "/music/c/"}));
            auto *covers = w->findChild<TFavouritesBox *>(QStringLiteral("ed_coverpath_box"));
            QVERIFY(covers);
            covers->setEditText(QStringLiteral("/pics/"));
            covers->FavouritesMenu()->actions()[0]->trigger();
            QCOMPARE(covers->Favourites(), QStringList{"/pics/"});
            w->close();
        }
        QSettings written(ini(), QSettings::IniFormat);
        // Two of the three folders are left, and the sorted order is the one that is saved, so a
        // is now Line0.
        QCOMPARE(written.value(QStringLiteral("Paths/Lines")).toInt(), 2);
        QCOMPARE(written.value(QStringLiteral("Paths/Line0")).toString(), QStringLiteral("/music/a/"));
    }

    // A file dragged from a file manager onto a tag field is not taken as
    // its name in text; plain text still is.
    void aFileDroppedOnAFieldIsNoText()
    {
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto *title = w->findChild<QLineEdit *>(QStringLiteral("taged_Title"));
        auto *comment = w->findChild<QPlainTextEdit *>(QStringLiteral("taged_comment"));
        QVERIFY(title && comment);
        // The comment field is a scrolling text edit, which receives drags on its viewport, while
        // the title takes them itself.
        for (QWidget *target : {static_cast<QWidget *>(title), comment->viewport()}) {
            for (const bool file : {true, false}) {
                QMimeData data;
                // Both passes carry the text "words"; only the file address differs. The refusal
                // must therefore come from the address, even though there is text that could be
                // taken.
                if (file) {
                    data.setUrls({QUrl::fromLocalFile(music() + QStringLiteral("/top.wav"))});
                }
                data.setText(QStringLiteral("words"));
                QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(target, &enter);
                // Refusing the drag as it enters is enough, since a drop follows only where the
                // drag was accepted.
                QCOMPARE(enter.isAccepted(), !file);
            }
        }
    }

    // The command buttons say what they do; the toolbar's lyrics import is
    // the editor's; a cover size typed on the options shows on the editor's
    // cover-size button at once; the counts follow a change of language.
    void captionsAndTheirCommands()
    {
        auto w = makeWindow();
        const std::pair<const char *, const char *> captions[] = {
            {"IBtn_tagsave", "Save"}, {"IBtn_ren", "Rename"},  {"IBtn_gen", "Generate"},
            {"IBtn_import", "Import"}, {"IBtn_preview", "Preview"}};
        for (const auto &[name, caption] : captions) {
            QCOMPARE(w->findChild<QAbstractButton *>(QLatin1String(name))->text(), QLatin1String(caption));
        }
        w->FirstActivation({music()});
        QVERIFY(waitScan(*w));
        // The question for a pattern comes from the editor's dialogs, so a count of 1 shows that
        // the toolbar button leads to the editor's command.
        w->findChild<QToolButton *>(QStringLiteral("dlg_main_tbut_txtimport_h"))->click();
        QCOMPARE(editorDialogs.patternsAsked, 1);

        // Settings() is global and outlives this window, so the mode is put back at the end to
        // keep it out of the tests that follow.
        Settings().CoverMode = 5; // the custom size
        // setText emits textChanged but not editingFinished, so the button has to follow the text
        // itself and not wait for the field to be left.
        w->findChild<QLineEdit *>(QStringLiteral("ed_cvr_x"))->setText(QStringLiteral("321"));
        QVERIFY2(w->findChild<QToolButton *>(QStringLiteral("toolbtn_picres"))->text().contains(QStringLiteral("321")),
                 qPrintable(w->findChild<QToolButton *>(QStringLiteral("toolbtn_picres"))->text()));
        Settings().CoverMode = 0;
    }

    // Uses a data folder of its own with just two languages: a copy of the English file and a
    // short German one that replaces the two count texts.
    void theCountsFollowTheLanguage()
    {
        QTemporaryDir data;
        QDir().mkpath(data.filePath(QStringLiteral("lang")));
        QVERIFY(QFile::copy(QStringLiteral(MELODEX_BUILD_DIR "/lang/English.lng"),
                            data.filePath(QStringLiteral("lang/English.lng"))));
        // Starts with the UTF-8 byte order mark, so reading such a file is covered as well.
        QVERIFY(testsupport::WriteAll(data.filePath(QStringLiteral("lang/Deutsch.lng")),
                         "\xEF\xBB\xBF[info]\nlang_version=900\nlang_local=Deutsch\n[data]\n"
                         "str_filescount=Dateien: %d\nstr_selcount=Markiert: %d von %d\n"));
        TMainEnvironment env;
        env.settingsFile = store.get();
        env.desktop = &desktop;
        env.dataDir = data.path();
        env.listDialogs = &dialogs;
        env.editorDialogs = &editorDialogs;
        // Declared after the data folder and the environment, and so destroyed before them.
        TMain w(env);
        w.FirstActivation({music()});
        QVERIFY(waitScan(w));
        auto *count = w.findChild<QLabel *>(QStringLiteral("lbl_count"));
        // One of four is selected because the end of a scan selects the first file.
        QVERIFY2(count->text().startsWith(QStringLiteral("Selected: 1 of 4")), qPrintable(count->text()));
        w.Options().Open();
        w.findChild<QComboBox *>(QStringLiteral("cbb_lang"))->setCurrentText(QStringLiteral("Deutsch"));
        // Checked right after the switch: the label must be rebuilt with the same numbers and not
        // wait for the next change of the selection.
        QVERIFY2(count->text().startsWith(QStringLiteral("Markiert: 1 von 4")), qPrintable(count->text()));
        // The language is shared by the whole process, so it goes back to English before other
        // tests compare captions.
        w.findChild<QComboBox *>(QStringLiteral("cbb_lang"))->setCurrentText(QStringLiteral("English"));
    }

    // Gives the number of update checks right after the start and after the scan. MUSIC and EMPTY
    // are placeholders, since the folders do not exist yet when the rows are made.
    void theUpdateCheckRunsOnceAfterWhatTheStartOpened_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("checkUpdates");
        QTest::addColumn<int>("atActivation");
        QTest::addColumn<int>("afterScan");
        QTest::newRow("nothing opened: at once") << QStringList{} << true << 1 << 1;
        QTest::newRow("a folder: after its scan") << QStringList{QStringLiteral("MUSIC")} << true << 0 << 1;
        QTest::newRow("an empty folder: after the walk") << QStringList{QStringLiteral("EMPTY")} << true << 0 << 1;
        // A single file is listed without a walk, so the check need not wait, unlike with a
        // folder.
        QTest::newRow("a single file: at once") << QStringList{QStringLiteral("MUSIC/top.wav")} << true << 1 << 1;
        QTest::newRow("switched off") << QStringList{QStringLiteral("MUSIC")} << false << 0 << 0;
    }
    void theUpdateCheckRunsOnceAfterWhatTheStartOpened()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, checkUpdates);
        QFETCH(int, atActivation);
        QFETCH(int, afterScan);
        QDir().mkpath(dir->filePath(QStringLiteral("Empty")));
        for (QString &a : args) {
            a.replace(QStringLiteral("MUSIC"), music()).replace(QStringLiteral("EMPTY"), dir->filePath("Empty"));
        }
        setIni(QStringLiteral("Settings/CheckUpdates"), checkUpdates ? 1 : 0);
        // Declared before the recorder and the window, so that both can still use it while they
        // are being destroyed.
        THookLog log;
        TRecordingUpdateCheck check(log);
        TMainEnvironment env;
        env.settingsFile = store.get();
        env.desktop = &desktop;
        env.dataDir = QStringLiteral(MELODEX_BUILD_DIR);
        env.updateCheck = &check;
        TMain w(env);
        w.FirstActivation(args);
        // No event has been processed since the activation, so 0 means the check was put off and 1
        // that it was started directly.
        QCOMPARE(log.calls.count(QStringLiteral("update check")), atActivation);
        QVERIFY(waitScan(w));
        // A little more time, in which a wrongly queued second check would arrive.
        QTest::qWait(20);
        QCOMPARE(log.calls.count(QStringLiteral("update check")), afterScan);
        // Only the first start checks.
        w.OpenFolder(music());
        QVERIFY(waitScan(w));
        QCOMPARE(log.calls.count(QStringLiteral("update check")), afterScan);
    }

    // Checks the order in which the window uses its helpers, from loading scripts at the start to
    // releasing them at the end. All hooks write into one log, so the order between different
    // helpers can be compared.
    void scriptsTemplatesAndTheShutdownOrder()
    {
        const QString scripts = dir->filePath(QStringLiteral("scripts"));
        QDir().mkpath(scripts);
        setIni(QStringLiteral("Export/Format"), QStringLiteral("csv - plain"));
        THookLog log;
        TRecordingScripts library(log);
        TRecordingHttp http(log);
        TMainEnvironment env;
        env.settingsFile = store.get();
        env.desktop = &desktop;
        env.dataDir = QStringLiteral(MELODEX_BUILD_DIR);
        env.scriptsDir = scripts + QLatin1Char('/');
        env.scripts = &library;
        env.http = &http;
        env.makePreview = [&log] { return std::make_unique<TRecordingPreview>(log); };
        auto w = std::make_unique<TMain>(env);
        // Building the window is enough to load both, the scripts before the templates, and the
        // choice stored in the settings is passed along.
        QCOMPARE(log.calls, (QStringList{QStringLiteral("scripts"), QStringLiteral("templates:csv - plain")}));

        // A template saved into the folder is picked up, the choice kept.
        QVERIFY(testsupport::WriteAll(scripts + QStringLiteral("/new.mxe"), "template"));
        // The window has to notice the new file by itself. Two calls were logged before, so the
        // third is the reload.
        QTRY_VERIFY_WITH_TIMEOUT(log.calls.size() == 3, 5000);
        QCOMPARE(log.calls.last(), QStringLiteral("templates:csv - plain"));

        // Closing during a walk: the workers are done before the HTTP worker
        // and playback stop, the scripts go last, after the settings.
        TSlowReader reader;
        w->Workers().SetReader(reader.fn());
        w->FirstActivation({music()});
        // These checks run inside the hooks, because the state in the middle of closing can no
        // longer be seen once close() has returned.
        log.onCall = [&](const QString &call) {
            if (call == QLatin1String("http")) {
                QVERIFY(!w->Scanning());
                QCOMPARE(reader.inFlight.load(), 0);
            }
            if (call == QLatin1String("release")) {
                QVERIFY(QFile::exists(ini()));
            }
        };
        // Drops the calls of the start, so that the comparison below covers the shutdown alone.
        log.calls.clear();
        w->close();
        QCOMPARE(log.calls,
                 (QStringList{QStringLiteral("http"), QStringLiteral("preview"), QStringLiteral("release")}));
        QSettings written(ini(), QSettings::IniFormat);
        QCOMPARE(written.value(QStringLiteral("Export/Format")).toString(), QStringLiteral("csv - plain"));
        // The handler refers to local variables such as reader, which are destroyed before the
        // window; a hook called from its destructor must not run it.
        log.onCall = nullptr;
    }

    // Acts out what a command does to become undoable: name and empty the undo list, enter the
    // busy state, save with an undo copy and leave the busy state. Undo must then restore the tags
    // on disk, in the list and in the button.
    void undoWritesTheLastCommandsTagsBack()
    {
        const QString root = dir->filePath(QStringLiteral("Undo"));
        QDir().mkpath(root);
        const QString file = root + QStringLiteral("/song.wav");
        writeTaggedWav(file, {QStringLiteral("TITLE"), QStringLiteral("Before")});
        const QByteArray before = testsupport::ReadAll(file);
        auto w = makeWindow();
        w->FirstActivation({root});
        QVERIFY(waitScan(*w));
        auto *undo = w->findChild<QToolButton *>(QStringLiteral("toolbtn_undo"));
        QVERIFY(!undo->isEnabled());

        // A command: the undo list emptied under its name, then a save that
        // keeps an undo copy.
        w->UndoClean(QStringLiteral("str_undo_change"));
        const QString hint = undo->toolTip();
        QVERIFY(hint.startsWith(Language().Text(QStringLiteral("str_undo_change"))));
        w->Func_Start();
        std::unique_ptr<TMetaData> md = ReadMetaData(file, true);
        md->SetValue(QStringLiteral("TITLE"), QStringLiteral("After"));
        QVERIFY(SaveMetaData(file, *md, false, true, true));
        w->Func_Stop();
        // The button comes on once the busy state has ended and the list holds an entry.
        QVERIFY(undo->isEnabled());
        QCOMPARE(undo->toolTip(), hint);
        // Makes sure the new title did reach the file, or the undo below would have nothing to
        // prove.
        QCOMPARE(testsupport::OracleDump(file)["tags"].dump().find("After") != std::string::npos, true);

        // One entry per turn of the event loop.
        QTest::mouseClick(undo, Qt::LeftButton);
        // Undo works across several turns of the event loop, so the test has to keep the loop
        // running until the busy state ends.
        QTRY_VERIFY(w->Stopped());
        const std::string dump = testsupport::OracleDump(file)["tags"].dump();
        QVERIFY2(dump.find("Before") != std::string::npos, dump.c_str());
        QVERIFY(dump.find("After") == std::string::npos);
        // Rewriting the tags must not have damaged the sound data.
        QVERIFY(testsupport::AudioDecodes(file));
        QVERIFY(!undo->isEnabled());
        // With the undo list used up, the hint goes back from the name of the command to the
        // general text with its shortcut.
        QCOMPARE(undo->toolTip(),
                 Language().Text(QStringLiteral("dlg_main_tbut_undo_h")) + QStringLiteral(" (Ctrl+Shift+Z)"));
        // The list shows the file as it now is.
        QCOMPARE(w->Files().Record(0).GetValue(u"TITLE"), QStringLiteral("Before"));
        // Nothing left to undo: a second click changes no byte.
        const QByteArray undone = testsupport::ReadAll(file);
        w->Undo();
        QCOMPARE(testsupport::ReadAll(file), undone);
        Q_UNUSED(before);
    }

    // The folder picker's "subfolders" box counts even when it is cancelled;
    // during a scan the path box's rescan and the cell edits wait, sorting
    // does not; the list's settings survive a restart.
    void folderCommandsBusyRefusalsAndListSettings()
    {
        // Starts with subfolders on, so that the toggle in the picker turns them off.
        setIni(QStringLiteral("Settings/Recurse"), 1);
        {
            TSlowReader reader;
            auto w = makeWindow();
            w->Workers().SetReader(reader.fn());
            // No folder is set yet, so this first dialog is toggled and then cancelled: the option
            // changes and no scan starts.
            dialogs.toggle = true;
            w->OpenFolderDialog();
            QCOMPARE(dialogs.asked, 1);
            QVERIFY(!w->MainSettings().Recurse);
            QVERIFY(!w->findChild<QAbstractButton *>(QStringLiteral("dlg_main_lbl_recurse"))->isChecked());
            QVERIFY(!w->Scanning());

            dialogs.toggle = false;
            dialogs.folder = music() + QLatin1Char('/');
            w->OpenFolderDialog();
            QVERIFY(QTest::qWaitFor([&] { return w->Workers().ScanRunning(); }, 10000));
            // Without subfolders: the one file at the top.
            QCOMPARE(w->ListedFiles(), QStringList{music() + QStringLiteral("/top.wav")});
            QVERIFY(!w->ListView().Model().Editable());
            // A path pasted with quotation marks must lose them in the box. It also puts a
            // different folder there for the rescan to find.
            w->findChild<QLineEdit *>(QStringLiteral("ed_path"))->setText(QStringLiteral("\"") + dir->path() +
                                                                          QStringLiteral("\""));
            QCOMPARE(w->findChild<QLineEdit *>(QStringLiteral("ed_path"))->text(), dir->path());
            w->Rescan();
            // The rescan was refused during the scan, so the window stays with the old folder
            // though the box names another.
            QCOMPARE(w->WorkPath(), music() + QLatin1Char('/'));
            // The first click on a header selects the column. The second one, after the scan,
            // turns the order round to descending, which is what the next window must show.
            w->ListView().HeaderClicked(4);
            QCOMPARE(w->ListView().SortColumn(), 4);
            QVERIFY(waitScan(*w));
            QVERIFY(w->ListView().Model().Editable());
            w->ListView().HeaderClicked(4); // descending
            w->findChild<QAbstractButton *>(QStringLiteral("toolbtn_find"))->click();
            QVERIFY(w->ListView().FilterBarVisible());
            w->close();
        }
        // Made from the same settings file after the first window has closed, so what it shows can
        // only have come from there.
        auto w = makeWindow();
        QCOMPARE(w->ListView().SortColumn(), 4);
        QCOMPARE(w->ListView().SortOrder(), Qt::DescendingOrder);
        QVERIFY(w->ListView().FilterBarVisible());
        QVERIFY(!w->MainSettings().Recurse);
    }

    // F5 must read the files again even though the folder and its names are the same; only the tag
    // has changed.
    void f5ReadsTheListAgain()
    {
        const QString root = dir->filePath(QStringLiteral("Reload"));
        QDir().mkpath(root);
        const QString file = root + QStringLiteral("/song.wav");
        writeTaggedWav(file, {QStringLiteral("ARTIST"), QStringLiteral("Old")});
        auto w = makeWindow();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->FirstActivation({root});
        QVERIFY(waitScan(*w));
        // Changed behind the window's back, which still holds "Old" in memory.
        writeTaggedWav(file, {QStringLiteral("ARTIST"), QStringLiteral("New")});
        QTest::keyClick(w.get(), Qt::Key_F5);
        QVERIFY(waitScan(*w));
        QCOMPARE(w->Files().Record(0).GetValue(u"ARTIST"), QStringLiteral("New"));
        const TFileListModel &model = w->ListView().Model();
        // Column 3 is the artist. The view is checked beside the record, as new tags that the
        // model does not announce would leave the old text on the screen.
        QCOMPARE(model.data(model.IndexOfEntry(w->Files().At(0).id, 3)).toString(), QStringLiteral("New"));
    }
};

// Supplies main() with a QApplication, which widgets need, and runs the slots of this class. The
// moc file has to be included here because a class with Q_OBJECT is defined in a source file and
// not in a header.
QTEST_MAIN(MainWindowTest)
#include "mainwindow_qtest.moc"
