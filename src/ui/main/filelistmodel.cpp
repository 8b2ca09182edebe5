/*
 * Shows the file list as rows of a view: flat, or as groups with files under them. list_ holds the
 * entries and tree_ only their row ids in display order; a row id is the entry's id less base_.
 * The list's signals drive the rows: additions become insertions, a changed entry repaints its
 * row, and removals or a rebuild replace the whole tree. Edits run the other way: setData goes to
 * WriteField or RenameEntry, which change the file first and then update the list. Cell texts are
 * not stored here but made when a view asks.
 */
#include "ui/main/filelistmodel.h"

#include "metadata/bridge/bridge.h"
#include "script/filefunc.h"
#include "tools/fileops.h"
#include "ui/main/core/failures.h"
#include "ui/main/core/langformat.h"
#include "ui/main/core/language.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>

#include <algorithm>
#include <climits>

namespace {
// A row at the top level carries no tag; a file row under a group row
// carries its group's place plus one, times an odd constant. Qt keys its
// persistent indexes (the selection's ranges, the expanded groups) by row
// * 16 + column + tag, and keeps only the low bits: plain group numbers
// would put the rows of thousands of groups on a few keys, and clearing the
// selection of a big grouped list would take seconds.
constexpr quintptr kTopLevel = 0;
constexpr quint64 kSpread = 0x9E3779B97F4A7C15ull;
// Finds the number that times k gives 1 modulo 2^64; k must be odd, as an even one has no inverse.
// An odd k is its own inverse in the low 3 bits, so the steps give 6, 12, 24, 48, then all 64. For
// k = 3 one step gives 3 * (2 - 9) = -21, and 3 * -21 = -63, which is 1 modulo 64.
constexpr quint64 Inverse(quint64 k)
{
    quint64 inv = k; // Newton's steps: each doubles the correct low bits
    for (int i = 0; i < 6; ++i) {
        inv *= 2 - k * inv;
    }
    return inv;
}
constexpr quint64 kUnspread = Inverse(kSpread);
// Stops the build if kSpread is changed to an even number, for which TopOf could not undo
// ChildTag.
static_assert(kSpread * kUnspread == 1);

// The plus one keeps group 0 away from kTopLevel: its tag would otherwise be 0 and its files would
// pass for top-level rows. An odd factor never turns a non-zero number into 0 here.
quintptr ChildTag(int top)
{
    return quintptr(quint64(top + 1) * kSpread);
}
// Undoes ChildTag: for group 4 the tag is 5 * kSpread, times kUnspread that is 5 again, less one
// 4. Low bits of a product depend on low bits alone, so this also holds where quintptr has 32
// bits.
int TopOf(quintptr tag)
{
    return int(quint64(tag) * kUnspread) - 1;
}
} // namespace

TFileListModel::TFileListModel(TListColumns &columns, FileList &list, QObject *parent)
    : QAbstractItemModel(parent), columns_(columns), list_(list)
{
    connect(&list_, &FileList::entriesAdded, this, &TFileListModel::onAdded);
    connect(&list_, &FileList::entryChanged, this, &TFileListModel::onChanged);
    connect(&list_, &FileList::entriesRemoved, this, &TFileListModel::onRemoved);
    connect(&list_, &FileList::cleared, this, &TFileListModel::onCleared);
    connect(&list_, &FileList::orderChanged, this, &TFileListModel::onOrderChanged);
    // The list may have been filled before the model was made, and no signal will come for those
    // entries.
    Rebuild();
}

// Takes the lowest id of the list as base_ once, and keeps it until the list is cleared: a new
// base would give other entries the row ids already in tree_. With ids 120, 118 and 125 the base
// is 118 and the row ids are 2, 0 and 7.
void TFileListModel::settleBase()
{
    if (base_ != NoEntry || list_.IsEmpty()) {
        return;
    }
    base_ = list_.At(0).id;
    for (int i = 1; i < list_.Count(); ++i) {
        base_ = std::min(base_, list_.At(i).id);
    }
}

EntryId TFileListModel::EntryOfRowId(int rowId) const
{
    return rowId < 0 || base_ == NoEntry ? NoEntry : base_ + EntryId(rowId);
}

int TFileListModel::RowIdOf(EntryId id) const
{
    // An id below the base is turned away before the subtraction, and a distance that does not fit
    // an int has no row id either. Callers take -1 as "no row".
    if (base_ == NoEntry || id < base_ || id - base_ > EntryId(INT_MAX)) {
        return -1;
    }
    return int(id - base_);
}

// The pointers belong to the list's entries, so the result is for use at once, before the list
// changes.
TEntryRecords TFileListModel::ListRecords() const
{
    TEntryRecords entries;
    entries.reserve(size_t(list_.Count()));
    for (int i = 0; i < list_.Count(); ++i) {
        const FileEntry &e = list_.At(i);
        const int rowId = RowIdOf(e.id);
        if (rowId >= 0) {
            entries.emplace_back(rowId, e.record.get());
        }
    }
    return entries;
}

// A reset voids every persistent index, so the view's selection and expanded groups go with it.
// rowsRebuilt comes after endResetModel, when IndexOfEntry already finds the new rows.
void TFileListModel::replaceTree(TRowTree tree)
{
    beginResetModel();
    tree_ = std::move(tree);
    endResetModel();
    Q_EMIT rowsRebuilt();
}

// Makes the rows anew from the list, which also ends the duplicates view and drops an order made
// by MoveRows alone.
void TFileListModel::Rebuild()
{
    settleBase();
    duplicates_ = false;
    const TFileFilter filter(filterActive_ ? filter_ : TFilterOptions{});
    std::optional<TRowTree> rows = RenderRows(filter, ListRecords(), grouped_);
    // When the filter gives no tree at all, the default options are used in its place, so there is
    // always one to show.
    if (!rows) {
        rows = RenderRows(TFileFilter(TFilterOptions{}), ListRecords(), grouped_);
    }
    replaceTree(std::move(*rows));
}

void TFileListModel::SetGrouped(bool grouped)
{
    if (grouped == grouped_) {
        return;
    }
    grouped_ = grouped;
    Rebuild();
}

bool TFileListModel::ApplyFilter(const TFilterOptions &options)
{
    const TFileFilter filter(options);
    // A filter that is not valid changes nothing: the former one and its rows stay, and the caller
    // learns of it by false.
    if (!filter.IsValid()) {
        return false;
    }
    filter_ = options;
    filterActive_ = filter.Mode() != TFilterMode::ShowAll;
    Rebuild();
    return true;
}

// These rows do not come from the filter or the grouping; they stay until a Rebuild or a cleared
// list replaces them.
void TFileListModel::ShowDuplicates(const TDuplicatesResult &result)
{
    replaceTree(DuplicatesTree(result));
    duplicates_ = true;
}

void TFileListModel::onAdded(int first, int count)
{
    settleBase();
    if (duplicates_) {
        return; // the duplicates view stays until the filter changes
    }
    const TFileFilter filter(filterActive_ ? filter_ : TFilterOptions{});
    // The walk's batch comes in list order; each run that joins the last
    // group row or opens a new one is one insertion.
    int i = first;
    const int end = std::min(first + count, list_.Count());
    while (i < end) {
        std::vector<int> rowIds;
        QString key;
        for (; i < end; ++i) {
            const FileEntry &e = list_.At(i);
            // A refused entry does not end a run: its neighbours on both sides can still go in
            // together. A filter that is not valid refuses nothing.
            if (filter.IsValid() && !filter.Matches(*e.record)) {
                continue;
            }
            // Another group ends the run, with i left on its first entry for the next round. If
            // the last group row is A and the batch is A, A, B, the first round adds two children
            // to that row and the second opens row B.
            if (grouped_ && !rowIds.empty() && key.compare(e.record->_grp, Qt::CaseInsensitive) != 0) {
                break;
            }
            key = e.record->_grp;
            rowIds.push_back(RowIdOf(e.id));
        }
        // Only when the filter refused all that was left; i has then reached the end and the loop
        // stops.
        if (rowIds.empty()) {
            continue;
        }
        const int tops = tree_.TopCount();
        const int n = int(rowIds.size());
        if (!grouped_) {
            // Qt wants the range announced before the rows exist, so the counts are taken from the
            // tree before Append changes it.
            beginInsertRows({}, tops, tops + n - 1);
            for (int id : rowIds) {
                tree_.Append(id, QString());
            }
            endInsertRows();
        } else if (tops > 0 && tree_.Top(tops - 1).IsGroup() &&
                   tree_.Top(tops - 1).groupKey.compare(key, Qt::CaseInsensitive) == 0) {
            const int children = int(tree_.Top(tops - 1).children.size());
            beginInsertRows(index(tops - 1, 0), children, children + n - 1);
            for (int id : rowIds) {
                tree_.Append(id, key);
            }
            endInsertRows();
        } else {
            // One row is announced however many files it holds: the children come with their new
            // group row, and the view asks for them through rowCount.
            beginInsertRows({}, tops, tops);
            for (int id : rowIds) {
                tree_.Append(id, key);
            }
            endInsertRows();
        }
    }
}

// Only repaints. The filter and the group are not tested again, so the row keeps its place until
// the next Rebuild. An entry without a row sends nothing.
void TFileListModel::onChanged(EntryId id)
{
    const QModelIndex first = IndexOfEntry(id, 0);
    if (first.isValid()) {
        Q_EMIT dataChanged(first, first.siblingAtColumn(columnCount() - 1));
    }
}

void TFileListModel::onRemoved(const std::vector<EntryId> &ids)
{
    std::vector<int> rowIds;
    rowIds.reserve(ids.size());
    for (EntryId id : ids) {
        // RowIdOf only calculates, so it works for entries that the list no longer has.
        rowIds.push_back(RowIdOf(id));
    }
    // The current tree is cut down instead of rebuilt, so the duplicates view and the order of the
    // remaining rows are kept.
    TRowTree tree = tree_;
    tree.Remove(rowIds);
    replaceTree(std::move(tree));
}

void TFileListModel::onCleared()
{
    // The next entries to come settle a new base; the old one could lie above their ids.
    base_ = NoEntry;
    duplicates_ = false;
    replaceTree(TRowTree(grouped_));
}

void TFileListModel::onOrderChanged()
{
    if (!hold_) {
        Rebuild();
    }
}

const FileEntry *TFileListModel::entryAt(const QModelIndex &index) const
{
    return list_.Find(EntryIdOf(index));
}

const TMetaData *TFileListModel::Record(EntryId id) const
{
    const FileEntry *e = list_.Find(id);
    return e ? e->record.get() : nullptr;
}

EntryId TFileListModel::EntryIdOf(const QModelIndex &index) const
{
    // An index of another model is refused, since its internal id would be read as one of this
    // model's group tags.
    if (!index.isValid() || index.model() != this) {
        return NoEntry;
    }
    if (index.internalId() == kTopLevel) {
        const auto &top = tree_.Top(index.row());
        return top.IsGroup() ? NoEntry : EntryOfRowId(top.entryId);
    }
    return EntryOfRowId(tree_.Top(TopOf(index.internalId())).children[size_t(index.row())]);
}

bool TFileListModel::IsGroupRow(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this && index.internalId() == kTopLevel &&
           tree_.Top(index.row()).IsGroup();
}

// Invalid when the entry is on no row, as when the filter hides it. A position without a child
// place is a top-level file row.
QModelIndex TFileListModel::IndexOfEntry(EntryId id, int column) const
{
    const int rowId = RowIdOf(id);
    if (rowId < 0) {
        return {};
    }
    const TRowTree::Position pos = tree_.Locate(rowId);
    if (!pos.IsValid()) {
        return {};
    }
    if (pos.child < 0) {
        return createIndex(pos.top, column, kTopLevel);
    }
    return createIndex(pos.child, column, ChildTag(pos.top));
}

std::vector<EntryId> TFileListModel::EntriesOnView() const
{
    std::vector<EntryId> out;
    out.reserve(size_t(tree_.FileRowCount()));
    for (int rowId : tree_.EntriesInOrder()) {
        out.push_back(EntryOfRowId(rowId));
    }
    return out;
}

QModelIndex TFileListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column < 0 || column >= columnCount() || row < 0) {
        return {};
    }
    if (!parent.isValid()) {
        return row < tree_.TopCount() ? createIndex(row, column, kTopLevel) : QModelIndex();
    }
    // Only top-level rows can be parents, so a parent that carries a group tag gets nothing. Child
    // 3 of group 2 becomes row 3 with ChildTag(2), from which parent() finds row 2 again.
    if (parent.internalId() != kTopLevel || parent.row() >= tree_.TopCount()) {
        return {};
    }
    if (row >= int(tree_.Top(parent.row()).children.size())) {
        return {};
    }
    return createIndex(row, column, ChildTag(parent.row()));
}

QModelIndex TFileListModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == kTopLevel) {
        return {};
    }
    // The parent is named in column 0, as Qt expects of a tree; rowCount gives children for that
    // column only.
    return createIndex(TopOf(child.internalId()), 0, kTopLevel);
}

int TFileListModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid()) {
        return tree_.TopCount();
    }
    if (parent.column() != 0 || parent.internalId() != kTopLevel) {
        return 0;
    }
    return int(tree_.Top(parent.row()).children.size());
}

bool TFileListModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

int TFileListModel::columnCount(const QModelIndex &) const
{
    return columns_.Count();
}

QVariant TFileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid()) {
        return {};
    }
    // Group rows are answered first, since they have no entry and entryAt would find nothing for
    // them.
    if (IsGroupRow(index)) {
        const auto &top = tree_.Top(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return index.column() == 0
                       ? top.groupKey + QLatin1Char(' ') + TListColumns::GroupCountText(int(top.children.size()))
                       : QVariant();
        case Qt::AccessibleTextRole:
            return index.column() == 0 ? data(index, Qt::DisplayRole) : QVariant();
        case GroupRowRole:
            return true;
        case GroupKeyRole:
            return top.groupKey;
        case GroupCountRole:
            return int(top.children.size());
        case Qt::FontRole: {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        default:
            return {};
        }
    }
    const FileEntry *e = entryAt(index);
    if (!e) {
        return {};
    }
    const TMetaData &md = *e->record;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        if (index.column() == 0) {
            return {};
        }
        QString text = columns_.CellText(index.column(), md);
        // A cell shown as a single space opens as an empty editor, so the user does not type
        // behind a stray blank.
        if (role == Qt::EditRole && text == QLatin1String(" ")) {
            text.clear();
        }
        return text;
    }
    case Qt::TextAlignmentRole:
        switch (columns_.Column(index.column()).align) {
        case TColumnAlign::Right:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        case TColumnAlign::Center:
            return int(Qt::AlignCenter);
        default:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    case GroupRowRole:
        return false;
    case FailedWriteRole:
        return e->writeFailed;
    case PlayingRole:
        return playingShown_ && e->id == list_.PlayingEntry();
    case HasCoverRole:
        return !md.GetValue(QStringLiteral("_COVER_HASH")).isEmpty();
    case LongPathRole:
        return md.FileName() != StripLongPathPrefix(md.FileName());
    default:
        return {};
    }
}

QVariant TFileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.Count()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return columns_.HeaderCaption(section, [](const QString &key) { return GetLangStr(key); });
    }
    if (role == Qt::ToolTipRole) {
        return columns_.Column(section).hint;
    }
    if (role == Qt::TextAlignmentRole) {
        switch (columns_.Column(section).align) {
        case TColumnAlign::Right:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        case TColumnAlign::Center:
            return int(Qt::AlignCenter);
        default:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
    return {};
}

Qt::ItemFlags TFileListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (IsGroupRow(index)) {
        return f;
    }
    // Telling the view that file rows never have children spares it asking.
    f |= Qt::ItemNeverHasChildren;
    // This only keeps the view from opening an editor. RenameEntry and WriteField test editable_
    // again, because it may change while an editor is open and they can be called directly.
    if (editable_ && columns_.IsEditable(index.column())) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

bool TFileListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || IsGroupRow(index)) {
        return false;
    }
    // The id is taken before the edit, because the edit updates the list and index may not point
    // to the same row afterwards.
    const EntryId id = EntryIdOf(index);
    const bool done = columns_.EditOf(index.column()).rename ? RenameEntry(id, value.toString())
                                                             : WriteField(id, index.column(), value.toString());
    // False without an error text means there was nothing to do, such as an unchanged name, and is
    // not reported as a failure. cellEdited is sent in both cases.
    if (!done && !lastError_.isEmpty()) {
        Q_EMIT EditFailed(lastError_);
    }
    Q_EMIT cellEdited(id);
    return done;
}

bool TFileListModel::RenameEntry(EntryId id, const QString &newName)
{
    lastError_.clear();
    const TMetaData *md = Record(id);
    if (!md) {
        return false;
    }
    if (!editable_) {
        lastError_ = GetLangStr(QStringLiteral("str_busy"));
        return false;
    }
    const QString name = SanitizeFileName(newName.trimmed(), false);
    const QFileInfo old(md->FileName());
    // Left before beginEdit, so that an empty or unchanged name does not cost the user the undo
    // list.
    if (name.isEmpty() || name == old.fileName()) {
        return false;
    }
    // A copy of the name, since it is needed after the rename, when the list's record may no
    // longer hold it.
    const QString oldName = md->FileName();
    const QString target = AddLongPathPrefix(old.dir().filePath(name));
    // Has to come before the rename: emptying the undo list afterwards would throw away the step
    // that takes this rename back.
    beginEdit(QStringLiteral("str_undo_file"));
    // Never over an existing file; a change of case alone only where both
    // names are this file (a case-folding file system). Undo renames it back.
    const TFileOpResult r = FileOperationEx(oldName, target, FileOp::Rename, FileOpFlags::UndoRename, true);
    if (r.Ok()) {
        // The list gets the name the operation reports, which is not assumed to be the target
        // asked for.
        list_.UpdateListItem(oldName, r.finalName, false, true);
        list_.CurrentFile = r.finalName;
    } else {
        lastError_ = r.code == EEXIST ? LangFormat(QStringLiteral("str_fileexists"), {target}) : r.message;
    }
    // Reached after success and failure alike, so each start has its stop.
    if (busy_.stop) {
        busy_.stop();
    }
    return r.Ok();
}

// A cell edit empties the undo list under its own caption and marks the
// program busy while it writes.
void TFileListModel::beginEdit(const QString &undoKey)
{
    // A hook that is set takes the place of the global UndoClean; the two are not both run.
    if (busy_.undoClean) {
        busy_.undoClean(undoKey);
    } else {
        UndoClean(undoKey);
    }
    if (busy_.start) {
        busy_.start();
    }
}

bool TFileListModel::WriteField(EntryId id, int column, const QString &value)
{
    lastError_.clear();
    const TMetaData *md = Record(id);
    if (!md || column < 0 || column >= columns_.Count()) {
        return false;
    }
    if (!editable_) {
        lastError_ = GetLangStr(QStringLiteral("str_busy"));
        return false;
    }
    if (!columns_.IsEditable(column)) {
        return false;
    }
    const TCellEdit edit = columns_.EditOf(column);
    // setData has already sorted renames out, but a direct caller may name such a column too.
    if (edit.rename) {
        return RenameEntry(id, value);
    }
    const QString fileName = md->FileName();
    beginEdit(QStringLiteral("str_undo_change"));
    // The save works on a fresh read of the file, so that nothing the list's
    // record lacks (fields read since) is lost.
    auto fresh = ReadMetaData(fileName, true);
    // Both changes go into one save, so the file is not written with the new value beside an old
    // one in the field to be cleared.
    fresh->SetValue(edit.field, value.trimmed());
    if (!edit.cleared.isEmpty()) {
        fresh->SetValue(edit.cleared, QString());
    }
    const bool saved = SaveMetaData(fileName, *fresh, false, true, true);
    // Read back either way: the row shows what the file holds.
    list_.UpdateListItem(fileName, QString(), true, saved);
    if (!saved) {
        lastError_ = SaveFailedText(fileName);
    }
    if (busy_.stop) {
        busy_.stop();
    }
    return saved;
}

// Moves the chosen files one place among their siblings, never into another group. Only tree_
// changes; EntriesOnView gives the new order, while a Rebuild would start from the list's again.
bool TFileListModel::MoveRows(const std::vector<EntryId> &ids, bool up)
{
    // Sibling lists of the tree: the top level when ungrouped, else each
    // group's children.
    std::vector<int> tops;
    std::vector<std::vector<int>> children;
    std::vector<QString> keys;
    for (int t = 0; t < tree_.TopCount(); ++t) {
        const auto &row = tree_.Top(t);
        tops.push_back(row.entryId);
        children.push_back(row.children);
        keys.push_back(row.groupKey);
    }
    std::vector<std::pair<TRowTree::Position, int>> chosen;
    for (EntryId id : ids) {
        const int rowId = RowIdOf(id);
        const TRowTree::Position pos = rowId >= 0 ? tree_.Locate(rowId) : TRowTree::Position{};
        if (pos.IsValid()) {
            chosen.emplace_back(pos, rowId);
        }
    }
    // The row nearest the edge goes first, so chosen rows do not swap with each other. Moving B
    // and C up in A B C D gives B A C D, then B C A D; with C first they would swap to A C B D and
    // back to A B C D.
    std::sort(chosen.begin(), chosen.end(), [](const auto &a, const auto &b) {
        return a.first.top != b.first.top ? a.first.top < b.first.top : a.first.child < b.first.child;
    });
    if (!up) {
        std::reverse(chosen.begin(), chosen.end());
    }
    bool moved = false;
    for (const auto &[pos, rowId] : chosen) {
        std::vector<int> &siblings = pos.child < 0 ? tops : children[size_t(pos.top)];
        // Looked up again by row id, because earlier swaps may have shifted it from the place in
        // pos.
        const auto it = std::find(siblings.begin(), siblings.end(), rowId);
        const size_t at = size_t(it - siblings.begin());
        // Moves made before this point stand, for instance those in an earlier group.
        if (up ? at == 0 : at + 1 >= siblings.size()) {
            break; // the first one that has no sibling there stops the move
        }
        std::swap(siblings[at], siblings[up ? at - 1 : at + 1]);
        moved = true;
    }
    if (!moved) {
        return false;
    }
    TRowTree tree(grouped_ || duplicates_);
    for (size_t t = 0; t < tops.size(); ++t) {
        // A negative id marks a group row, which is put back with its key and its reordered
        // children.
        if (tops[t] >= 0) {
            tree.Append(tops[t], QString());
        } else {
            tree.AppendGroup(keys[t], children[t]);
        }
    }
    // The same rows in new places: the selection and the expanded groups
    // follow them.
    Q_EMIT layoutAboutToBeChanged();
    // The indexes are turned into row ids while tree_ still has the old order, since EntryIdOf
    // reads it. A group row is kept as a negative number: row 2 is stored as -3 and read back as
    // -1 - (-3) = 2.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::pair<int, int>> where; // (row id or -1 - top, column)
    where.reserve(size_t(before.size()));
    for (const QModelIndex &i : before) {
        if (IsGroupRow(i)) {
            where.emplace_back(-1 - i.row(), i.column());
        } else {
            where.emplace_back(RowIdOf(EntryIdOf(i)), i.column());
        }
    }
    tree_ = std::move(tree);
    QModelIndexList after;
    after.reserve(before.size());
    for (const auto &[rowId, column] : where) {
        if (rowId < 0) {
            after.append(createIndex(-1 - rowId, column, kTopLevel));
        } else {
            after.append(IndexOfEntry(EntryOfRowId(rowId), column));
        }
    }
    // Qt pairs the two lists by position, so after must have one index for each in before, in the
    // same order.
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged();
    return true;
}

void TFileListModel::ColumnsChanged()
{
    // The tree stays as it is; the reset makes views ask again for the columns and every cell. It
    // costs them their selection as in replaceTree, hence the same signal after it.
    beginResetModel();
    endResetModel();
    Q_EMIT rowsRebuilt();
}
