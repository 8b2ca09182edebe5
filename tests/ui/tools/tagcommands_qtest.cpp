// The tag commands in the real window on real files, their dialogs answered
// by the test: format value and the code-page conversion with Undo,
// numbering by folder groups, the CUE import (the undo list kept), Delete
// tag, and Cut, Copy and Paste; then the numbering and removal dialogs
// themselves (their boxes, the start text's width, accessible names).

#include "metadata/bridge/bridge.h"
#include "script/settings.h"
#include "support/editorfiles.h"
#include "support/testsupport.h"
#include "tools/tagremove.h"
#include "ui/main/core/busystate.h"
#include "ui/main/core/previewengine.h"
#include "ui/main/core/settingsfile.h"
#include "ui/main/core/sortgroup.h"
#include "ui/main/desktop.h"
#include "ui/main/filelistmodel.h"
#include "ui/main/filelistview.h"
#include "ui/main/mainwindow.h"
#include "ui/tools/tagcommands.h"
#include "ui/tools/tagdialogs.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

using testsupport::CorpusFile;
using testsupport::OracleDump;
using testsupport::ReadAll;

namespace {

// Reports a page as opened and ignores launcher progress, so a command run here leaves the desktop
// alone.
class TQuietDesktop : public TDesktop {
public:
    bool OpenPage(const QUrl &) override { return true; }
    void LauncherProgress(bool, double) override {}
};

// Answers as the test sets them; Cancel when nothing is set.
class TTagAnswers : public TTagCommandDialogs {
public:
    std::optional<std::pair<QString, QString>> format; // fields, pattern
    std::optional<std::pair<QString, int>> codePage;
    std::optional<TAutonumChoice> autonum;
    QString cue;
    std::optional<int> remove;
    // What the dialogs were shown with.
    QString shownFields;
    // Copied before the answer is looked at, so it is filled in even when the dialog is cancelled.
    // The same holds for shownFields.
    TAutonumChoice shownAutonum;

    // The arguments carry the proposed values in and the answer out. On Cancel they stay as they
    // were and false is returned.
    bool FormatValue(QWidget *, QString &fields, QString &pattern) override
    {
        shownFields = fields;
        if (!format) {
            return false;
        }
        fields = format->first;
        pattern = format->second;
        return true;
    }
    bool CodePage(QWidget *, QString &fields, int &page) override
    {
        if (!codePage) {
            return false;
        }
        fields = codePage->first;
        page = codePage->second;
        return true;
    }
    bool Autonumbering(QWidget *, TAutonumChoice &choice) override
    {
        shownAutonum = choice;
        if (!autonum) {
            return false;
        }
        choice = *autonum;
        return true;
    }
    // Returns the path as set by the test; it is empty until then.
    QString CueSheet(QWidget *, const QString &) override { return cue; }
    bool RemoveTags(QWidget *, int &choice) override
    {
        if (!remove) {
            return false;
        }
        choice = *remove;
        return true;
    }
};

// First value of a Vorbis field, or "-" if the file lacks it. It is taken from a new dump of the
// file, so it tells what was saved and not what the list shows.
std::string Vorbis(const QString &fn, const char *key)
{
    // The dump is kept in a variable because tags refers to a part of it.
    const auto dump = OracleDump(fn);
    const auto &tags = dump["tags"]["vorbis"];
    return tags.contains(key) ? tags[key][0].get<std::string>() : std::string("-");
}

std::string Kinds(const QString &fn)
{
    std::string out;
    const auto dump = OracleDump(fn);
    for (const auto &k : dump["tag_kinds"]) {
        out += (out.empty() ? "" : " ") + k.get<std::string>();
    }
    return out;
}

} // namespace

// A test makes its files, opens the window on them, selects some, sets the answers and starts a
// command, from the toolbar or directly. finish() waits for the end, and the result is then read
// from the files. A command whose answer is not set counts as cancelled and needs no finish().
class TagCommandsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TSettingsFile> store;
    TQuietDesktop desktop;
    TTagAnswers answers;

    QString music() const { return dir->filePath(QStringLiteral("Music")); }
    QString song(const QString &name) const { return music() + QLatin1Char('/') + name; }

    // The files must exist before this call, since the folder is scanned here. The result is null
    // if the scan takes longer than 20 seconds. The number of files is not checked, because it
    // differs from test to test.
    std::unique_ptr<TMain> openWindow()
    {
        TMainEnvironment env;
        env.settingsFile = store.get();
        env.desktop = &desktop;
        env.dataDir = QStringLiteral(MELODEX_BUILD_DIR);
        env.makePreview = [] { return std::make_unique<FakePreviewEngine>(); };
        env.tagDialogs = &answers;
        auto w = std::make_unique<TMain>(env);
        w->FirstActivation({music()});
        if (!QTest::qWaitFor([&] { return !w->Scanning(); }, 20000)) {
            return nullptr;
        }
        return w;
    }
    // Selects the rows first and then moves the current index with NoUpdate, which leaves the
    // selection alone. The last file named ends up current.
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
    // Waits until the tag command is no longer running and the window has stopped too. If this
    // times out the test is marked as failed, but the return leaves this helper and not the test.
    static void finish(TMain &w) { QTRY_VERIFY_WITH_TIMEOUT(!w.TagCommands().Running() && w.Stopped(), 20000); }
    static void undo(TMain &w)
    {
        w.Undo();
        QTRY_VERIFY_WITH_TIMEOUT(w.Stopped(), 20000);
    }
    // Makes a FLAC file with the given title and the artist "Band", and returns its path. The name
    // may hold a folder, as in "One/1.flac", which is created first.
    QString flac(const QString &name, const QString &title)
    {
        QDir().mkpath(QFileInfo(song(name)).absolutePath());
        return editortest::MakeFlac(
            song(name), {{QStringLiteral("TITLE"), title}, {QStringLiteral("ARTIST"), QStringLiteral("Band")}});
    }

private Q_SLOTS:
    // Leaves the music folder empty, as the tests need different files. The undo list is shared by
    // all of them, so entries from the last test are removed.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        store = std::make_unique<TSettingsFile>(dir->filePath(QStringLiteral("Aurelo.ini")), nullptr);
        answers = TTagAnswers();
        QDir().mkpath(music());
        UndoList().clear();
    }

    // The list's menu holds the tag commands; Paste waits for a copy.
    void menuHoldsTheCommands()
    {
        const QString a = flac(QStringLiteral("a.flac"), QStringLiteral("A"));
        auto w = openWindow();
        QVERIFY(w);
        select(*w, {a});
        // Fills a new menu on each call, so the enabled state is the current one. Actions without
        // an object name are passed over, and a disabled one is marked "(off)".
        auto names = [&] {
            QMenu menu;
            w->TagCommands().AddTo(menu);
            QStringList out;
            for (QAction *action : menu.actions()) {
                if (!action->objectName().isEmpty()) {
                    out << action->objectName() + (action->isEnabled() ? QString() : QStringLiteral("(off)"));
                }
            }
            return out;
        };
        QCOMPARE(names(), (QStringList{"ConvertCodepage1", "mnu_autonum", "Tagfromcue", "ac_tagcut", "ac_tagcopy",
                                       "ac_tagpaste(off)"}));
        // The copy is done when this returns: Paste is enabled in the very next menu. It writes
        // nothing, so it adds no undo entry.
        w->TagCommands().CopyTags();
        QCOMPARE(names().last(), QStringLiteral("ac_tagpaste"));
        QVERIFY(!UndoList().size());
    }

    // Format value remembers its fields and pattern; the code-page run
    // re-decodes only what the ANSI page read wrongly; Undo puts the
    // values of the last command back.
    void formatValueAndCodePage()
    {
        // This title is a Russian word whose bytes were read with the wrong code page; the
        // conversion below has to recover it.
        const QString a = flac(QStringLiteral("a.flac"), QStringLiteral("Ïðèâåò"));
        auto w = openWindow();
        QVERIFY(w);
        select(*w, {a});

        w->TagCommands().FormatValue(); // Cancel: nothing
        // With new settings the dialog proposes ARTIST.
        QCOMPARE(answers.shownFields, QStringLiteral("ARTIST"));
        QCOMPARE(Vorbis(a, "ARTIST"), std::string("Band"));

        // The minus takes a field out of the set: ARTIST becomes "Z" and TITLE keeps its value.
        answers.format = {{QStringLiteral("--TAG;-TITLE"), QStringLiteral("Z")}};
        QTest::mouseClick(w->findChild<QToolButton *>(QStringLiteral("toolbtn_formatval")), Qt::LeftButton);
        finish(*w);
        QCOMPARE(Vorbis(a, "ARTIST"), std::string("Z"));
        QCOMPARE(Vorbis(a, "TITLE"), std::string("Ïðèâåò"));
        QCOMPARE(w->MainSettings().QuickFormatField, QStringLiteral("--TAG;-TITLE"));
        QCOMPARE(w->MainSettings().QuickFormatMask, QStringLiteral("Z"));

        const int ansi = AnsiCodePageSetting();
        // The result depends on this global setting, so it is fixed for the run and put back after
        // finish(), not before. Byte CF, for example, is "Ï" in page 1252 and "П" in page 1251.
        SetAnsiCodePageSetting(1252);
        // The field is named in small letters and still finds TITLE.
        answers.codePage = {{QStringLiteral("title"), 1251}};
        w->TagCommands().ConvertCodePage();
        finish(*w);
        SetAnsiCodePageSetting(ansi);
        QCOMPARE(Vorbis(a, "TITLE"), std::string("Привет"));
        // Two commands have run, yet there is one entry: the list holds the last command's
        // changes, so Undo brings back TITLE and leaves ARTIST at "Z".
        QCOMPARE(UndoList().size(), size_t(1));
        undo(*w);
        QCOMPARE(Vorbis(a, "TITLE"), std::string("Ïðèâåò"));
        QCOMPARE(Vorbis(a, "ARTIST"), std::string("Z"));
    }

    // Folder groups of 2 and 3: each numbered from the start text's width,
    // with its own total; the dialog opened with the boxes as last kept.
    void autonumberingByFolderGroups()
    {
        QStringList files;
        for (const char *name : {"One/1.flac", "One/2.flac", "Two/1.flac", "Two/2.flac", "Two/3.flac"}) {
            files << flac(QString::fromLatin1(name), QString::fromLatin1(name));
        }
        auto w = openWindow();
        QVERIFY(w);
        QCOMPARE(w->Files().Count(), 5);
        w->ListView().SetGrouping(GroupMode::Folder);
        // Grouping may finish later than the call, so both signs are awaited before rows are
        // looked up.
        QTRY_VERIFY(w->ListView().Model().Grouped() && !w->ListView().Regrouping());
        w->ListView().Tree().expandAll();
        select(*w, files);

        TAutonumChoice choice;
        // The two digits of the start text set the width, so the numbers run 01, 02, 03.
        choice.start = QStringLiteral("01");
        choice.reset = true;
        choice.total = true;
        answers.autonum = choice;
        QTest::mouseClick(w->findChild<QToolButton *>(QStringLiteral("toolbtn_anum")), Qt::LeftButton);
        finish(*w);
        std::string numbers;
        for (const QString &fn : files) {
            numbers += Vorbis(fn, "TRACKNUMBER") + "/" + Vorbis(fn, "TRACKTOTAL") + " ";
        }
        // The numbers start again in the second folder. The totals, 2 and 3, are the sizes of the
        // groups and get the same width as the numbers.
        QCOMPARE(numbers, std::string("01/02 02/02 01/03 02/03 03/03 "));

        // Disc mode, and the boxes' state kept for the next run.
        choice.disc = true;
        // Without a leading zero in the start text the disc numbers are not padded.
        choice.start = QStringLiteral("1");
        choice.total = false;
        answers.autonum = choice;
        w->TagCommands().Autonumbering();
        finish(*w);
        // The second dialog was shown with the total box on, as the first run left it; the second
        // answer turned it off, and that is what the settings hold now.
        QVERIFY(answers.shownAutonum.total);
        QVERIFY(!w->MainSettings().AutonumSaveTotal);
        // Disc mode gives one number to a whole folder: files[1] lies in One and gets 1, files[4]
        // lies in Two and gets 2. The track numbers of the first run are untouched.
        QCOMPARE(Vorbis(files[1], "DISCNUMBER"), std::string("1"));
        QCOMPARE(Vorbis(files[4], "DISCNUMBER"), std::string("2"));
        QCOMPARE(Vorbis(files[4], "TRACKNUMBER"), std::string("03"));
    }

    // The CUE import fills the first files, leaves the third, keeps what the
    // undo list held and cannot be cancelled.
    void cueImport()
    {
        const QStringList files{flac(QStringLiteral("1.flac"), QStringLiteral("x")),
                                flac(QStringLiteral("2.flac"), QStringLiteral("y")),
                                flac(QStringLiteral("3.flac"), QStringLiteral("z"))};
        answers.cue = song(QStringLiteral("album.cue"));
        QFile sheet(answers.cue);
        QVERIFY(sheet.open(QIODevice::WriteOnly));
        // Two tracks for three files. The second names its own performer, and the first relies on
        // the one for the whole sheet.
        sheet.write("PERFORMER \"The Band\"\nTITLE \"Live\"\nTRACK 01 AUDIO\n TITLE \"Intro\"\n"
                    "TRACK 02 AUDIO\n TITLE \"Song\"\n PERFORMER \"Guest\"\n");
        // Closing writes the text out before the import reads it.
        sheet.close();
        auto w = openWindow();
        QVERIFY(w);
        select(*w, files);
        // An entry that was there before the import and has to survive it.
        UndoList().push_back(std::make_unique<TMetaData>());
        const QByteArray third = ReadAll(files[2]);
        w->TagCommands().ImportCueSheet();
        // Tested straight after the start, before the event loop runs again. The Cancel that
        // follows must have no effect, so both files are still filled in.
        QVERIFY(!w->Busy().Cancellable());
        w->Busy().Cancel();
        finish(*w);
        QCOMPARE(Vorbis(files[0], "TITLE"), std::string("Intro"));
        // The track's own performer becomes the artist, while the sheet's performer becomes the
        // album artist.
        QCOMPARE(Vorbis(files[1], "ARTIST"), std::string("Guest"));
        QCOMPARE(Vorbis(files[1], "ALBUMARTIST"), std::string("The Band"));
        // The total is the number of tracks in the sheet, 2, written with two digits.
        QCOMPARE(Vorbis(files[1], "TRACKTOTAL"), std::string("02"));
        QCOMPARE(ReadAll(files[2]), third);
        // The earlier entry plus one for each of the two files written.
        QCOMPARE(UndoList().size(), size_t(3));
        // The ban on cancelling ends with the import.
        QVERIFY(w->Busy().Cancellable());
    }

    // Delete tag (ID3v1 only), then Cut leaves no tag and Undo brings the
    // set back; Copy of one file pastes into two.
    void removeCutCopyPaste()
    {
        const QString mp3 = song(QStringLiteral("a.mp3"));
        QFile::copy(CorpusFile(QStringLiteral("mp3-id3v24.mp3")), mp3);
        // The copy inherits the corpus file's permissions, so the right to write is added before
        // tags are changed.
        QFile::setPermissions(mp3, QFile::permissions(mp3) | QFileDevice::WriteOwner);
        const QString b = flac(QStringLiteral("b.flac"), QStringLiteral("Bee"));
        const QString c = flac(QStringLiteral("c.flac"), QStringLiteral("Sea"));
        auto w = openWindow();
        QVERIFY(w);
        QCOMPARE(Kinds(mp3), std::string("id3v2.4 id3v1"));
        select(*w, {mp3});
        // No answer is set yet, so this is a Cancel and the file can be checked at once.
        w->TagCommands().DeleteTags(); // Cancel
        QCOMPARE(Kinds(mp3), std::string("id3v2.4 id3v1"));
        answers.remove = TagKinds::ID3v1;
        QTest::mouseClick(w->findChild<QToolButton *>(QStringLiteral("dlg_main_tbut_tagdel_h")), Qt::LeftButton);
        finish(*w);
        QCOMPARE(Kinds(mp3), std::string("id3v2.4"));

        w->TagCommands().CutTags();
        finish(*w);
        QCOMPARE(Kinds(mp3), std::string(""));
        // Cut both removed the tags and kept them, one set for the one file.
        QCOMPARE(w->TagCommands().Clipboard().size(), size_t(1));
        undo(*w);
        QVERIFY(!Kinds(mp3).empty());

        select(*w, {b});
        // Replaces what Cut had stored: both files below receive the tags of b.flac.
        w->TagCommands().CopyTags();
        select(*w, {mp3, c});
        QAction *paste = nullptr;
        // Looks for Paste among the list's own actions, as it is these that carry the shortcuts.
        for (QAction *a : w->ListView().Tree().actions()) {
            paste = a->objectName() == QLatin1String("ac_tagpaste") ? a : paste;
        }
        QVERIFY(paste);
        QCOMPARE(paste->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
        paste->trigger();
        finish(*w);
        QCOMPARE(Vorbis(c, "TITLE"), std::string("Bee"));
        // The MP3 keeps its title under other keys than a FLAC file does, so the whole dump is
        // searched for the text.
        QCOMPARE(OracleDump(mp3)["tags"].dump().find("Bee") != std::string::npos, true);
        // One entry for each file pasted into; those of the earlier commands are gone.
        QCOMPARE(UndoList().size(), size_t(2));
    }

    // Follows the choice through the boxes: "complete" overrides the single kinds, and without it
    // the choice is made up of the boxes still checked.
    void removalDialog()
    {
        TDlgRemoveTag dlg;
        QVERIFY(dlg.CompleteBox()->isChecked());
        QVERIFY(!dlg.ID3v1Box()->isEnabled());
        QCOMPARE(dlg.Choice(), TagKinds::All);
        dlg.CompleteBox()->click();
        QVERIFY(dlg.ID3v1Box()->isEnabled());
        // Unchecking "complete" frees the three boxes, which are still checked, so the choice
        // remains All.
        QCOMPARE(dlg.Choice(), TagKinds::All);
        dlg.ID3v2Box()->click();
        // With ID3v2 taken out, ID3v1 and APE are left.
        QCOMPARE(dlg.Choice(), TagKinds::ID3v1AndAPE);
        dlg.ID3v1Box()->click();
        dlg.APEBox()->click();
        // With no kind left there is nothing to remove, so OK is disabled.
        QCOMPARE(dlg.Choice(), TagKinds::None);
        QVERIFY(!dlg.OkButton()->isEnabled());
    }

    // Switches between the two modes and back, then checks that the start text keeps its width.
    void numberingDialog()
    {
        TDlgAutonum dlg;
        // The dialog has to be on screen, because isVisible() is false for the widgets of a hidden
        // window.
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QVERIFY(dlg.TotalBox()->isVisible());
        QTest::mouseClick(dlg.DiscButton(), Qt::LeftButton);
        QVERIFY(dlg.DiscMode());
        QVERIFY(!dlg.TotalBox()->isVisible() && !dlg.GroupBox()->isVisible());
        QTest::mouseClick(dlg.TrackButton(), Qt::LeftButton);
        QVERIFY(dlg.GroupBox()->isVisible());

        // The edit field inside the start box, reached so that the text can be typed with its
        // leading zero.
        QLineEdit *edit = dlg.StartEdit()->findChild<QLineEdit *>();
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("01"));
        QCOMPARE(dlg.StartText(), QStringLiteral("01"));
        // One step up from "01" gives "02" and not "2": the width is that of the typed text.
        dlg.StartEdit()->stepUp();
        QCOMPARE(dlg.StartText(), QStringLiteral("02"));

        // The element type is spelled out because the widgets are of different classes, from which
        // the compiler could not deduce a common one.
        for (QWidget *widget : std::initializer_list<QWidget *>{dlg.TrackButton(), dlg.DiscButton(), dlg.StartEdit()}) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(face);
            QVERIFY2(!face->text(QAccessible::Name).isEmpty(), qPrintable(widget->objectName()));
        }
    }
};

// Provides main() and the application object the widgets need, and calls init() ahead of each
// test. The moc output follows because the class is declared in this source file.
QTEST_MAIN(TagCommandsTest)
#include "tagcommands_qtest.moc"
