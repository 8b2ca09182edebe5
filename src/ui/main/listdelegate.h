#pragma once

// The drawing of the file list: the tree draws group rows across the whole
// row (fill, bottom line, expand button, the key and the count), the
// delegate draws file rows (cover mark, alternating rows, the failed-write
// and the playing row, per-column colours). Both read the model's roles
// only. The tree also carries the list's own keys and its incremental
// search.

#include <QElapsedTimer>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <functional>
#include <utility>

class TListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The list's colours in the current theme. File rows alternate by their
    // place among their siblings; a failed write shows in place of that.
    static QColor RowColor(int row, bool failed);
    static QColor GroupRowColor();
    static QColor GroupTextColor();
    static QColor GroupCountColor();
    // The playing row: a gradient from the first colour to the second, its
    // text white.
    static std::pair<QColor, QColor> PlayingRowColors();
    static QColor PlayingTextColor();
    // The text of a file row's column on Background.
    static QColor TextColor(int column, const QColor &background);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

class TListTree : public QTreeView {
    Q_OBJECT
public:
    explicit TListTree(QWidget *parent = nullptr);

    // The list's keys beyond the tree's own, handled by the view.
    struct Keys {
        std::function<void()> selectAll;          // Ctrl+A
        std::function<void(bool up)> moveRows;    // Alt+Up, Alt+Down
        std::function<void()> nextFile;           // Ctrl+N
        std::function<void()> removeRows;         // Delete
        std::function<void(bool expand)> groups;  // Ctrl+Shift+"=" and "-"
        std::function<void(const QModelIndex &)> selectGroup; // Ctrl-click on a group row
        std::function<bool()> grouped;            // the group-row keys apply
    };
    void SetKeys(Keys keys) { keys_ = std::move(keys); }

    // The text the incremental search compares for a row in a column.
    static QString SearchText(const QModelIndex &index);
    void keyboardSearch(const QString &search) override;

protected:
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void drawGroupRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    Keys keys_;
    QString search_;
    QElapsedTimer sinceKey_;
};
