/*
 * Shows the tag editor's rows as a two-column tree and lets the user change them in place, through
 * a dialog or through the clipboard. The model holds the truth: tree items are throwaway copies,
 * and a command changes the model first and then rebuilds them with Refresh. In-place edits go
 * from the delegate's editor through setModelData into the model, with the rebuild put off to the
 * event loop because it destroys the items the view is still working on. While refreshing_ is set,
 * changes of the current row come from code, so they open no editor.
 */
#include "ui/main/taggrid.h"

#include "controls/theme.h"

#include "metadata/metainfo.h"
#include "script/settings.h"
#include "ui/main/core/editormodel.h"
#include "ui/main/core/language.h"
#include "ui/main/editordialogs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {

// Counted in UTF-16 units. The line edit enforces it while typing; a memo has no limit of its own,
// so setModelData cuts its text: 3000 units typed into a memo are stored as the first 2047.
constexpr int kMaxValueLength = 2047;
// The item data that holds the model row. Refresh writes it on both columns, so the delegate can
// get from a cell's index back to the model.
constexpr int kRowRole = Qt::UserRole + 1;

// Stands in for a value that is kept as it is. It is looked up on each call, so a language change
// reaches the grid with the next Refresh. The edit code compares against this very text to tell an
// untouched row from a typed value.
QString KeepText()
{
    return GetLangStr(QStringLiteral("str_unchange"));
}

} // namespace

// The value editor of a row: a memo for comments and lyrics, the genre list
// for GENRE, else an edit listing the values the selected files hold.
class TGridValueDelegate : public QStyledItemDelegate {
public:
    // The grid is the delegate's parent and so destroys it; grid_ is a plain back pointer that
    // needs no release.
    explicit TGridValueDelegate(TTagGrid *grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const int row = index.data(kRowRole).toInt();
        // A null editor makes the view open nothing, which covers an index whose row the model no
        // longer has.
        if (row < 0 || row >= int(grid_->model_.Grid().size())) {
            return nullptr;
        }
        const TGridRow &r = grid_->model_.Grid()[size_t(row)];
        QWidget *editor = nullptr;
        if (r.type == TGridValueType::Memo) {
            auto *memo = new QPlainTextEdit(parent);
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            memo->setTabChangesFocus(true);
            editor = memo;
        } else {
            auto *combo = new QComboBox(parent);
            combo->setEditable(true);
            // Without this, Enter would add the typed text to the drop-down list; the text is
            // meant for the model alone.
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->lineEdit()->setMaxLength(kMaxValueLength);
            // The edit inside sees Tab first (it would move the focus away).
            combo->lineEdit()->installEventFilter(const_cast<TGridValueDelegate *>(this));
            // A list handed in through SetGenreItems wins and keeps its order; the built-in names
            // are the fallback.
            if (r.type == TGridValueType::Genre && !grid_->genreItems_.isEmpty()) {
                combo->addItems(grid_->genreItems_);
            } else if (r.type == TGridValueType::Genre) {
                QStringList genres;
                for (const char *g : GenreNames) {
                    genres.append(QString::fromLatin1(g));
                }
                // Sorting loses the positions of GenreNames, which does no harm because the choice
                // is read back as text, not as an index.
                genres.sort(Qt::CaseInsensitive);
                // values_ may hold no function, and calling an empty std::function throws; without
                // a provider the list just stays empty.
                combo->addItems(genres);
            } else if (grid_->values_) {
                combo->addItems(grid_->values_(r.field));
            }
            editor = combo;
        }
        // EndEdit looks the editor up by this name, so the two strings must stay equal.
        editor->setObjectName(QStringLiteral("TagBoxV_editor"));
        editor->installEventFilter(const_cast<TGridValueDelegate *>(this));
        return editor;
    }

    // Fills the editor from the model, not from the cell, because the cell shows a memo's line
    // breaks as spaces. Everything is selected, so the first key typed replaces the old value or
    // the keep text.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        const QString text = shownText(index);
        if (auto *memo = qobject_cast<QPlainTextEdit *>(editor)) {
            memo->setPlainText(text);
            memo->selectAll();
        } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            combo->setEditText(text);
            combo->lineEdit()->selectAll();
        }
    }

    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        QString text;
        if (auto *memo = qobject_cast<QPlainTextEdit *>(editor)) {
            text = memo->toPlainText();
        } else if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            text = combo->currentText();
        }
        // The cut comes before the comparison, so what is compared is exactly what would be
        // stored.
        text.truncate(kMaxValueLength);
        // Only a change is a value: a kept row opened and left stays kept.
        if (text == shownText(index)) {
            return;
        }
        const int row = index.data(kRowRole).toInt();
        grid_->model_.SetGridValue(row, text);
        // Refresh clears the tree, and the view is still inside its commit here. The zero timer
        // runs it once control is back in the event loop, and with the grid as context it is
        // dropped if the grid is gone by then.
        QTimer::singleShot(0, grid_, [g = grid_] { g->Refresh(); });
    }

    // Receives the keys of two kinds of object: the editor itself and the line edit inside a
    // combo. For the latter the combo is put in its place, since that is the widget the view knows
    // as the editor of the cell.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            auto *editor = qobject_cast<QWidget *>(object);
            auto *combo = editor ? qobject_cast<QComboBox *>(editor->parentWidget()) : nullptr;
            const bool inner = combo && combo->lineEdit() == editor;
            if (inner) {
                editor = combo;
            }
            if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier && editor) {
                // Tab moves down to the next row's value.
                Q_EMIT const_cast<TGridValueDelegate *>(this)->commitData(editor);
                Q_EMIT const_cast<TGridValueDelegate *>(this)->closeEditor(editor, NoHint);
                // Queued behind the Refresh that the commit may have queued, so the next editor
                // opens on the rebuilt rows; the other way round, the rebuild would destroy it.
                // NoHint above keeps the view from moving on by itself as well.
                QTimer::singleShot(0, grid_, [g = grid_] { g->editNext(); });
                return true;
            }
            if (inner) {
                return false; // the combo's own filter handles the rest
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    // Used both to fill the editor and to judge its result, so an editor left untouched gives back
    // the same string and the model is not written.
    QString shownText(const QModelIndex &index) const
    {
        const int row = index.data(kRowRole).toInt();
        if (row < 0 || row >= int(grid_->model_.Grid().size())) {
            return QString();
        }
        const TGridRow &r = grid_->model_.Grid()[size_t(row)];
        return r.value.keep ? KeepText() : r.value.text;
    }

    TTagGrid *grid_;
};

TTagGrid::TTagGrid(TEditorModel &model, QWidget *parent) : QTreeWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("TagBoxV"));
    setColumnCount(2);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // The view starts no edit on its own; in-place editing goes through openEditorOf, which checks
    // the row and whether an edit is already running.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    header()->setStretchLastSection(true);
    header()->setSectionResizeMode(0, QHeaderView::Interactive);
    header()->resizeSection(0, 110);
    setItemDelegateForColumn(1, new TGridValueDelegate(this));

    // Creates a command that serves both as a shortcut and as a menu entry; the order of the calls
    // below is the order in the context menu. The widget context limits the keys to the time the
    // grid itself has the focus, so a cell editor keeps its own Insert, Copy and Paste.
    auto add = [this](const char *name, void (TTagGrid::*slot)(), QKeySequence key = {}) {
        auto *a = new QAction(this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetShortcut);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        actions_.append(a);
    };
    add("m_tag_add", &TTagGrid::AddField, QKeySequence(Qt::Key_Insert));
    add("m_tag_edit", &TTagGrid::EditField);
    add("m_tag_cut", &TTagGrid::CutRows, QKeySequence::Cut);
    add("m_tag_copy", &TTagGrid::CopyRows, QKeySequence::Copy);
    add("m_tag_paste", &TTagGrid::PasteRows, QKeySequence::Paste);
    add("m_tag_remove", &TTagGrid::RemoveRows, QKeySequence::Delete);
    add("m_tag_lock", &TTagGrid::ToggleLock);

    // Moving to a single row, by click or key, opens its value at once; the
    // current row the view picks on getting the focus does not.
    auto open = [this](QTreeWidgetItem *item) {
        // No editor for a rebuild or a selection made by code, for a selection of several rows, or
        // while the focus is elsewhere.
        if (refreshing_ || !item || selectedItems().size() > 1 || !hasFocus()) {
            return;
        }
        const int row = indexOfTopLevelItem(item);
        // The row number is captured rather than the item, because a Refresh that runs before the
        // timer would leave a dangling pointer.
        QTimer::singleShot(0, this, [this, row] { openEditorOf(row); });
    };
    connect(this, &QTreeWidget::currentItemChanged, this, [open](QTreeWidgetItem *current, QTreeWidgetItem *previous) {
        if (previous) {
            open(current);
        }
    });
    // A click on the row that is already current changes no current item, so it needs this signal.
    // When both signals fire, openEditorOf ignores the second request because the edit is already
    // running.
    connect(this, &QTreeWidget::itemClicked, this, [open](QTreeWidgetItem *item) { open(item); });
    // Comes last: it uses the actions by name without a null check, and its Refresh fills the tree
    // for the first time.
    Retranslate();
}

// Null for an unknown name. Retranslate and updateActions use the result directly, so an action
// renamed in the constructor must be renamed there too.
QAction *TTagGrid::Action(const char *name) const
{
    for (QAction *a : actions_) {
        if (a->objectName() == QLatin1String(name)) {
            return a;
        }
    }
    return nullptr;
}

void TTagGrid::Retranslate()
{
    setHeaderLabels({GetLangStr(QStringLiteral("dlg_edit_col1")), GetLangStr(QStringLiteral("dlg_edit_col2"))});
    Action("m_tag_add")->setText(GetLangStr(QStringLiteral("mnu_tag_new")) + QStringLiteral("..."));
    Action("m_tag_edit")->setText(GetLangStr(QStringLiteral("mnu_tag_edit")) + QStringLiteral("..."));
    Action("m_tag_cut")->setText(GetLangStr(QStringLiteral("mnu_tag_cut")));
    Action("m_tag_copy")->setText(GetLangStr(QStringLiteral("mnu_tag_copy")));
    Action("m_tag_paste")->setText(GetLangStr(QStringLiteral("mnu_tag_paste")));
    Action("m_tag_remove")->setText(GetLangStr(QStringLiteral("mnu_tag_remove")));
    Action("m_tag_lock")->setText(GetLangStr(QStringLiteral("mnu_tag_lock")));
    Refresh();
}

// Remembers the selection and the current row by field name, since clear() deletes the items and
// row numbers can shift. If a new field pushes TITLE from row 5 to row 6, TITLE is still the
// selected one. A field that has disappeared is simply not selected again.
void TTagGrid::Refresh()
{
    refreshing_ = true;
    QSet<QString> selected;
    for (QTreeWidgetItem *item : selectedItems()) {
        selected.insert(item->text(0));
    }
    const QString current = currentItem() ? currentItem()->text(0) : QString();
    clear();
    const QBrush locked(ToQColor(ThemeColors().Highlight));
    const QString keep = KeepText();
    QTreeWidgetItem *currentNew = nullptr;
    for (int i = 0; i < int(model_.Grid().size()); ++i) {
        const TGridRow &r = model_.Grid()[size_t(i)];
        auto *item = new QTreeWidgetItem(this);
        item->setText(0, r.field);
        QString shown = r.value.keep ? keep : r.value.text;
        item->setToolTip(0, r.field);
        // Set before the line breaks are replaced below, so the tooltip shows a memo with its
        // lines while the cell stays on one.
        item->setToolTip(1, shown);
        if (r.type == TGridValueType::Memo) {
            shown.replace(u'\n', u' ');
        }
        item->setText(1, shown);
        item->setData(1, kRowRole, i);
        item->setData(0, kRowRole, i);
        item->setForeground(0, QApplication::palette(this).color(QPalette::PlaceholderText));
        if (r.value.keep) {
            QFont f = font();
            f.setItalic(true);
            item->setFont(1, f);
        }
        if (r.locked) {
            item->setBackground(0, locked);
            item->setBackground(1, locked);
        }
        // Tree items are not editable by default, and editItem would then open nothing.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        if (selected.contains(r.field)) {
            item->setSelected(true);
        }
        if (r.field == current) {
            currentNew = item;
        }
    }
    if (currentNew) {
        // NoUpdate moves the current row without touching the selection restored above.
        // refreshing_ is still set, so the move opens no editor.
        setCurrentItem(currentNew, 0, QItemSelectionModel::NoUpdate);
    }
    refreshing_ = false;
}

// Walks the tree from the top instead of using selectedItems(), whose order is not promised;
// front() is therefore the topmost selected row, which EditField and PasteRows rely on.
std::vector<int> TTagGrid::SelectedRows() const
{
    std::vector<int> rows;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (topLevelItem(i)->isSelected()) {
            rows.push_back(topLevelItem(i)->data(1, kRowRole).toInt());
        }
    }
    return rows;
}

// Makes the row the sole selection without opening its editor. A row out of range, such as -1,
// leaves nothing selected.
void TTagGrid::SelectRow(int row)
{
    clearSelection();
    if (row >= 0 && row < topLevelItemCount()) {
        refreshing_ = true;
        setCurrentItem(topLevelItem(row));
        topLevelItem(row)->setSelected(true);
        refreshing_ = false;
    }
}

void TTagGrid::EndEdit(bool commit)
{
    QWidget *editor = indexWidget(currentIndex());
    if (!editor) {
        // The edited cell need not be the current one any more, so the editor is also searched for
        // by name.
        editor = findChild<QWidget *>(QStringLiteral("TagBoxV_editor"));
    }
    if (!editor || state() != QAbstractItemView::EditingState) {
        return;
    }
    if (commit) {
        // Must precede closeEditor, which gives the widget up together with its text.
        commitData(editor);
    }
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TTagGrid::openEditorOf(int row)
{
    // Calls arrive through timers, so the tree may have shrunk since the row was chosen.
    if (row < 0 || row >= topLevelItemCount() || state() == QAbstractItemView::EditingState) {
        return;
    }
    editItem(topLevelItem(row), 1);
}

void TTagGrid::editNext()
{
    // Without a current item the count starts at -1, so row 0 is opened. On row 11 of 12 the test
    // 12 < 12 fails and Tab just ends the edit, without wrapping round.
    const int row = currentItem() ? indexOfTopLevelItem(currentItem()) : -1;
    if (row + 1 < topLevelItemCount()) {
        SelectRow(row + 1);
        openEditorOf(row + 1);
    }
}

void TTagGrid::updateActions()
{
    const bool any = !selectedItems().isEmpty();
    for (const char *name : {"m_tag_copy", "m_tag_cut", "m_tag_remove", "m_tag_lock", "m_tag_edit"}) {
        Action(name)->setEnabled(any);
    }
    const QClipboard *clip = QGuiApplication::clipboard();
    Action("m_tag_paste")->setEnabled(clip && !clip->text().isEmpty());
}

void TTagGrid::contextMenuEvent(QContextMenuEvent *event)
{
    if (QTreeWidgetItem *item = itemAt(viewport()->mapFromGlobal(event->globalPos()))) {
        // A right click on an unselected row selects that row alone; on a selected one it leaves
        // the selection, so the command applies to all of it.
        if (!item->isSelected()) {
            refreshing_ = true;
            clearSelection();
            item->setSelected(true);
            setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
            refreshing_ = false;
        }
    }
    updateActions();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("m_tag"));
    for (QAction *a : actions_) {
        menu.addAction(a);
    }
    menu.exec(event->globalPos());
}

void TTagGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    if (selectedItems().isEmpty()) {
        AddField();
    } else {
        EditField();
    }
}

void TTagGrid::AddField()
{
    TDlgEditTag dlg(TDlgEditTag::Form::NameValue, this);
    dlg.SetTitle(GetLangStr(QStringLiteral("mnu_tag_new")));
    dlg.OfferNewFieldNames();
    if (dlg.exec() != QDialog::Accepted || dlg.Name().isEmpty()) {
        return;
    }
    model_.GridAdd(dlg.Name(), dlg.Value());
    Refresh();
}

void TTagGrid::EditField()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty()) {
        return;
    }
    EndEdit(false);
    // A copy, because the dialog runs its own event loop and the comparison below needs the row as
    // it was when the dialog opened.
    const TGridRow r = model_.Grid()[size_t(rows.front())];
    TDlgEditTag dlg(TDlgEditTag::Form::NameValue, this);
    dlg.SetTitle(GetLangStr(QStringLiteral("mnu_tag_edit")));
    dlg.SetName(r.field);
    dlg.SetValue(r.value.keep ? KeepText() : r.value.text);
    if (dlg.exec() != QDialog::Accepted || dlg.Name().isEmpty()) {
        return;
    }
    if (dlg.Name() == r.field && r.value.keep && dlg.Value() == KeepText()) {
        return; // nothing changed: the row stays kept
    }
    model_.GridEdit(rows.front(), dlg.Name(), dlg.Value());
    Refresh();
}

void TTagGrid::CopyRows()
{
    const std::vector<int> rows = SelectedRows();
    if (!rows.empty()) {
        QGuiApplication::clipboard()->setText(model_.GridCopyText(rows, KeepText()));
    }
}

void TTagGrid::CutRows()
{
    CopyRows();
    model_.GridRemove(SelectedRows());
    Refresh();
}

void TTagGrid::PasteRows()
{
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty()) {
        return;
    }
    const std::vector<int> rows = SelectedRows();
    // The topmost selected row is passed as the place to paste, or -1 when nothing is selected.
    model_.GridPaste(text, rows.empty() ? -1 : rows.front());
    Refresh();
}

void TTagGrid::RemoveRows()
{
    if (state() == QAbstractItemView::EditingState) {
        // Inside an editor Delete deletes text.
        if (QWidget *editor = QApplication::focusWidget()) {
            // The key press is sent straight to the focused widget, and the return below keeps the
            // rows from being removed.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
            QApplication::sendEvent(editor, &press);
        }
        return;
    }
    // The model names the row to select next, but it can be selected only after Refresh has built
    // the new items.
    const int next = model_.GridRemove(SelectedRows());
    Refresh();
    SelectRow(next);
}

void TTagGrid::ToggleLock()
{
    for (int row : SelectedRows()) {
        // Each row flips on its own: with one locked and one unlocked row selected, the two swap
        // states.
        model_.SetGridLocked(row, !model_.Grid()[size_t(row)].locked);
    }
    Refresh();
}
