#include "ui/main/filelistmodel.h"

#include "metadata/bridge/bridge.h"
#include "script/filefunc.h"
#include "script/textutil.h"
#include "ui/main/core/langformat.h"
#include "ui/main/core/language.h"

#include <QBrush>
#include <QCollator>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHash>

#include <algorithm>

namespace {
// A file row under a group row carries its group's place plus one; a row at
// the top level carries none.
constexpr quintptr kTopLevel = 0;
} // namespace

TFileListModel::TFileListModel(TListColumns &columns, QObject *parent) : QAbstractItemModel(parent), columns_(columns)
{
}

int TFileListModel::AppendEntry(std::unique_ptr<TMetaData> record)
{
    const int id = int(records_.size());
    const TMetaData &md = *record;
    records_.push_back(std::move(record));
    failed_.push_back(false);
    order_.push_back(id);
    if (filterActive_) {
        const TFileFilter filter(filter_);
        if (!filter.IsValid() || !filter.Matches(md)) {
            return id;
        }
    }
    const int tops = tree_.TopCount();
    if (tree_.Grouped() && tops > 0 && tree_.Top(tops - 1).IsGroup() &&
        tree_.Top(tops - 1).groupKey.compare(md._grp, Qt::CaseInsensitive) == 0) {
        const int child = int(tree_.Top(tops - 1).children.size());
        beginInsertRows(index(tops - 1, 0), child, child);
        tree_.Append(id, md._grp);
        endInsertRows();
    } else {
        beginInsertRows({}, tops, tops);
        tree_.Append(id, md._grp);
        endInsertRows();
    }
    return id;
}

void TFileListModel::UpdateEntry(int entryId, std::unique_ptr<TMetaData> record)
{
    if (entryId < 0 || entryId >= int(records_.size()) || !record) {
        return;
    }
    records_[size_t(entryId)] = std::move(record);
    failed_[size_t(entryId)] = false;
    entryChanged(entryId);
}

void TFileListModel::entryChanged(int entryId)
{
    const QModelIndex first = IndexOfEntry(entryId, 0);
    if (first.isValid()) {
        Q_EMIT dataChanged(first, first.siblingAtColumn(columnCount() - 1));
    }
}

const TMetaData *TFileListModel::Entry(int entryId) const
{
    if (entryId < 0 || entryId >= int(records_.size())) {
        return nullptr;
    }
    return records_[size_t(entryId)].get();
}

void TFileListModel::Clear()
{
    beginResetModel();
    records_.clear();
    failed_.clear();
    order_.clear();
    tree_.Clear(tree_.Grouped());
    endResetModel();
}

std::vector<std::pair<int, const TMetaData *>> TFileListModel::visibleEntries() const
{
    TEntryRecords entries;
    entries.reserve(order_.size());
    for (int id : order_) {
        entries.emplace_back(id, records_[size_t(id)].get());
    }
    return entries;
}

void TFileListModel::rebuild(const std::vector<int> &order)
{
    order_ = order;
    const TFileFilter filter(filterActive_ ? filter_ : TFilterOptions{});
    auto rows = RenderRows(filter, visibleEntries(), tree_.Grouped());
    if (!rows) {
        return;
    }
    beginResetModel();
    tree_ = std::move(*rows);
    endResetModel();
}

bool TFileListModel::ApplyFilter(const TFilterOptions &options)
{
    const TFileFilter filter(options);
    if (!filter.IsValid()) {
        return false;
    }
    filter_ = options;
    filterActive_ = filter.Mode() != TFilterMode::ShowAll;
    rebuild(order_);
    return true;
}

void TFileListModel::SetGrouped(bool grouped)
{
    if (grouped == tree_.Grouped()) {
        return;
    }
    tree_.Clear(grouped);
    rebuild(order_);
}

void TFileListModel::SortByColumn(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columns_.Count()) {
        return;
    }
    // One collation key per entry rather than a collation per comparison:
    // the same order as CompareNames (natural, without regard to case) at a
    // fraction of the cost on 100,000 rows.
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C) {
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    }
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::vector<int> keyOf(records_.size(), -1);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(order_.size());
    for (int id : order_) {
        keyOf[size_t(id)] = int(keys.size());
        keys.push_back(collator.sortKey(columns_.CellText(column, *records_[size_t(id)])));
    }
    // In a grouped list each file keeps the place of its group's first run.
    std::vector<int> groupRank(records_.size(), 0);
    if (tree_.Grouped()) {
        QHash<QString, int> rankOfKey;
        for (int id : order_) {
            const QString key = records_[size_t(id)]->_grp.toCaseFolded();
            groupRank[size_t(id)] = *rankOfKey.insert(key, rankOfKey.value(key, int(rankOfKey.size())));
        }
    }
    std::vector<int> sorted = order_;
    const bool grouped = tree_.Grouped();
    std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) {
        if (grouped) {
            // Files stay with their group; the groups keep their order.
            const int g = groupRank[size_t(a)] - groupRank[size_t(b)];
            if (g != 0) {
                return g < 0;
            }
        }
        const int c = keys[size_t(keyOf[size_t(a)])].compare(keys[size_t(keyOf[size_t(b)])]);
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    rebuild(sorted);
}

int TFileListModel::EntryIdOf(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this) {
        return -1;
    }
    if (index.internalId() == kTopLevel) {
        return tree_.Top(index.row()).entryId;
    }
    return tree_.Top(int(index.internalId() - 1)).children[size_t(index.row())];
}

bool TFileListModel::IsGroupRow(const QModelIndex &index) const
{
    return index.isValid() && index.internalId() == kTopLevel && tree_.Top(index.row()).IsGroup();
}

QModelIndex TFileListModel::IndexOfEntry(int entryId, int column) const
{
    const TRowTree::Position pos = tree_.Locate(entryId);
    if (!pos.IsValid()) {
        return {};
    }
    if (pos.child < 0) {
        return createIndex(pos.top, column, kTopLevel);
    }
    return createIndex(pos.child, column, quintptr(pos.top + 1));
}

QModelIndex TFileListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column < 0 || column >= columnCount() || row < 0) {
        return {};
    }
    if (!parent.isValid()) {
        return row < tree_.TopCount() ? createIndex(row, column, kTopLevel) : QModelIndex();
    }
    if (parent.internalId() != kTopLevel) {
        return {};
    }
    const auto &top = tree_.Top(parent.row());
    if (row >= int(top.children.size())) {
        return {};
    }
    return createIndex(row, column, quintptr(parent.row() + 1));
}

QModelIndex TFileListModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == kTopLevel) {
        return {};
    }
    return createIndex(int(child.internalId() - 1), 0, kTopLevel);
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

int TFileListModel::columnCount(const QModelIndex &) const
{
    return columns_.Count();
}

QVariant TFileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid()) {
        return {};
    }
    if (IsGroupRow(index)) {
        const auto &top = tree_.Top(index.row());
        if (role == Qt::DisplayRole && index.column() == 0) {
            return top.groupKey + QLatin1Char(' ') + TListColumns::GroupCountText(int(top.children.size()));
        }
        if (role == Qt::FontRole) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        if (role == Qt::BackgroundRole) {
            return QBrush(QColor(0xE4, 0xEC, 0xF7));
        }
        return {};
    }
    const int id = EntryIdOf(index);
    const TMetaData *md = Entry(id);
    if (!md) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        if (index.column() == 0) {
            return {};
        }
        QString text = columns_.CellText(index.column(), *md);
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
    case Qt::ForegroundRole:
        if (failed_[size_t(id)]) {
            return QBrush(QColor(0xC0, 0x00, 0x00));
        }
        return {};
    case FailedWriteRole:
        return bool(failed_[size_t(id)]);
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
    if (role == Qt::TextAlignmentRole) {
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

Qt::ItemFlags TFileListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!busy_ && !IsGroupRow(index) && columns_.IsEditable(index.column())) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

bool TFileListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || IsGroupRow(index)) {
        return false;
    }
    const int id = EntryIdOf(index);
    const bool done = columns_.EditOf(index.column()).rename ? RenameEntry(id, value.toString())
                                                             : WriteField(id, index.column(), value.toString());
    if (!done && !lastError_.isEmpty()) {
        Q_EMIT EditFailed(lastError_);
    }
    return done;
}

bool TFileListModel::RenameEntry(int entryId, const QString &newName)
{
    lastError_.clear();
    const TMetaData *md = Entry(entryId);
    if (!md) {
        return false;
    }
    if (busy_) {
        lastError_ = GetLangStr(QStringLiteral("str_busy"));
        return false;
    }
    const QString name = SanitizeFileName(newName.trimmed(), false);
    const QFileInfo old(md->FileName());
    if (name.isEmpty() || name == old.fileName()) {
        return false;
    }
    const QString target = old.dir().filePath(name);
    // A name that differs only in case is the same file on a folded file
    // system; elsewhere it is another file, and an existing one is kept.
    if (QFileInfo::exists(target) && QFileInfo(target).canonicalFilePath() != old.canonicalFilePath()) {
        lastError_ = LangFormat(QStringLiteral("str_fileexists"), {target});
        return false;
    }
    // QFile::rename never replaces an existing file.
    if (!QFile::rename(old.filePath(), target)) {
        lastError_ = LangFormat(QStringLiteral("str_renamefailed"), {old.filePath()});
        return false;
    }
    auto renamed = std::make_unique<TMetaData>(*md);
    renamed->SetFileName(target);
    UpdateEntry(entryId, std::move(renamed));
    return true;
}

bool TFileListModel::WriteField(int entryId, int column, const QString &value)
{
    lastError_.clear();
    const TMetaData *md = Entry(entryId);
    if (!md || column < 0 || column >= columns_.Count()) {
        return false;
    }
    if (busy_) {
        lastError_ = GetLangStr(QStringLiteral("str_busy"));
        return false;
    }
    if (!columns_.IsEditable(column)) {
        return false;
    }
    const TCellEdit edit = columns_.EditOf(column);
    if (edit.rename) {
        return RenameEntry(entryId, value);
    }
    const QString fileName = md->FileName();
    // The save works on a fresh read of the file, so that nothing the list's
    // record lacks (pictures, fields read since) is lost.
    auto fresh = ReadMetaData(fileName, true);
    fresh->SetValue(edit.field, value.trimmed());
    if (!edit.cleared.isEmpty()) {
        fresh->SetValue(edit.cleared, QString());
    }
    const bool saved = SaveMetaData(fileName, *fresh, false, true, true);
    UpdateEntry(entryId, ReadMetaData(fileName, true));
    if (!saved) {
        failed_[size_t(entryId)] = true;
        entryChanged(entryId);
        lastError_ = LangFormat(QStringLiteral("str_savefailed"), {fileName});
    }
    return saved;
}
