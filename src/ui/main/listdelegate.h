#pragma once

// The drawing of the file list: the tree draws group rows across the whole
// row (fill, bottom line, expand button, the key and the count), the
// delegate draws file rows (cover mark, alternating rows, the failed-write
// and the playing row, per-column colours). Both read the model's roles
// only. The tree also carries the list's own keys, its incremental search
// and the delayed edit of a selected cell clicked again.

#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <functional>
#include <utility>

class QTimer;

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
    // Room above and below a line of text, in pixels.
    static constexpr int RowPadding = 3;
    // At least a line of text with its padding: descenders and the marks
    // above capitals are never clipped.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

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

    // A click on the selected cell opens its editor once the double-click
    // interval has passed, and only while the list has kept the focus and
    // nothing else was clicked meanwhile.
    bool EditPending() const;
    using QTreeView::edit;

protected:
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void drawGroupRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void openDelayedEdit();
    void cancelDelayedEdit();

    Keys keys_;
    QTimer *delayedEdit_ = nullptr;
    QObject *pressWatch_ = nullptr; // on the application while an edit is pending
    QPersistentModelIndex delayedIndex_;
    QString search_;
    QElapsedTimer sinceKey_;
};
