#include "ui/main/resultslogview.h"

#include "controls/theme.h"
#include "ui/main/listdelegate.h"

#include "ui/main/core/resultslog.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {

QColor rgb(uint32_t value)
{
    return QColor::fromRgb(QRgb(0xFF000000u | value));
}

// A colour of the log kept readable on its row.
QColor readable(const QColor &text, const QColor &background)
{
    return ToQColor(ReadableOn(FromQColor(text), FromQColor(background)));
}

// The new-name prefix sits on a box as wide as its text and 8 pixels.
class TLogDelegate : public QStyledItemDelegate {
public:
    TLogDelegate(ResultsLog &log, QObject *parent) : QStyledItemDelegate(parent), log_(log) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QString box = log_.BoxText(int(index.internalId()), index.column());
        if (!box.isEmpty()) {
            QFont font = option.font;
            const QVariant f = index.data(Qt::FontRole);
            if (f.isValid()) {
                font = f.value<QFont>();
            }
            const int width = QFontMetrics(font).horizontalAdvance(box) + 8;
            // The row's own background first; the box lies on it.
            const QVariant background = index.data(Qt::BackgroundRole);
            if (background.canConvert<QColor>()) {
                painter->fillRect(option.rect, background.value<QColor>());
            }
            QRect r = option.rect;
            r.setWidth(std::min(width, r.width()));
            painter->fillRect(r, ToQColor(ThemeColors().Highlight));
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!log_.BoxText(int(index.internalId()), index.column()).isEmpty()) {
            option->backgroundBrush = Qt::NoBrush; // drawn with the box
        }
    }

private:
    ResultsLog &log_;
};

} // namespace

// Each index carries its log row (internalId); root rows at the top, the
// companion and folder-content rows under their file's row.
class TResultsLogModel : public QAbstractItemModel {
public:
    TResultsLogModel(ResultsLog &log, QObject *parent) : QAbstractItemModel(parent), log_(log)
    {
        connect(&log_, &ResultsLog::reset, this, [this] {
            beginResetModel();
            endResetModel();
        });
        connect(&log_, &ResultsLog::rowAboutToBeAdded, this, [this](int parentRow, int position) {
            beginInsertRows(indexOfRow(parentRow), position, position);
        });
        connect(&log_, &ResultsLog::rowAdded, this, [this](int) { endInsertRows(); });
    }

    QModelIndex indexOfRow(int row) const
    {
        return row < 0 ? QModelIndex() : createIndex(log_.Position(row), 0, quintptr(row));
    }

    QModelIndex index(int row, int column, const QModelIndex &parent) const override
    {
        if (row < 0 || column < 0 || column >= log_.ColumnCount()) {
            return {};
        }
        if (!parent.isValid()) {
            return row < log_.RootCount() ? createIndex(row, column, quintptr(log_.Root(row))) : QModelIndex();
        }
        const int p = int(parent.internalId());
        return row < log_.ChildCount(p) ? createIndex(row, column, quintptr(log_.Child(p, row))) : QModelIndex();
    }

    QModelIndex parent(const QModelIndex &child) const override
    {
        if (!child.isValid()) {
            return {};
        }
        return indexOfRow(log_.Parent(int(child.internalId())));
    }

    int rowCount(const QModelIndex &parent) const override
    {
        if (!parent.isValid()) {
            return log_.RootCount();
        }
        return parent.column() == 0 ? log_.ChildCount(int(parent.internalId())) : 0;
    }
    int columnCount(const QModelIndex &) const override { return log_.ColumnCount(); }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section >= log_.ColumnCount()) {
            return {};
        }
        if (role == Qt::DisplayRole) {
            return log_.Column(section).caption;
        }
        if (role == Qt::TextAlignmentRole && log_.Column(section).centred) {
            return int(Qt::AlignCenter);
        }
        return {};
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || int(index.internalId()) >= log_.RowCount()) {
            return {};
        }
        const int row = int(index.internalId());
        const int column = index.column();
        const bool dark = ThemeIsDark();
        const QColor background = TListDelegate::RowColor(row, false);
        switch (role) {
        case Qt::DisplayRole:
            return log_.CellText(row, column);
        case Qt::ForegroundRole: {
            const std::optional<uint32_t> colour = log_.CellColour(row, column, dark);
            if (colour) {
                return readable(rgb(*colour), background);
            }
            if (ResultsLog::StatusColumn(column)) {
                return readable(ToQColor(ThemeColors().MutedText), background);
            }
            return readable(ToQColor(ThemeColors().Text), background);
        }
        case Qt::FontRole:
            if (ResultsLog::StatusColumn(column)) {
                QFont font = QApplication::font();
                font.setBold(true);
                if (font.pointSizeF() > 2) {
                    font.setPointSizeF(font.pointSizeF() - 1);
                }
                return font;
            }
            return {};
        case Qt::TextAlignmentRole:
            return log_.Column(column).centred ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::BackgroundRole:
            return background;
        case Qt::ToolTipRole:
            return log_.Row(row).hint.isEmpty() ? QVariant() : QVariant(log_.Row(row).hint);
        case Qt::DecorationRole:
            return {};
        default:
            return {};
        }
    }

private:
    ResultsLog &log_;
};

TResultsLogView::TResultsLogView(ResultsLog &log, QWidget *parent)
    : QTreeView(parent), log_(log), model_(new TResultsLogModel(log, this))
{
    setObjectName(QStringLiteral("LogBoxV"));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new TLogDelegate(log_, this));
    setModel(model_);
    header()->setStretchLastSection(false);
    connect(&log_, &ResultsLog::reset, this, [this] {
        setRootIsDecorated(false);
        applyColumns();
    });
    // A row under a file's row shows at once, with the arrow that folds it.
    connect(&log_, &ResultsLog::rowAdded, this, [this](int row) {
        const int parent = log_.Parent(row);
        if (parent >= 0) {
            setRootIsDecorated(true);
            const QModelIndex index = model_->index(log_.Position(parent), 0, QModelIndex());
            if (!isExpanded(index)) {
                expand(index);
            }
        }
        followNewRows();
    });
    applyColumns();
}

TResultsLogView::~TResultsLogView() = default;

void TResultsLogView::applyColumns()
{
    for (int c = 0; c < log_.ColumnCount(); ++c) {
        setColumnWidth(c, log_.Column(c).width);
    }
    if (log_.ColumnCount() > 1) {
        header()->resizeSection(1, std::min(log_.Column(1).width, 100));
    }
}

// The newest row is scrolled into view at most every tenth of a second: a
// run of many thousand files lays the list out a few times, not per row.
void TResultsLogView::followNewRows()
{
    if (followPending_) {
        return;
    }
    followPending_ = true;
    QTimer::singleShot(100, this, [this] {
        followPending_ = false;
        if (log_.RootCount() > 0) {
            scrollTo(model_->index(log_.RootCount() - 1, 0, QModelIndex()));
        }
    });
}

void TResultsLogView::CopyToClipboard()
{
    QApplication::clipboard()->setText(log_.CopyText());
}
