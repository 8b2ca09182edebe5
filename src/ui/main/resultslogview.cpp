/*
 * Shows a ResultsLog as a flat table: the model reads the log live, the delegate paints the prefix
 * box, and the view sets the column widths. The log's signals drive it all, a reset rebuilding
 * rows and columns and an added row being announced before and after it goes in. Nothing is copied
 * from the log, so it must outlive the view.
 */
#include "ui/main/resultslogview.h"

#include "controls/theme.h"
#include "ui/main/listdelegate.h"

#include "ui/main/core/resultslog.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

QColor rgb(uint32_t value)
{
    // The top byte makes the colour opaque: 0x336699 becomes 0xFF336699.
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
        const QString box = log_.BoxText(index.row(), index.column());
        if (!box.isEmpty()) {
            QFont font = option.font;
            const QVariant f = index.data(Qt::FontRole);
            if (f.isValid()) {
                // The box is measured in the font the cell is drawn with, or it would not fit its
                // text.
                font = f.value<QFont>();
            }
            const int width = QFontMetrics(font).horizontalAdvance(box) + 8;
            // The row's own background first; the box lies on it.
            const QVariant background = index.data(Qt::BackgroundRole);
            if (background.canConvert<QColor>()) {
                painter->fillRect(option.rect, background.value<QColor>());
            }
            QRect r = option.rect;
            // A box text 40 pixels wide gives a box of 48, cut to the cell's width if that is
            // less.
            r.setWidth(std::min(width, r.width()));
            painter->fillRect(r, ToQColor(ThemeColors().Highlight));
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

protected:
    // The base class's paint calls this too. For a cell with a box it drops the background brush,
    // which would otherwise be filled over the box paint has just drawn; other cells keep theirs.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!log_.BoxText(index.row(), index.column()).isEmpty()) {
            option->backgroundBrush = Qt::NoBrush; // drawn with the box
        }
    }

private:
    ResultsLog &log_;
};

} // namespace

class TResultsLogModel : public QAbstractTableModel {
public:
    TResultsLogModel(ResultsLog &log, QObject *parent) : QAbstractTableModel(parent), log_(log)
    {
        connect(&log_, &ResultsLog::reset, this, [this] {
            beginResetModel();
            endResetModel();
        });
        // The log must send rowAboutToBeAdded and rowAdded in pairs around the change, as Qt needs
        // each begin call matched by its end call. First and last are the same because rows come
        // one at a time.
        connect(&log_, &ResultsLog::rowAboutToBeAdded, this, [this](int row) { beginInsertRows({}, row, row); });
        connect(&log_, &ResultsLog::rowAdded, this, [this](int) { endInsertRows(); });
    }

    // A valid parent has no rows, which keeps the tree view a flat list.
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : log_.RowCount(); }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : log_.ColumnCount(); }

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
        // Also turns away an index whose row the log no longer has.
        if (!index.isValid() || index.row() >= log_.RowCount()) {
            return {};
        }
        const int row = index.row();
        const int column = index.column();
        const bool dark = ThemeIsDark();
        // Text colours are adjusted against this same colour, which BackgroundRole returns, so the
        // two must stay in step.
        const QColor background = TListDelegate::RowColor(row, false);
        switch (role) {
        case Qt::DisplayRole:
            return log_.CellText(row, column);
        case Qt::ForegroundRole: {
            // The log's own colour for the cell comes first, then the muted one for status
            // columns, then the normal text colour.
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
                // A 9 point font becomes 8. One sized in pixels reports -1 and is left at its
                // size, as are fonts of 2 points or less.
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
    // Connected after the model's own reset handler, which its constructor connected. Qt calls
    // slots in that order, so the header already has the new columns when their widths are set.
    connect(&log_, &ResultsLog::reset, this, &TResultsLogView::applyColumns);
    applyColumns();
}

TResultsLogView::~TResultsLogView() = default;

void TResultsLogView::applyColumns()
{
    for (int c = 0; c < log_.ColumnCount(); ++c) {
        setColumnWidth(c, log_.Column(c).width);
    }
    // The second column is capped after getting its own width: 240 becomes 100, while 80 stays 80.
    if (log_.ColumnCount() > 1) {
        header()->resizeSection(1, std::min(log_.Column(1).width, 100));
    }
}

void TResultsLogView::CopyToClipboard()
{
    // The selection is not passed on, so it has no bearing on what is copied.
    QApplication::clipboard()->setText(log_.CopyText());
}
