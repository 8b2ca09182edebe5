// The tag editor's widgets on real files: the field panel and the grid over a
// selection, the language switch with kept fields, the extra-field rows,
// the locks, the tag dialog and the placeholder palette. Files are read back
// with the independent reader.

#include "metadata/bridge/bridge.h"
#include "support/testsupport.h"
#include "ui/main/core/editorsave.h"
#include "ui/main/core/language.h"
#include "ui/main/editordialogs.h"
#include "ui/main/editorpage.h"
#include "ui/main/editorpanel.h"
#include "ui/main/taggrid.h"
#include "support/editorfiles.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace testsupport;
using namespace editortest;

namespace {

// The path is fixed at compile time through MELODEX_SOURCE_DIR, so the tests find the source
// tree's language files whatever directory they run in.
QString LangDir()
{
    return QStringLiteral(MELODEX_SOURCE_DIR "/lang");
}

// A FLAC file of the corpus holding exactly these fields.
QString MakeFile(const TempDir &dir, const QString &name, const Tags &tags)
{
    return MakeFlac(dir.file(name), tags);
}

// Gives a Vorbis field as it stands on disk, read through OracleDump and not through the editor's
// own reading code. Several values are joined with a bar, so "x" and "y" give "x|y". A missing
// field gives "absent", which keeps it apart from a field that is present but empty.
std::string Field(const QString &fn, const char *name)
{
    const auto dump = OracleDump(fn);
    const auto &values = MemberOrNull(MemberOrNull(Member(dump, "tags"), "vorbis"), name);
    if (values.is_null()) {
        return "absent";
    }
    std::string out;
    for (const auto &v : values) {
        out += (out.empty() ? "" : "|") + v.get<std::string>();
    }
    return out;
}

// Gives the line edit behind a field's widget, whether that is a combo box or the line edit
// itself. The result is null for a null widget, and for a combo box that is not editable, so a
// caller that uses it directly relies on the field having an editable row.
QLineEdit *Line(QWidget *w)
{
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        return combo->lineEdit();
    }
    return qobject_cast<QLineEdit *>(w);
}

// Selects all of a line edit and types Text, as a user would.
void TypeInto(QWidget *w, const QString &text)
{
    QLineEdit *line = Line(w);
    // On failure QVERIFY returns from this helper and not from the test that called it: the test
    // counts as failed, yet its next lines still run.
    QVERIFY(line);
    line->setFocus();
    line->selectAll();
    // Key events are sent instead of calling setText because QLineEdit emits textEdited for typing
    // but not for setText. The Delete also makes an empty text work: the field is then simply
    // cleared.
    QTest::keyClick(line, Qt::Key_Delete);
    QTest::keyClicks(line, text);
}

// The grid's open value editor (a closed one may wait for deletion).
QComboBox *OpenEditor(QWidget *grid)
{
    // Takes the first visible box with the editor's object name. With no editor open the result is
    // null, which the callers check before using it.
    for (QComboBox *c : grid->findChildren<QComboBox *>(QStringLiteral("TagBoxV_editor"))) {
        if (c->isVisible()) {
            return c;
        }
    }
    return nullptr;
}

} // namespace

// Each test builds its own files and its own page. What they share is the loaded language and the
// undo list, and init() puts both back before each test.
class EditorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Needed before each test, since the language switch test loads an English file with
        // another keep text, and later tests compare with "<keep>".
        QVERIFY(Language().Load(LangDir(), QStringLiteral("English"), 1252));
        // The undo list has to start empty: the first test expects exactly two entries after its
        // first save.
        UndoClean(QString());
    }

    // ARTIST and TITLE differ between the two files and so are kept, while ALBUM is the same and
    // shows its value. The kept state has to be remembered apart from the shown text, or the
    // changed keep text would be saved as if it were an artist.
    void keptFieldsSurviveALanguageSwitch()
    {
        TempDir dir;
        const QString a = MakeFile(dir, "a.flac", {{"ARTIST", "A"}, {"ALBUM", "Same"}, {"TITLE", "ta"}});
        const QString b = MakeFile(dir, "b.flac", {{"ARTIST", "B"}, {"ALBUM", "Same"}, {"TITLE", "tb"}});
        TEditorPage page;
        page.resize(360, 700);
        page.show();
        page.LoadFiles({a, b});
        // This pointer is used again after Retranslate() and after a save, so the panel has to
        // keep the same widget and change its text in place.
        auto *artist = Line(page.Panel()->EditOf(QStringLiteral("ARTIST")));
        QCOMPARE(artist->text(), QStringLiteral("<keep>"));
        QVERIFY(artist->font().italic());
        QCOMPARE(Line(page.Panel()->EditOf(QStringLiteral("ALBUM")))->text(), QStringLiteral("Same"));

        // Another language with another keep text: the field shows the new
        // text, and the save still leaves each file its own value.
        TempDir langDir;
        QFile english(LangDir() + QStringLiteral("/English.lng"));
        QVERIFY(english.open(QIODevice::ReadOnly));
        QByteArray text = english.readAll();
        // If the English file lacked this exact line, the replacement would do nothing, and the
        // check for "<unchanged>" below would fail.
        text.replace("str_unchange=<keep>", "str_unchange=<unchanged>");
        QVERIFY(WriteAll(langDir.file(QStringLiteral("English.lng")), text));
        QVERIFY(Language().Load(langDir.path(), QStringLiteral("English"), 1252));
        page.Retranslate();
        QCOMPARE(artist->text(), QStringLiteral("<unchanged>"));

        // The old keep text typed as a value is a value.
        TypeInto(page.Panel()->EditOf(QStringLiteral("ALBUM")), QStringLiteral("<keep>"));
        const TEditorSaveReport r = page.Save({a, b}, IdleHooks(), {});
        // Checked apart from the failures, as an empty failure list does not by itself show that
        // the save ran.
        QVERIFY(r.started);
        QVERIFY(r.failed.isEmpty());
        QCOMPARE(Field(a, "ARTIST"), std::string("A"));
        QCOMPARE(Field(b, "ARTIST"), std::string("B"));
        // TITLE was never touched and differs between the files, so it must come back as it was
        // written at the start.
        QCOMPARE(Field(a, "TITLE"), std::string("ta"));
        QCOMPARE(Field(a, "ALBUM"), std::string("<keep>"));
        QCOMPARE(Field(b, "ALBUM"), std::string("<keep>"));
        // One undo entry for each of the two files saved.
        QCOMPARE(UndoList().size(), size_t(2));

        // Typing over a kept field writes it to both.
        TypeInto(artist, QStringLiteral("C"));
        // The italic font marks a kept field, so it has to go as soon as the user types a value of
        // their own.
        QVERIFY(!artist->font().italic());
        QVERIFY(page.Save({a, b}, IdleHooks(), {}).failed.isEmpty());
        QCOMPARE(Field(a, "ARTIST"), std::string("C"));
        QCOMPARE(Field(b, "ARTIST"), std::string("C"));
        // This file's tags have now been rewritten twice, so its audio is checked for damage.
        QVERIFY(AudioDecodes(b));
    }

    // Follows the compilation box from a mixed selection to a single file, then a locked track
    // number from one file to the next, and lastly the release of the locks.
    void compilationBoxAndLocks()
    {
        TempDir dir;
        const QString a = MakeFile(dir, "a.flac", {{"COMPILATION", "1"}, {"TRACK", "4"}, {"GENRE", "Jazz"}});
        const QString b = MakeFile(dir, "b.flac", {{"TRACK", "9"}, {"GENRE", "Pop"}});
        TEditorPage page;
        page.show();
        page.LoadFiles({a, b});
        QCheckBox *box = page.Panel()->CompilationBox();
        // One file has the flag and the other does not. The box shows this mixed state by carrying
        // the keep text in place of its caption.
        QCOMPARE(box->text(), QStringLiteral("<keep>"));
        QCOMPARE(Line(page.Panel()->EditOf(QStringLiteral("GENRE")))->text(), QStringLiteral("<keep>"));

        // The lock switch holds the track; the next file's load counts it up.
        page.LoadFiles({a});
        QVERIFY(box->isChecked());
        // With a single file nothing is mixed, so the ordinary caption returns.
        QCOMPARE(box->text(), GetLangStr(QStringLiteral("str_field_compilation")));
        page.Panel()->SwitchOf(QStringLiteral("TRACK"))->click();
        QVERIFY(page.Model().Locked(QStringLiteral("TRACK")));
        page.LoadFiles({b});
        // The locked value was 4 from the first file, so the second file's row shows 4 + 1 = 5 and
        // not its own 9.
        QCOMPARE(Line(page.Panel()->EditOf(QStringLiteral("TRACK")))->text(), QStringLiteral("5"));
        // COMPILATION is not locked, so the box follows the newly loaded file, which has no such
        // field.
        QVERIFY(!box->isChecked());
        box->click();
        QVERIFY(page.Save({b}, IdleHooks(), {}).failed.isEmpty());
        // The row shows 5 but the file receives two digits, under the Vorbis name TRACKNUMBER.
        QCOMPARE(Field(b, "TRACKNUMBER"), std::string("05"));
        QCOMPARE(Field(b, "COMPILATION"), std::string("1"));

        // Release all locks.
        page.findChild<QToolButton *>(QStringLiteral("taged_rst"))->click();
        QVERIFY(!page.Model().Locked(QStringLiteral("TRACK")));
        // The switch has to come up together with the model's lock, or the panel would show a lock
        // that is no longer held.
        QVERIFY(!page.Panel()->SwitchOf(QStringLiteral("TRACK"))->isChecked());
    }

    // Adds, removes, moves and resets the extra rows, and watches the list that the page announces
    // after each change.
    void extraFieldRows()
    {
        TempDir dir;
        const QString a = MakeFile(dir, "a.flac", {{"MOOD", "calm"}, {"ORIGARTIST", "o"}});
        TEditorPage page;
        page.show();
        QStringList stored;
        // The page sends the field order as one comma-separated string. stored holds the latest
        // order and stays empty until the first change, so first() and last() may be used on it
        // only after AddExtraField().
        connect(&page, &TEditorPage::extraFieldsChanged, &page, [&](const QString &l) { stored = l.split(u','); });
        page.LoadFiles({a});
        TEditorFieldPanel *panel = page.Panel();
        // ORIGARTIST has a row without being added, because it belongs to the default extra
        // fields.
        QCOMPARE(Line(panel->EditOf(QStringLiteral("ORIGARTIST")))->text(), QStringLiteral("o"));

        panel->AddExtraField(QStringLiteral("MOOD"));
        // A row's widgets are found by object name: the prefix "taged_" for the edit, or
        // "tagedsw_" for its switch, followed by the encoded field name. EncodeFieldName gives
        // "__TU9PRA" for MOOD, hence the three underscores in a row.
        auto *mood = page.findChild<QLineEdit *>(QStringLiteral("taged___TU9PRA"));
        QVERIFY(mood);
        QVERIFY(page.findChild<QAbstractButton *>(QStringLiteral("tagedsw___TU9PRA")));
        QCOMPARE(EncodeFieldName(QStringLiteral("MOOD")), QStringLiteral("__TU9PRA"));
        QCOMPARE(DecodeFieldName(QStringLiteral("__TU9PRA")), QStringLiteral("MOOD"));
        QCOMPARE(mood->text(), QStringLiteral("calm")); // the reload filled it
        QCOMPARE(stored.last(), QStringLiteral("MOOD"));

        // The first one goes like any other; moving the last down does nothing.
        panel->RemoveExtraField(QStringLiteral("origartist"));
        // The name was passed in lower case and the row is asked for in capitals, so the case of a
        // field name does not matter here.
        QVERIFY(!panel->EditOf(QStringLiteral("ORIGARTIST")));
        // ORIGARTIST had been the first in the list, and its neighbour moves up to take its place.
        QCOMPARE(stored.first(), QStringLiteral("remixedby"));
        panel->MoveExtraField(QStringLiteral("MOOD"), 1);
        QCOMPARE(stored.last(), QStringLiteral("MOOD"));
        panel->MoveExtraField(QStringLiteral("MOOD"), -1);
        // A step of -1 moves the row up, so MOOD goes from the last place to the last but one.
        QCOMPARE(stored.at(stored.size() - 2), QStringLiteral("MOOD"));
        panel->ResetExtraFields();
        // The reset restores the eleven default rows. The removed ORIGARTIST comes back and the
        // added MOOD goes.
        QCOMPARE(stored.size(), 11);
        QVERIFY(panel->EditOf(QStringLiteral("ORIGARTIST")));
        QVERIFY(!panel->EditOf(QStringLiteral("MOOD")));

        // Typing into an extra row writes that field.
        TypeInto(panel->EditOf(QStringLiteral("COMPOSER")), QStringLiteral("Bach"));
        QVERIFY(page.Save({a}, IdleHooks(), {}).failed.isEmpty());
        QCOMPARE(Field(a, "COMPOSER"), std::string("Bach"));
    }

    // COMPOSER lies in group 1, so its visibility tells whether that group is folded.
    void foldingGroups()
    {
        TEditorPage page;
        page.resize(360, 800);
        page.show();
        // A widget counts as visible only while its window and all its parents are shown, so the
        // page must be on screen before the checks below mean anything.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        TEditorFieldPanel *panel = page.Panel();
        panel->SetFolded(1, true, true);
        QTRY_COMPARE(panel->Folded()[1], true);
        // Polled, because the row need not be hidden yet when SetFolded() returns.
        QTRY_VERIFY(!panel->EditOf(QStringLiteral("COMPOSER"))->isVisible());
        panel->SetFolded(1, false, true);
        QTRY_VERIFY(panel->EditOf(QStringLiteral("COMPOSER"))->isVisible());
        QCOMPARE(panel->Folded()[1], false);
    }

    // Works on the grid's rows as a whole: copying, pasting, removing and locking. The files on
    // disk are compared only after Save().
    void gridOnTwoFiles()
    {
        TempDir dir;
        const QString a = MakeFile(dir, "a.flac", {{"ARTIST", "A"}, {"MOOD", "calm"}, {"COMMENT", "c"}});
        const QString b = MakeFile(dir, "b.flac", {{"ARTIST", "B"}, {"COMMENT", "c"}});
        TEditorPage page;
        page.resize(360, 500);
        page.show();
        page.LoadFiles({a, b});
        page.SetAdvanced(true);
        TTagGrid *grid = page.Grid();
        QVERIFY(grid->isVisible());
        // The rows are the union of both files' fields: ARTIST, COMMENT and MOOD, the last of
        // which only the first file has.
        QCOMPARE(grid->topLevelItemCount(), 3);
        QCOMPARE(grid->topLevelItem(0)->text(0), QStringLiteral("ARTIST"));
        QCOMPARE(grid->topLevelItem(0)->text(1), QStringLiteral("<keep>"));

        // Copy of two rows: two lines, each ending in CR LF.
        grid->SelectRow(0);
        // Adds the second row to the selection, while another SelectRow() would move the selection
        // there.
        grid->topLevelItem(1)->setSelected(true);
        grid->CopyRows();
        // A kept row is copied with its keep text, as it is shown.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ARTIST : <keep>\r\nCOMMENT : c\r\n"));

        // Paste keeps the text before a further colon.
        QGuiApplication::clipboard()->setText(QStringLiteral("COMMENT : a: b"));
        grid->PasteRows();
        // COMMENT already has a row, so the paste changes that row's value and adds none. MOOD is
        // still found at index 2 below.
        QCOMPARE(grid->topLevelItem(1)->text(1), QStringLiteral("a"));

        // Removing the row of the field only one file has removes it from both.
        grid->SelectRow(2);
        QCOMPARE(grid->topLevelItem(2)->text(0), QStringLiteral("MOOD"));
        grid->RemoveRows();
        QCOMPARE(grid->topLevelItemCount(), 2);
        QVERIFY(page.Save({a, b}, IdleHooks(), {}).failed.isEmpty());
        QCOMPARE(Field(a, "MOOD"), std::string("absent"));
        QCOMPARE(Field(a, "ARTIST"), std::string("A"));
        QCOMPARE(Field(b, "ARTIST"), std::string("B"));
        // The pasted comment reached both files, while the kept ARTIST row left each file its own
        // name.
        QCOMPARE(Field(b, "COMMENT"), std::string("a"));

        // The lock paints the row and survives a load.
        grid->SelectRow(1);
        grid->ToggleLock();
        page.LoadFiles({a});
        // The model's grid rows and the tree's top-level items share the same index; row 1 is
        // COMMENT in both.
        QVERIFY(page.Model().Grid()[1].locked);
        // An item without a background has the style Qt::NoBrush, so a solid pattern shows that
        // the lock has painted the value cell.
        QCOMPARE(grid->topLevelItem(1)->background(1).style(), Qt::SolidPattern);
    }

    // The rows stand in the order ALBUM, ARTIST, TITLE. The test edits from row 1 to row 2 as a
    // user would, with the mouse and the Tab key.
    void gridValueEditorAndTab()
    {
        TempDir dir;
        const QString a = MakeFile(dir, "a.flac", {{"ARTIST", "A"}, {"ALBUM", "x"}, {"TITLE", "t"}});
        const QString b = MakeFile(dir, "b.flac", {{"ARTIST", "B"}, {"ALBUM", "x"}, {"TITLE", "u"}});
        TEditorPage page;
        page.resize(360, 500);
        page.show();
        // The clicks below need real row positions, which the grid has once its window is laid out
        // and shown.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.LoadFiles({a, b});
        page.SetAdvanced(true);
        TTagGrid *grid = page.Grid();
        grid->setFocus();
        // A click on a row opens its value at once.
        QCOMPARE(grid->topLevelItem(1)->text(0), QStringLiteral("ARTIST"));
        const QRect first = grid->visualItemRect(grid->topLevelItem(1));
        // Item views receive their mouse events on the viewport, and visualItemRect() gives its
        // result in the viewport's coordinates.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, first.center());
        QTRY_COMPARE(grid->Editing(), true);
        QComboBox *editor = OpenEditor(grid);
        QVERIFY(editor);
        QCOMPARE(editor->currentText(), QStringLiteral("<keep>"));
        // The list offers the values the selected files hold.
        QCOMPARE(editor->count(), 3);
        // Of the three entries one stands ahead of the files' own values A and B, so A is at index
        // 1.
        QCOMPARE(editor->itemText(1), QStringLiteral("A"));

        // Tab leaves the kept row as it was and opens the next row's value.
        QTest::keyClick(editor->lineEdit(), Qt::Key_Tab);
        QTRY_COMPARE(grid->currentItem()->text(0), QStringLiteral("TITLE"));
        QTRY_COMPARE(grid->Editing(), true);
        // Leaving the editor must not store the shown "<keep>" as a value, or the save would write
        // that text as the artist of both files.
        QVERIFY(page.Model().Grid()[1].value.keep);
        QComboBox *next = OpenEditor(grid);
        QVERIFY(next && next != editor);
        // TITLE is kept too, so the box opens with the keep text. Selecting it lets the typing
        // replace it.
        next->lineEdit()->selectAll();
        QTest::keyClicks(next->lineEdit(), QStringLiteral("Shared"));
        grid->EndEdit(true);
        QTRY_COMPARE(grid->topLevelItem(2)->text(1), QStringLiteral("Shared"));
        QVERIFY(page.Save({a, b}, IdleHooks(), {}).failed.isEmpty());
        QCOMPARE(Field(a, "TITLE"), std::string("Shared"));
        QCOMPARE(Field(b, "TITLE"), std::string("Shared"));
        QCOMPARE(Field(b, "ALBUM"), std::string("x"));
        QCOMPARE(Field(a, "ARTIST"), std::string("A"));
        QCOMPARE(Field(b, "ARTIST"), std::string("B"));
    }

    // Covers the dialog's three forms: which inputs each one shows, and when its OK button can be
    // pressed.
    void tagDialogOkFollowsTheName()
    {
        TDlgEditTag dlg(TDlgEditTag::Form::NameValue);
        dlg.SetNames({QStringLiteral("ALBUM"), QStringLiteral("ARTIST")}, true);
        dlg.SetName(QString());
        QVERIFY(!dlg.OkButton()->isEnabled());
        QTest::keyClicks(dlg.NameEdit()->lineEdit(), QStringLiteral("mood"));
        QVERIFY(dlg.OkButton()->isEnabled());
        // The name is returned in capitals although it was typed in lower case.
        QCOMPARE(dlg.Name(), QStringLiteral("MOOD"));
        dlg.NameEdit()->lineEdit()->clear();
        QVERIFY(!dlg.OkButton()->isEnabled());
        // The dialog is never shown, so isVisible() would be false for all its children.
        // isVisibleTo() tells whether a child would appear along with the dialog.
        QVERIFY(!dlg.PatternEdit()->isVisibleTo(&dlg));
        QVERIFY(dlg.ValueEdit()->isVisibleTo(&dlg));

        TDlgEditTag nameOnly(TDlgEditTag::Form::NameOnly);
        QVERIFY(!nameOnly.ValueEdit()->isVisibleTo(&nameOnly));
        TDlgEditTag pattern(TDlgEditTag::Form::Pattern);
        QVERIFY(!pattern.OkButton()->isEnabled());
        pattern.PatternEdit()->setText(QStringLiteral("%artist%"));
        QVERIFY(pattern.OkButton()->isEnabled());

        TDlgCover cover(QStringLiteral("dlg_cover_import_title"));
        QVERIFY(cover.ReplaceBox()->isChecked());
        QVERIFY(!cover.AnyBox()->isChecked());
    }

    // The palette's buttons insert into the line edit that Open() was given, at its caret, and
    // leave the caret behind the inserted text.
    void paletteInsertsAtTheCaret()
    {
        QWidget host;
        auto *edit = new QLineEdit(&host);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        edit->setText(QStringLiteral("abcdef"));
        edit->setCursorPosition(3);
        TDlgPlaceholder *palette = TDlgPlaceholder::Open(edit);
        QToolButton *album = nullptr;
        QToolButton *ifButton = nullptr;
        // The buttons are found by their labels. An "album" button inserts the name between
        // percent signs, and a function button puts a dollar sign in front of its label.
        for (QToolButton *b : palette->findChildren<QToolButton *>()) {
            if (b->text() == QLatin1String("album")) {
                album = b;
            } else if (b->text() == QLatin1String("if(x,a,b)")) {
                ifButton = b;
            }
        }
        QVERIFY(album && ifButton);
        album->click();
        QCOMPARE(edit->text(), QStringLiteral("abc%album%def"));
        // The caret stood at 3 and "%album%" has seven characters, so it ends at 10, and the next
        // insertion follows on directly.
        QCOMPARE(edit->cursorPosition(), 10);
        ifButton->click();
        QCOMPARE(edit->text(), QStringLiteral("abc%album%$if(x,a,b)def"));

        // A selection is not replaced.
        edit->setText(QStringLiteral("xyz"));
        edit->setSelection(0, 2);
        album->click();
        // setSelection(0, 2) leaves the caret at 2, behind "xy", and that is where the text goes.
        QCOMPARE(edit->text(), QStringLiteral("xy%album%z"));

        // Esc closes the palette.
        QPointer<TDlgPlaceholder> guard(palette);
        QTest::keyClick(palette, Qt::Key_Escape);
        // The guard turns null when the palette object is destroyed, so Esc must delete it and not
        // just hide it. The deletion may wait for the event loop, hence the polling.
        QTRY_VERIFY(guard.isNull());
    }
};

QTEST_MAIN(EditorTest)
#include "editor_qtest.moc"
