/*
 * Owns the listed files as entries in view order and keeps three lookups beside them: id to
 * position, name to ids, and cached name ranks. Changes to entries go through a few private
 * helpers, so that the lookups and the revision counters move together before a signal is sent.
 * Records read elsewhere come back by id and version, which lets the list drop results that are
 * out of date. Sort keys are tracked by position and become void when names or positions change.
 */
#include "ui/main/core/filelist.h"

#include "metadata/bridge/bridge.h"
#include "metadata/formats.h"
#include "metadata/metainfo.h"
#include "script/filefunc.h"
#include "script/settings.h"
#include "script/textutil.h"
#include "ui/main/core/collationranks.h"
#include "ui/main/core/growth.h"

#include <QSet>

#include <algorithm>
#include <utility>

uint8_t CurrentReadStamp()
{
    const size_t mode = Settings().TagReadMode();
    // A mode beyond the table gives 0 instead of reading past its end.
    return mode < TagModeValues.size() ? TagModeValues[mode] : 0;
}

FileList::FileList(QObject *parent) : QObject(parent) {}

FileList::~FileList() = default;

int FileList::PositionOf(EntryId id) const
{
    // positions_ is indexed by id minus firstId_. With firstId_ 5 and positions {0, -1, 1}, id 7
    // is at 1, id 6 has been removed and id 8 was not handed out yet; the last two both give -1.
    if (id < firstId_ || id - firstId_ >= positions_.size()) {
        return -1;
    }
    return positions_[size_t(id - firstId_)];
}

const FileEntry *FileList::Find(EntryId id) const
{
    const int position = PositionOf(id);
    return position < 0 ? nullptr : &entries_[size_t(position)];
}

EntryId FileList::FirstNamed(const QString &fileName) const
{
    EntryId first = NoEntry;
    int firstPosition = -1;
    // A file can be listed more than once, and the index does not hold equal names in list order,
    // so the lowest position is searched for.
    for (auto it = byName_.constFind(fileName); it != byName_.constEnd() && it.key() == fileName; ++it) {
        const int position = PositionOf(it.value());
        if (position >= 0 && (firstPosition < 0 || position < firstPosition)) {
            first = it.value();
            firstPosition = position;
        }
    }
    return first;
}

int FileList::ListFlood(const QString &fn)
{
    if (append(fn)) {
        Q_EMIT entriesAdded(Count() - 1, 1);
    }
    return Count();
}

int FileList::ListFlood(const QStringList &names)
{
    const int first = Count();
    // The walk floods a few dozen names at a time.
    const size_t needed = entries_.size() + size_t(names.size());
    // Reserving just what each small batch needs could reallocate on batch after batch, so
    // RoomToGrow chooses the room, and all three containers get it.
    if (needed > entries_.capacity()) {
        const size_t room = RoomToGrow(needed, entries_.capacity());
        entries_.reserve(room);
        positions_.reserve(room);
        if (size_t(byName_.capacity()) < room) {
            byName_.reserve(qsizetype(room));
        }
    }
    for (const QString &fn : names) {
        append(fn);
    }
    // One signal covers the whole batch, and none is sent when no name had a supported format.
    if (Count() > first) {
        Q_EMIT entriesAdded(first, Count() - first);
    }
    return Count();
}

bool FileList::append(const QString &fn)
{
    // The format's row, not its code as a string: a walk floods 100,000 names.
    if (!FormatOfFileName(fn)) {
        return false;
    }
    FileEntry entry;
    entry.id = nextId_++;
    entry.record = std::make_unique<TMetaData>();
    entry.record->SetFileName(AddLongPathPrefix(fn));
    // Indexed under the name as the record returns it, prefix included, since later lookups and
    // removals use that form.
    indexName(entry.record->FileName(), entry.id);
    // Must come before the entry is pushed: Count() is still the index the new entry will get.
    positions_.push_back(Count());
    entries_.push_back(std::move(entry));
    nameRanksOrder_ = -1;
    ++revision_;
    ++namesRevision_;
    return true;
}

std::vector<ReadRequest> FileList::PendingReads(uint8_t currentStamp) const
{
    std::vector<ReadRequest> out;
    // Every entry is pending after a walk: one allocation, no copies.
    out.reserve(entries_.size());
    ForEachPendingRead(currentStamp,
                       [&out](EntryId id, uint64_t version, const QString &fn) { out.push_back({id, version, fn}); });
    return out;
}

// Takes the result of a background read only if the entry is unchanged since the request. A read
// asked for at version 4 is dropped when a replacement has raised the entry to 5 meanwhile.
bool FileList::InstallRecord(EntryId id, uint64_t version, std::unique_ptr<TMetaData> record)
{
    const int position = PositionOf(id);
    if (position < 0 || !record || entries_[size_t(position)].version != version) {
        return false;
    }
    replace(size_t(position), std::move(record));
    return true;
}

// Unlike InstallRecord it checks no version, so the given record wins over whatever the entry
// holds.
bool FileList::ReplaceRecord(EntryId id, std::unique_ptr<TMetaData> record)
{
    const int position = PositionOf(id);
    if (position < 0 || !record) {
        return false;
    }
    replace(size_t(position), std::move(record));
    return true;
}

void FileList::replace(size_t position, std::unique_ptr<TMetaData> record)
{
    FileEntry &e = entries_[position];
    // The list's own keys stay with the entry until the next sort or grouping.
    record->_sort = e.record->_sort;
    record->_grp = e.record->_grp;
    record->_idx = e.record->_idx;
    const bool renamed = record->FileName() != e.record->FileName();
    if (renamed) {
        // The index must lose the old name while the old record can still supply it.
        unindexName(e.record->FileName(), e.id);
        indexName(record->FileName(), e.id);
    }
    // The new record is in place before the old one is freed.
    std::unique_ptr<TMetaData> old = std::exchange(e.record, std::move(record));
    // Outdates reads still under way for this entry as well as its sort key mark.
    ++e.version;
    ++revision_;
    // The old record is kept until here for this comparison. Ranks are built from the short name,
    // so an unchanged one leaves them valid.
    if (renamed || e.record->ShortName() != old->ShortName()) {
        nameChanged(e);
    }
    // Freed before the signal, so receivers must fetch the record again and not use a pointer they
    // kept.
    old.reset();
    Q_EMIT entryChanged(e.id);
}

int FileList::PrepareWorkList(const std::vector<EntryId> &selectionInViewOrder, QStringList &workList) const
{
    workList.clear();
    for (EntryId id : selectionInViewOrder) {
        if (const FileEntry *e = Find(id)) {
            workList.append(e->record->FileName());
        }
    }
    // Ids no longer in the list are skipped, so this can be less than the size of the selection.
    return int(workList.size());
}

EntryId FileList::UpdateListItem(const QString &fn, const QString &newName, bool reread, bool passed)
{
    // The name is matched exactly as stored, and only the first of several equal listings is
    // updated.
    const EntryId id = FirstNamed(fn);
    if (id == NoEntry) {
        return NoEntry;
    }
    FileEntry &e = entries_[size_t(PositionOf(id))];
    e.writeFailed = !passed;
    if (!newName.isEmpty()) {
        const QString stored = AddLongPathPrefix(newName);
        if (stored != e.record->FileName()) {
            // The order matters: the old name leaves the index before SetFileName overwrites it.
            unindexName(e.record->FileName(), id);
            e.record->SetFileName(stored);
            indexName(stored, id);
            nameChanged(e);
        }
    }
    if (reread) {
        // Read under the name the entry now has: after a rename the old name
        // is gone, and reading it would put an empty record in its place.
        replace(size_t(PositionOf(id)), ReadMetaData(e.record->FileName(), true));
    } else {
        Q_EMIT entryChanged(id);
    }
    return id;
}

int FileList::Remove(const std::vector<EntryId> &ids)
{
    // A set, so that repeated ids count once; unknown ids are left out.
    QSet<EntryId> doomed;
    for (EntryId id : ids) {
        if (PositionOf(id) >= 0) {
            doomed.insert(id);
        }
    }
    if (doomed.isEmpty()) {
        return 0;
    }
    std::vector<EntryId> removed;
    removed.reserve(size_t(doomed.size()));
    std::vector<FileEntry> kept;
    kept.reserve(entries_.size() - size_t(doomed.size()));
    for (FileEntry &e : entries_) {
        if (doomed.contains(e.id)) {
            unindexName(e.record->FileName(), e.id);
            // Collected in list order, whatever order the caller's ids had.
            removed.push_back(e.id);
        } else {
            kept.push_back(std::move(e));
        }
    }
    entries_ = std::move(kept);
    ++revision_;
    ++namesRevision_;
    // Needed before the playing entry is checked below, which asks PositionOf whether it is still
    // there.
    rebuildPositions();
    if (playingEntry_ != NoEntry && PositionOf(playingEntry_) < 0) {
        // Another listing of the same file takes its place, the last one.
        playingEntry_ = NoEntry;
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
            if (it->record->FileName() == playingFile_) {
                playingEntry_ = it->id;
                break;
            }
        }
    }
    Q_EMIT entriesRemoved(removed);
    return int(removed.size());
}

void FileList::Clear()
{
    entries_.clear();
    ++revision_;
    ++namesRevision_;
    // The key marks belong to positions that no longer exist.
    ForgetKeys();
    positions_.clear();
    // Ids keep rising after a clear. Moving the base to the next one makes PositionOf answer -1
    // for earlier ids, so a late read result cannot land in a new entry.
    firstId_ = nextId_;
    byName_.clear();
    nameRanksOrder_ = -1;
    playingEntry_ = NoEntry;
    Q_EMIT cleared();
}

// order[i] is the present position of the entry that is to stand at i.
void FileList::Reorder(const std::vector<uint32_t> &order)
{
    if (order.size() != entries_.size()) {
        return;
    }
    // The list is permuted in place, cycle by cycle: a second list of
    // 100,000 entries would cost more in fresh pages than the moves do.
    std::vector<bool> placed(order.size(), false);
    // Checks for a true permutation before anything moves. A repeated or too large index would
    // lose an entry or keep a cycle below from closing, so such an order is ignored as a whole.
    for (uint32_t from : order) {
        if (from >= order.size() || placed[from]) {
            return;
        }
        placed[from] = true;
    }
    std::fill(placed.begin(), placed.end(), false);
    for (size_t start = 0; start < order.size(); ++start) {
        if (placed[start] || order[start] == start) {
            continue;
        }
        // Lifting one entry out opens a gap that the cycle fills. Order {2, 0, 1} on A, B, C holds
        // A, moves C to 0 and B to 2, then puts A at 1: C, A, B.
        FileEntry held = std::move(entries_[start]);
        size_t to = start;
        for (;;) {
            placed[to] = true;
            const size_t from = order[to];
            if (from == start) {
                entries_[to] = std::move(held);
                break;
            }
            entries_[to] = std::move(entries_[from]);
            to = from;
        }
    }
    ++revision_;
    ++namesRevision_;
    rebuildPositions();
    Q_EMIT orderChanged();
}

void FileList::RankNames(bool natural) const
{
    // nameRanksOrder_ is 0 or 1 for the order the ranks were made in and -1 when they are void, so
    // a repeated call costs nothing.
    if (nameRanksOrder_ == int8_t(natural)) {
        return;
    }
    CollationRanker ranker(entries_.size(), natural);
    for (size_t i = 0; i < entries_.size(); ++i) {
        ranker.AddText(uint32_t(i), entries_[i].record->ShortName());
    }
    const std::vector<int64_t> ranks = ranker.Ranks(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        entries_[i].nameRank = int32_t(ranks[i]);
    }
    nameRanksOrder_ = int8_t(natural);
}

std::vector<int64_t> FileList::NameRanks(bool natural) const
{
    RankNames(natural);
    std::vector<int64_t> out(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        out[i] = entries_[i].nameRank;
    }
    return out;
}

void FileList::nameChanged(FileEntry &)
{
    // One changed name can shift the rank of other entries, so the ranks are voided as a whole and
    // rebuilt on the next demand.
    nameRanksOrder_ = -1;
    ++revision_;
    ++namesRevision_;
}

// Installs ranks worked out elsewhere, given by position. A list of another length is ignored; the
// caller must make sure that the order and names are still those that were ranked.
void FileList::SetNameRanks(bool natural, const std::vector<int64_t> &ranks)
{
    if (ranks.size() != entries_.size()) {
        return;
    }
    for (size_t i = 0; i < entries_.size(); ++i) {
        entries_[i].nameRank = int32_t(ranks[i]);
    }
    nameRanksOrder_ = int8_t(natural);
}

// Starts a new set of sort keys under this signature with no entry marked. KeysSetAt then marks
// entries one by one as their keys are stored.
void FileList::PrepareKeys(const QString &signature)
{
    keysSignature_ = signature;
    keysNamesRevision_ = namesRevision_;
    keyedVersion_.assign(entries_.size(), 0);
    keysAhead_.reset();
}

void FileList::AttachKeysAhead(std::shared_ptr<SortValuesAhead> ahead)
{
    keysAhead_ = std::move(ahead);
}

void FileList::KeysSetAt(int position)
{
    // An empty signature means that no keys are being tracked.
    if (keysSignature_.isEmpty() || position < 0 || position >= Count()) {
        return;
    }
    if (keysNamesRevision_ != namesRevision_) {
        // Entries came, went or moved since: the marks by position are void.
        keysNamesRevision_ = namesRevision_;
        keyedVersion_.assign(entries_.size(), 0);
    }
    // Storing the version ties the mark to this record: a replacement raises the version and the
    // two no longer agree.
    keyedVersion_[size_t(position)] = entries_[size_t(position)].version;
}

void FileList::ForgetKeys()
{
    keysSignature_.clear();
    // Swapping with an empty vector gives the memory back, which clear() would keep.
    std::vector<uint64_t>().swap(keyedVersion_);
    keysAhead_.reset();
}

std::vector<ListRowSource> FileList::RowSources() const
{
    std::vector<ListRowSource> out;
    out.reserve(entries_.size());
    for (const FileEntry &e : entries_) {
        out.push_back({e.id, e.record->_grp});
    }
    return out;
}

void FileList::SetPlaying(EntryId id)
{
    const FileEntry *e = Find(id);
    // An unknown id means nothing is playing. The name is remembered apart from the id so that
    // Remove can find another listing of the same file.
    playingEntry_ = e ? id : NoEntry;
    if (e) {
        playingFile_ = e->record->FileName();
    }
}

void FileList::indexName(const QString &name, EntryId id)
{
    byName_.insert(name, id);
}

void FileList::unindexName(const QString &name, EntryId id)
{
    // Removes just this pair; other listings of the same name stay indexed.
    byName_.remove(name, id);
}

void FileList::rebuildPositions()
{
    // The table keeps its length and removed ids stay at -1, because ids are offsets into it and
    // closing the holes would shift the later ones.
    std::fill(positions_.begin(), positions_.end(), -1);
    for (size_t i = 0; i < entries_.size(); ++i) {
        positions_[size_t(entries_[i].id - firstId_)] = int(i);
    }
}
