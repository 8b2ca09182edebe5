// The transformation scripts in the real window: the "Transforming" page of
// the options panel and the run list, on a scripts folder of their own. Every
// change must be in the script's file at once.

#include "script/settings.h"
#include "script/transform.h"
#include "tools/scriptstore.h"
#include "ui/main/core/language.h"
#include "ui/main/core/settingsfile.h"
#include "ui/main/desktop.h"
#include "ui/main/editordialogs.h"
#include "ui/main/mainwindow.h"
#include "ui/main/optionspanel.h"
#include "ui/tools/scripteditor.h"
#include "ui/tools/scriptmodels.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <memory>

namespace {

// Keeps the window's desktop requests inside the test: opening a page reports success without
// doing anything, and progress is ignored.
class TQuietDesktop : public TDesktop {
public:
    bool OpenPage(const QUrl &) override { return true; }
    void LauncherProgress(bool, double) override {}
};

// Answers the page's file dialog and keeps its warnings.
class TAnswers : public TEditorDialogs {
public:
    // Path OpenFile returns; a test sets it before it clicks the load button.
    QString file;
    // Warnings pile up over a whole test, so the checks on the size count all refusals so far.
    QStringList warnings;
    QString OpenFile(QWidget *, const QString &, const QString &, const QString &) override { return file; }
    QString SaveFile(QWidget *, const QString &, const QString &, const QString &, const QString &) override
    {
        return {};
    }
    void Warning(QWidget *, const QString &text) override { warnings << text; }
    bool AskPattern(QWidget *, TDlgCover::Kind, QString *, bool *, bool *) override { return false; }
    void OpenWithDesktop(const QString &) override {}
    // Discard is given at once, so unsaved changes cannot stop the run with a question.
    Unsaved AskUnsavedChanges(QWidget *) override { return Unsaved::Discard; }
};

// Gives the raw bytes, without text translation, so the checks can look for "\r\n" as it stands on
// disk. A file that cannot be opened gives an empty array, and a check with contains() then fails.
QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole file. The QFile closes as it goes out of scope, so the bytes are written out
// before the caller goes on.
void Write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Display texts of one column from top to bottom, for comparing a whole list at once.
QStringList Rows(const QAbstractItemModel *model, int column = 0)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r) {
        out << model->index(r, column).data().toString();
    }
    return out;
}

} // namespace

// init() writes two script files, open() builds the window on their folder, and the tests then
// compare three things: the page's list, the run list and the files. The window is a member, not a
// local, so that a test can destroy it and open another on the same folder to imitate a restart.
class ScriptsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TSettingsFile> settings;
    std::unique_ptr<TMain> window;
    TQuietDesktop desktop;
    TAnswers answers;
    // Both widgets are found inside the window and belong to it. After window.reset() they must
    // not be used until open() has set them again.
    TScriptEditor *editor = nullptr;
    TScriptRunList *runList = nullptr;

    QString scripts() const { return dir->filePath(QStringLiteral("scripts")); }
    QString file(const QString &alias) const { return scripts() + u'/' + alias + QStringLiteral(".mxt"); }

    // Warns with the name before it returns null, so a renamed widget can be recognised in the
    // log.
    template <class T> T *child(const char *name) const
    {
        T *c = window->findChild<T *>(QString::fromLatin1(name));
        if (!c) {
            qWarning("no %s", name);
        }
        return c;
    }

    // Needs the folder and the settings from init(). Calling it again after window.reset() starts
    // over from what is on disk.
    void open()
    {
        TMainEnvironment env;
        env.settingsFile = settings.get();
        env.desktop = &desktop;
        env.dataDir = QStringLiteral(MELODEX_BUILD_DIR);
        env.scriptsDir = scripts() + u'/';
        window = std::make_unique<TMain>(env);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        editor = window->findChild<TScriptEditor *>();
        runList = window->findChild<TScriptRunList *>();
        QVERIFY(editor && runList);
        // Set before a test touches the page, so that its warnings and file dialogs reach the
        // answers object.
        editor->SetDialogs(&answers);
    }

private Q_SLOTS:
    // The script files are written here so that they exist before a test calls open().
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(scripts());
        settings = std::make_unique<TSettingsFile>(dir->filePath(QStringLiteral("Aurelo.ini")), nullptr);
        answers = TAnswers();
        // Tidy is active, aims at TITLE and has one action for the underscore; its order=0 puts it
        // first.
        Write(file(QStringLiteral("Tidy")), "[proc0]\r\nt=TITLE\r\nactive=1\r\norder=0\r\n[f0]\r\n1=_\r\n2= \r\n");
        // Upper is switched off and aims at ARTIST. Once checked it turns the text to capitals, as
        // runListAndPageShareTheScripts() shows.
        Write(file(QStringLiteral("Upper")), "[proc0]\r\nt=ARTIST\r\nactive=0\r\nact2=1\r\ns=1\r\norder=1\r\n");
    }

    // The window goes first, because it was given pointers to the settings and the dialogs. The
    // script groups and items live in the global settings and would otherwise carry over into the
    // next test.
    void cleanup()
    {
        window.reset();
        Settings().ActGroups.clear();
        Settings().ActItems.clear();
    }

    // The scripts of the folder in both lists; checking one in the run list
    // checks it on the page, writes its file and refreshes the previews.
    void runListAndPageShareTheScripts()
    {
        open();
        QTreeView *run = runList->List();
        QCOMPARE(Rows(run->model()), (QStringList{"Tidy", "Upper"}));
        QCOMPARE(Rows(run->model(), 1), (QStringList{"TITLE", "ARTIST"}));
        QCOMPARE(Rows(editor->ScriptList()->model()), (QStringList{"Tidy", "Upper"}));

        QSignalSpy changed(window.get(), &TMain::scriptsChanged);
        // Sets the check state through the model, as a click on the box of row 1, Upper, would.
        QVERIFY(run->model()->setData(run->model()->index(1, 0), Qt::Checked, Qt::CheckStateRole));
        // One change gives one signal, and it has arrived by the time setData() returns.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(editor->ScriptList()->model()->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(Read(file(QStringLiteral("Upper"))).contains("active=1\r\n"));
        TMetaData md;
        // The rules in memory have changed too: Upper turns "ab_c" into "AB_C". The underscore
        // stays because Tidy aims at TITLE, not ARTIST.
        QCOMPARE(ApplyTransformRules(QStringLiteral("ab_c"), QStringLiteral("ARTIST"), &md), QStringLiteral("AB_C"));

        // The toolbar switch shows and hides the run list; "Minimize" too.
        auto *toggle = child<QToolButton>("dlg_main_tbut_trans_h");
        toggle->setChecked(true);
        QVERIFY(runList->isVisible());
        QVERIFY(window->MainSettings().ShowTransformation);
        // "Minimize" is found by its position, third in the menu, so an entry added above it would
        // shift this index.
        runList->Menu()->actions().at(2)->trigger();
        QVERIFY(!runList->isVisible());
        QVERIFY(!toggle->isChecked());

        // "Edit" and a double click open the page with that script chosen.
        toggle->setChecked(true);
        // Sent by hand with row 1, the row the page must then have chosen.
        Q_EMIT runList->editRequested(1);
        QVERIFY(window->Options().Shown());
        QCOMPARE(window->Options().CurrentPage(), OptionsPage::Transforming);
        QCOMPARE(editor->CurrentScript(), 1);
        QVERIFY(editor->isVisible());
    }

    // New, the script's settings and its actions, each in the file at once;
    // the order of scripts survives a restart.
    void everyChangeIsWrittenAtOnce()
    {
        open();
        window->Options().Open();
        window->Options().ShowPage(OptionsPage::Transforming);
        child<QToolButton>("btn_set_addscr1")->click();
        // Rows 0 and 1 are taken by the two scripts from init(), so the new one is row 2.
        QCOMPARE(editor->CurrentScript(), 2);
        QVERIFY(QFile::exists(file(QStringLiteral("New transform"))));
        auto *target = child<QComboBox>("ccb_target");
        QCOMPARE(target->currentText(), QStringLiteral("--ALL"));
        target->lineEdit()->selectAll();
        QTest::keyClicks(target->lineEdit(), QStringLiteral("title;album"));
        // What was typed in small letters is in capitals both in the box and in the file.
        QCOMPARE(target->currentText(), QStringLiteral("TITLE;ALBUM"));
        QVERIFY(Read(file(QStringLiteral("New transform"))).contains("t=TITLE;ALBUM\r\n"));
        auto *caseBox = child<QComboBox>("ccb_case");
        caseBox->setCurrentIndex(3);
        // setCurrentIndex() does not send activated(), which Qt keeps for a choice made by the
        // user, so it is sent by hand. Index 3 is written as act2=1 and s=2.
        Q_EMIT caseBox->activated(3);
        QVERIFY(Read(file(QStringLiteral("New transform"))).contains("act2=1\r\n"));
        QVERIFY(Read(file(QStringLiteral("New transform"))).contains("s=2\r\n"));

        // Actions: a new one is selected with its texts in the edits.
        auto *find = child<QLineEdit>("ed_orig");
        auto *replace = child<QLineEdit>("ed_new");
        // The new script has no action yet, so there is nothing to edit.
        QVERIFY(!find->isEnabled());
        child<QToolButton>("btn_set_addscr2")->click();
        QVERIFY(find->isEnabled());
        QCOMPARE(find->text(), QStringLiteral("old value"));
        find->selectAll();
        QTest::keyClicks(find, QStringLiteral("x10"));
        replace->setText(QStringLiteral(" "));
        // A replacement of one space would look empty in the list, so it is shown in words.
        QCOMPARE(Rows(editor->ActionList()->model(), 1),
                 QStringList{Language().Text(QStringLiteral("str_value_space"))});
        child<QToolButton>("btn_set_addscr2")->click();
        find->setText(QStringLiteral("x2"));
        auto *regexp = child<QCheckBox>("cb_regexp");
        auto *words = child<QCheckBox>("cb_words");
        QVERIFY(words->isEnabled());
        // Turning the regular expression on takes the whole-words choice away.
        regexp->click();
        QVERIFY(!words->isEnabled());
        const QByteArray bytes = Read(file(QStringLiteral("New transform")));
        // A space is written as %%%: the replacement " " becomes 2=%%%, and the untouched "new
        // value" of the second action becomes 2=new%%%value.
        QVERIFY(bytes.contains("1=x10\r\n2=%%%\r\n"));
        QVERIFY(bytes.contains("1=x2\r\n2=new%%%value\r\n3=0\r\n5=0\r\n6=1\r\n"));
        QCOMPARE(Rows(editor->ActionList()->model(), 3), (QStringList{" ", "re"}));

        // A click on the "Original" title orders them naturally: 2 before 10.
        QTest::mouseClick(editor->ActionList()->header()->viewport(), Qt::LeftButton, {},
                          QPoint(editor->ActionList()->header()->sectionViewportPosition(0) + 5, 5));
        // Compared letter by letter, "x10" would come first, because "1" sorts before "2".
        QCOMPARE(Rows(editor->ActionList()->model()), (QStringList{"x2", "x10"}));

        // Copy puts the copy above and keeps the original chosen.
        editor->SelectAction(editor->Actions().ItemAt(0));
        child<QToolButton>("btn_set_cpyscr2")->click();
        QCOMPARE(Rows(editor->ActionList()->model()), (QStringList{"x2", "x2", "x10"}));
        // The copy took row 0 and pushed the original down to row 1, and the choice moved with it.
        QCOMPARE(editor->ActionList()->currentIndex().row(), 1);
        // Deleting every action leaves nothing chosen and the edits empty.
        for (int i = 0; i < 3; ++i) {
            // Row 0 is asked for anew each time, since the item from the round before has been
            // deleted.
            editor->SelectAction(editor->Actions().ItemAt(0));
            child<QToolButton>("btn_set_delscr2")->click();
        }
        QCOMPARE(editor->Actions().rowCount(), 0);
        QVERIFY(!find->isEnabled() && find->text().isEmpty());
        QCOMPARE(editor->CurrentAction(), -1);

        // Up: both files change places; a restart keeps it.
        child<QToolButton>("XGButton55")->click();
        // Moved from row 2 to row 1. Upper gives way to row 2, and both order values are rewritten
        // to match.
        QCOMPARE(editor->CurrentScript(), 1);
        QVERIFY(Read(file(QStringLiteral("New transform"))).contains("order=1\r\n"));
        QVERIFY(Read(file(QStringLiteral("Upper"))).contains("order=2\r\n"));
        window.reset();
        // The groups are emptied so that the new window has to get the order from the files and
        // not from memory.
        Settings().ActGroups.clear();
        open();
        QCOMPARE(Rows(editor->ScriptList()->model()), (QStringList{"Tidy", "New transform", "Upper"}));
    }

    // Renames in place, with refusals explained; copy, load and delete.
    void renameCopyLoadAndDelete()
    {
        open();
        QAbstractItemModel *model = editor->ScriptList()->model();
        // Refused because "Upper" exists: names that differ in case alone count as the same.
        QVERIFY(!model->setData(model->index(0, 0), QStringLiteral("UPPER"), Qt::EditRole));
        QCOMPARE(answers.warnings.size(), 1);
        QVERIFY(answers.warnings.at(0).contains(QStringLiteral("UPPER")));
        // A name of blanks is refused as well, with a second warning.
        QVERIFY(!model->setData(model->index(0, 0), QStringLiteral("  "), Qt::EditRole));
        QCOMPARE(answers.warnings.size(), 2);
        editor->SelectScript(0);
        // A slash cannot stand in a file name, so it becomes a comma in the list and on disk
        // alike, and the old file is gone.
        QVERIFY(model->setData(model->index(0, 0), QStringLiteral("AC/DC"), Qt::EditRole));
        QCOMPARE(Rows(model), (QStringList{"AC,DC", "Upper"}));
        QVERIFY(QFile::exists(file(QStringLiteral("AC,DC"))));
        QVERIFY(!QFile::exists(file(QStringLiteral("Tidy"))));

        child<QToolButton>("btn_set_cpyscr1")->click();
        // The copy goes to the end with a number added, and becomes the chosen script.
        QCOMPARE(Rows(model), (QStringList{"AC,DC", "Upper", "AC,DC (2)"}));
        QCOMPARE(editor->CurrentScript(), 2);

        // A script from elsewhere, and a file that is none.
        QTemporaryDir elsewhere;
        // One section with a target is enough to be taken as a script, while the plain "hello"
        // below is turned down.
        Write(elsewhere.filePath(QStringLiteral("Shared.mxt")), "[proc0]\r\nt=GENRE\r\n");
        Write(elsewhere.filePath(QStringLiteral("notes.mxt")), "hello");
        answers.file = elsewhere.filePath(QStringLiteral("Shared.mxt"));
        child<QToolButton>("btn_set_loadscr")->click();
        QCOMPARE(Rows(model).last(), QStringLiteral("Shared"));
        QCOMPARE(editor->CurrentScript(), 3);
        answers.file = elsewhere.filePath(QStringLiteral("notes.mxt"));
        child<QToolButton>("btn_set_loadscr")->click();
        // The refused file adds no row, gives the third warning and is not copied into the folder.
        QCOMPARE(model->rowCount(), 4);
        QCOMPARE(answers.warnings.size(), 3);
        QVERIFY(!QFile::exists(file(QStringLiteral("notes"))));

        // Delete chooses the row below, or above at the end.
        editor->SelectScript(1);
        child<QToolButton>("btn_set_delscr1")->click();
        QVERIFY(!QFile::exists(file(QStringLiteral("Upper"))));
        // Row 1 is still chosen, but it now holds "AC,DC (2)", which moved up. Deleting the last
        // row, 2, leaves row 1 chosen as well.
        QCOMPARE(editor->CurrentScript(), 1);
        QCOMPARE(Rows(model), (QStringList{"AC,DC", "AC,DC (2)", "Shared"}));
        editor->SelectScript(2);
        child<QToolButton>("btn_set_delscr1")->click();
        QCOMPARE(editor->CurrentScript(), 1);
    }

    // A script changed outside while a command runs is read after it.
    void outsideChangesWaitForTheCommand()
    {
        open();
        // Puts the window into the state of a running command without starting a real one;
        // Func_Stop() ends it.
        window->Func_Start();
        Write(file(QStringLiteral("Upper")), "[proc0]\r\nt=ALBUM\r\nactive=1\r\n");
        // Gives a notice of the change time to arrive; the list must still show ARTIST after it.
        QTest::qWait(600);
        QCOMPARE(Rows(runList->List()->model(), 1), (QStringList{"TITLE", "ARTIST"}));
        // Watches from before the command ends, and wait() below gives up after ten seconds.
        QSignalSpy changed(window.get(), &TMain::scriptsChanged);
        window->Func_Stop();
        QVERIFY(changed.wait(10000));
        QCOMPARE(Rows(runList->List()->model(), 1), (QStringList{"TITLE", "ALBUM"}));
    }

    // Every button says what it does, to a screen reader too.
    void buttonsHaveNames()
    {
        open();
        // Searches the page at all depths; the object name in the message tells which button
        // failed.
        for (QToolButton *b : editor->findChildren<QToolButton *>()) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(b);
            QVERIFY2(a && !a->text(QAccessible::Name).isEmpty(), qPrintable(b->objectName()));
        }
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(runList->List());
        QVERIFY(list && !list->text(QAccessible::Name).isEmpty());
    }
};

// Runs the slots under an application object, with init() and cleanup() around each test. The
// class is declared in this source file, so its moc output is included below.
QTEST_MAIN(ScriptsTest)
#include "scripts_qtest.moc"
