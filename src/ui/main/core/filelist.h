#pragma once

// The file list: one record per listed file, in list order, owned by the main
// thread. Every entry has an id that never changes and is never reused, and a
// version that goes up each time its record is replaced. The list view and the
// workers refer to entries by id only: a worker is handed (id, version, name),
// and its result is dropped when the entry is gone or has been replaced since.

#include "metadata/metadata.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using EntryId = uint64_t;
inline constexpr EntryId NoEntry = 0;

struct FileEntry {
    EntryId id = NoEntry;
    uint64_t version = 1;
    std::unique_ptr<TMetaData> record;
    // The last write to this file failed (the row shows a mark).
    bool writeFailed = false;
    // The name's rank among all names of the list (FileList::NameRanks),
    // kept between sorts: names seldom change.
    mutable int32_t nameRank = -1;
};

// What a regroup reads from each record, taken ahead while a scan runs
// (see RegroupPrep): owned by the list beside the keys set ahead, and void
// with them.
struct SortValuesAhead {
    virtual ~SortValuesAhead() = default;
};

// A read the tag scan is to make: the file of entry Id as it was at Version.
struct ReadRequest {
    EntryId id = NoEntry;
    uint64_t version = 0;
    QString fileName;
};

// One row of the list view's source, in list order: the entry and its group key.
struct ListRowSource {
    EntryId id = NoEntry;
    QString group;
};

// The read stamp a record read now gets (_tag), from the current tag read
// mode; an entry with another stamp is read again when it is selected.
uint8_t CurrentReadStamp();

class FileList : public QObject {
    Q_OBJECT
public:
    explicit FileList(QObject *parent = nullptr);
    ~FileList() override;

    int Count() const { return int(entries_.size()); }
    bool IsEmpty() const { return entries_.empty(); }
    const FileEntry &At(int position) const { return entries_[size_t(position)]; }
    const TMetaData &Record(int position) const { return *entries_[size_t(position)].record; }
    // The entry's position in list order; -1 when it is not listed.
    int PositionOf(EntryId id) const;
    // Null when the entry is not listed.
    const FileEntry *Find(EntryId id) const;
    // The first entry (in list order) listed under this full name, as stored.
    EntryId FirstNamed(const QString &fileName) const;

    // Appends a placeholder for Fn when its type is supported; returns the
    // number of entries afterwards, added or not. The same file may be listed
    // any number of times.
    int ListFlood(const QString &fn);
    // The same for a batch of names (the folder walk's), announced at once.
    int ListFlood(const QStringList &names);
    // The entries whose record was never read, or read under another read
    // stamp than CurrentStamp, in list order.
    std::vector<ReadRequest> PendingReads(uint8_t currentStamp) const;
    // The same, handed one by one to Visit(id, version, file name): a scan
    // of 100,000 files makes one list of jobs, not two.
    template <typename Visit>
    void ForEachPendingRead(uint8_t currentStamp, Visit &&visit) const
    {
        for (const FileEntry &e : entries_) {
            if (e.record->_tag == 0 || e.record->_tag != currentStamp) {
                visit(e.id, e.version, e.record->FileName());
            }
        }
    }
    // Puts Record in place of the entry's record when the entry is still
    // listed at Version (a worker's result); false, and Record dropped,
    // otherwise.
    bool InstallRecord(EntryId id, uint64_t version, std::unique_ptr<TMetaData> record);
    // Replaces the entry's record on the main thread (a re-read on selection,
    // a cell edit). False when the entry is not listed.
    bool ReplaceRecord(EntryId id, std::unique_ptr<TMetaData> record);

    // The full names of the selected entries in the order given (the rows'
    // order on view); ids that are not listed, such as group rows, are skipped.
    int PrepareWorkList(const std::vector<EntryId> &selectionInViewOrder, QStringList &workList) const;

    // Refreshes the first entry listed under Fn after a command: Passed clears
    // or sets its failed-write mark, NewName (when not empty) renames it,
    // Reread replaces its record by a fresh read (without pictures) of the
    // file under its current name. Returns the entry, or NoEntry when Fn is
    // not listed (then nothing changes).
    EntryId UpdateListItem(const QString &fn, const QString &newName, bool reread, bool passed);

    // Takes the entries off the list (the files are untouched); the others
    // keep their order. Returns how many were removed.
    int Remove(const std::vector<EntryId> &ids);
    // Empties the list before a new walk.
    void Clear();

    // Puts the entries in the order of Order, a permutation of positions
    // (Order[k] is the old position of the entry that goes to position k).
    void Reorder(const std::vector<uint32_t> &order);
    // The list keeps the sort and group keys (_sort, _grp, _idx) in each
    // record; setting them is not a replacement and leaves the version alone.
    TMetaData &KeysOf(int position) { return *entries_[size_t(position)].record; }

    // The rank of every entry's short name in that order, in list order:
    // equal names share a rank, an empty name ranks lowest. Kept until a
    // name is added or changes, so sorting again by name costs no ranking.
    std::vector<int64_t> NameRanks(bool natural) const;
    // The same ranks read in place: RankNames(Natural) first, then NameRank
    // of each position (no list of them is made).
    void RankNames(bool natural) const;
    int32_t NameRank(int position) const { return entries_[size_t(position)].nameRank; }
    // True when the names' ranks hold for this order; SetNameRanks puts in
    // ranks made elsewhere (by list position, as NameRanks gives them).
    bool NameRanksHold(bool natural) const { return nameRanksOrder_ == int8_t(natural); }
    void SetNameRanks(bool natural, const std::vector<int64_t> &ranks);

    // Goes up with every change of the entries, their records or their
    // order (not with the list's own keys): work spread over several
    // event-loop turns starts over when it moved.
    uint64_t Revision() const { return revision_; }
    // Goes up when an entry is added, removed, moved or renamed, not when a
    // record is replaced under the same name (a scan's results): work on the
    // names alone, such as ranking them while a scan runs, holds as long as
    // this stays.
    uint64_t NamesRevision() const { return namesRevision_; }

    // Sort and group keys set ahead of a regroup (while a scan runs) under
    // the settings Signature names: an entry's keys hold while its version
    // is the one they were set at and the list's names and order stay
    // (NamesRevision). Whoever sets keys under other settings forgets them.
    void PrepareKeys(const QString &signature);
    bool KeysPreparedFor(const QString &signature) const
    {
        return !keysSignature_.isEmpty() && keysSignature_ == signature;
    }
    // The entry's keys were just set under the prepared signature.
    void KeysSetAt(int position);
    bool KeysHoldAt(int position) const
    {
        return keysNamesRevision_ == namesRevision_ && size_t(position) < keyedVersion_.size() &&
               keyedVersion_[size_t(position)] == entries_[size_t(position)].version;
    }
    void ForgetKeys();
    // Whatever else was made with the keys set ahead; it is dropped with them
    // (PrepareKeys, ForgetKeys). Null when nothing is attached. What it holds
    // for an entry counts only where KeysHoldAt.
    void AttachKeysAhead(std::shared_ptr<SortValuesAhead> ahead);
    const std::shared_ptr<SortValuesAhead> &KeysAhead() const { return keysAhead_; }

    // (id, group key) of every entry, in list order.
    std::vector<ListRowSource> RowSources() const;

    // The entry being played, or NoEntry, and the name of the playing file
    // (both belong to the audio preview).
    EntryId PlayingEntry() const { return playingEntry_; }
    const QString &PlayingFile() const { return playingFile_; }
    void SetPlaying(EntryId id);
    // The full name of the file shown in the editor.
    QString CurrentFile;

Q_SIGNALS:
    void entriesAdded(int first, int count);
    void entryChanged(EntryId id);
    void entriesRemoved(const std::vector<EntryId> &ids);
    void orderChanged();
    void cleared();

private:
    bool append(const QString &fn);
    void replace(size_t position, std::unique_ptr<TMetaData> record);
    void indexName(const QString &name, EntryId id);
    void unindexName(const QString &name, EntryId id);
    void rebuildPositions();
    void nameChanged(FileEntry &e);

    std::vector<FileEntry> entries_;
    // Position by id: ids since the last Clear are consecutive from firstId_,
    // so a flat table serves (-1 for an entry that was removed).
    std::vector<int> positions_;
    EntryId firstId_ = 1;
    QMultiHash<QString, EntryId> byName_;
    EntryId nextId_ = 1;
    EntryId playingEntry_ = NoEntry;
    QString playingFile_;
    // The order the entries' name ranks hold for: -1 none, 0 plain, 1 natural.
    mutable int8_t nameRanksOrder_ = -1;
    uint64_t revision_ = 0;
    uint64_t namesRevision_ = 0;
    // Keys set ahead (PrepareKeys): each entry's version then, by position.
    QString keysSignature_;
    uint64_t keysNamesRevision_ = 0;
    std::vector<uint64_t> keyedVersion_;
    std::shared_ptr<SortValuesAhead> keysAhead_;
};
