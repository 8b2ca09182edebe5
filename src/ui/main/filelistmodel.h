#pragma once

// The file list as an item model over the list itself: group rows and file
// rows from the row tree, cells read from FileList by entry id when drawn.
// The model keeps no records of its own. It follows the list's news with the
// smallest signal that is true: rows inserted as the walk adds names, one
// row's dataChanged as the scan installs its record, one reset for a new
// order, a filter or a grouping. Edits of a cell rename the file or write one
// field through the safe save.

#include "ui/main/core/columns.h"
#include "ui/main/core/duplicates.h"
#include "ui/main/core/editorsave.h"
#include "ui/main/core/filelist.h"
#include "ui/main/core/filter.h"
#include "ui/main/core/rowtree.h"

#include <QAbstractItemModel>

#include <memory>
#include <vector>

class TFileListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // Roles the delegate draws by, beyond Qt's own.
    enum Role {
        GroupRowRole = Qt::UserRole + 1, // bool
        GroupKeyRole,                    // a group row's caption
        GroupCountRole,                  // a group row's number of file rows
        FailedWriteRole,                 // the last write to the file failed
        PlayingRole,                     // the row of the playing file
        HasCoverRole,                    // the file has a cover picture
        LongPathRole,                    // the stored name carries the long-path prefix
    };

    TFileListModel(TListColumns &columns, FileList &list, QObject *parent = nullptr);

    FileList &List() const { return list_; }
    const TListColumns &Columns() const { return columns_; }

    // The rows built again from the list in list order, through the filter,
    // under group rows when grouped: one reset. Leaves the duplicates view.
    void Rebuild();
    // Whether rows go under group rows (the entries' group keys); rebuilds
    // when it changes.
    void SetGrouped(bool grouped);
    bool Grouped() const { return grouped_; }
    // The same without the rebuild, for a command that rebuilds afterwards.
    void SetGroupedQuietly(bool grouped) { grouped_ = grouped; }
    // While held, a new order of the list waits for the caller's Rebuild.
    void HoldRebuilds(bool hold) { hold_ = hold; }
    // A new filter: false, and the rows kept, when it is not valid.
    bool ApplyFilter(const TFilterOptions &options);
    const TFilterOptions &Filter() const { return filter_; }
    bool FilterActive() const { return filterActive_; }
    // The duplicates view: one group row per shared value, until the next
    // rebuild.
    void ShowDuplicates(const TDuplicatesResult &result);
    bool ShowingDuplicates() const { return duplicates_; }
    // The (id, record) pairs of the whole list in list order, for the
    // headless helpers (filter, duplicates). Ids are the model's row ids.
    TEntryRecords ListRecords() const;

    // Cells take edits only while this is set (the view clears it while
    // anything runs), and then only in editable columns of file rows.
    void SetEditable(bool editable) { editable_ = editable; }
    bool Editable() const { return editable_; }
    // The busy state and undo list an edit goes through.
    void SetBusyHooks(TBusyHooks hooks) { busy_ = std::move(hooks); }
    // Whether the playing entry's row is marked. The player clears it while
    // nothing is loaded (sound off, a file that would not start), so the
    // list never marks a row that is not heard.
    void SetPlayingShown(bool shown) { playingShown_ = shown; }
    bool PlayingShown() const { return playingShown_; }

    EntryId EntryIdOf(const QModelIndex &index) const; // NoEntry for a group row
    bool IsGroupRow(const QModelIndex &index) const;
    QModelIndex IndexOfEntry(EntryId id, int column = 0) const;
    const TMetaData *Record(EntryId id) const;
    const TRowTree &Rows() const { return tree_; }
    int FileRowCount() const { return tree_.FileRowCount(); }
    // The entries of the file rows in tree order (collapsed groups too).
    std::vector<EntryId> EntriesOnView() const;
    // A model row id and an entry id, one into the other.
    EntryId EntryOfRowId(int rowId) const;
    int RowIdOf(EntryId id) const;

    // What the last refused or failed edit said; empty after a good one.
    const QString &LastError() const { return lastError_; }
    // The file name cell's edit: trimmed, made a usable name, refused when a
    // file of that name exists. Never replaces a file; records no undo.
    bool RenameEntry(EntryId id, const QString &newName);
    // A field cell's edit, saved with an undo copy on a fresh read of the
    // file; a track or disc number drops its total.
    bool WriteField(EntryId id, int column, const QString &value);

    // Moves the file rows of these entries one place up or down among their
    // siblings, in view order only (the list keeps its order). A row at the
    // edge stops the move there. Returns whether anything moved.
    bool MoveRows(const std::vector<EntryId> &ids, bool up);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // Columns were added, deleted or redefined: the header and cells again.
    void ColumnsChanged();

Q_SIGNALS:
    // A cell's edit was refused or failed; the text says why.
    void EditFailed(const QString &message);
    // The rows were rebuilt (a reset): the view expands the groups again.
    void rowsRebuilt();
    // A cell edit ended (written or not) on this entry.
    void cellEdited(EntryId id);

private:
    void onAdded(int first, int count);
    void onChanged(EntryId id);
    void onRemoved(const std::vector<EntryId> &ids);
    void onCleared();
    void onOrderChanged();
    void settleBase();
    void replaceTree(TRowTree tree);
    const FileEntry *entryAt(const QModelIndex &index) const;
    void beginEdit(const QString &undoKey);

    TListColumns &columns_;
    FileList &list_;
    TRowTree tree_;
    // Row ids are entry ids less the smallest id of the list since its last
    // clear (ids since a clear are consecutive), so they fit the row tree.
    EntryId base_ = NoEntry;
    bool grouped_ = false;
    TFilterOptions filter_;
    bool filterActive_ = false;
    bool duplicates_ = false;
    bool editable_ = true;
    bool hold_ = false;
    bool playingShown_ = true;
    TBusyHooks busy_;
    QString lastError_;
};
