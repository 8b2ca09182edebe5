// The editor's cover box, lyrics buttons, batch commands and genre lists on
// real files, with the dialogs answered by the test. Files are read back
// with the independent reader.

#include "metadata/bridge/bridge.h"
#include "script/picture.h"
#include "script/settings.h"
#include "support/testsupport.h"
#include "ui/main/core/busystate.h"
#include "ui/main/core/covers.h"
#include "ui/main/core/editorsave.h"
#include "ui/main/core/language.h"
#include "ui/main/core/mainsettings.h"
#include "ui/main/coverbox.h"
#include "ui/main/editordialogs.h"
#include "ui/main/editorpage.h"
#include "ui/main/editorpanel.h"
#include "ui/main/genrelistspanel.h"
#include "support/editorfiles.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QUrl>

using namespace testsupport;
using namespace editortest;

namespace {

// Red rises with x and green with y, while blue jumps between 0 and 200 in blocks of 4 by 4
// pixels. With seed 0 the block at (0, 0) has blue 0 and the one at (4, 0) has 200; seed 1 swaps
// them. Only the seed's parity counts, so pictures that must differ need another size or a seed of
// the other parity.
QImage Pattern(int w, int h, int seed)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.setPixel(x, y, qRgb((x * 255) / w, (y * 255) / h, ((x / 4 + y / 4 + seed) % 2) * 200));
        }
    }
    return image;
}

// The buffer writes straight into the local array, so the result is the complete encoded file.
// Tests keep these bytes and compare them with what the editor holds or saves, which shows whether
// a picture was encoded again on its way.
QByteArray Encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

// Lower-case hex, the form in which the tests compare a picture with the CoverSha of a saved file.
std::string Sha1(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().toStdString();
}

// Dialogs answered by the test; what was asked is kept.
class FakeDialogs : public TEditorDialogs {
public:
    // The two file answers start empty, which stands for a cancelled file dialog.
    QString openAnswer;
    QString saveAnswer;
    bool patternAccepted = true;
    QString patternAnswer; // empty: keep the proposed pattern
    bool replaceAnswer = true;
    bool anyAnswer = false;
    QStringList warnings;
    QStringList opened;
    // The name last offered to SaveFile. A test can clear it beforehand and see from it whether
    // the save dialog was reached at all.
    QString proposed;

    QString OpenFile(QWidget *, const QString &, const QString &, const QString &) override { return openAnswer; }
    QString SaveFile(QWidget *, const QString &, const QString &prop, const QString &, const QString &) override
    {
        proposed = prop;
        return saveAnswer;
    }
    void Warning(QWidget *, const QString &text) override { warnings << text; }
    // The replace and any pointers may be null, so each is tested before it is written. The values
    // are filled in even when patternAccepted is false; the caller has to go by the returned
    // value.
    bool AskPattern(QWidget *, TDlgCover::Kind, QString *pattern, bool *replace, bool *any) override
    {
        if (!patternAnswer.isEmpty()) {
            *pattern = patternAnswer;
        }
        if (replace) {
            *replace = replaceAnswer;
        }
        if (any) {
            *any = anyAnswer;
        }
        return patternAccepted;
    }
    // Records the path instead of starting a program, so a test can look at the file that would
    // have been shown.
    void OpenWithDesktop(const QString &file) override { opened << file; }
    Unsaved AskUnsavedChanges(QWidget *) override { return Unsaved::Discard; }
};

// Sends the two events straight to the widget, without a real drag by the mouse. The enter event
// has to come first and be accepted; if it is refused, the test is marked as failed and no drop
// follows. The data stays the caller's and must live until this returns.
void Drop(QWidget *target, QMimeData *data)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

} // namespace

// Each slot is one test with its own folder, page and dialogs. What they share is global: the
// settings, the undo list and the language, which is why init puts the values the tests rely on
// back before each slot.
class CoversTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        QVERIFY(Language().Load(QStringLiteral(MELODEX_SOURCE_DIR "/lang"), QStringLiteral("English"), 1252));
        // The batch test counts the undo entries, so any left by an earlier test would spoil its
        // number.
        UndoClean(QString());
        Settings().CoverMode = 0;
        Settings().LastPictureFile.clear();
    }

    void droppedAndPastedPicturesAreSaved()
    {
        TempDir dir;
        const QString fn = MakeFlac(dir.file("a.flac"), {{"TITLE", "a"}});
        QList<QByteArray> pngs;
        QList<QUrl> urls;
        for (int i = 0; i < 3; ++i) {
            // The widths are 30, 31 and 32, so no two files have the same bytes and the check
            // after the drop can tell which one stayed.
            pngs << Encode(Pattern(30 + i, 30, i), "PNG");
            WriteAll(dir.file(QStringLiteral("p%1.png").arg(i)), pngs.back());
            urls << QUrl::fromLocalFile(dir.file(QStringLiteral("p%1.png").arg(i)));
        }
        TEditorPage page;
        FakeDialogs dialogs;
        page.SetDialogs(&dialogs);
        page.resize(380, 900);
        page.show();
        page.LoadFiles({fn});
        TCoverBox *box = page.Panel()->CoverBox();

        // Three files: the third stays.
        auto files = std::make_unique<QMimeData>();
        files->setUrls(urls);
        Drop(box, files.get());
        QCOMPARE(page.Model().Cover().picture.PData, pngs[2]);
        // What is remembered is the path of the audio file being edited, not that of the dropped
        // picture.
        QCOMPARE(Settings().LastPictureFile, fn);
        QVERIFY(!box->pixmap().isNull());

        // Image data without a file, as a browser drops it.
        const QByteArray webp = Encode(Pattern(20, 24, 7), "WEBP");
        auto data = std::make_unique<QMimeData>();
        // Only typed bytes and no URL: the MIME type has to come from the format's name, and the
        // picture must arrive without being encoded again.
        data->setData(QStringLiteral("image/webp"), webp);
        Drop(box, data.get());
        QCOMPARE(page.Model().Cover().picture.PData, webp);
        QCOMPARE(page.Model().Cover().picture.MIME, QStringLiteral("image/webp"));
        page.Save({fn}, IdleHooks(), {});
        QCOMPARE(CoverSha(fn), Sha1(webp));

        // The clipboard's picture comes in as a JPEG.
        QApplication::clipboard()->setImage(Pattern(40, 20, 3));
        page.PasteCover();
        QCOMPARE(page.Model().Cover().picture.MIME, QStringLiteral("image/jpeg"));
        // JPEG loses detail, so the pasted picture can't be compared with the pattern pixel by
        // pixel. Its size is checked instead, and these bytes become the reference for the saved
        // file and for the failed load below.
        const QByteArray pasted = page.Model().Cover().picture.PData;
        QCOMPARE(QImage::fromData(pasted).size(), QSize(40, 20));
        page.Save({fn}, IdleHooks(), {});
        QCOMPARE(CoverSha(fn), Sha1(pasted));
        QVERIFY(AudioDecodes(fn));

        // A file that cannot be opened: a warning, the box as it was.
        dialogs.openAnswer = dir.file("missing.png");
        page.AddCoverFromDisk();
        // The count covers the whole test, so it also shows that the drops, the paste and the
        // saves before gave no warning.
        QCOMPARE(dialogs.warnings.size(), 1);
        QVERIFY(dialogs.warnings[0].endsWith(dir.file("missing.png")));
        QCOMPARE(page.Model().Cover().picture.PData, pasted);
    }

    // The picture is WebP throughout, and no name given here has an extension: both the extracted
    // file and the one opened for viewing must get .webp from the picture itself.
    void extractAndViewTakeThePicturesExtension()
    {
        TempDir dir;
        const QByteArray webp = Encode(Pattern(20, 24, 1), "WEBP");
        const QString fn = MakeFlac(dir.file("a.flac"), {{"ALBUM", "../Up"}}, webp);
        TMainSettings main;
        main.CoverName = QStringLiteral("%album%");
        BusyState busy;
        // The environment holds plain pointers to main and busy. Both are declared before the page
        // and so outlive it.
        TEditorEnvironment env;
        env.settings = &main;
        env.busy = &busy;
        TEditorPage page;
        FakeDialogs dialogs;
        page.SetDialogs(&dialogs);
        page.SetEnvironment(env);
        page.LoadFiles({fn});
        dialogs.saveAnswer = dir.file("front");
        page.ExtractCover();
        // The album "../Up" comes out as "-Up", so text from a tag doesn't lead the proposed name
        // out of the song's folder.
        QCOMPARE(dialogs.proposed, dir.file("-Up"));
        QCOMPARE(ReadAll(dir.file("front.webp")), webp);
        page.ViewCover();
        QCOMPARE(dialogs.opened.size(), 1);
        QVERIFY(dialogs.opened[0].endsWith(".webp"));
        QCOMPARE(ReadAll(dialogs.opened[0]), webp);
        RemoveCoverTempFiles();
    }

    void lyricsLoadAndSaveKeepTheText()
    {
        TempDir dir;
        // Pads the track number to two digits: track 3 becomes the "03" in the proposed name "03
        // Song.txt".
        Settings().TrackFormat = QStringLiteral("%.2d");
        const QString fn = MakeFlac(dir.file("a.flac"), {{"TRACK", "3"}, {"TITLE", "Song"}});
        const QByteArray cyrillic = QString::fromUtf8("Ой, то не вечер\r\nто не вечер\r\n").toUtf8();
        WriteAll(dir.file("in.txt"), cyrillic);
        TEditorPage page;
        FakeDialogs dialogs;
        page.SetDialogs(&dialogs);
        page.LoadFiles({fn});
        dialogs.openAnswer = dir.file("in.txt");
        page.LoadLyrics();
        auto *memo = qobject_cast<QPlainTextEdit *>(page.Panel()->EditOf(QStringLiteral("LYRICS")));
        QVERIFY(memo);
        // The edit box holds bare line feeds although the file has CR LF. Saving must put the CR
        // back, as the comparison of out.txt with the original bytes below shows.
        QCOMPARE(memo->toPlainText(), QString::fromUtf8("Ой, то не вечер\nто не вечер\n"));
        dialogs.saveAnswer = dir.file("out.txt");
        page.SaveLyrics();
        QCOMPARE(dialogs.proposed, dir.file("03 Song.txt"));
        QCOMPARE(ReadAll(dir.file("out.txt")), cyrillic);

        // Cleared: the save button does nothing.
        page.Panel()->findChild<QToolButton *>(QStringLiteral("btn_ed_lyr_del"))->click();
        QVERIFY(memo->toPlainText().isEmpty());
        // It still holds "03 Song.txt" from the first save; only when emptied can it show that no
        // dialog was opened.
        dialogs.proposed.clear();
        page.SaveLyrics();
        QVERIFY(dialogs.proposed.isEmpty());
    }

    // Only 0.flac starts with a picture and only 1.flac has a matching text file, so each command
    // has files to change and files to leave alone.
    void batchCommandsRunWithTheBusyStateAndRefreshRows()
    {
        TempDir dir;
        const QByteArray old = Encode(Pattern(16, 16, 2), "PNG");
        QStringList files;
        for (int i = 0; i < 4; ++i) {
            files << MakeFlac(dir.file(QStringLiteral("%1.flac").arg(i)), {{"TITLE", QString::number(i)}},
                              i == 0 ? old : QByteArray());
        }
        const QByteArray cover = Encode(Pattern(32, 32, 4), "JPEG");
        WriteAll(dir.file("cover.jpg"), cover);
        WriteAll(dir.file("1.txt"), "words");
        TMainSettings main;
        BusyState busy;
        QStringList rows;
        int done = 0;
        TEditorEnvironment env;
        env.settings = &main;
        env.busy = &busy;
        env.selectedFiles = [&] { return files; };
        // A row that did not pass gets a "!" after its name, so the plain names expected below
        // also prove that every reported file passed.
        env.updateRow = [&](const QString &fn, bool passed) { rows << QFileInfo(fn).fileName() + (passed ? "" : "!"); };
        env.commandDone = [&] { ++done; };
        TEditorPage page;
        FakeDialogs dialogs;
        page.SetDialogs(&dialogs);
        page.SetEnvironment(env);

        dialogs.replaceAnswer = false;
        QVERIFY(page.InsertCovers());
        // Checked before the event loop runs again: the command has returned but its work is still
        // open. The QTRY_VERIFY below then handles events until the batch is gone.
        QVERIFY(!busy.Stopped());
        QVERIFY(!page.ImportLyrics()); // refused while the insert runs
        QTRY_VERIFY(!page.Batch());
        QVERIFY(busy.Stopped());
        QCOMPARE(done, 1);
        QCOMPARE(rows, (QStringList{"0.flac", "1.flac", "2.flac", "3.flac"}));
        // Four rows are reported but only three files change: without replacing, 0.flac keeps its
        // old picture and needs no undo entry.
        QCOMPARE(UndoList().size(), size_t(3));
        QCOMPARE(CoverSha(files[0]), Sha1(old));
        QCOMPARE(CoverSha(files[3]), Sha1(cover));

        rows.clear();
        QVERIFY(page.ImportLyrics());
        QTRY_VERIFY(!page.Batch());
        QCOMPARE(rows, QStringList{"1.flac"});
        // The fake dialog left the proposed pattern alone, and accepting it stores it in the
        // settings.
        QCOMPARE(main.LyricsName, QStringLiteral("%filename%.txt"));
        QCOMPARE(ReadMetaData(files[1], true)->GetValue(u"LYRICS"), QStringLiteral("words"));

        // The export changes no row; Cancel in the dialog starts nothing.
        rows.clear();
        QVERIFY(page.ExportCovers());
        QTRY_VERIFY(!page.Batch());
        QVERIFY(rows.isEmpty());
        // The PNG from 0.flac is written under its own extension, next to the cover.jpg already in
        // the folder.
        QCOMPARE(ReadAll(dir.file("cover.png")), old);
        dialogs.patternAccepted = false;
        QVERIFY(!page.ExportCovers());
        QVERIFY(busy.Stopped());
    }

    void coverModeMenu()
    {
        TEditorPage page;
        FakeDialogs dialogs;
        page.SetDialogs(&dialogs);
        auto *button = page.findChild<QToolButton *>(QStringLiteral("toolbtn_picres"));
        page.ChooseCoverMode(2);
        QCOMPARE(Settings().CoverMode, 2);
        QCOMPARE(button->text(), QStringLiteral("300x300"));
        // Mode 7 needs a file. With the empty answer the mode, the button's text and the checked
        // menu item all stay at mode 2, whose item is mi_cvr3.
        page.ChooseCoverMode(7); // the file dialog is cancelled
        QCOMPARE(Settings().CoverMode, 2);
        QCOMPARE(button->text(), QStringLiteral("300x300"));
        QAction *item = page.CoverModeMenu()->findChild<QAction *>(QStringLiteral("mi_cvr3"));
        QVERIFY(item && item->isChecked());
        // This file isn't created: choosing the mode only stores the path.
        dialogs.openAnswer = QStringLiteral("/pics/over.png");
        page.ChooseCoverMode(7);
        QCOMPARE(Settings().CoverMode, 7);
        QCOMPARE(Settings().CoverFile, QStringLiteral("/pics/over.png"));
        QCOMPARE(button->text(), QStringLiteral("Override"));
        page.ChooseCoverMode(0);
        Settings().CoverMode = 0;
    }

    void genreListsFeedTheDropDown()
    {
        TempDir dir;
        TMainSettings main;
        // Hidden genres are positions in the standard list: 0 is Blues and 1 is Classic Rock.
        main.HiddenGenres = {0, 1};
        main.UserGenres = {QStringLiteral("Zouk")};
        TEditorEnvironment env;
        env.settings = &main;
        TEditorPage page;
        FakeDialogs dialogs;
        page.SetDialogs(&dialogs);
        page.SetEnvironment(env);
        auto *combo = qobject_cast<QComboBox *>(page.Panel()->EditOf(QStringLiteral("GENRE")));
        QVERIFY(combo);
        // The list begins with an empty entry, then come the user's genres, so Zouk is at 1 and
        // the next one added lands at 2.
        QCOMPARE(combo->itemText(0), QString());
        QCOMPARE(combo->itemText(1), QStringLiteral("Zouk"));
        QCOMPARE(combo->findText(QStringLiteral("Blues")), -1);
        QCOMPARE(combo->findText(QStringLiteral("Classic Rock")), -1);

        TGenreListsPanel *lists = page.ShowGenreLists();
        QVERIFY(lists->isVisible());
        // This button empties the hidden list, and the drop-down follows at once.
        lists->Button("btn6")->click();
        QVERIFY(combo->findText(QStringLiteral("Blues")) > 0);
        QVERIFY(main.HiddenGenres.isEmpty());
        // Unchecking one standard genre drops it again.
        QListWidgetItem *blues = lists->StandardList()->findItems(QStringLiteral("Blues"), Qt::MatchExactly).value(0);
        QVERIFY(blues);
        blues->setCheckState(Qt::Unchecked);
        QCOMPARE(main.HiddenGenres, QList<int>{0});
        QCOMPARE(combo->findText(QStringLiteral("Blues")), -1);

        lists->Button("btn_genre_add")->click();
        QCOMPARE(main.UserGenres, (QStringList{"Zouk", "My Genre"}));
        QCOMPARE(combo->itemText(2), QStringLiteral("My Genre"));
        // Row 1 is the new "My Genre"; btn1 moves it up past Zouk.
        lists->UserList()->setCurrentRow(1);
        lists->Button("btn1")->click();
        QCOMPARE(main.UserGenres, (QStringList{"My Genre", "Zouk"}));
        dialogs.saveAnswer = dir.file("genres.csv");
        lists->Button("btn_genre_save")->click();
        // The answer "genres.csv" gets .txt added to it rather than having its extension replaced.
        QCOMPARE(ReadAll(dir.file("genres.csv.txt")), QByteArray("My Genre\r\nZouk\r\n"));
        // The blank line ends the reading, so "Lost" is not taken. The two names before it replace
        // the old list instead of joining it.
        WriteAll(dir.file("load.txt"), "Ska\r\nDub\r\n\r\nLost\r\n");
        dialogs.openAnswer = dir.file("load.txt");
        lists->Button("btn_genre_load")->click();
        QCOMPARE(main.UserGenres, (QStringList{"Ska", "Dub"}));
        QCOMPARE(lists->UserList()->count(), 2);
    }
};

// Supplies main with a QApplication, which the widgets need. The moc file is included because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(CoversTest)
#include "covers_qtest.moc"
