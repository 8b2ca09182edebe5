#pragma once

// The item models of the transformation scripts' lists: the scripts (the
// options page's list and the run list show the same model, so a check box
// ticked in one is ticked in the other) and the actions of one script. Both
// read the store on demand and change it only through its operations.

#include "tools/scriptstore.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include <array>
#include <vector>

// Column 0 the script's name (with its check box; editable), column 1 its
// target fields.
class TScriptListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TScriptListModel(TScriptStore &store, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role) override;

Q_SIGNALS:
    // A rename typed into the list was refused; the store says why.
    void renameRefused();

private:
    TScriptStore &store_;
    std::array<QString, 2> headers_;
};

// The actions of one script, one row each in run order: find text,
// replacement, and the "Case" and "Words" marks ("*" set, "re" for an
// expression).
class TScriptActionModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TScriptActionModel(TScriptStore &store, QObject *parent = nullptr);

    // Shows the actions of Script (-1: none) as the store holds them now.
    void SetScript(int script);
    int Script() const { return script_; }
    // The index in the store's actions of a row, and the row of one; -1
    // when there is none.
    int ItemAt(int row) const;
    int RowOf(int item) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role) override;

    // The texts shown for a value of one blank and for an empty one.
    void SetValueTexts(const QString &space, const QString &empty);
    // The names a screen reader gives the two marks.
    void SetMarkNames(const QString &caseName, const QString &wordsName, const QString &regexpName);

private:
    QString shown(const QString &value) const;

    TScriptStore &store_;
    int script_ = -1;
    std::vector<int> rows_;
    std::array<QString, 4> headers_;
    QString space_;
    QString empty_;
    QString caseName_;
    QString wordsName_;
    QString regexpName_;
};

// Draws the "Case" and "Words" columns of the action list: a small square,
// filled when the mark is "*", and the letters "re" for an expression.
class TScriptFlagDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
