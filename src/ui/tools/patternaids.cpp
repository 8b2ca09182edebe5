/*
 * Gives text fields a list of favourites and lets placeholder chips write into the right field.
 * Menus and the placeholder pop-up don't carry their field along: they first make it the active
 * edit, and the add, remove and sort commands then work on that one shared edit. It may be a
 * pattern edit or a combo box, and small helpers hide the difference. Where code changes a text on
 * the user's behalf, it also emits textEdited, so listeners treat the change like typing.
 */
#include "ui/tools/patternaids.h"

#include "script/settings.h"
#include "ui/main/core/language.h"
#include "ui/main/editordialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>

#include <algorithm>

namespace {

QPointer<QWidget> &activeEdit()
{
    // One edit for the whole program. The guarded pointer becomes null when the widget is
    // destroyed, so a later command finds no active edit instead of a dangling one.
    static QPointer<QWidget> edit;
    return edit;
}

// The favourites and the text of an edit that has them.
bool itemsOf(QWidget *edit, QStringList *items)
{
    // The pattern edit and the combo box are the two kinds that hold favourites; for another
    // widget the result is false and onActive leaves everything alone.
    if (auto *p = qobject_cast<TPatternEdit *>(edit)) {
        *items = p->Items();
        return true;
    }
    if (auto *combo = qobject_cast<QComboBox *>(edit)) {
        items->clear();
        for (int i = 0; i < combo->count(); ++i) {
            *items << combo->itemText(i);
        }
        return true;
    }
    return false;
}

void setItemsOf(QWidget *edit, const QStringList &items)
{
    if (auto *p = qobject_cast<TPatternEdit *>(edit)) {
        p->SetItems(items);
    } else if (auto *combo = qobject_cast<QComboBox *>(edit)) {
        // The text typed stays as it is.
        const QString text = combo->currentText();
        // Clearing and refilling would make the combo box signal changes of text and index,
        // although the user's text ends up the same.
        const QSignalBlocker blocker(combo);
        combo->clear();
        combo->addItems(items);
        combo->setEditText(text);
    }
}

QLineEdit *lineOf(QWidget *edit)
{
    if (auto *line = qobject_cast<QLineEdit *>(edit)) {
        return line;
    }
    if (auto *combo = qobject_cast<QComboBox *>(edit)) {
        // Null for a combo box that isn't editable; textOf then gives an empty text and clearText
        // does nothing.
        return combo->lineEdit();
    }
    return nullptr;
}

QString textOf(QWidget *edit)
{
    QLineEdit *line = lineOf(edit);
    return line ? line->text() : QString();
}

void clearText(QWidget *edit)
{
    if (QLineEdit *line = lineOf(edit)) {
        line->clear();
        // QLineEdit emits textEdited for the user's typing only, not for clear(), so it is sent by
        // hand.
        Q_EMIT line->textEdited(QString());
    }
}

// Runs Change on the active edit's favourites and stores them when it says
// they changed.
template <typename Change> void onActive(Change change)
{
    QWidget *edit = ActiveFavouritesEdit();
    QStringList items;
    if (edit == nullptr || !itemsOf(edit, &items)) {
        return;
    }
    // Change works on a copy of the favourites. When it returns false the copy is dropped and the
    // edit keeps its list.
    if (change(edit, items)) {
        setItemsOf(edit, items);
    }
}

bool canTakeFocus(const QWidget *w)
{
    return w != nullptr && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
}

} // namespace

// ---- The edit

TPatternEdit::TPatternEdit(QWidget *parent) : QLineEdit(parent)
{
    rightAction_ = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    rightAction_->setObjectName(QStringLiteral("favourites"));
    // Hidden until SetItems brings in at least one favourite.
    rightAction_->setVisible(false);
    dropDown_ = new QMenu(this);
    connect(rightAction_, &QAction::triggered, this, &TPatternEdit::ShowFavourites);
    Retranslate();
}

void TPatternEdit::SetLeftButton(LeftButton kind)
{
    left_ = kind;
    // Old button and menu go first, so the method can be called again with another kind. The
    // pointers are set to null because Retranslate tests them, also after the early return for
    // None.
    delete leftAction_;
    leftAction_ = nullptr;
    delete menu_;
    menu_ = nullptr;
    if (kind == LeftButton::None) {
        return;
    }
    const bool menu = kind == LeftButton::PatternMenu || kind == LeftButton::FolderMenu;
    const QStyle::StandardPixmap icon = kind == LeftButton::FolderMenu    ? QStyle::SP_DirIcon
                                        : kind == LeftButton::PatternMenu ? QStyle::SP_FileDialogDetailedView
                                                                          : QStyle::SP_FileDialogListView;
    leftAction_ = addAction(style()->standardIcon(icon), QLineEdit::LeadingPosition);
    leftAction_->setObjectName(QStringLiteral("left"));
    if (menu) {
        const bool folders = kind == LeftButton::FolderMenu;
        menu_ = new QMenu(this);
        menu_->setObjectName(folders ? QStringLiteral("mnupath") : QStringLiteral("mnutmpl"));
        const char *names[] = {"1", "2", "3"};
        for (int i = 0; i < 3; ++i) {
            QAction *a = menu_->addAction(QString());
            a->setObjectName((folders ? QStringLiteral("mn") : QStringLiteral("mnt")) + QLatin1String(names[i]));
            // The order add, remove, sort has to agree with the text keys in Retranslate: index 1
            // is the remove command here and the "del" text there.
            static void (*const patterns[])() = {AddPatternFavourite, RemovePatternFavourite, SortPatternFavourites};
            static void (*const foldersCmd[])() = {AddFolderFavourite, RemoveFolderFavourite, SortFolderFavourites};
            connect(a, &QAction::triggered, this, folders ? foldersCmd[i] : patterns[i]);
        }
        // The menu acts on the edit it was opened from.
        connect(menu_, &QMenu::aboutToShow, this, [this] { SetActiveFavouritesEdit(this); });
    }
    connect(leftAction_, &QAction::triggered, this, &TPatternEdit::ClickLeftButton);
    Retranslate();
}

void TPatternEdit::ClickLeftButton()
{
    switch (left_) {
    case LeftButton::None:
        return;
    case LeftButton::PatternMenu:
    case LeftButton::FolderMenu:
        menu_->popup(mapToGlobal(QPoint(0, height())));
        return;
    case LeftButton::Placeholders:
    case LeftButton::PlaceholdersWithFavourites:
        OpenPlaceholders(this, left_ == LeftButton::PlaceholdersWithFavourites, false);
        return;
    }
}

void TPatternEdit::SetItems(const QStringList &items)
{
    // An equal list ends here without a signal, so a listener that hands the same list back causes
    // no endless round.
    if (items == items_) {
        return;
    }
    items_ = items;
    rightAction_->setVisible(!items_.isEmpty());
    Q_EMIT itemsChanged(items_);
}

void TPatternEdit::fillDropDown()
{
    dropDown_->clear();
    for (const QString &item : std::as_const(items_)) {
        // "&" is a mnemonic mark in a menu: doubled, it shows as itself.
        QAction *a = dropDown_->addAction(QString(item).replace(QLatin1Char('&'), QStringLiteral("&&")));
        // The handler keeps the item itself, not the action's text: "R&B" is shown through "R&&B",
        // but "R&B" must go into the edit.
        connect(a, &QAction::triggered, this, [this, item] {
            setText(item);
            Q_EMIT textEdited(item);
        });
    }
}

void TPatternEdit::ShowFavourites()
{
    if (items_.isEmpty()) {
        return;
    }
    // Filled anew at each opening, so the menu follows the current favourites without being
    // updated in SetItems.
    fillDropDown();
    dropDown_->setMinimumWidth(width());
    dropDown_->popup(mapToGlobal(QPoint(0, height())));
}

void TPatternEdit::Retranslate()
{
    // The buttons take their names from the actions' texts.
    if (rightAction_) {
        rightAction_->setText(GetLangStr(QStringLiteral("str_favourites")));
        rightAction_->setToolTip(rightAction_->text());
    }
    if (leftAction_) {
        leftAction_->setText(left_ == LeftButton::PatternMenu || left_ == LeftButton::FolderMenu
                                 ? GetLangStr(QStringLiteral("str_favourites"))
                                 : GetLangStr(QStringLiteral("dlg_placehold_title")));
        leftAction_->setToolTip(leftAction_->text());
    }
    if (menu_) {
        const bool folders = left_ == LeftButton::FolderMenu;
        const char *patternKeys[] = {"dlg_ren_but_addfmt_h", "dlg_ren_but_delfmt_h", "dlg_ren_but_sortfmt_h"};
        const char *folderKeys[] = {"dlg_main_but_addpath_h", "dlg_main_but_delpath_h", "dlg_main_but_sortpath_h"};
        const QList<QAction *> actions = menu_->actions();
        // The actions have no text until this loop sets it, which is why SetLeftButton ends with a
        // call to Retranslate.
        for (int i = 0; i < actions.size() && i < 3; ++i) {
            actions[i]->setText(GetLangStr(QString::fromLatin1(folders ? folderKeys[i] : patternKeys[i])));
        }
    }
}

void TPatternEdit::keyPressEvent(QKeyEvent *event)
{
    // The keys of a drop-down list: Alt+Down and F4 open the favourites, and
    // Alt+Up the left button's menu or pop-up.
    if ((event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) || event->key() == Qt::Key_F4) {
        ShowFavourites();
        return;
    }
    if (event->key() == Qt::Key_Up && (event->modifiers() & Qt::AltModifier)) {
        ClickLeftButton();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// ---- Favourites

QWidget *ActiveFavouritesEdit()
{
    return activeEdit().data();
}

void SetActiveFavouritesEdit(QWidget *edit)
{
    activeEdit() = edit;
}

bool AddFavourite(QStringList &items, const QString &text)
{
    // Upper and lower case count as different here, so "%a" and "%A" can stand side by side. A new
    // favourite goes to the top.
    if (items.contains(text, Qt::CaseSensitive)) {
        return false;
    }
    items.prepend(text);
    return true;
}

bool RemoveFavourite(QStringList &items, const QString &text)
{
    // Takes out one item, the last equal one: from "a, b, a" removing "a" leaves "a, b".
    const qsizetype at = items.lastIndexOf(text);
    if (at < 0) {
        return false;
    }
    items.removeAt(at);
    return true;
}

void SortFavourites(QStringList &items)
{
    // Items that differ only in case compare as equal, and the stable sort keeps them in the order
    // they had.
    std::stable_sort(items.begin(), items.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

void AddPatternFavourite()
{
    onActive([](QWidget *edit, QStringList &items) { return AddFavourite(items, textOf(edit)); });
}

void RemovePatternFavourite()
{
    onActive([](QWidget *edit, QStringList &items) {
        if (!RemoveFavourite(items, textOf(edit))) {
            return false;
        }
        // The text is emptied only when it was a favourite. This happens before the list is
        // stored, so a combo box, whose current text is put back after refilling, stays empty.
        clearText(edit);
        return true;
    });
}

void SortPatternFavourites()
{
    onActive([](QWidget *, QStringList &items) {
        SortFavourites(items);
        return true;
    });
}

void AddFolderFavourite()
{
    onActive([](QWidget *edit, QStringList &items) {
        QString folder = textOf(edit);
        // The trimmed form serves only the check below: "/music/" is tested as "/music", and the
        // root "/" is kept whole. The list gets the text as typed.
        while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) {
            folder.chop(1);
        }
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
            return false;
        }
        // An equal item already there stays; the folder still goes first.
        items.prepend(textOf(edit));
        return true;
    });
}

void RemoveFolderFavourite()
{
    // Unlike the removal of a pattern, this leaves the folder's text in the edit.
    onActive([](QWidget *edit, QStringList &items) { return RemoveFavourite(items, textOf(edit)); });
}

void SortFolderFavourites()
{
    onActive([](QWidget *, QStringList &items) {
        SortFavourites(items);
        return true;
    });
}

// ---- The pop-up

QWidget *OpenPlaceholders(QWidget *edit, bool withFavourites, bool mayOpenUpwards)
{
    // Set before the pop-up opens, since the commands it can send work on the active edit and not
    // on one passed to them.
    SetActiveFavouritesEdit(edit);
    TPlaceholderOptions options;
    options.favourites = withFavourites;
    options.mayOpenUpwards = mayOpenUpwards;
    options.command = [](int command) {
        switch (command) {
        case 0:
            AddPatternFavourite();
            break;
        case 1:
            RemovePatternFavourite();
            break;
        default:
            SortPatternFavourites();
            break;
        }
    };
    QLineEdit *line = lineOf(edit);
    // For an editable combo box the first argument is the line edit inside it, while the last one
    // stays the combo box that owns the favourites.
    return TDlgPlaceholder::Open(line ? static_cast<QWidget *>(line) : edit, options, edit);
}

// ---- Chips

void TChipTargets::Add(QLineEdit *edit)
{
    // The null destination marks a single edit; Target tells it from a pair by this.
    entries_.push_back(Entry{edit, nullptr});
}

void TChipTargets::AddPair(QLineEdit *source, QLineEdit *destination)
{
    entries_.push_back(Entry{source, destination});
}

QLineEdit *TChipTargets::Target() const
{
    QLineEdit *target = nullptr;
    for (const Entry &e : entries_) {
        // Hidden, disabled or destroyed edits drop out. The loop goes on after a match, so the
        // last usable entry wins over earlier ones.
        if (!canTakeFocus(e.edit)) {
            continue;
        }
        if (e.destination.isNull()) {
            target = e.edit;
        } else {
            // In a pair the source gets the text only while it has the focus, otherwise the
            // destination does. Usability is tested on the source alone.
            target = e.edit->hasFocus() ? e.edit.data() : e.destination.data();
        }
    }
    return target;
}

bool TChipTargets::Insert(const QString &caption) const
{
    return InsertText(PlaceholderInsertText(caption));
}

bool TChipTargets::InsertText(const QString &text) const
{
    QLineEdit *target = Target();
    // False also when no edit is usable; the text is then dropped.
    return target != nullptr && InsertAtCaret(target, text);
}

// The chips keep the bare pointer to targets, so that object must live as long as they can be
// clicked. The target is looked up at each click, not when the panel is filled.
void FillChipPanel(QWidget *panel, bool withExtra, const TChipTargets *targets)
{
    // The chips take the focus from the keyboard only, so a click leaves it
    // with the edit being written.
    FillPlaceholderPanel(panel, withExtra, [targets](const QString &text) { targets->InsertText(text); });
}

// ---- Browse

bool BrowseForExportFile(QLineEdit *edit, TEditorDialogs &dialogs)
{
    const QString current = Settings().CurrentFile;
    // Starts beside the current file, or in the home folder when there is none.
    const QString folder = current.isEmpty() ? QDir::homePath() : QFileInfo(current).absolutePath();
    const QString chosen = dialogs.OpenFile(edit ? edit->window() : nullptr, QString(), folder,
                                            GetLangStr(QStringLiteral("str_filter_all")) + QStringLiteral(" (*)"));
    // A cancelled dialog leaves the edit's text alone.
    if (chosen.isEmpty() || edit == nullptr) {
        return false;
    }
    edit->setText(QFileInfo(chosen).absoluteFilePath());
    // setText doesn't emit textEdited, so listeners that wait for typing are told here.
    Q_EMIT edit->textEdited(edit->text());
    return true;
}
