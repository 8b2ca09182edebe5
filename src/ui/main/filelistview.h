#pragma once

// The file list widget: the filter bar above a tree of group and file rows.
// The rows show FileList itself (the model keeps no records); the order and
// the groups come from the core's ListOrder. Header clicks and the sort and
// group menus rearrange the list, the header's menu edits the columns, cells
// take edits, and the selection feeds the editor and the status bar through
// hooks. Dialogs go through a small provider so tests answer them.

#include "ui/main/core/sortgroup.h"
#include "ui/main/filelistmodel.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class TFlatComboBox;
class QLineEdit;
class QMenu;
class QToolButton;
class QTreeView;
class TListDialogs;
class TListTree;

// What the list tells the window.
struct TListHooks {
    // The selection changed (entries in view order): the editor loads them,
    // the active module refreshes its preview.
    std::function<void(const std::vector<EntryId> &selection)> selectionChanged;
    // A file row's double click: play it (the preview).
    std::function<void(EntryId id)> play;
    // Stop playback (the playing file is renamed or removed).
    std::function<void()> stopPlayback;
    // The status panels: the counts, and the size and length of the selection.
    std::function<void(const QString &counts, const QString &sizeAndLength)> statusTexts;
    // A filter is about to hide selected files. False keeps the filter as
    // it was (the user chose to stay with the files the editor holds
    // changes for); unset, the filter always applies.
    std::function<bool()> confirmHidingSelection;
    // Adds the file commands (open, copy, move, delete, rename) to a file
    // row's context menu.
    std::function<void(QMenu &menu)> fileCommands;
};

class QTimer;

class TFileListView : public QWidget {
    Q_OBJECT
public:
    // List null: the view keeps a list of its own (tests).
    TFileListView(TListColumns &columns, FileList *list, QWidget *parent = nullptr);
    ~TFileListView() override;

    TFileListModel &Model() { return *model_; }
    const TFileListModel &Model() const { return *model_; }
    FileList &List() { return *list_; }
    QTreeView &Tree();
    ListOrder &Order() { return order_; }

    void SetHooks(TListHooks hooks) { hooks_ = std::move(hooks); }
    void SetDialogs(TListDialogs *dialogs) { dialogs_ = dialogs; }
    // The busy state a cell edit and the duplicates finder go through.
    void SetBusyHooks(const TBusyHooks &hooks);

    // What runs: a batch command refuses every command of the list; a walk or
    // scan refuses only those that start a busy state of their own (a cell
    // edit, the duplicates finder). Sort, group and filter stay safe during a
    // walk or scan through entry ids and versions.
    void SetBatchRunning(bool running);
    void SetWorkersRunning(bool running);
    bool MayRearrange() const { return !batch_; }
    bool MayStartCommand() const { return !batch_ && !workers_; }

    // The folder the list shows (folder groups are relative to it).
    void SetWorkPath(const QString &path) { order_.Settings().workPath = path; }
    // After a cell edit with one row selected, the next file row takes the
    // selection.
    void SetSelectNextFile(bool on) { selectNext_ = on; }

    // Groups, sorts and draws by the present settings (the end of a scan).
    void Regroup();
    // The same for the end of a scan: a big list is grouped and sorted a
    // slice per event-loop turn and its new order put on view at once,
    // then Done runs; a small list is done at once. Any command that
    // rearranges the list finishes a running one first; a new list drops it.
    void RegroupInSlices(std::function<void()> done);
    void CancelRegroup();
    bool Regrouping() const { return regroupJob_ != nullptr; }
    // A header click: the same column again reverses, column 0 shuffles.
    void HeaderClicked(int column);
    void SortByField(const QString &field);
    void Reverse();
    void SetGrouping(int mode);
    // The custom order dialog for the sort or the grouping.
    void CustomOrder(bool grouping);
    int SortColumn() const { return order_.Settings().listSort; }
    Qt::SortOrder SortOrder() const;

    // The filter bar.
    QWidget &FilterBar() { return *filterBar_; }
    QLineEdit &FilterEdit();
    QComboBox &FieldBox() { return *fieldBox_; }
    QToolButton &RegexButton() { return *regexButton_; }
    QToolButton &CaseButton() { return *caseButton_; }
    QToolButton &WordsButton() { return *wordsButton_; }
    void SetFilterBarVisible(bool visible);
    bool FilterBarVisible() const { return filterShown_; }
    // The filter text and options in effect; a bad expression marks the box
    // and keeps the rows.
    bool ApplyFilter();
    bool FilterValid() const { return filterValid_; }
    // Empties the filter text before a new walk (whatever runs).
    void ClearFilter();
    // The filter texts confirmed with Enter, newest first (kept in the settings).
    QStringList FilterHistory() const;
    void SetFilterHistory(const QStringList &items);
    // The duplicates finder: asks for the field or pattern, then shows the
    // groups of entries sharing a value.
    void FindDuplicates();

    // Entries of the selected file rows, in view order.
    std::vector<EntryId> SelectedEntries() const;
    // The status texts for the present selection.
    QString CountText() const;
    QString SizeLengthText() const;
    QString SelectionStatusText() const;
    void SelectAll();   // the files of expanded groups (all of an ungrouped list)
    void Unselect();
    void NextFile();    // one row on, group rows included
    void MoveSelected(bool up);
    void ExpandGroups(bool expand);
    // Selects the entry's row, makes it current and scrolls it into view.
    void SelectEntry(EntryId id, bool center = false);
    // Takes the selected files off the list (the files stay).
    void RemoveSelected();
    // Takes these entries off the list; the row after the last of them
    // takes the selection.
    void RemoveEntries(const std::vector<EntryId> &ids);
    // The current row's entry (a group row's first file); NoEntry for none.
    EntryId FocusedEntry() const;
    // Opens the editor on the entry's name cell.
    bool EditName(EntryId id);
    // The playing row changed: draw again.
    void PlayingChanged();

    // Columns: the header's state into the columns and back, around the
    // settings text.
    void StoreHeader();
    void RestoreHeader();
    // Hides or shows a column; the file name column is never hidden.
    void SetColumnVisible(int column, bool visible);
    void AddColumn(int afterColumn);
    void EditColumn(int column);
    void DeleteColumn(int column);
    void ResetColumns();
    void SetAutosize(bool on);
    bool Autosize() const { return autosize_; }

    // The menus, for the toolbar's sort and group buttons and for tests.
    QMenu *SortMenu() { return sortMenu_; }
    QMenu *GroupMenu() { return groupMenu_; }
    // The header's menu for a column (built afresh each time).
    std::unique_ptr<QMenu> ColumnMenu(int column);

Q_SIGNALS:
    void EditRefused(const QString &message);
    // The sort or group settings changed (the window keeps them).
    void orderChanged();

private:
    void rearrange(const std::function<void()> &command, bool refusable = true);
    void regroupStep();
    void finishRegroup();
    void endRegroup();
    void afterRebuild();
    void selectionChanged();
    void selectEntries(const std::vector<EntryId> &ids, EntryId current);
    void showFilterOptions(const TFilterOptions &options);
    QString countText(const std::vector<EntryId> &ids) const;
    QString sizeLengthText(const std::vector<EntryId> &ids) const;
    void onDoubleClicked(const QModelIndex &index);
    void selectGroupFiles(const QModelIndex &group, bool clearFirst);
    void showContextMenu(const QPoint &pos);
    void buildFilterBar();
    void buildMenus();
    void refreshColumnTexts();
    void updateSortIndicator();
    void filterChanged();

    TListColumns &columns_;
    std::unique_ptr<FileList> ownList_;
    FileList *list_;
    TFileListModel *model_ = nullptr;
    TListTree *tree_ = nullptr;
    ListOrder order_;
    std::unique_ptr<RegroupJob> regroupJob_;
    std::function<void()> regroupDone_;
    QTimer *regroupTimer_ = nullptr;
    TListHooks hooks_;
    // The selection the hooks were last told of. A rebuild of the rows puts
    // back what of it is still on view; the same selection back again is
    // news to nobody, so the editor keeps what the user typed.
    std::vector<EntryId> reported_;
    bool quietRestore_ = false;
    TBusyHooks busy_;
    TListDialogs *dialogs_ = nullptr;
    bool batch_ = false;
    bool workers_ = false;
    bool autosize_ = false;
    bool selectNext_ = true;
    bool filterShown_ = true;
    bool filterValid_ = true;

    QWidget *filterBar_ = nullptr;
    TFlatComboBox *filterBox_ = nullptr;
    QComboBox *fieldBox_ = nullptr;
    QToolButton *regexButton_ = nullptr;
    QToolButton *caseButton_ = nullptr;
    QToolButton *wordsButton_ = nullptr;
    QToolButton *applyButton_ = nullptr;
    QToolButton *duplicatesButton_ = nullptr;
    QMenu *sortMenu_ = nullptr;
    QMenu *groupMenu_ = nullptr;
};
