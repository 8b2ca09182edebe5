// The renamer's page in the real window on tagged files of its own: the live
// preview follows the pattern and the file on view, "Preview..." fills the
// log and changes nothing, "Rename" renames the list's files and Undo puts
// them back; the panel's options keep each other consistent and reach the
// settings; the destination comes from the folder picker.

#include "metadata/bridge/bridge.h"
#include "script/settings.h"
#include "support/testsupport.h"
#include "ui/main/core/language.h"
#include "ui/main/core/mainsettings.h"
#include "ui/main/core/previewengine.h"
#include "ui/main/core/resultslog.h"
#include "ui/main/core/settingsfile.h"
#include "ui/main/desktop.h"
#include "ui/main/filelistmodel.h"
#include "ui/main/filelistview.h"
#include "ui/main/listdialogs.h"
#include "ui/main/mainwindow.h"
#include "ui/tools/renamerpanel.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using testsupport::CorpusFile;
using testsupport::ReadAll;

namespace {

// Swallows the window's requests to the desktop: a page is reported as opened without opening one,
// and launcher progress is dropped.
class TQuietDesktop : public TDesktop {
public:
    bool OpenPage(const QUrl &) override { return true; }
    void LauncherProgress(bool, double) override {}
};

// Answers the folder picker with a path set by the test. The other requests return false and leave
// their output arguments as they were, so no modal dialog can hold up the run.
class TFolderAnswer : public TListDialogs {
public:
    // Path that SelectFolder hands back. It has to be set before the browse button is clicked,
    // because the answer is given inside that click.
    QString folder;
    QStringList titles;
    QString SelectFolder(const QString &title, const QString &, bool, const std::function<void(bool)> &) override
    {
        titles << title;
        return folder;
    }
    bool FileName(const QString &, const QString &, const QString &, const QString &, QString &, int &, bool) override
    {
        return false;
    }
    bool EditField(TFieldDialogData &) override { return false; }
    bool CustomOrder(bool, const std::vector<std::pair<QString, QString>> &, QStringList &) override { return false; }
    bool DuplicatesField(QString &) override { return false; }
    bool Question(const QString &, const QString &) override { return false; }
    void Warning(const QString &) override {}
};

} // namespace

// Each test gets a fresh folder with two tagged songs, a.mp3 and b.mp3, and a settings file of its
// own. openWindow() builds the window on them, select() and setPattern() act as the user would,
// and the checks then read the widgets, the settings and the folder on disk. The window is local
// to a test, so it is gone before init() replaces the settings it points to.
class RenamerPanelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TSettingsFile> store;
    TQuietDesktop desktop;
    TFolderAnswer dialogs;
    // XDG_DATA_HOME as it was before init() pointed it into the temporary folder; cleanup() writes
    // it back.
    QByteArray oldData;

    QString music() const { return dir->filePath(QStringLiteral("Music")); }
    QString song(const QString &name) const { return music() + QLatin1Char('/') + name; }

    // Makes one song from a corpus file with exactly the three fields the patterns use. A failed
    // check returns from this helper, not from init().
    void tagged(const QString &name, const QString &track, const QString &title)
    {
        const QString fn = song(name);
        QVERIFY(QFile::copy(CorpusFile(QStringLiteral("mp3-id3v23.mp3")), fn));
        // QFile::copy takes the permissions over too, so a read-only corpus file would give a copy
        // that cannot be saved to.
        QFile::setPermissions(fn, QFile::permissions(fn) | QFileDevice::WriteOwner);
        auto md = ReadMetaData(fn, true);
        QVERIFY(md);
        // The corpus file's own fields go first, so that the new names depend on the three values
        // set here alone.
        md->ClearFields();
        md->SetValue(QStringLiteral("ARTIST"), QStringLiteral("Band"));
        md->SetValue(QStringLiteral("TRACK"), track);
        md->SetValue(QStringLiteral("TITLE"), title);
        QVERIFY(SaveMetaData(fn, *md, false, true, false));
    }

    // Opens the window on the music folder with module 1 active, or returns null if the two songs
    // are not listed within 20 seconds. The caller checks for null before going on.
    std::unique_ptr<TMain> openWindow()
    {
        TMainEnvironment env;
        env.settingsFile = store.get();
        env.desktop = &desktop;
        env.dataDir = QStringLiteral(MELODEX_BUILD_DIR);
        env.makePreview = [] { return std::make_unique<FakePreviewEngine>(); };
        env.listDialogs = &dialogs;
        auto w = std::make_unique<TMain>(env);
        w->show();
        w->FirstActivation({music()});
        // The count is part of the condition so that the wait cannot end on a list that does not
        // hold both songs yet.
        if (!QTest::qWaitFor([&] { return !w->Scanning() && w->Files().Count() == 2; }, 20000)) {
            return nullptr;
        }
        w->ActivateModule(1);
        return w;
    }
    // Replaces the selection with the rows of these files. Every step also moves the current
    // index, so the last file named is the one on view, which the live preview depends on.
    static void select(TMain &w, const QStringList &files)
    {
        QTreeView &tree = w.ListView().Tree();
        tree.selectionModel()->clearSelection();
        for (const QString &fn : files) {
            const QModelIndex index = w.ListView().Model().IndexOfEntry(w.Files().FirstNamed(fn));
            QVERIFY(index.isValid());
            tree.selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Folders are listed along with files, so a level created by mistake would show up in the
    // comparison. Sorting by name keeps the expected lists stable.
    static QStringList names(const QString &folder)
    {
        QStringList n = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        return n;
    }
    // Finds a widget by its object name and type; the result is null if either does not match.
    template <typename T>
    static T *child(TMain &w, const char *name)
    {
        return w.findChild<T *>(QString::fromLatin1(name));
    }
    // Types the pattern key by key, so the box sees the edits a user would make, with a half-typed
    // pattern after each key. Selecting all first makes the first key replace the old pattern.
    static void setPattern(TMain &w, const QString &pattern)
    {
        QComboBox *box = child<QComboBox>(w, "ed_format");
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), pattern);
    }

private Q_SLOTS:
    // The environment and both songs must be in place before a test opens its window. The undo
    // list outlives a single test, so it is emptied here.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        store = std::make_unique<TSettingsFile>(dir->filePath(QStringLiteral("Aurelo.ini")), nullptr);
        oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dir->filePath(QStringLiteral("share")).toUtf8());
        // A fresh object drops the folder and the titles of the test before, which lets a test
        // compare the whole list of titles.
        dialogs = TFolderAnswer();
        QDir().mkpath(music());
        tagged(QStringLiteral("a.mp3"), QStringLiteral("7"), QStringLiteral("Song"));
        tagged(QStringLiteral("b.mp3"), QStringLiteral("8"), QStringLiteral("Other"));
        UndoList().clear();
    }
    void cleanup() { qputenv("XDG_DATA_HOME", oldData); }

    // Typing a pattern shows what it makes of the file on view, as typed
    // (levels with "/", not sanitised); another file on view follows.
    void livePreview()
    {
        auto w = openWindow();
        QVERIFY(w);
        select(*w, {song(QStringLiteral("a.mp3"))});
        setPattern(*w, QStringLiteral("%track%. %title%"));
        QLabel *live = child<QLabel>(*w, "lbl_live");
        QVERIFY(live);
        // Track "7" comes out as "07", and the file's extension is added although the pattern has
        // none.
        QCOMPARE(live->text(), QStringLiteral("07. Song.mp3"));
        // The doubled backslash is one backslash in the pattern: Band\Song? is shown as
        // Band/Song?.mp3.
        setPattern(*w, QStringLiteral("%artist%\\%title%?"));
        QCOMPARE(live->text(), QStringLiteral("Band/Song?.mp3"));
        select(*w, {song(QStringLiteral("b.mp3"))});
        QCOMPARE(live->text(), QStringLiteral("Band/Other?.mp3"));
        // The settings keep the pattern as typed, with its backslash, not the form the label
        // shows.
        QCOMPARE(w->MainSettings().RenameMask, QStringLiteral("%artist%\\%title%?"));
    }

    // "Preview..." shows the log with the new names and touches no file, no
    // list entry and no undo entry; "Rename" then does it, and Undo puts the
    // files back.
    void previewThenRenameThenUndo()
    {
        auto w = openWindow();
        QVERIFY(w);
        const QString a = song(QStringLiteral("a.mp3"));
        const QString b = song(QStringLiteral("b.mp3"));
        // Contents before any command; the same bytes must turn up under the new name and again
        // after Undo.
        const QByteArray bytesA = ReadAll(a);
        select(*w, {a, b});
        setPattern(*w, QStringLiteral("%track%. %title%"));

        QTest::mouseClick(child<QToolButton>(*w, "IBtn_preview"), Qt::LeftButton);
        // The click starts a command that may still be running when it returns, so the event loop
        // is run until the window reports it stopped.
        QTRY_VERIFY(w->Stopped());
        QVERIFY(child<QWidget>(*w, "LogBoxV")->isVisible());
        ResultsLog &log = w->Log();
        QCOMPARE(log.RootCount(), 2);
        QStringList shown;
        // Folds each row into one string, old name, ">", new name, "|" and t3, so one comparison
        // covers both rows; nothing after the bar means an empty t3.
        for (int i = 0; i < log.RootCount(); ++i) {
            const LogRow &row = log.Row(log.Root(i));
            shown << row.t2 + QLatin1Char('>') + row.stext + QLatin1Char('|') + row.t3;
        }
        QCOMPARE(shown, (QStringList{"a.mp3>07. Song.mp3|", "b.mp3>08. Other.mp3|"}));
        QCOMPARE(names(music()), (QStringList{"a.mp3", "b.mp3"}));
        QVERIFY(UndoList().empty());
        QCOMPARE(w->Files().FirstNamed(a) != NoEntry, true);

        // The preview left the log in view, so the list is brought back before renaming.
        w->ShowFileList();
        QTest::mouseClick(child<QToolButton>(*w, "IBtn_ren"), Qt::LeftButton);
        QTRY_VERIFY(w->Stopped());
        QCOMPARE(names(music()), (QStringList{"07. Song.mp3", "08. Other.mp3"}));
        QCOMPARE(ReadAll(song(QStringLiteral("07. Song.mp3"))), bytesA);
        // The list must follow the file: the new path is found and the old one is not.
        QVERIFY(w->Files().FirstNamed(song(QStringLiteral("07. Song.mp3"))) != NoEntry);
        QCOMPARE(w->Files().FirstNamed(a), NoEntry);
        auto *undo = child<QToolButton>(*w, "toolbtn_undo");
        QVERIFY(undo->isEnabled());
        QVERIFY(undo->toolTip().startsWith(Language().Text(QStringLiteral("str_undo_file"))));
        // The pattern really used heads the favourites.
        QCOMPARE(w->MainSettings().RenamerHistory.value(0), QStringLiteral("%track%. %title%"));

        QTest::mouseClick(undo, Qt::LeftButton);
        QTRY_VERIFY(w->Stopped());
        QCOMPARE(names(music()), (QStringList{"a.mp3", "b.mp3"}));
        QCOMPARE(ReadAll(a), bytesA);
    }

    // Restructure switches the destination group; copy mode takes "Delete
    // empty" away and renames the folder-content box; the picker's answer
    // becomes the destination; all of it reaches the settings. Ctrl+R runs
    // the renamer from another module, in copy mode leaving the list alone.
    void optionsAndCopyUnderDestination()
    {
        auto w = openWindow();
        QVERIFY(w);
        auto *restruct = child<QCheckBox>(*w, "cb_restruct");
        auto *moveCopy = child<QComboBox>(*w, "cbb_movecopy");
        auto *base = child<QComboBox>(*w, "ed_basepath");
        auto *moveAll = child<QCheckBox>(*w, "cb_moveall");
        auto *delEmpty = child<QCheckBox>(*w, "cb_delempty");
        QVERIFY(restruct && moveCopy && base && moveAll && delEmpty);
        // With new settings restructuring is off, and the three destination controls are disabled
        // with it.
        QVERIFY(!base->isEnabled() && !moveAll->isEnabled() && !delEmpty->isEnabled());
        restruct->setChecked(true);
        QVERIFY(base->isEnabled() && moveAll->isEnabled() && delEmpty->isEnabled());
        QCOMPARE(moveAll->text(), Language().Text(QStringLiteral("dlg_ren_lbl_moveother")));
        // Index 1 is copy mode, stored below as RestructType 1.
        moveCopy->setCurrentIndex(1);
        QVERIFY(!delEmpty->isEnabled());
        QCOMPARE(moveAll->text(), Language().Text(QStringLiteral("dlg_ren_lbl_copyother")));

        const QString lib = dir->filePath(QStringLiteral("Library"));
        QDir().mkpath(lib);
        dialogs.folder = lib;
        QTest::mouseClick(child<QToolButton>(*w, "ibtn_brws2"), Qt::LeftButton);
        QCOMPARE(dialogs.titles, QStringList{Language().Text(QStringLiteral("dlg_folderdest_title"))});
        // The picker's answer had no slash at the end; the page adds one, and the settings and the
        // history hold that form too.
        QCOMPARE(base->currentText(), lib + QLatin1Char('/'));
        const TMainSettings &s = w->MainSettings();
        QVERIFY(s.RestructMode);
        QCOMPARE(s.RestructType, 1);
        QCOMPARE(s.RestructRootFolder, lib + QLatin1Char('/'));

        // Each control is named for a screen reader.
        for (const char *name : {"ed_format", "ibtn_brws2", "ed_basepath", "ibtn_favfmt", "cbb_movecopy"}) {
            // The widget's name is the failure message, which tells which one of the five lacks a
            // name.
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(child<QWidget>(*w, name));
            QVERIFY2(a && !a->text(QAccessible::Name).isEmpty(), name);
        }

        select(*w, {song(QStringLiteral("a.mp3"))});
        setPattern(*w, QStringLiteral("%artist%\\%title%"));
        // Leaves the renamer first, so that the check for module 1 below proves that the action
        // itself switched back.
        w->ActivateModule(2);
        QAction *rename = w->findChild<QAction *>(QStringLiteral("acthot_rename"));
        QVERIFY(rename);
        rename->trigger();
        QTRY_VERIFY(w->Stopped());
        QCOMPARE(w->ActiveModule(), 1);
        // The level in the pattern became a folder: Band\Song under Library is
        // Library/Band/Song.mp3, with the same bytes as the source.
        QCOMPARE(ReadAll(lib + QStringLiteral("/Band/Song.mp3")), ReadAll(song(QStringLiteral("a.mp3"))));
        // The entry still names the source, which a move would have changed.
        QVERIFY(w->Files().FirstNamed(song(QStringLiteral("a.mp3"))) != NoEntry);
        QCOMPARE(w->MainSettings().DestinationHistory.value(0), lib + QLatin1Char('/'));
    }
};

// Supplies main() with an application object and runs the slots, with init() before and cleanup()
// after each test. The moc output is included below because the class is declared in this source
// file.
QTEST_MAIN(RenamerPanelTest)
#include "renamer_qtest.moc"
