/*
 * Paints the file list and handles its keys, its type-ahead search and its click-to-edit.
 * TListDelegate colours and draws the file rows from the model's roles, while TListTree draws
 * group rows itself across the full width and never hands them to the delegate. A click that would
 * open an editor is held back by a timer, during which an application-wide filter watches for
 * mouse presses; openDelayedEdit then checks the state again before it edits. Key commands go out
 * through the callbacks in keys_, which may be unset.
 */
#include "ui/main/listdelegate.h"

#include "controls/theme.h"

#include "ui/main/core/columns.h"
#include "ui/main/filelistmodel.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {
// These are compared with index.column(), the model's column number, so they stay right when the
// user moves header sections but must follow a change of the model's columns.
constexpr int kTagTypeColumn = 10;
constexpr int kCoverColumn = 11;

QColor colour(TColor c)
{
    return ToQColor(c);
}

// A palette colour kept readable on the row it is drawn on.
QColor readable(TColor text, const QColor &background)
{
    return colour(ReadableOn(text, FromQColor(background)));
}

QColor InfoTextColor()
{
    return colour(ThemeColors().InfoText);
}

// A small picture for a file with a cover, a note for one without.
void DrawCoverMark(QPainter *p, const QRect &cell, bool hasCover, const QPalette &palette)
{
    // The mark is at most 12 pixels and leaves 4 free in the smaller direction: a cell 40 wide and
    // 20 high gives 12, one 15 high gives 11. At 7 or less the result is 3 or lower and nothing is
    // drawn.
    const int s = std::min(12, std::min(cell.width(), cell.height()) - 4);
    if (s <= 3) {
        return;
    }
    const QRect box(cell.center().x() - s / 2, cell.center().y() - s / 2, s, s);
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    if (hasCover) {
        p->setPen(QPen(InfoTextColor(), 1));
        p->setBrush(colour(BlendColors(ThemeColors().InfoText, ThemeColors().Window, 40)));
        p->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        QPainterPath hill;
        hill.moveTo(box.left() + 1.5, box.bottom() - 1.5);
        hill.lineTo(box.left() + s * 0.45, box.top() + s * 0.45);
        hill.lineTo(box.right() - 1.5, box.bottom() - 1.5);
        hill.closeSubpath();
        p->setPen(Qt::NoPen);
        p->setBrush(InfoTextColor());
        p->drawPath(hill);
    } else {
        p->setPen(palette.color(QPalette::PlaceholderText));
        p->drawText(box.adjusted(-2, -2, 2, 2), Qt::AlignCenter, QString(QChar(0x266A)));
    }
    p->restore();
}
// Tells of every mouse press anywhere in the program.
class TPressWatch : public QObject {
public:
    TPressWatch(QObject *parent, std::function<void()> pressed) : QObject(parent), pressed_(std::move(pressed)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
            pressed_();
            break;
        default:
            break;
        }
        // False lets the press go on to its receiver; the watch only listens. As it is installed
        // on the application, returning true here would swallow the clicks of the whole program.
        return false;
    }

private:
    std::function<void()> pressed_;
};
} // namespace

// A failed row has one colour whatever its position; the others alternate. The row number counts
// within the parent, so the stripes start anew in each group.
QColor TListDelegate::RowColor(int row, bool failed)
{
    const TThemeColors &p = ThemeColors();
    const bool dark = ThemeIsDark();
    if (failed) {
        return colour(dark ? 0x000080 : 0xDFDFFF);
    }
    if (dark) {
        return colour(row % 2 ? p.Window : ShadowColor(p.Window, -5));
    }
    return colour(row % 2 ? 0xFAF9FA : 0xFFFFFF);
}

QColor TListDelegate::GroupRowColor()
{
    return colour(ThemeColors().RowHighlight);
}

QColor TListDelegate::GroupTextColor()
{
    return readable(ThemeIsDark() ? 0xF6F6F6 : 0x544E43, GroupRowColor());
}

QColor TListDelegate::GroupCountColor()
{
    return readable(ThemeColors().LabelText, GroupRowColor());
}

std::pair<QColor, QColor> TListDelegate::PlayingRowColors()
{
    return {colour(0x776953), colour(0x807059)};
}

QColor TListDelegate::PlayingTextColor()
{
    return Qt::white;
}

// The colours are fitted to the background passed in, so a caller has to give the colour the row
// is really filled with.
QColor TListDelegate::TextColor(int column, const QColor &background)
{
    const TThemeColors &p = ThemeColors();
    if (column == kTagTypeColumn) {
        return readable(p.MutedText, background);
    }
    if (column == kCoverColumn) {
        return readable(p.InfoText, background);
    }
    return readable(p.Text, background);
}

// Sets the colours by kind of row. Group rows keep the defaults, as TListTree paints them. A
// playing row gets its text colour for the selected state too, while its background is left to
// paint, which knows the rectangle the gradient has to span.
void TListDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(TFileListModel::GroupRowRole).toBool()) {
        return;
    }
    if (index.data(TFileListModel::PlayingRole).toBool()) {
        option->font.setBold(true);
        option->palette.setColor(QPalette::Text, PlayingTextColor());
        option->palette.setColor(QPalette::HighlightedText, PlayingTextColor());
        return;
    }
    const QColor background = RowColor(index.row(), index.data(TFileListModel::FailedWriteRole).toBool());
    option->backgroundBrush = background;
    option->palette.setColor(QPalette::Text, TextColor(index.column(), background));
}

// Draws through the style and not through the base class's paint. That one would call
// initStyleOption again on a copy of its own and so lose the gradient and the cleared text.
void TListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    if (index.data(TFileListModel::PlayingRole).toBool()) {
        QLinearGradient gradient(opt.rect.topLeft(), opt.rect.bottomLeft());
        gradient.setColorAt(0, PlayingRowColors().first);
        gradient.setColorAt(1, PlayingRowColors().second);
        opt.backgroundBrush = QBrush(gradient);
    }
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    if (index.column() == 0) {
        // The first column shows only the mark. The item is still drawn without text, so that
        // background and selection look as in the other cells.
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        DrawCoverMark(painter, opt.rect, index.data(TFileListModel::HasCoverRole).toBool(), opt.palette);
        return;
    }
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

QSize TListDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Keeps rows from getting lower than a line of text with RowPadding above and below, also
    // where the base class would ask for less, as for a cell without text.
    size.setHeight(std::max(size.height(), QFontMetrics(option.font).lineSpacing() + 2 * RowPadding));
    return size;
}

TListTree::TListTree(QWidget *parent) : QTreeView(parent)
{
    setItemDelegate(new TListDelegate(this));
    delayedEdit_ = new QTimer(this);
    delayedEdit_->setSingleShot(true);
    connect(delayedEdit_, &QTimer::timeout, this, &TListTree::openDelayedEdit);
    // Only created here. It is installed while an edit is pending, so the program's events do not
    // pass through it the rest of the time.
    pressWatch_ = new TPressWatch(this, [this] { cancelDelayedEdit(); });
}

// The view's own delayed edit opens the cell's editor whatever happened in
// the meantime: a click into the tag editor followed by typing then went
// into the file name cell, and Enter renamed the file. This one is dropped
// when the focus leaves the list or anything is clicked before it is due.
bool TListTree::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (trigger == SelectedClicked) {
        cancelDelayedEdit();
        // The base class is not asked in this branch, so its conditions are tested here: the
        // trigger is enabled, no editing or dragging is under way, and the cell can be edited.
        if (!(editTriggers() & SelectedClicked) || state() != NoState || !index.isValid() ||
            !(index.flags() & Qt::ItemIsEditable)) {
            return false;
        }
        // Kept as a persistent index, so it follows its cell if rows move before the timer is due
        // and becomes invalid if the row is removed.
        delayedIndex_ = index;
        qApp->installEventFilter(pressWatch_);
        // Waiting for the double-click interval leaves room for a second click, which cancels the
        // edit through the press watch.
        delayedEdit_->start(QApplication::doubleClickInterval());
        // False tells the view that no editor was opened.
        return false;
    }
    // A press, a double click, a key or a new current cell: whatever it
    // starts replaces the pending edit.
    cancelDelayedEdit();
    return QTreeView::edit(index, trigger, event);
}

bool TListTree::EditPending() const
{
    return delayedEdit_->isActive();
}

void TListTree::openDelayedEdit()
{
    // Copied first, because cancelDelayedEdit clears the member. The cancel also takes the press
    // watch off before the editor opens.
    const QModelIndex index = delayedIndex_;
    cancelDelayedEdit();
    // All that made the click an edit must still hold: the focus is in the list, and the same cell
    // is current and selected. Moving to another row by key in the meantime fails here.
    if (index.isValid() && hasFocus() && index == currentIndex() && state() == NoState &&
        selectionModel()->isSelected(index)) {
        // Calls the base class, as the delay belongs to the override. AllEditTriggers opens the
        // editor whichever triggers are enabled.
        QTreeView::edit(index, AllEditTriggers, nullptr);
    }
}

// Can be called at any time; with nothing pending it does nothing. Timer, index and filter are
// dropped together, since a filter left behind would go on seeing each event of the program.
void TListTree::cancelDelayedEdit()
{
    if (delayedEdit_->isActive() || delayedIndex_.isValid()) {
        delayedEdit_->stop();
        delayedIndex_ = QPersistentModelIndex();
        qApp->removeEventFilter(pressWatch_);
    }
}

void TListTree::focusOutEvent(QFocusEvent *event)
{
    cancelDelayedEdit();
    QTreeView::focusOutEvent(event);
}


void TListTree::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.data(TFileListModel::GroupRowRole).toBool()) {
        drawGroupRow(painter, option, index);
        return;
    }
    QTreeView::drawRow(painter, option, index);
}

// A group row spans the whole width: its key would not fit the narrow first
// column, and spanning through the view's own means keeps a persistent index
// per group row, which a list of thousands of groups pays for at every sort.
void TListTree::drawGroupRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Starts at the viewport's left edge and not at option.rect's, so the fill covers the visible
    // width even when the list is scrolled sideways.
    const QRect row(0, option.rect.top(), viewport()->width(), option.rect.height());
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    const QColor fill = selected ? palette().color(QPalette::Highlight) : TListDelegate::GroupRowColor();
    painter->fillRect(row, fill);
    painter->setPen(colour(ShadowColor(FromQColor(fill), -10)));
    painter->drawLine(row.bottomLeft(), row.bottomRight());

    // The branch mark, and the text after it, do follow the first column when the list is scrolled
    // sideways.
    const int x0 = header()->sectionViewportPosition(0);
    const QRect branch(x0, row.top(), indentation(), row.height());
    drawBranches(painter, branch, index);

    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    // With the column at 0 and an indentation of 20 the branch ends at pixel 19 and the text
    // starts at 23.
    const int x = branch.right() + 4;
    const QString count = TListColumns::GroupCountText(index.data(TFileListModel::GroupCountRole).toInt());
    const int countWidth = fontMetrics().horizontalAdvance(count) + 8;
    // The key is shortened to leave room for the count, but gets at least 20 pixels. With the text
    // at 23, the row's right edge at 299 and a count width of 40 it may take 236. The bold metrics
    // must be used, since the key is drawn in bold.
    const QString key = boldMetrics.elidedText(index.data(TFileListModel::GroupKeyRole).toString(), Qt::ElideRight,
                                               std::max(20, row.right() - x - countWidth));
    painter->save();
    painter->setFont(bold);
    painter->setPen(selected ? palette().color(QPalette::HighlightedText) : TListDelegate::GroupTextColor());
    const QRect text(x, row.top(), std::max(0, row.right() - x), row.height());
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, key);
    painter->setFont(font());
    painter->setPen(selected ? palette().color(QPalette::HighlightedText) : TListDelegate::GroupCountColor());
    // The count follows the shortened key directly, 6 pixels after its end, and is not aligned to
    // the right edge.
    painter->drawText(text.adjusted(boldMetrics.horizontalAdvance(key) + 6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                      count);
    painter->restore();

    const QModelIndex current = currentIndex();
    // Compares the row and the missing parent, not the whole index, because the current cell may
    // be in another column of the same group row. The parent test keeps a file with the same row
    // number inside a group from matching.
    if (hasFocus() && current.isValid() && !current.parent().isValid() && current.row() == index.row()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = row.adjusted(0, 0, -1, -1);
        focus.backgroundColor = fill;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, this);
    }
}

// Gives the text the type-ahead search compares: the key for a group, the cell's text for a file,
// nothing for the first column. An empty text becomes a space, because keyboardSearch compares
// only as many characters as the shorter text has, and with none each search would match.
QString TListTree::SearchText(const QModelIndex &index)
{
    QString text;
    if (index.data(TFileListModel::GroupRowRole).toBool()) {
        text = index.data(TFileListModel::GroupKeyRole).toString();
    } else if (index.column() > 0) {
        text = index.data(Qt::DisplayRole).toString();
    }
    return text.isEmpty() ? QStringLiteral(" ") : text;
}

// Keys typed within the keyboard input interval add up in search_; after a longer pause the search
// begins anew. Only the column of the current cell is searched. If a full round finds nothing, the
// selection stays where it is.
void TListTree::keyboardSearch(const QString &search)
{
    QAbstractItemModel *m = model();
    if (search.isEmpty() || !m || m->rowCount() == 0) {
        search_.clear();
        return;
    }
    if (!sinceKey_.isValid() || sinceKey_.elapsed() > QApplication::keyboardInputInterval()) {
        search_.clear();
    }
    sinceKey_.restart();
    // Has to be read before the new characters are added.
    const bool fresh = search_.isEmpty();
    search_ += search;

    const QModelIndex current = currentIndex();
    const int column = current.isValid() ? current.column() : 0;
    // Rows in tree order, the files of collapsed groups too, wrapping at the
    // end; a fresh search starts after the current row.
    auto next = [m](const QModelIndex &i) {
        if (!i.isValid()) {
            return m->index(0, 0);
        }
        // Only cells of column 0 have children in this walk, so it leaves the current column and
        // the caller goes back to it for the text.
        const QModelIndex first = i.siblingAtColumn(0);
        if (m->rowCount(first) > 0) {
            return m->index(0, 0, first);
        }
        // Climbs until some level has a next row. From the last file of the second group there is
        // no sibling, so it goes up to that group and on to the third; after the last group it
        // falls out of the loop and wraps.
        QModelIndex up = first;
        while (up.isValid()) {
            const QModelIndex sibling = up.siblingAtRow(up.row() + 1);
            if (sibling.isValid()) {
                return sibling;
            }
            up = up.parent();
        }
        return m->index(0, 0);
    };
    QModelIndex start = current.isValid() ? current.siblingAtColumn(0) : m->index(0, 0);
    // A continued search tests the current row first: when "a" has found "abba", adding "b" stays
    // there and does not jump to the next match.
    QModelIndex row = fresh ? next(start) : start;
    // The first row tested is also the end mark, so each row is tested at most once and the loop
    // ends even without a match.
    const QModelIndex stop = row;
    do {
        const QString text = SearchText(row.siblingAtColumn(column));
        const qsizetype n = std::min(search_.size(), text.size());
        if (QStringView(search_).left(n).compare(QStringView(text).left(n), Qt::CaseInsensitive) == 0) {
            // The match may lie in a collapsed group, which must be open before the view can
            // scroll to the row.
            if (row.parent().isValid()) {
                expand(row.parent());
            }
            const QModelIndex found = row.siblingAtColumn(column);
            selectionModel()->setCurrentIndex(found, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            scrollTo(found);
            return;
        }
        row = next(row);
    } while (row != stop);
}

// Tries the list's own commands first and leaves the remaining keys to QTreeView, which also
// starts the type-ahead search. The keys for groups apply only while keys_.grouped is set and
// returns true.
void TListTree::keyPressEvent(QKeyEvent *event)
{
    // Other modifiers are masked out, such as the one for the numeric keypad, so keypad keys pass
    // the exact comparisons below.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    const int key = event->key();
    // The event is accepted even if the callback is not set, so a command key never falls through
    // to the view's own handling.
    auto run = [event](const auto &fn, auto... args) {
        if (fn) {
            fn(args...);
        }
        event->accept();
    };
    if (mods == Qt::ControlModifier && key == Qt::Key_A) {
        return run(keys_.selectAll);
    }
    if (mods == Qt::ControlModifier && key == Qt::Key_N) {
        return run(keys_.nextFile);
    }
    if (mods == Qt::AltModifier && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        return run(keys_.moveRows, key == Qt::Key_Up);
    }
    // While a cell editor is open, Delete must not remove rows.
    if (mods == Qt::NoModifier && key == Qt::Key_Delete && state() != EditingState) {
        return run(keys_.removeRows);
    }
    const bool grouped = keys_.grouped && keys_.grouped();
    if (grouped && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        // Two key codes are taken for each direction, because with Shift held the keyboard layout
        // decides whether the plain or the shifted character is reported.
        if (key == Qt::Key_Equal || key == Qt::Key_Plus) {
            return run(keys_.groups, true);
        }
        if (key == Qt::Key_Minus || key == Qt::Key_Underscore) {
            return run(keys_.groups, false);
        }
    }
    const QModelIndex current = currentIndex();
    if (grouped && mods == Qt::NoModifier && current.isValid()) {
        const bool onGroup = current.data(TFileListModel::GroupRowRole).toBool();
        if (key == Qt::Key_Right && onGroup) {
            // A tree view keeps the expanded state by the index in column 0, so the current cell's
            // own column cannot be used.
            expand(current.siblingAtColumn(0));
            event->accept();
            return;
        }
        if (key == Qt::Key_Left) {
            // On a group Left closes it; on a file in column 1 it goes up to the file's group. The
            // line after both selects the whole row of whatever is current by then.
            if (onGroup) {
                collapse(current.siblingAtColumn(0));
            } else if (current.column() == 1 && current.parent().isValid()) {
                setCurrentIndex(current.parent());
            }
            selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            event->accept();
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

void TListTree::mousePressEvent(QMouseEvent *event)
{
    // The base class goes first, so selectGroup works on the selection and current cell as the
    // Ctrl press has left them. In the reverse order the view's own handling of the press would
    // change what the callback selected.
    QTreeView::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && (event->modifiers() & Qt::ControlModifier) && event->button() == Qt::LeftButton &&
        index.data(TFileListModel::GroupRowRole).toBool() && keys_.selectGroup) {
        keys_.selectGroup(index.siblingAtColumn(0));
    }
}
