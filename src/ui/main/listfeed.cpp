#include "ui/main/listfeed.h"

#include "ui/main/filelistmodel.h"

#include <QSignalBlocker>

TListFeed::TListFeed(FileList &list, TFileListModel &model, QObject *parent)
    : QObject(parent), list_(list), model_(model)
{
    connect(&list_, &FileList::entriesAdded, this, &TListFeed::added);
    connect(&list_, &FileList::entryChanged, this, &TListFeed::changed);
    connect(&list_, &FileList::cleared, this, &TListFeed::cleared);
    // A sort, a grouping or a removal redraws the whole list once, rather
    // than row by row.
    connect(&list_, &FileList::orderChanged, this, &TListFeed::Render);
    connect(&list_, &FileList::entriesRemoved, this, &TListFeed::Render);
    connect(&model_, &QAbstractItemModel::dataChanged, this, &TListFeed::modelEdited);
}

void TListFeed::append(const FileEntry &e)
{
    const int modelId = model_.AppendEntry(std::make_unique<TMetaData>(*e.record));
    if (entryOf_.size() <= size_t(modelId)) {
        entryOf_.resize(size_t(modelId) + 1, NoEntry);
    }
    entryOf_[size_t(modelId)] = e.id;
    if (firstId_ == NoEntry) {
        firstId_ = e.id;
    }
    if (e.id >= firstId_) {
        const size_t slot = size_t(e.id - firstId_);
        if (modelIdOf_.size() <= slot) {
            modelIdOf_.resize(slot + 1, -1);
        }
        modelIdOf_[slot] = modelId;
    }
}

void TListFeed::added(int first, int count)
{
    feeding_ = true;
    for (int i = first; i < first + count && i < list_.Count(); ++i) {
        append(list_.At(i));
    }
    feeding_ = false;
}

void TListFeed::changed(EntryId id)
{
    const int modelId = ModelIdOf(id);
    const FileEntry *e = list_.Find(id);
    // An edit the model made itself is already on view.
    if (feeding_ || modelId < 0 || !e) {
        return;
    }
    feeding_ = true;
    model_.UpdateEntry(modelId, std::make_unique<TMetaData>(*e->record));
    feeding_ = false;
}

void TListFeed::cleared()
{
    feeding_ = true;
    model_.Clear();
    feeding_ = false;
    entryOf_.clear();
    modelIdOf_.clear();
    firstId_ = NoEntry;
}

void TListFeed::Render()
{
    ++renders_;
    feeding_ = true;
    model_.Clear();
    entryOf_.clear();
    modelIdOf_.clear();
    // Ids grow from the last clear of the list; the smallest listed one
    // starts the table.
    firstId_ = NoEntry;
    for (int i = 0; i < list_.Count(); ++i) {
        const EntryId id = list_.At(i).id;
        if (firstId_ == NoEntry || id < firstId_) {
            firstId_ = id;
        }
    }
    // Appended flat, then grouped in one go: one reset of the view rather
    // than a row insertion per group change.
    model_.SetGrouped(false);
    for (int i = 0; i < list_.Count(); ++i) {
        append(list_.At(i));
    }
    model_.SetGrouped(grouped_);
    feeding_ = false;
}

EntryId TListFeed::EntryOf(int modelId) const
{
    return modelId >= 0 && size_t(modelId) < entryOf_.size() ? entryOf_[size_t(modelId)] : NoEntry;
}

int TListFeed::ModelIdOf(EntryId id) const
{
    if (id < firstId_ || id - firstId_ >= modelIdOf_.size()) {
        return -1;
    }
    return modelIdOf_[size_t(id - firstId_)];
}

std::vector<EntryId> TListFeed::EntriesOf(const std::vector<int> &modelIds) const
{
    std::vector<EntryId> out;
    out.reserve(modelIds.size());
    for (int m : modelIds) {
        if (const EntryId id = EntryOf(m); id != NoEntry) {
            out.push_back(id);
        }
    }
    return out;
}

void TListFeed::modelEdited(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    if (feeding_) {
        return;
    }
    // A cell edit renamed the file or wrote a field: the list takes the
    // model's record, so the next render shows the same.
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const int modelId = model_.EntryIdOf(topLeft.siblingAtRow(row));
        const EntryId id = EntryOf(modelId);
        const TMetaData *md = model_.Entry(modelId);
        if (id != NoEntry && md && list_.Find(id)) {
            feeding_ = true;
            list_.ReplaceRecord(id, std::make_unique<TMetaData>(*md));
            feeding_ = false;
        }
    }
}
