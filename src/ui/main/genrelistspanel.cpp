/*
 * Builds a panel with two lists and their buttons and carries each edit into the shared
 * TGenreLists, then emits changed. Commands that alter the user's genres change lists_ first and
 * refill the widget from it through reloadUser, while ticks and renames go the other way through
 * the itemChanged handlers. The filling_ flag separates the two directions: while it is set,
 * itemChanged comes from the panel's own filling and is ignored. Buttons and labels are found
 * again by object name, so those names have to agree between the constructor and the methods that
 * look them up.
 */
#include "ui/main/genrelistspanel.h"

#include "ui/main/core/genrelists.h"
#include "ui/main/core/language.h"
#include "ui/main/editordialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Holds an item's index in GenreNames, because after sorting the row no longer tells it.
constexpr int kGenreRole = Qt::UserRole + 1;

QString TextFilter()
{
    return GetLangStr(QStringLiteral("str_filter_textfiles")) + QStringLiteral(" (*.txt *.csv)");
}

} // namespace

TGenreListsPanel::TGenreListsPanel(TGenreLists &lists, TEditorDialogs &dialogs, QWidget *parent)
    : QWidget(parent), lists_(lists), dialogs_(dialogs)
{
    setObjectName(QStringLiteral("pnl_genres"));
    auto *layout = new QHBoxLayout(this);

    // Each button keeps its language key in the hintKey property, so that Retranslate can look up
    // the tool tip again without a table of buttons.
    auto tool = [this](QWidget *parent, const char *name, const char *hint, QStyle::StandardPixmap icon) {
        auto *b = new QToolButton(parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(style()->standardIcon(icon));
        b->setProperty("hintKey", QString::fromLatin1(hint));
        return b;
    };

    auto *left = new QVBoxLayout;
    auto *standardLabel = new QLabel(this);
    standardLabel->setObjectName(QStringLiteral("lbl_genres_standard"));
    left->addWidget(standardLabel);
    standard_ = new QListWidget(this);
    standard_->setObjectName(QStringLiteral("BoxGenresV"));
    standardLabel->setBuddy(standard_);
    left->addWidget(standard_, 1);
    auto *checkRow = new QHBoxLayout;
    QToolButton *checkAll = tool(this, "btn6", "dlg_genres_but_checkall_h", QStyle::SP_DialogApplyButton);
    QToolButton *uncheckAll = tool(this, "btn7", "dlg_genres_but_uncheckall_h", QStyle::SP_DialogCancelButton);
    checkRow->addWidget(checkAll);
    checkRow->addWidget(uncheckAll);
    checkRow->addStretch(1);
    left->addLayout(checkRow);
    layout->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    auto *userLabel = new QLabel(this);
    userLabel->setObjectName(QStringLiteral("lbl_genres_user"));
    right->addWidget(userLabel);
    user_ = new QListWidget(this);
    user_->setObjectName(QStringLiteral("BoxUsrGenresV"));
    user_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked |
                           QAbstractItemView::EditKeyPressed);
    userLabel->setBuddy(user_);
    right->addWidget(user_, 1);
    auto *userRow = new QHBoxLayout;
    QToolButton *add = tool(this, "btn_genre_add", "dlg_genres_but_add_h", QStyle::SP_FileDialogNewFolder);
    QToolButton *del = tool(this, "btn_genre_del", "dlg_genres_but_del_h", QStyle::SP_DialogDiscardButton);
    QToolButton *up = tool(this, "btn1", "dlg_genres_but_up_h", QStyle::SP_ArrowUp);
    QToolButton *down = tool(this, "btn2", "dlg_genres_but_down_h", QStyle::SP_ArrowDown);
    QToolButton *load = tool(this, "btn_genre_load", "dlg_genres_but_load_h", QStyle::SP_DialogOpenButton);
    QToolButton *save = tool(this, "btn_genre_save", "dlg_genres_but_save_h", QStyle::SP_DialogSaveButton);
    for (QToolButton *b : {add, del, up, down, load, save}) {
        userRow->addWidget(b);
    }
    userRow->addStretch(1);
    right->addLayout(userRow);
    layout->addLayout(right, 1);

    connect(checkAll, &QToolButton::clicked, this, [this] { CheckAll(true); });
    connect(uncheckAll, &QToolButton::clicked, this, [this] { CheckAll(false); });
    connect(add, &QToolButton::clicked, this, &TGenreListsPanel::AddGenre);
    connect(del, &QToolButton::clicked, this, &TGenreListsPanel::RemoveGenre);
    connect(up, &QToolButton::clicked, this, [this] { MoveGenre(-1); });
    connect(down, &QToolButton::clicked, this, [this] { MoveGenre(1); });
    connect(load, &QToolButton::clicked, this, &TGenreListsPanel::LoadGenres);
    connect(save, &QToolButton::clicked, this, &TGenreListsPanel::SaveGenres);
    // QListWidget sends itemChanged for changes made by code as well as by the user. Without the
    // filling_ test, filling the list would write back into lists_ and emit changed for the items
    // being built.
    connect(standard_, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (filling_) {
            return;
        }
        // The genre number comes from the item's data and not from its row, as the rows are sorted
        // by name.
        lists_.SetOffered(item->data(kGenreRole).toInt(), item->checkState() == Qt::Checked);
        Q_EMIT changed();
    });
    connect(user_, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (filling_) {
            return;
        }
        // The user list is not sorted, so a row is also the index in lists_.User(). Sorting this
        // widget would make renames hit the wrong genre.
        lists_.SetUserText(user_->row(item), item->text());
        Q_EMIT changed();
    });
    connect(user_, &QListWidget::itemSelectionChanged, this, &TGenreListsPanel::updateButtons);

    // Comes after all widgets exist: Reload ends in updateButtons, which finds the buttons by name
    // and uses them without a null check.
    Reload();
    Retranslate();
}

// Gives null for a name that no tool button of the panel has.
QToolButton *TGenreListsPanel::Button(const char *name) const
{
    return findChild<QToolButton *>(QString::fromLatin1(name));
}

void TGenreListsPanel::Retranslate()
{
    setWindowTitle(GetLangStr(QStringLiteral("dlg_genres_title")));
    findChild<QLabel *>(QStringLiteral("lbl_genres_standard"))
        ->setText(GetLangStr(QStringLiteral("dlg_genres_lbl_standard")));
    findChild<QLabel *>(QStringLiteral("lbl_genres_user"))->setText(GetLangStr(QStringLiteral("dlg_genres_lbl_user")));
    // Covers each tool button below the panel, so a new one made by the constructor's helper needs
    // no line here.
    for (QToolButton *b : findChildren<QToolButton *>()) {
        b->setToolTip(GetLangStr(b->property("hintKey").toString()));
        b->setAccessibleName(b->toolTip());
    }
}

void TGenreListsPanel::Reload()
{
    filling_ = true;
    standard_->clear();
    for (int i = 0; i < kGenreCount; ++i) {
        auto *item = new QListWidgetItem(QString::fromLatin1(GenreNames[i]));
        // The number is stored while i still matches the position; sortItems below moves the
        // items.
        item->setData(kGenreRole, i);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(lists_.Offered(i) ? Qt::Checked : Qt::Unchecked);
        standard_->addItem(item);
    }
    // Shown by name, as the drop-down offers them.
    standard_->sortItems();
    filling_ = false;
    // Called after filling_ is cleared, since reloadUser sets and clears the flag itself and would
    // end an outer filling early.
    reloadUser(-1);
}

// Rebuilds the user list from lists_ and then selects the given row. With -1, or a row past the
// end, nothing is selected. The items are replaced, so pointers to earlier ones are no longer
// valid afterwards.
void TGenreListsPanel::reloadUser(int select)
{
    filling_ = true;
    user_->clear();
    for (const QString &g : lists_.User()) {
        auto *item = new QListWidgetItem(g);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        user_->addItem(item);
    }
    if (select >= 0 && select < user_->count()) {
        user_->setCurrentRow(select);
        user_->scrollToItem(user_->item(select));
    }
    filling_ = false;
    // The number of rows can change without any change of selection, and the save button depends
    // on that number, so the buttons are set here as well as by the selection signal.
    updateButtons();
}

void TGenreListsPanel::updateButtons()
{
    // Goes by the selection and not by the current row, which can exist without being selected.
    const bool selected = !user_->selectedItems().isEmpty();
    Button("btn_genre_save")->setEnabled(user_->count() > 0);
    for (const char *name : {"btn_genre_del", "btn1", "btn2"}) {
        Button(name)->setEnabled(selected);
    }
}

void TGenreListsPanel::CheckAll(bool checked)
{
    // The lists are changed in one call and the boxes then follow with filling_ set, so listeners
    // get one changed signal and not one for each genre.
    lists_.SetAllOffered(checked);
    filling_ = true;
    for (int i = 0; i < standard_->count(); ++i) {
        standard_->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = false;
    Q_EMIT changed();
}

void TGenreListsPanel::AddGenre()
{
    // AddUser's result serves as the row of the new genre: it is selected by the reload and its
    // item is then looked up anew, as the reload has replaced all items.
    const int row = lists_.AddUser(GetLangStr(QStringLiteral("str_new_genre")));
    reloadUser(row);
    Q_EMIT changed();
    if (isVisible()) {
        user_->editItem(user_->item(row));
    }
}

void TGenreListsPanel::RemoveGenre()
{
    const int row = user_->currentRow();
    // Both tests are needed: a current row may remain after its selection was cleared, and then
    // nothing looks chosen to the user.
    if (row < 0 || user_->selectedItems().isEmpty()) {
        return;
    }
    lists_.RemoveUser(row);
    reloadUser(-1);
    Q_EMIT changed();
}

void TGenreListsPanel::MoveGenre(int delta)
{
    const int row = user_->currentRow();
    // A refused move changes nothing and is not reported. Otherwise the selection follows the
    // genre, so a move by -1 from row 2 selects row 1 and the button can be pressed again.
    if (row < 0 || !lists_.MoveUser(row, delta)) {
        return;
    }
    reloadUser(row + delta);
    Q_EMIT changed();
}

void TGenreListsPanel::LoadGenres()
{
    const QString fn = dialogs_.OpenFile(this, GetLangStr(QStringLiteral("dlg_genres_but_load_h")), startFolder_,
                                         TextFilter());
    QStringList genres;
    // The file is read into a local list first, so a cancelled dialog or a failed load leaves the
    // present genres as they are.
    if (fn.isEmpty() || !LoadGenreFile(fn, &genres)) {
        return;
    }
    lists_.SetUser(genres);
    reloadUser(-1);
    Q_EMIT changed();
}

void TGenreListsPanel::SaveGenres()
{
    // Tested before the dialog opens, so the user is not asked for a file name when there is
    // nothing to write.
    if (lists_.User().isEmpty()) {
        return;
    }
    const QString fn = dialogs_.SaveFile(this, GetLangStr(QStringLiteral("dlg_genres_but_save_h")), startFolder_,
                                         TextFilter(), QString());
    if (!fn.isEmpty()) {
        SaveGenreFile(fn, lists_.User());
    }
}
