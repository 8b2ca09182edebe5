#pragma once

// Keeps the list view's model in step with the file list. The list (main
// thread) owns the entries; the model shows copies of their records under
// ids of its own. Names the walk adds appear at once, records the scan
// installs replace their rows in place, and Render puts the whole list in
// its present order (after a sort or grouping) into the view. An edit made
// in a cell goes back into the list, so the next render keeps it.

#include "ui/main/core/filelist.h"

#include <QObject>

#include <vector>

class TFileListModel;

class TListFeed : public QObject {
    Q_OBJECT
public:
    TListFeed(FileList &list, TFileListModel &model, QObject *parent = nullptr);

    // Whether the view shows group rows (the entries' group keys) from the
    // next render on.
    void SetGrouped(bool grouped) { grouped_ = grouped; }
    // The model rebuilt from the list, in list order. A new order of the list
    // or a removal renders by itself; so the commands of the list need not.
    void Render();
    int RenderCount() const { return renders_; }

    // The list entry a model row shows, NoEntry when none.
    EntryId EntryOf(int modelId) const;
    // The model id of a list entry, -1 when it has no row.
    int ModelIdOf(EntryId id) const;
    std::vector<EntryId> EntriesOf(const std::vector<int> &modelIds) const;

private:
    void added(int first, int count);
    void changed(EntryId id);
    void cleared();
    void modelEdited(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void append(const FileEntry &e);

    FileList &list_;
    TFileListModel &model_;
    std::vector<EntryId> entryOf_; // by model id
    std::vector<int> modelIdOf_;   // by entry id - firstId_
    EntryId firstId_ = NoEntry;    // the smallest id with a row
    bool feeding_ = false;         // the model changes because of the list
    bool grouped_ = false;
    int renders_ = 0;
};
