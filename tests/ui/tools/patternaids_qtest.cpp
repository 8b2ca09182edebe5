// The pattern entry aids: chips into the edit that can take the focus, the
// favourites menus and the placeholder pop-up's buttons, where the pop-up
// opens, and the export file's browse button.

#include "ui/main/editordialogs.h"
#include "ui/tools/patternaids.h"

#include <QComboBox>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

class TAnswers : public TEditorDialogs {
public:
    QString file;
    QString folder;
    QString OpenFile(QWidget *, const QString &, const QString &start, const QString &) override
    {
        folder = start;
        return file;
    }
    QString SaveFile(QWidget *, const QString &, const QString &, const QString &, const QString &) override
    {
        return {};
    }
    void Warning(QWidget *, const QString &) override {}
    bool AskPattern(QWidget *, TDlgCover::Kind, QString *, bool *, bool *) override { return false; }
    void OpenWithDesktop(const QString &) override {}
    Unsaved AskUnsavedChanges(QWidget *) override { return Unsaved::Discard; }
};

// Runs a command of an edit's left-button menu as a user does: the menu
// opens (which makes the edit the active one), then the item is chosen.
void Choose(TPatternEdit &edit, const char *item)
{
    edit.ClickLeftButton();
    QMenu *menu = edit.LeftMenu();
    QVERIFY(menu && menu->isVisible());
    QAction *action = menu->findChild<QAction *>(QString::fromLatin1(item));
    QVERIFY(action);
    menu->hide();
    action->trigger();
}

} // namespace

class PatternAidsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The renamer's edit while it is on view; of the generator's pair, the
    // source only while it has the focus. Inserted at the caret, a selection
    // kept, a function with "$" and no percent signs.
    void chipsGoToTheEditThatCanTakeTheFocus()
    {
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        auto *renamer = new QLineEdit(&page);
        auto *source = new QLineEdit(&page);
        auto *destination = new QLineEdit(&page);
        for (QLineEdit *e : {renamer, source, destination}) {
            layout->addWidget(e);
        }
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.activateWindow();
        TChipTargets chips;
        chips.Add(renamer);
        chips.AddPair(source, destination);

        destination->setFocus();
        QCOMPARE(chips.Target(), destination);
        source->setFocus();
        QTRY_VERIFY(source->hasFocus());
        source->setText(QStringLiteral("ab - cd"));
        source->setCursorPosition(2);
        QVERIFY(chips.Insert(QStringLiteral("artist")));
        QCOMPARE(source->text(), QStringLiteral("ab%artist% - cd"));
        QCOMPARE(source->cursorPosition(), 10);
        source->setSelection(0, 2);
        QVERIFY(chips.Insert(QStringLiteral("if(x,a,b)")));
        QCOMPARE(source->text(), QStringLiteral("ab$if(x,a,b)%artist% - cd"));

        // A chip of the page's panel clicked with the mouse: the source keeps
        // the focus and takes it at its caret.
        auto *panel = new QWidget(&page);
        panel->setObjectName(QStringLiteral("chips"));
        layout->addWidget(panel);
        FillChipPanel(panel, false, &chips);
        QToolButton *album = nullptr;
        for (QToolButton *b : panel->findChildren<QToolButton *>()) {
            if (b->text() == QLatin1String("album")) {
                album = b;
            }
        }
        QVERIFY(album);
        QTRY_VERIFY(album->isVisible());
        source->setText(QStringLiteral("x-y"));
        source->setCursorPosition(1);
        QTest::mouseClick(album, Qt::LeftButton);
        QCOMPARE(source->text(), QStringLiteral("x%album%-y"));
        QVERIFY(source->hasFocus());
        destination->setFocus();
        QTRY_VERIFY(destination->hasFocus());
        QTest::mouseClick(album, Qt::LeftButton);
        QCOMPARE(destination->text(), QStringLiteral("%album%"));

        // The generator's panel hidden: the renamer's edit takes them.
        source->hide();
        destination->hide();
        QCOMPARE(chips.Target(), renamer);
        renamer->setEnabled(false);
        QCOMPARE(chips.Target(), nullptr);
        QVERIFY(!chips.Insert(QStringLiteral("title")));
    }

    // Add twice leaves one item (at the top), Remove empties the edit, Sort
    // ignores letter case; the folder menu takes only a folder that exists.
    void favouritesMenus()
    {
        QWidget page;
        auto *pattern = new TPatternEdit(&page);
        pattern->SetLeftButton(TPatternEdit::LeftButton::PatternMenu);
        auto *folder = new TPatternEdit(&page);
        folder->SetLeftButton(TPatternEdit::LeftButton::FolderMenu);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));

        pattern->SetItems({QStringLiteral("b"), QStringLiteral("%Title%")});
        pattern->setText(QStringLiteral("%artist% - %title%"));
        Choose(*pattern, "mnt1");
        Choose(*pattern, "mnt1");
        QCOMPARE(pattern->Items(), (QStringList{"%artist% - %title%", "b", "%Title%"}));
        pattern->setText(QStringLiteral("%title%"));
        Choose(*pattern, "mnt1");
        QCOMPARE(pattern->Items().first(), QStringLiteral("%title%"));
        Choose(*pattern, "mnt3");
        QCOMPARE(pattern->Items(), (QStringList{"%artist% - %title%", "%title%", "%Title%", "b"}));
        pattern->setText(QStringLiteral("%Title%"));
        Choose(*pattern, "mnt2");
        QCOMPARE(pattern->Items(), (QStringList{"%artist% - %title%", "%title%", "b"}));
        QVERIFY(pattern->text().isEmpty());
        // Nothing to remove: the edit keeps its text.
        pattern->setText(QStringLiteral("new"));
        Choose(*pattern, "mnt2");
        QCOMPARE(pattern->text(), QStringLiteral("new"));

        QTemporaryDir dir;
        folder->setText(dir.path() + QStringLiteral("/missing/"));
        Choose(*folder, "mn1");
        QVERIFY(folder->Items().isEmpty());
        folder->setText(dir.path() + u'/');
        Choose(*folder, "mn1");
        QCOMPARE(folder->Items(), QStringList{dir.path() + u'/'});
        Choose(*folder, "mn2");
        QVERIFY(folder->Items().isEmpty());
        QCOMPARE(folder->text(), dir.path() + u'/');

        // The favourites drop down from the right button; one chosen becomes
        // the text.
        pattern->ShowFavourites();
        QMenu *list = pattern->FavouritesMenu();
        QVERIFY(list->isVisible());
        QCOMPARE(list->actions().size(), 3);
        list->actions().at(2)->trigger();
        list->hide();
        QCOMPARE(pattern->text(), QStringLiteral("b"));
    }

    // The pop-up of an editable combo box (the filter) with its favourites
    // buttons: a chip goes into the box's text, "Add" into its items.
    void popupWithFavourites()
    {
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        auto *find = new QComboBox(&page);
        find->setEditable(true);
        layout->addWidget(find);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QWidget *popup = OpenPlaceholders(find, true, true);
        QVERIFY(popup && popup->isVisible());
        QCOMPARE(ActiveFavouritesEdit(), find);
        QToolButton *album = nullptr;
        for (QToolButton *b : popup->findChildren<QToolButton *>()) {
            if (b->text() == QLatin1String("album")) {
                album = b;
            }
        }
        QVERIFY(album);
        album->click();
        QCOMPARE(find->currentText(), QStringLiteral("%album%"));
        auto *add = popup->findChild<QToolButton *>(QStringLiteral("btn1"));
        QVERIFY(add && popup->findChild<QFrame *>(QStringLiteral("shp1")));
        QPointer<QWidget> alive(popup);
        add->click();
        QCOMPARE(find->count(), 1);
        QCOMPARE(find->itemText(0), QStringLiteral("%album%"));
        QTRY_VERIFY(alive.isNull()); // closed after the command

        // Without favourites: no buttons.
        auto *cover = new TPatternEdit(&page);
        layout->addWidget(cover);
        cover->SetLeftButton(TPatternEdit::LeftButton::Placeholders);
        cover->ClickLeftButton();
        auto *plain = page.window()->findChildren<TDlgPlaceholder *>().last();
        QVERIFY(!plain->findChild<QToolButton *>(QStringLiteral("btn1")));
        QCOMPARE(ActiveFavouritesEdit(), cover);
        plain->close();
    }

    // Below the edit where it fits, else above it (its top at the edit's
    // bottom less its height, the edit's height and 6 pixels).
    void popupOpensUpwardsNearTheBottom()
    {
        const QRect screen(0, 0, 1280, 800);
        const QSize size(339, 290);
        bool up = true;
        QCOMPARE(TDlgPlaceholder::Placement(QPoint(100, 300), 24, size, screen, true, &up), QPoint(100, 300));
        QVERIFY(!up);
        QCOMPARE(TDlgPlaceholder::Placement(QPoint(100, 700), 24, size, screen, true, &up),
                 QPoint(100, 700 - 290 - 24 - 6));
        QVERIFY(up);
        // Members that always open downwards.
        QCOMPARE(TDlgPlaceholder::Placement(QPoint(100, 700), 24, size, screen, false, &up), QPoint(100, 700));
        QVERIFY(!up);
    }

    void browseForTheExportFile()
    {
        QLineEdit edit;
        TAnswers answers;
        QVERIFY(!BrowseForExportFile(&edit, answers));
        QTemporaryDir dir;
        answers.file = dir.path() + QStringLiteral("/sub/../list.html");
        QVERIFY(BrowseForExportFile(&edit, answers));
        QCOMPARE(edit.text(), dir.path() + QStringLiteral("/list.html"));
    }
};

QTEST_MAIN(PatternAidsTest)
#include "patternaids_qtest.moc"
