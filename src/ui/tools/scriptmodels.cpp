/*
 * Puts one script store behind two table models and paints the mark cells of the second. Edits go
 * from a view through setData into the store, and the store's signals bring the change back as a
 * reset or a dataChanged, so the list model holds no script data of its own. The action model
 * keeps a snapshot of store indexes for one script, renewed by SetScript, and looks each action up
 * through it. The delegate takes the display text of the mark columns as its input, so those
 * strings are a contract between the two classes.
 */
#include "ui/tools/scriptmodels.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

// ---- Scripts

TScriptListModel::TScriptListModel(TScriptStore &store, QObject *parent) : QAbstractTableModel(parent), store_(store)
{
    // The store says what changed after the fact; the rows are read on
    // demand, so a reset is all the views need.
    connect(&store_, &TScriptStore::listReset, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(&store_, &TScriptStore::scriptChanged, this, [this](int row) {
        // Outside the table index() would give invalid indexes, so such a row is dropped. Both
        // columns are announced, as the signal does not say which part of the script changed.
        if (row >= 0 && row < rowCount()) {
            Q_EMIT dataChanged(index(row, 0), index(row, 1));
        }
    });
}

int TScriptListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : store_.Count();
}

int TScriptListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant TScriptListModel::data(const QModelIndex &index, int role) const
{
    const TActGrp *g = store_.Script(index.row());
    // A row the store has no script for answers every role with an invalid QVariant.
    if (g == nullptr) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole:
        return index.column() == 0 ? g->alias : g->target;
    case Qt::CheckStateRole:
        if (index.column() == 0) {
            return g->check ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    case Qt::DecorationRole:
        if (index.column() == 1) {
            return QApplication::style()->standardIcon(QStyle::SP_ArrowRight);
        }
        return {};
    default:
        return {};
    }
}

// Sends no dataChanged of its own: that comes from the constructor's handler when the store
// reports the row, so every view of the model is told the same way.
bool TScriptListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != 0) {
        return false;
    }
    if (role == Qt::CheckStateRole) {
        // Only Qt::Checked, which is 2, ticks the script; a partial state of 1 counts as
        // unchecked.
        return store_.SetChecked(index.row(), value.toInt() == Qt::Checked);
    }
    if (role == Qt::EditRole) {
        if (!store_.RenameScript(index.row(), value.toString())) {
            // The standard delegate ignores the result of setData, so the signal is what lets the
            // owner tell the user about the refusal.
            Q_EMIT renameRefused();
            return false;
        }
        return true;
    }
    return false;
}

Qt::ItemFlags TScriptListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Has to agree with setData, which accepts changes in column 0 only.
    if (index.column() == 0) {
        f |= Qt::ItemIsUserCheckable | Qt::ItemIsEditable;
    }
    return f;
}

QVariant TScriptListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 2) {
        // The texts are empty until setHeaderData has set them; the section is checked first
        // because it indexes the array directly.
        return headers_[size_t(section)];
    }
    return {};
}

bool TScriptListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 2) {
        return false;
    }
    headers_[size_t(section)] = value.toString();
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}

// ---- Actions

TScriptActionModel::TScriptActionModel(TScriptStore &store, QObject *parent)
    : QAbstractTableModel(parent), store_(store)
{
    // After a reset the kept indexes may point at other actions, so the list is emptied. The owner
    // calls SetScript again to show a script.
    connect(&store_, &TScriptStore::listReset, this, [this] { SetScript(-1); });
}

void TScriptActionModel::SetScript(int script)
{
    // Script and rows change together between begin and end, so no view sees the old count with
    // the new rows. An index the store does not know becomes -1. With rows_ {4, 7}, ItemAt(1) is 7
    // and RowOf(7) is 1.
    beginResetModel();
    script_ = store_.Script(script) ? script : -1;
    rows_ = store_.ActionsOf(script_);
    endResetModel();
}

int TScriptActionModel::ItemAt(int row) const
{
    return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)] : -1;
}

int TScriptActionModel::RowOf(int item) const
{
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i] == item) {
            return int(i);
        }
    }
    return -1;
}

int TScriptActionModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int TScriptActionModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

QString TScriptActionModel::shown(const QString &value) const
{
    // Only a value of exactly one blank gets the space text; two blanks are shown as they are.
    if (value == QLatin1String(" ")) {
        return space_;
    }
    return value.isEmpty() ? empty_ : value;
}

QVariant TScriptActionModel::data(const QModelIndex &index, int role) const
{
    // ItemAt turns a row outside the list into -1, and a null action leaves the cell without data.
    const TActItem *a = store_.Action(ItemAt(index.row()));
    if (a == nullptr) {
        return {};
    }
    const int column = index.column();
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (column) {
        case 0:
            return shown(a->str1);
        case 1:
            return shown(a->str2);
        case 2:
            return a->cs ? QStringLiteral("*") : QStringLiteral(" ");
        case 3:
            // An expression takes precedence: with re and ww both set the cell says "re". The
            // delegate compares these exact strings, so a change here needs one in paint.
            return a->re ? QStringLiteral("re") : (a->ww ? QStringLiteral("*") : QStringLiteral(" "));
        default:
            return {};
        }
    }
    if (role == Qt::AccessibleTextRole && column >= 2) {
        if (column == 2) {
            return a->cs ? caseName_ : QString();
        }
        return a->re ? regexpName_ : (a->ww ? wordsName_ : QString());
    }
    if (role == Qt::TextAlignmentRole && column >= 2) {
        return int(Qt::AlignCenter);
    }
    return {};
}

QVariant TScriptActionModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4) {
        return headers_[size_t(section)];
    }
    return {};
}

bool TScriptActionModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 4) {
        return false;
    }
    headers_[size_t(section)] = value.toString();
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}

void TScriptActionModel::SetValueTexts(const QString &space, const QString &empty)
{
    space_ = space;
    empty_ = empty;
    // With no rows the last row would be -1 and the index range invalid.
    if (!rows_.empty()) {
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 1));
    }
}

void TScriptActionModel::SetMarkNames(const QString &caseName, const QString &wordsName, const QString &regexpName)
{
    caseName_ = caseName;
    wordsName_ = wordsName;
    regexpName_ = regexpName;
}

// ---- The marks

void TScriptFlagDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The text columns keep the standard painting.
    if (index.column() < 2) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The row's background and selection as usual, without the text.
    QStyleOptionViewItem o = option;
    // Fills o.text from the model's display text, so the mark is read from there before the text
    // is cleared.
    initStyleOption(&o, index);
    const QString mark = o.text;
    o.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &o, painter, widget);

    constexpr int side = 8;
    const QRect cell = option.rect;
    // Centres the square: in a cell 40 wide and 20 high it starts 16 from the left and 6 from the
    // top.
    const QRect square(cell.left() + (cell.width() - side) / 2, cell.top() + (cell.height() - side) / 2, side, side);
    const QColor base = option.palette.color(QPalette::Base);
    // The view's other cells use the same painter, so pen, brush and font are put back afterwards.
    painter->save();
    if (mark == QLatin1String("re")) {
        QFont f = option.font;
        f.setPixelSize(10);
        painter->setFont(f);
        painter->setPen(option.state & QStyle::State_Selected ? option.palette.color(QPalette::HighlightedText)
                                                              : option.palette.color(QPalette::Text));
        // The letters need more room than the 8 pixel square, so their box starts 2 to the left
        // and 4 above it.
        painter->drawText(QRect(square.left() - 2, square.top() - 4, 16, 14), Qt::AlignLeft | Qt::AlignTop,
                          QStringLiteral("re"));
    } else {
        painter->setPen(QColor(0x53, 0x69, 0x77));
        painter->setBrush(base);
        // A one pixel pen draws a rectangle one pixel wider and higher than its size, so 7 by 7
        // here covers the full 8 by 8.
        painter->drawRect(square.adjusted(0, 0, -1, -1));
        if (mark == QLatin1String("*")) {
            // The 5 by 5 rectangle covers 6 by 6 pixels, the room inside the frame. Its outline in
            // the base colour leaves a gap around a filled core of 4 by 4.
            painter->setPen(base);
            painter->setBrush(QColor(0x24, 0xB1, 0xF2));
            painter->drawRect(QRect(square.left() + 1, square.top() + 1, side - 3, side - 3));
        }
    }
    painter->restore();
}
