#pragma once

// Sorting and grouping of the file list. Every entry carries a group key
// (_grp) and a sort key (_sort); the list is ordered by group key first
// (always ascending, case-insensitive) and then by the comparer of the sort
// column. The comparers work on keys computed once per entry (integers, and
// collation ranks in place of texts), so each one is a strict weak ordering
// and a list of 100,000 entries sorts without a collator call per comparison.

#include "ui/main/core/filelist.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

class TMetaData;

// The built-in list columns the comparers and the automatic grouping know by
// number; user columns follow from 35.
namespace ListColumn {
inline constexpr int Shuffle = 0;
inline constexpr int FileName = 1;
inline constexpr int FilePath = 2;
inline constexpr int Artist = 3;
inline constexpr int Title = 4;
inline constexpr int Track = 5;
inline constexpr int Album = 6;
inline constexpr int TagType = 10;
inline constexpr int Cover = 11;
inline constexpr int Length = 12;
inline constexpr int Bitrate = 13;
inline constexpr int FileSize = 14;
inline constexpr int Channels = 15;
inline constexpr int Samplerate = 16;
inline constexpr int Codec = 17;
inline constexpr int AlbumArtist = 18;
inline constexpr int FileDate = 19;
inline constexpr int Bpm = 20;
inline constexpr int Disc = 22;
inline constexpr int BuiltInCount = 35;
// The custom sort pattern stands in the place of a column.
inline constexpr int CustomPattern = 99;
} // namespace ListColumn

namespace GroupMode {
inline constexpr int None = 0;
inline constexpr int Folder = 1;
inline constexpr int ArtistYearAlbum = 2;
inline constexpr int AlbumArtist = 3;
inline constexpr int Automatic = 4;
// Any other value groups by the custom grouping pattern.
inline constexpr int Custom = 99;
} // namespace GroupMode

// The definition texts of the 35 built-in columns, by column number.
const QStringList &BuiltInColumnTexts();

// The sort and group values of the list; the window fills them from its
// settings. The defaults are those of a fresh settings file.
struct SortSettings {
    int listSort = 3;      // a column number, or ListColumn::CustomPattern
    int listSortOrder = 1; // 1 ascending, -1 descending, 0 keep the present order once
    QString listSortPattern;
    int grouping = GroupMode::Folder;
    QString groupingPattern;
    bool natSorting = true; // natural order of digit runs in names and sort keys
    QString workPath;       // the opened folder; folder groups are relative to it
    // Definition text of every column by number (field or pattern first,
    // then tab-separated caption name and alignment for user columns).
    QStringList columns = BuiltInColumnTexts();
};

struct TMainSettings;

// The sort and group values of the main settings, for the list opened at
// WorkPath: the built-in columns followed by the user columns.
SortSettings SortSettingsFrom(const TMainSettings &main, const QString &workPath);
// Puts back into the main settings what the list's order commands change
// (sort column, direction, custom patterns, grouping), for the next save.
void StoreSortSettings(const SortSettings &settings, TMainSettings &main);

// The field (or pattern) a column shows: the first tab-separated item of its
// definition text; empty for column 0, the custom pattern and unknown columns.
QString ColumnField(const SortSettings &settings, int column);

// The automatic group of an entry for the sort column (fixed English texts).
QString AutoGroupKey(int column, const TMetaData &entry, const QString &workPath);
// The group key of an entry for grouping mode Mode; the automatic mode reads
// the entry's _sort, so that is set first.
QString GroupKeyOf(const TMetaData &entry, int mode, const SortSettings &settings);
// The sort key of an entry for the current sort column or pattern.
QString SortKeyOf(const TMetaData &entry, const SortSettings &settings);

// Computes _sort and _grp of every entry for grouping mode Mode, then sorts
// the list; with listSortOrder 0 the order is kept and the direction set
// back to ascending. The sort is stable.
void GroupFileList(FileList &list, SortSettings &settings, int mode);

// GroupFileList a piece at a time, for the end of a scan, so that the main
// thread is never held long: each Step works for about the time given and
// returns. The records take their keys (_sort, _grp) as the work goes; the
// list's order changes only in the step that ends the work, all at once.
// When the list changes between two steps (FileList::Revision), the work
// starts over. The list must outlive the job.
class RegroupJob {
public:
    RegroupJob(FileList &list, const SortSettings &settings, int mode);
    ~RegroupJob();
    RegroupJob(const RegroupJob &) = delete;
    RegroupJob &operator=(const RegroupJob &) = delete;
    // True once the list is grouped and sorted.
    bool Step(std::chrono::nanoseconds budget);
    bool Done() const { return done_; }

private:
    struct Work;
    FileList &list_;
    SortSettings settings_;
    int mode_;
    std::unique_ptr<Work> work_;
    bool done_ = false;
};

// What a regroup at the end of a scan can do while the scan still runs. The
// names stay as the walk listed them, so their ranks (FileList::NameRanks)
// are made meanwhile, a piece at a time; and each record the scan installs
// takes its sort and group keys soon after (FileList::PrepareKeys), so the
// regroup sets only the keys of entries changed since. A change to the names
// or the order meanwhile (FileList::NamesRevision) starts the ranking over
// and voids the keys set before it. The list must outlive the job.
class RegroupPrep {
public:
    RegroupPrep(FileList &list, const SortSettings &settings);
    ~RegroupPrep();
    RegroupPrep(const RegroupPrep &) = delete;
    RegroupPrep &operator=(const RegroupPrep &) = delete;
    // Works for about the time given; true when nothing is left to do for
    // now (records installed later give it more).
    bool Step(std::chrono::nanoseconds budget);

private:
    struct Work;
    FileList &list_;
    std::unique_ptr<Work> work_;
};

// The preparation for a regroup by Settings.
std::unique_ptr<RegroupPrep> PrepareRegroup(FileList &list, const SortSettings &settings);
// The same as the step function FileWorkerHooks::scanSideWork gives.
std::function<bool(std::chrono::nanoseconds)> RegroupPrepSteps(FileList &list, const SortSettings &settings);

// The order of two entries by their keys (_grp, then the sort column's
// comparer): negative when A comes first. Compares text by text; the list
// itself is sorted through SortKeyTable, which gives the same order.
int CompareFileEntries(const TMetaData &a, const TMetaData &b, const SortSettings &settings);

// The keys of a set of records for one sort, computed once: integers, and
// collation ranks for the texts.
class SortKeyTable {
public:
    // NameRanks, when given, holds the rank of each record's short name in
    // the order the settings ask for (FileList::NameRanks). Prepare, when
    // given, is called for each record just before its values are read.
    SortKeyTable(const std::vector<const TMetaData *> &records, const SortSettings &settings,
                 const std::vector<int64_t> *nameRanks = nullptr, const std::function<void(size_t)> &prepare = nullptr);
    // The keys of every entry of List (in list order), with the list's own
    // name ranks; Prepare may set each record's list keys (KeysOf) first.
    SortKeyTable(FileList &list, const SortSettings &settings,
                 const std::function<void(TMetaData &)> &prepare = nullptr);
    ~SortKeyTable();
    SortKeyTable(const SortKeyTable &) = delete;
    SortKeyTable &operator=(const SortKeyTable &) = delete;

    int Compare(size_t a, size_t b) const;
    // Positions of the records in sorted order, equal ones in their present order.
    std::vector<uint32_t> StableOrder() const;

private:
    // Filled by the builder in the source, a piece at a time when asked.
    friend struct SortKeyTableAccess;
    SortKeyTable();

    size_t count_ = 0;
    // Every record's keys packed into width_ 64-bit words (record-major),
    // directions folded in, so rows compare as plain numbers; the low bits
    // of the last word (indexMask_) hold the record's position.
    size_t width_ = 0;
    uint64_t indexMask_ = 0;
    int indexShift_ = 0;
    std::vector<uint64_t> keys_;
};

// The list export's comparers: by _sort alone (natural when asked, no
// direction, no tie-break) and by the shuffle number.
int CompareSortKeys(const TMetaData &a, const TMetaData &b, bool natural);
int CompareShuffleNumbers(const TMetaData &a, const TMetaData &b);

// The custom order dialog's patterns from up to three chosen field names (an
// empty choice adds nothing): "%F1%|%F2%|%F3%" for a sort,
// "%F1%[ - %F2%][ - %F3%]" for a grouping.
QString BuildCustomSortPattern(const QStringList &fields);
QString BuildCustomGroupPattern(const QStringList &fields);
// The choices the custom order dialog offers, (caption, field name) sorted by
// caption. LangText gives a language key's text, "(n/a)" when it has none.
std::vector<std::pair<QString, QString>> CustomOrderChoices(const std::function<QString(const QString &)> &langText);

// The commands that change the list's order. Each one leaves the list sorted
// and grouped; the window redraws it afterwards.
class ListOrder {
public:
    explicit ListOrder(const SortSettings &settings = SortSettings());
    ListOrder(const SortSettings &settings, uint64_t seed);

    SortSettings &Settings() { return settings_; }
    const SortSettings &Settings() const { return settings_; }

    // Groups and sorts by the current settings (the end of a scan).
    void Regroup(FileList &list) { GroupFileList(list, settings_, settings_.grouping); }
    // The same, a piece at a time (see RegroupJob); the settings are left
    // as Regroup leaves them.
    std::unique_ptr<RegroupJob> StartRegroup(FileList &list);
    // The next regroup keeps the present order (a playlist's own order).
    void KeepOrderOnce() { settings_.listSortOrder = 0; }
    // A left click on a column's header: the same column again reverses the
    // direction, another column sorts ascending; column 0 shuffles the
    // entries on view.
    void HeaderClick(FileList &list, int column, const std::vector<EntryId> &onView);
    // An item of the sort menu: the last column showing that field, else the
    // shuffle column, clicked.
    void SortByField(FileList &list, const QString &field, const std::vector<EntryId> &onView);
    void Reverse(FileList &list);
    void SetGrouping(FileList &list, int mode);
    void ApplyCustomSort(FileList &list, const QString &pattern);
    void ApplyCustomGrouping(FileList &list, const QString &pattern);
    // Gives the entries on view a random shuffle number (0 to 99) and an
    // empty group key and sorts the list by the numbers, ties at random.
    void Shuffle(FileList &list, const std::vector<EntryId> &onView);

private:
    SortSettings settings_;
    std::mt19937_64 random_;
};
