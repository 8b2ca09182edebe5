#pragma once

// The file list widget: the filter bar above a tree of group and file rows.
// It is handed the columns (owned by the window, kept in the settings) and
// owns its model. Header clicks sort, the header's menu shows and hides
// columns, and cells take edits through the model.

#include "ui/main/filelistmodel.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QTreeView;

class TFileListView : public QWidget {
    Q_OBJECT
public:
    explicit TFileListView(TListColumns &columns, QWidget *parent = nullptr);

    TFileListModel &Model() { return *model_; }
    QTreeView &Tree() { return *tree_; }
    QLineEdit &FilterEdit() { return *filterEdit_; }
    QCheckBox &RegexBox() { return *regexBox_; }

    // A scan or a batch command runs: nothing changes the list meanwhile.
    void SetBusy(bool busy);

    // Entry ids of the selected file rows, in view order.
    std::vector<int> SelectedEntries() const;
    // "Selected: n of m" with the files' total size and length.
    QString SelectionStatusText() const;
    // Selects every file row (the files of collapsed groups too).
    void SelectAll();

    // The filter text and options in effect; a bad expression marks the box
    // and keeps the rows.
    bool ApplyFilter();
    bool FilterValid() const { return filterValid_; }

    // A header click: ascending, then descending, on the same column.
    void HeaderClicked(int column);
    int SortColumn() const { return sortColumn_; }
    Qt::SortOrder SortOrder() const { return sortOrder_; }

    // The header's state into the columns (widths, positions, visibility) and
    // back, around the settings text.
    void StoreHeader();
    void RestoreHeader();
    // Hides or shows a column; the file name column is never hidden.
    void SetColumnVisible(int column, bool visible);

Q_SIGNALS:
    void SelectionStatusChanged(const QString &text);
    // A file row's double click: the preview plays it.
    void PlayRequested(int entryId);
    void EditRefused(const QString &message);

private:
    void onDoubleClicked(const QModelIndex &index);
    void showHeaderMenu(const QPoint &pos);

    TListColumns &columns_;
    TFileListModel *model_;
    QTreeView *tree_;
    QLineEdit *filterEdit_;
    QCheckBox *regexBox_;
    QCheckBox *caseBox_;
    bool filterValid_ = true;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};
