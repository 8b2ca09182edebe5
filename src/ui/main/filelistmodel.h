#pragma once

// The file list as an item model: group rows and file rows from the row
// tree, cells from the columns, records owned here by entry id. Records
// arrive one by one (the walk) and are replaced as the scan reads them; both
// change the model by the smallest signal that is true. Edits of a cell
// rename the file or write one field through the safe save.

#include "metadata/metadata.h"
#include "ui/main/core/columns.h"
#include "ui/main/core/filter.h"
#include "ui/main/core/rowtree.h"

#include <QAbstractItemModel>

#include <memory>
#include <vector>

class TFileListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TFileListModel(TListColumns &columns, QObject *parent = nullptr);

    // Adds an entry at the end of the list (and of the view while no filter
    // or grouping hides it); returns its id.
    int AppendEntry(std::unique_ptr<TMetaData> record);
    // Replaces an entry's record (the scan installed a fresh read).
    void UpdateEntry(int entryId, std::unique_ptr<TMetaData> record);
    const TMetaData *Entry(int entryId) const;
    int EntryCount() const { return int(records_.size()); }
    void Clear();

    // The view's rows rebuilt for a filter; false (rows kept) when the filter
    // is not valid.
    bool ApplyFilter(const TFilterOptions &options);
    void SetGrouped(bool grouped);
    bool Grouped() const { return tree_.Grouped(); }
    // Orders the entries by a column's cell texts, names compared naturally;
    // equal texts keep their order.
    void SortByColumn(int column, Qt::SortOrder order);

    // While busy (a scan or a batch command) no cell takes an edit.
    void SetBusy(bool busy) { busy_ = busy; }
    bool Busy() const { return busy_; }

    int EntryIdOf(const QModelIndex &index) const; // -1 for a group row
    bool IsGroupRow(const QModelIndex &index) const;
    QModelIndex IndexOfEntry(int entryId, int column = 0) const;
    const TRowTree &Rows() const { return tree_; }

    // What the last refused or failed edit said; empty after a good one.
    const QString &LastError() const { return lastError_; }

    // The file name cell's edit: trimmed, made a usable name, refused when a
    // file of that name exists. Never replaces a file.
    bool RenameEntry(int entryId, const QString &newName);
    // A field cell's edit, saved with an undo copy; the pair's total goes
    // with a track or disc number.
    bool WriteField(int entryId, int column, const QString &value);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

Q_SIGNALS:
    // A cell's edit was refused or failed; the text says why.
    void EditFailed(const QString &message);

public:
    // Roles beyond Qt's own.
    static constexpr int FailedWriteRole = Qt::UserRole + 1;

private:
    std::vector<std::pair<int, const TMetaData *>> visibleEntries() const;
    void rebuild(const std::vector<int> &order);
    void entryChanged(int entryId);

    TListColumns &columns_;
    std::vector<std::unique_ptr<TMetaData>> records_; // by entry id
    std::vector<bool> failed_;                        // the last write failed
    std::vector<int> order_;                          // list order, entry ids
    TRowTree tree_;
    TFilterOptions filter_;
    bool filterActive_ = false;
    bool busy_ = false;
    QString lastError_;
};
