// The file list's context commands in the real window on real files: the
// menu, open and copy, delete answered through the dialog provider (to a
// trash of the test's own), a move that fails part-way, copy, rename in
// place, and Undo after each.

#include "metadata/bridge/bridge.h"
#include "script/settings.h"
#include "support/testsupport.h"
#include "ui/main/core/busystate.h"
#include "ui/main/core/language.h"
#include "ui/main/core/previewengine.h"
#include "ui/main/core/settingsfile.h"
#include "ui/main/desktop.h"
#include "ui/main/filelistmodel.h"
#include "ui/main/filelistview.h"
#include "ui/main/listdialogs.h"
#include "ui/main/mainwindow.h"
#include "ui/tools/filecommands.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

using testsupport::CorpusFile;
using testsupport::ReadAll;

namespace {

// Keeps whole QUrl values, so a test can tell a local file from a folder and see the order in
// which they were opened.
class TRecordingDesktop : public TDesktop {
public:
    QList<QUrl> pages;
    bool OpenPage(const QUrl &url) override
    {
        pages << url;
        return true;
    }
    void LauncherProgress(bool, double) override {}
};

// Answers as the test sets them, and remembers what was asked.
class TAnswers : public TListDialogs {
public:
    QString folder;
    QList<bool> answers; // taken in order; "no" when none is left
    QStringList questions;
    QStringList warnings;
    // Gives back the folder the test has set, whatever start folder is proposed.
    QString SelectFolder(const QString &, const QString &, bool, const std::function<void(bool)> &recurse) override
    {
        // A destination picker has no "subfolders" box.
        if (recurse) {
            qWarning("a destination picker was offered the subfolders box");
        }
        return folder;
    }
    bool FileName(const QString &, const QString &, const QString &, const QString &, QString &, int &, bool) override
    {
        return false;
    }
    bool EditField(TFieldDialogData &) override { return false; }
    bool CustomOrder(bool, const std::vector<std::pair<QString, QString>> &, QStringList &) override { return false; }
    bool DuplicatesField(QString &) override { return false; }
    // Each question uses up one answer. The empty check comes first, so takeFirst never runs on an
    // empty list and a question the test did not prepare for is recorded and refused.
    bool Question(const QString &, const QString &text) override
    {
        questions << text;
        return !answers.isEmpty() && answers.takeFirst();
    }
    void Warning(const QString &text) override { warnings << text; }
};

} // namespace

// Each test gets a new folder, settings file and set of files from init, and opens its own window
// on them. The undo list and the environment variable belong to the whole process, so init and
// cleanup have to deal with them by hand.
class FileCommandsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TSettingsFile> store;
    TRecordingDesktop desktop;
    TAnswers dialogs;
    QByteArray oldData;

    QString music() const { return dir->filePath(QStringLiteral("Music")); }
    QString song(const char *name) const { return music() + QLatin1Char('/') + QLatin1String(name); }

    // Returns null if the scan is not over within 20 seconds, so callers check the result before
    // using it. The rows exist only once the scan has ended. The settings, desktop and dialogs are
    // members and outlive the window that points to them.
    std::unique_ptr<TMain> openWindow()
    {
        TMainEnvironment env;
        env.settingsFile = store.get();
        env.desktop = &desktop;
        env.dataDir = QStringLiteral(MELODEX_BUILD_DIR);
        env.makePreview = [] { return std::make_unique<FakePreviewEngine>(); };
        env.listDialogs = &dialogs;
        auto w = std::make_unique<TMain>(env);
        w->FirstActivation({music()});
        if (!QTest::qWaitFor([&] { return !w->Scanning(); }, 20000)) {
            return nullptr;
        }
        return w;
    }
    // The names the list shows, sorted.
    static QStringList listed(TMain &w)
    {
        QStringList names;
        for (int i = 0; i < w.Files().Count(); ++i) {
            names << QFileInfo(w.Files().Record(i).FileName()).fileName();
        }
        // Sorted so that the tests do not depend on the row where Undo puts a file back.
        names.sort();
        return names;
    }
    // Turns each path into a list entry and then into a model index. Moving the current index with
    // NoUpdate leaves the selection as built, so all the files stay selected and the last one
    // named becomes current: for a.mp3 and c.flac, that is c.flac.
    static void select(TMain &w, const QStringList &files)
    {
        QTreeView &tree = w.ListView().Tree();
        tree.selectionModel()->clearSelection();
        for (const QString &fn : files) {
            const QModelIndex index = w.ListView().Model().IndexOfEntry(w.Files().FirstNamed(fn));
            QVERIFY(index.isValid());
            tree.selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            tree.selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        }
    }
    static QToolButton *undoButton(TMain &w) { return w.findChild<QToolButton *>(QStringLiteral("toolbtn_undo")); }
    // The undo runs as an operation of its own that may outlast the click, so the helper waits
    // until the window is stopped before the caller looks at the files.
    static void undo(TMain &w)
    {
        QVERIFY(undoButton(w)->isEnabled());
        QTest::mouseClick(undoButton(w), Qt::LeftButton);
        QTRY_VERIFY(w.Stopped());
    }

private Q_SLOTS:
    // Qt Test calls this before every test. The folder comes first because music() and song()
    // build their paths from it.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        store = std::make_unique<TSettingsFile>(dir->filePath(QStringLiteral("Aurelo.ini")), nullptr);
        oldData = qgetenv("XDG_DATA_HOME");
        // The desktop trash lies in the Trash folder below XDG_DATA_HOME. Pointing it into the
        // temporary folder keeps deleted files out of the user's own trash and lets the test look
        // at them.
        qputenv("XDG_DATA_HOME", dir->filePath(QStringLiteral("share")).toUtf8());
        desktop.pages.clear();
        // A new object drops the folder, answers, questions and warnings of the previous test,
        // whose counts would otherwise add up.
        dialogs = TAnswers();
        QDir().mkpath(music());
        QFile::copy(CorpusFile(QStringLiteral("mp3-id3v24.mp3")), song("a.mp3"));
        QFile::copy(CorpusFile(QStringLiteral("mp3-id3v1.mp3")), song("b.mp3"));
        QFile::copy(CorpusFile(QStringLiteral("flac.flac")), song("c.flac"));
        // The list is shared by the whole process; an entry from an earlier test would refer to
        // files in a folder that is gone.
        UndoList().clear();
    }
    void cleanup() { qputenv("XDG_DATA_HOME", oldData); }

    // The menu of a file row holds the commands; open and copy need no
    // question.
    void menuOpenAndCopy()
    {
        auto w = openWindow();
        QVERIFY(w);
        select(*w, {song("a.mp3"), song("c.flac")});
        QStringList names;
        // Has to be set before the menu is asked for: the timer fires while the menu is open,
        // reads it and closes it, so the names are there when the signal returns.
        QTimer::singleShot(0, this, [&names] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (QAction *a : menu->actions()) {
                    // Entries without an object name, as a plain separator has, are passed over.
                    if (!a->objectName().isEmpty()) {
                        names << a->objectName();
                    }
                }
                menu->close();
            }
        });
        QTreeView &tree = w->ListView().Tree();
        // The point is the middle of the current row, so the menu is the one for a file and not
        // for empty space.
        Q_EMIT tree.customContextMenuRequested(tree.visualRect(tree.currentIndex()).center());
        QCOMPARE(names, (QStringList{"Open1", "Openfilefolder1", "Copypath1", "Copynames1", "Copy1", "Move1", "Rename1",
                                     "Delete1"}));

        TFileCommands &commands = w->FileCommands();
        commands.CopyNames();
        // Every name ends with a line break, the last one too. The path below is given once for
        // both files, as they share a folder, and has no line break.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a.mp3\nc.flac\n"));
        commands.CopyPath();
        QCOMPARE(QGuiApplication::clipboard()->text(), music() + QLatin1Char('/'));
        commands.Open();
        commands.OpenLocation();
        // Two files are selected, but only the current one, c.flac, is opened. The folder's
        // address has no slash at its end.
        QCOMPARE(desktop.pages, (QList<QUrl>{QUrl::fromLocalFile(song("c.flac")), QUrl::fromLocalFile(music())}));
    }

    // Delete asks first ("no" keeps everything), then sends the file to the
    // trash and takes its row; Undo brings both back.
    void deleteThroughTheDialogs()
    {
        auto w = openWindow();
        QVERIFY(w);
        select(*w, {song("b.mp3")});
        // Read before anything is deleted, to compare with the copy in the trash and later with
        // the file that Undo brings back.
        const QByteArray bytes = ReadAll(song("b.mp3"));
        // No answer has been prepared, so the question is answered "no" and the file and its row
        // have to stay.
        w->FileCommands().Delete();
        QCOMPARE(dialogs.questions.size(), 1);
        QVERIFY(dialogs.questions[0].contains(QStringLiteral("b.mp3")));
        QVERIFY(QFileInfo::exists(song("b.mp3")));
        QCOMPARE(w->Files().Count(), 3);

        dialogs.answers = {true};
        // Ctrl+Del on the list.
        QTreeView &tree = w->ListView().Tree();
        QAction *shortcut = nullptr;
        // Looks the action up by its keys and triggers it, which proves the shortcut is bound to
        // the list without needing a shown window or the focus.
        for (QAction *a : tree.actions()) {
            if (a->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Delete)) {
                shortcut = a;
            }
        }
        QVERIFY(shortcut);
        shortcut->trigger();
        QTRY_VERIFY(w->Stopped());
        // Counts from the start of the test: the refused question and this one.
        QCOMPARE(dialogs.questions.size(), 2);
        QVERIFY(!QFileInfo::exists(song("b.mp3")));
        const QString trash = dir->filePath(QStringLiteral("share/Trash"));
        QCOMPARE(ReadAll(trash + QStringLiteral("/files/b.mp3")), bytes);
        // The trash keeps the file under files and a record of the same name under info, and both
        // have to be there.
        QVERIFY(QFileInfo::exists(trash + QStringLiteral("/info/b.mp3.trashinfo")));
        QCOMPARE(listed(*w), (QStringList{"a.mp3", "c.flac"}));
        QVERIFY(undoButton(*w)->toolTip().startsWith(Language().Text(QStringLiteral("str_undo_delete"))));

        undo(*w);
        QCOMPARE(ReadAll(song("b.mp3")), bytes);
        QVERIFY(!QFileInfo::exists(trash + QStringLiteral("/files/b.mp3")));
        QCOMPARE(listed(*w), (QStringList{"a.mp3", "b.mp3", "c.flac"}));
        // The deletion was the only entry, so nothing is left to undo.
        QVERIFY(!undoButton(*w)->isEnabled());
    }

    // Three files moved where one name is taken: two go and lose their rows,
    // the third stays listed and marked, and the user is told; Undo moves
    // the two back.
    void moveThatFailsPartWay()
    {
        auto w = openWindow();
        QVERIFY(w);
        const QString target = dir->filePath(QStringLiteral("Elsewhere"));
        QDir().mkpath(target);
        // The name is taken by a file of another format, so its bytes would show if the move had
        // overwritten it.
        QFile::copy(CorpusFile(QStringLiteral("wma.wma")), target + QStringLiteral("/b.mp3"));
        const QByteArray taken = ReadAll(target + QStringLiteral("/b.mp3"));
        dialogs.folder = target + QLatin1Char('/');
        select(*w, {song("a.mp3"), song("b.mp3"), song("c.flac")});
        w->FileCommands().MoveTo();
        QTRY_VERIFY(w->Stopped());
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/a.mp3")));
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/c.flac")));
        QCOMPARE(ReadAll(target + QStringLiteral("/b.mp3")), taken);
        QVERIFY(QFileInfo::exists(song("b.mp3")));
        QCOMPARE(listed(*w), QStringList{"b.mp3"});
        // Only b.mp3 is left in the list, so it is row 0, and it carries the failure mark.
        QVERIFY(w->Files().At(0).writeFailed);
        QCOMPARE(dialogs.warnings.size(), 1);
        QVERIFY(dialogs.warnings[0].contains(QStringLiteral("b.mp3")));
        // The chosen folder is remembered even though one of the three files could not be moved.
        QCOMPARE(Settings().StartFolder, target + QLatin1Char('/'));

        undo(*w);
        QVERIFY(QFileInfo::exists(song("a.mp3")));
        QVERIFY(QFileInfo::exists(song("c.flac")));
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/a.mp3")));
        // Undo takes back only the two moves that were made; the file that was in the way stays as
        // it was.
        QCOMPARE(ReadAll(target + QStringLiteral("/b.mp3")), taken);
        QCOMPARE(listed(*w), (QStringList{"a.mp3", "b.mp3", "c.flac"}));

        // Into the folder it is in: nothing moves, the row stays.
        dialogs.folder = music() + QLatin1Char('/');
        select(*w, {song("a.mp3")});
        w->FileCommands().MoveTo();
        QTRY_VERIFY(w->Stopped());
        QVERIFY(QFileInfo::exists(song("a.mp3")));
        QCOMPARE(listed(*w), (QStringList{"a.mp3", "b.mp3", "c.flac"}));
        // Still the one warning from the first move: choosing the same folder again is not
        // reported as a failure.
        QCOMPARE(dialogs.warnings.size(), 1);
    }

    // A copy leaves the list and the undo list alone.
    void copyLeavesTheList()
    {
        auto w = openWindow();
        QVERIFY(w);
        // Unlike the move test, this one does not create the folder, so the command has to.
        const QString target = dir->filePath(QStringLiteral("Copies"));
        dialogs.folder = target + QLatin1Char('/');
        select(*w, {song("a.mp3"), song("c.flac")});
        w->FileCommands().CopyTo();
        QTRY_VERIFY(w->Stopped());
        QCOMPARE(ReadAll(target + QStringLiteral("/a.mp3")), ReadAll(song("a.mp3")));
        QCOMPARE(ReadAll(target + QStringLiteral("/c.flac")), ReadAll(song("c.flac")));
        QCOMPARE(listed(*w), (QStringList{"a.mp3", "b.mp3", "c.flac"}));
        QVERIFY(UndoList().empty());
        QVERIFY(!undoButton(*w)->isEnabled());
        QVERIFY(dialogs.warnings.isEmpty());
    }

    // Rename opens the name cell's editor; the new name is one undo entry.
    void renameInPlaceAndUndo()
    {
        auto w = openWindow();
        QVERIFY(w);
        // The name editor needs the keyboard focus, so this window has to be shown and exposed
        // first; the other tests work with a hidden one.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        select(*w, {song("a.mp3")});
        w->FileCommands().Rename();
        QTreeView &tree = w->ListView().Tree();
        QVERIFY(tree.isPersistentEditorOpen(tree.currentIndex()) || tree.indexWidget(tree.currentIndex()) ||
                QApplication::focusWidget() != &tree);
        // The editor is found as the widget with the focus, and it has to hold the full name with
        // its extension.
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("a.mp3"));
        editor->setText(QStringLiteral("renamed.mp3"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The rename may finish after the key press, so the new name is waited for. Once it is
        // there, the old one must be gone.
        QTRY_VERIFY(QFileInfo::exists(song("renamed.mp3")));
        QVERIFY(!QFileInfo::exists(song("a.mp3")));
        QTRY_VERIFY(undoButton(*w)->isEnabled());
        QVERIFY(undoButton(*w)->toolTip().startsWith(Language().Text(QStringLiteral("str_undo_file"))));
        // The button's accessible name has to match its tooltip, so that a screen reader also says
        // what would be undone.
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(undoButton(*w));
        QVERIFY(access);
        QCOMPARE(access->text(QAccessible::Name), undoButton(*w)->toolTip());

        undo(*w);
        QVERIFY(QFileInfo::exists(song("a.mp3")));
        QCOMPARE(listed(*w), (QStringList{"a.mp3", "b.mp3", "c.flac"}));
    }
};

QTEST_MAIN(FileCommandsTest)
#include "filecommands_qtest.moc"
