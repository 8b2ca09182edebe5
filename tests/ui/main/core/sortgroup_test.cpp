/*
 * Checks how a FileList is sorted and grouped, at once and in timed steps. Most tests fill a list
 * by adding names, asking for the pending reads and installing a record for each, then regroup it
 * and read back short names and group keys. The comparer tests hold the packed keys of
 * SortKeyTable to the record-by-record answer of CompareFileEntries. The step tests drive
 * RegroupJob and RegroupPrep with tiny time budgets, change the list in between, and expect what a
 * single Regroup of the same records gives.
 */
#include "ui/main/core/sortgroup.h"

#include "metadata/metadata.h"
#include "script/textutil.h"
#include "ui/main/core/mainsettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>

namespace {

// Holds bare pointers, so the texts must outlive the call of fill. Literals do; names built at run
// time need a store that no longer changes.
struct FakeEntry {
    const char *name;
    std::vector<std::pair<const char *, const char *>> fields;
};

// A list of read entries made from (full name, fields).
void fill(FileList &list, const std::vector<FakeEntry> &entries)
{
    // Names go in first, because the read requests built from them carry the id and version that
    // InstallRecord needs to place a record.
    for (const FakeEntry &s : entries) {
        list.ListFlood(QString::fromUtf8(s.name));
    }
    const std::vector<ReadRequest> reads = list.PendingReads(CurrentReadStamp());
    // Request i is taken to belong to entries[i]. That holds for a list that was empty before and
    // whose requests come back in the order the names were added.
    for (size_t i = 0; i < reads.size(); ++i) {
        auto md = std::make_unique<TMetaData>();
        md->SetFileName(reads[i].fileName);
        for (const auto &[k, v] : entries[i].fields) {
            md->SetValue(QString::fromUtf8(k), QString::fromUtf8(v));
        }
        // The same stamp PendingReads was asked with, so the record counts as read under the
        // current settings.
        md->_tag = CurrentReadStamp();
        list.InstallRecord(reads[i].id, reads[i].version, std::move(md));
    }
}

QStringList shortNames(const FileList &list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i) {
        out.append(list.Record(i).ShortName());
    }
    return out;
}

QStringList groups(const FileList &list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i) {
        out.append(list.Record(i)._grp);
    }
    return out;
}

// In list order. The ordering tests pass the result as the rows on view, and the shuffle test
// takes one id out to play a filtered row.
std::vector<EntryId> allIds(const FileList &list)
{
    std::vector<EntryId> ids;
    for (int i = 0; i < list.Count(); ++i) {
        ids.push_back(list.At(i).id);
    }
    return ids;
}

// Tests that do group either change the grouping field afterwards or hand GroupFileList a mode of
// its own.
SortSettings ungrouped(int column, int order = 1)
{
    SortSettings s;
    s.grouping = GroupMode::None;
    s.listSort = column;
    s.listSortOrder = order;
    return s;
}

QStringList names(std::initializer_list<const char *> l)
{
    QStringList out;
    for (const char *s : l) {
        out.append(QString::fromUtf8(s));
    }
    return out;
}

} // namespace

// The direction turns the albums round but leaves disc and track ascending inside them. Disc
// weighs more than track: y10 with no disc comes before y2 on disc 1, and track 1 of disc 2 comes
// last.
TEST(Sorting, AlbumOrderKeepsTracksAscendingWhileAlbumsReverse)
{
    FileList list;
    fill(list, {{"/m/x10.mp3", {{"ALBUM", "Beta"}, {"TRACK", "10"}}},
                {"/m/x2.mp3", {{"ALBUM", "Beta"}, {"TRACK", "2"}}},
                {"/m/y10.mp3", {{"ALBUM", "alpha"}, {"TRACK", "10"}}},
                {"/m/y2.mp3", {{"ALBUM", "alpha"}, {"TRACK", "2"}, {"DISC", "1"}}},
                {"/m/y1d2.mp3", {{"ALBUM", "Alpha"}, {"TRACK", "1"}, {"DISC", "2"}}}});
    SortSettings s = ungrouped(ListColumn::Album, 1);
    GroupFileList(list, s, s.grouping);
    // "alpha" and "Alpha" are one album; disc 0 (none) before 1 before 2.
    EXPECT_EQ(shortNames(list), names({"y10.mp3", "y2.mp3", "y1d2.mp3", "x2.mp3", "x10.mp3"}));
    // Sorts the list as the first pass left it, so the expected rows show the two albums changing
    // places as whole blocks.
    s.listSortOrder = -1;
    GroupFileList(list, s, s.grouping);
    EXPECT_EQ(shortNames(list), names({"x2.mp3", "x10.mp3", "y10.mp3", "y2.mp3", "y1d2.mp3"}));
}

// The number decides first and the text only among equal numbers. f, c, b and a all count as 0 and
// fall into the order empty, A1, A10, B2; then come 3 and 12. No two entries are equal, so
// descending gives the exact mirror image.
TEST(Sorting, TrackAndDiscFallBackToNaturalTextOrder)
{
    FileList list;
    fill(list, {{"/m/a.mp3", {{"TRACK", "B2"}}},
                {"/m/b.mp3", {{"TRACK", "A10"}}},
                {"/m/c.mp3", {{"TRACK", "A1"}}},
                {"/m/d.mp3", {{"TRACK", "3"}}},
                {"/m/e.mp3", {{"TRACK", "12"}}},
                {"/m/f.mp3", {}}});
    SortSettings s = ungrouped(ListColumn::Track);
    for (bool natural : {true, false}) {
        // Texts that are no number count as 0 and are compared naturally,
        // whatever the natural-sort setting says.
        s.natSorting = natural;
        s.listSortOrder = 1;
        GroupFileList(list, s, s.grouping);
        EXPECT_EQ(shortNames(list), names({"f.mp3", "c.mp3", "b.mp3", "a.mp3", "d.mp3", "e.mp3"}));
        s.listSortOrder = -1;
        GroupFileList(list, s, s.grouping);
        EXPECT_EQ(shortNames(list), names({"e.mp3", "d.mp3", "a.mp3", "b.mp3", "c.mp3", "f.mp3"}));
    }
    // Disc works the same way.
    FileList discs;
    // B and A both count as 0 and so stand before the real disc 2, with A before B by their text.
    fill(discs, {{"/m/a.mp3", {{"DISC", "B"}}}, {"/m/b.mp3", {{"DISC", "2"}}}, {"/m/c.mp3", {{"DISC", "A"}}}});
    SortSettings d = ungrouped(ListColumn::Disc);
    GroupFileList(discs, d, d.grouping);
    EXPECT_EQ(shortNames(discs), names({"c.mp3", "a.mp3", "b.mp3"}));
}

TEST(Sorting, BpmComparesTheFirstWordAndPutsEmptyLast)
{
    FileList list;
    // The last value is one more than a signed 32-bit integer can hold. It ends up beside the
    // empty one and the word, so d, e and f tie and follow by name.
    fill(list, {{"/m/d.mp3", {}},
                {"/m/c.mp3", {{"BPM", "128"}}},
                {"/m/b.mp3", {{"BPM", "128.5"}}},
                {"/m/e.mp3", {{"BPM", "fast"}}},
                {"/m/a.mp3", {{"BPM", "90"}}},
                {"/m/f.mp3", {{"BPM", "2147483648"}}}});
    SortSettings s = ungrouped(ListColumn::Bpm);
    GroupFileList(list, s, s.grouping);
    // 128.5 and 128 are equal (ties by name); empty, words and numbers out
    // of range count as 10000.
    EXPECT_EQ(shortNames(list), names({"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3", "f.mp3"}));
}

TEST(Sorting, FileDatesWithinTheToleranceCompareEqual)
{
    FileList list;
    fill(list, {{"/m/b.mp3", {}}, {"/m/a.mp3", {}}, {"/m/c.mp3", {}}});
    // A step of 0.864 s is 0.00001 of a day. The 0.3 s between b and a is about a third of a step,
    // while the 2 s to c is more than two steps, so c must come out as different.
    const double day = 45000.5;
    list.KeysOf(0).Date = day;                 // b
    list.KeysOf(1).Date = day + 0.3 / 86400.0; // a: 0.3 s later, same step of 0.864 s
    list.KeysOf(2).Date = day - 2.0 / 86400.0; // c: 2 s earlier
    SortSettings s = ungrouped(ListColumn::FileDate);
    GroupFileList(list, s, s.grouping);
    // Equal dates keep their order (no tie-break by name).
    EXPECT_EQ(shortNames(list), names({"c.mp3", "b.mp3", "a.mp3"}));
    // The list now reads c, b, a, so positions 1 and 2 are the two entries with equal dates.
    EXPECT_EQ(CompareFileEntries(list.Record(1), list.Record(2), s), 0);
    // Descending moves c to the end, but b stays before a: equal entries keep the order they had,
    // they are not mirrored.
    s.listSortOrder = -1;
    GroupFileList(list, s, s.grouping);
    EXPECT_EQ(shortNames(list), names({"b.mp3", "a.mp3", "c.mp3"}));
}

// The file name direction works inside the groups only. "alpha" and "Alpha" count as one group, so
// 3 and 2 run descending by name within it, yet each row keeps its own spelling in _grp. Entry 4
// has an artist but no album artist, so its key is empty and comes first.
TEST(Sorting, GroupsRunAscendingCaseInsensitiveInBothDirections)
{
    FileList list;
    fill(list, {{"/m/1.mp3", {{"ALBUMARTIST", "beta"}}},
                {"/m/2.mp3", {{"ALBUMARTIST", "Alpha"}}},
                {"/m/3.mp3", {{"ALBUMARTIST", "alpha"}}},
                {"/m/4.mp3", {{"ARTIST", "no album artist"}}}});
    SortSettings s = ungrouped(ListColumn::FileName, -1);
    s.grouping = GroupMode::AlbumArtist; // "Artist" in the menu groups by the album artist
    GroupFileList(list, s, s.grouping);
    EXPECT_EQ(shortNames(list), names({"4.mp3", "3.mp3", "2.mp3", "1.mp3"}));
    EXPECT_EQ(groups(list), names({"", "alpha", "Alpha", "beta"}));
}

TEST(Grouping, ModesGiveTheirKeys)
{
    FileList list;
    fill(list, {{"/music/Rock/a.mp3", {{"ARTIST", "Art"}, {"ALBUM", "Alb"}, {"YEAR", "1999"}}},
                {"/MUSIC/x/b.mp3", {{"ALBUMARTIST", "AA"}, {"ARTIST", "Art"}}}});
    SortSettings s = ungrouped(ListColumn::FileName);
    // The second file lies under /MUSIC/, so the folder case also shows that the work path is cut
    // off without regard to case, leaving "x/".
    s.workPath = QStringLiteral("/music/");
    struct Case {
        int mode;
        const char *pattern;
        QStringList keys;
    };
    // In the artist, year and album mode the album artist takes the artist's place where there is
    // one, and a missing part goes together with its separator: b gives plain "AA". The bracketed
    // part of the custom pattern disappears the same way when the album is missing. The bare mode
    // number 7 also takes its key from the pattern.
    const Case cases[] = {
        {GroupMode::None, "", names({"", ""})},
        {GroupMode::Folder, "", names({"Rock/", "x/"})},
        {GroupMode::ArtistYearAlbum, "", names({"Art - 1999 - Alb", "AA"})},
        {GroupMode::AlbumArtist, "", names({"", "AA"})},
        {GroupMode::Custom, "%artist%[ - %album%]", names({"Art - Alb", "Art"})},
        {7, "%year%", names({"1999", ""})},
    };
    for (const Case &c : cases) {
        s.groupingPattern = QString::fromUtf8(c.pattern);
        // The mode argument decides here; s.grouping stays at None throughout.
        GroupFileList(list, s, c.mode);
        // Looked up by name because each pass may reorder the list, so positions do not carry over
        // from one case to the next.
        std::map<QString, QString> byName;
        for (int i = 0; i < list.Count(); ++i) {
            byName[list.Record(i).ShortName()] = list.Record(i)._grp;
        }
        EXPECT_EQ(byName[QStringLiteral("a.mp3")], c.keys[0]) << c.mode;
        EXPECT_EQ(byName[QStringLiteral("b.mp3")], c.keys[1]) << c.mode;
    }
}

TEST(Grouping, AutomaticBucketsFollowTheSortColumn)
{
    struct Case {
        int column;
        int64_t value;
        const char *key;
    };
    // The values sit on both sides of each limit, since the limits do not all fall the same way.
    // Exactly 60000 ms is already Medium and exactly 300000 is already Long, but exactly 600000 is
    // still Long and only 600001 is Very long. Likewise 192 kbps and 10485760 bytes still belong
    // to the middle bucket.
    const Case cases[] = {
        {ListColumn::Length, 59999, "Short (< 1 min)"},
        {ListColumn::Length, 60000, "Medium (1 - 5 min)"},
        {ListColumn::Length, 299999, "Medium (1 - 5 min)"},
        {ListColumn::Length, 300000, "Long (5 - 10 min)"},
        {ListColumn::Length, 600000, "Long (5 - 10 min)"},
        {ListColumn::Length, 600001, "Very long (> 10 min)"},
        {ListColumn::Bitrate, 127, "Low (< 128kbps)"},
        {ListColumn::Bitrate, 128, "Medium (128 - 192 kbps)"},
        {ListColumn::Bitrate, 192, "Medium (128 - 192 kbps)"},
        {ListColumn::Bitrate, 193, "High (> 192 kbps)"},
        {ListColumn::Bitrate, 384, "High (> 192 kbps)"},
        {ListColumn::Bitrate, 400, "LossLess"},
        {ListColumn::FileSize, 1048575, "Small (< 1 MB)"},
        {ListColumn::FileSize, 1048576, "Medium (1 - 10 MB)"},
        {ListColumn::FileSize, 10485760, "Medium (1 - 10 MB)"},
        {ListColumn::FileSize, 10485761, "Large (> 10 MB)"},
        {ListColumn::Samplerate, 44100, "44100 Hz"},
    };
    for (const Case &c : cases) {
        // Every numeric field gets the same value, so one loop serves all four columns and the
        // column alone decides which field counts.
        TMetaData md;
        md.Time = c.value;
        md.Bitrate = int32_t(c.value);
        md.Size = c.value;
        md.Samplerate = int32_t(c.value);
        EXPECT_EQ(AutoGroupKey(c.column, md, QString()), QString::fromUtf8(c.key)) << c.column << " " << c.value;
    }

    struct TextCase {
        int column;
        const char *name;
        const char *title;
        const char *key;
    };
    // Names and titles group by their first character: digits share one key and letters are raised
    // to upper case. The four-byte character takes two QChar units, so a key cut after one unit
    // would be half a character. An empty title gives an empty key and does not fall back on the
    // file name.
    const TextCase texts[] = {
        {ListColumn::FileName, "/m/1 intro.mp3", "", "0-9"},
        {ListColumn::FileName, "/m/émile.mp3", "", "É"},
        {ListColumn::FileName, "/m/\xF0\x9D\x90\x80x.mp3", "", "\xF0\x9D\x90\x80"},
        {ListColumn::Title, "/m/a.mp3", "", ""},
        {ListColumn::Title, "/m/a.mp3", "7 Seas", "0-9"},
        {ListColumn::Title, "/m/a.mp3", "zebra", "Z"},
        {ListColumn::Track, "/m/a.mp3", "zebra", ""},
        {ListColumn::Disc, "/m/a.mp3", "zebra", ""},
        {ListColumn::FilePath, "/music/a/b.mp3", "", "a/"},
    };
    for (const TextCase &c : texts) {
        TMetaData md;
        md.SetFileName(QString::fromUtf8(c.name));
        md.SetValue(QStringLiteral("TITLE"), QString::fromUtf8(c.title));
        EXPECT_EQ(AutoGroupKey(c.column, md, QStringLiteral("/music/")), QString::fromUtf8(c.key)) << c.name;
    }

    // Sorted by Track, the automatic grouping makes one group with an empty key.
    FileList list;
    fill(list, {{"/m/a.mp3", {{"TRACK", "2"}}}, {"/m/b.mp3", {{"TRACK", "1"}}}});
    SortSettings s = ungrouped(ListColumn::Track);
    // The mode passed here overrides the None in s. With both keys empty the two rows form one
    // group, so the track order runs through the whole list.
    GroupFileList(list, s, GroupMode::Automatic);
    EXPECT_EQ(groups(list), names({"", ""}));
    EXPECT_EQ(shortNames(list), names({"b.mp3", "a.mp3"}));
    // Any other column groups by the sort key itself.
    s.listSort = ListColumn::Artist;
    // Position 0 is b.mp3 by now, because the sort by track moved it up. It gets the artist, and
    // a.mp3 with its empty key comes first in the next grouping.
    list.KeysOf(0).SetValue(QStringLiteral("ARTIST"), QStringLiteral("Zed"));
    GroupFileList(list, s, GroupMode::Automatic);
    EXPECT_EQ(groups(list), names({"", "Zed"}));
}

TEST(Ordering, PlaylistOrderIsKeptOnceThenHeaderClicksSort)
{
    FileList list;
    fill(list, {{"/m/c.mp3", {}}, {"/m/a.mp3", {}}, {"/m/b.mp3", {}}});
    ListOrder order(ungrouped(ListColumn::FileName), 1);
    // Holds for the next Regroup only. The rows stay as they were added, while the direction in
    // the settings reads 1 afterwards, so the following click on the same column turns it to
    // descending.
    order.KeepOrderOnce();
    order.Regroup(list);
    EXPECT_EQ(shortNames(list), names({"c.mp3", "a.mp3", "b.mp3"}));
    EXPECT_EQ(order.Settings().listSortOrder, 1);
    const std::vector<EntryId> onView = allIds(list);

    // The current sort column again: descending; again: ascending.
    order.HeaderClick(list, ListColumn::FileName, onView);
    EXPECT_EQ(shortNames(list), names({"c.mp3", "b.mp3", "a.mp3"}));
    order.HeaderClick(list, ListColumn::FileName, onView);
    EXPECT_EQ(shortNames(list), names({"a.mp3", "b.mp3", "c.mp3"}));
    // Leaves the direction at -1, which makes the next click meaningful: a new column has to set
    // it back to 1 and not inherit it.
    order.Reverse(list);
    EXPECT_EQ(order.Settings().listSortOrder, -1);
    // Another column sorts ascending.
    list.KeysOf(2).SetValue(QStringLiteral("TITLE"), QStringLiteral("zz")); // a.mp3
    order.HeaderClick(list, ListColumn::Title, onView);
    EXPECT_EQ(order.Settings().listSort, ListColumn::Title);
    EXPECT_EQ(order.Settings().listSortOrder, 1);
    EXPECT_EQ(shortNames(list), names({"b.mp3", "c.mp3", "a.mp3"}));

    // The sort menu picks the column by its field, "shuffle" the shuffle column.
    order.SortByField(list, QStringLiteral("FILENAME"), onView);
    EXPECT_EQ(order.Settings().listSort, ListColumn::FileName);
    order.SortByField(list, QStringLiteral("filename"), onView);
    EXPECT_EQ(order.Settings().listSortOrder, -1);
    // Shuffling does not stay behind as a sort: the settings return to the file name, ascending,
    // even though the direction was -1 just before.
    order.SortByField(list, QStringLiteral("shuffle"), onView);
    EXPECT_EQ(order.Settings().listSort, ListColumn::FileName);
    EXPECT_EQ(order.Settings().listSortOrder, 1);
}

// Two hundred rows in one folder are shuffled on lists built anew for each call, so the outcome
// can depend only on the seed and on whether the first row is hidden.
TEST(Ordering, ShuffleIsASeededPermutationOfTheRowsOnView)
{
    std::vector<FakeEntry> entries;
    std::vector<std::string> store;
    for (int i = 0; i < 200; ++i) {
        store.push_back("/m/" + std::to_string(1000 + i) + ".mp3");
    }
    // A second loop, because pointers taken while store still grew could dangle: growing moves the
    // strings, and a short string may keep its characters inside the object itself.
    for (const std::string &n : store) {
        entries.push_back({n.c_str(), {}});
    }
    auto shuffled = [&](uint64_t seed, bool hideFirst) {
        FileList list;
        fill(list, entries);
        SortSettings s = ungrouped(ListColumn::FileName);
        s.grouping = GroupMode::Folder;
        ListOrder order(s, seed);
        order.Regroup(list);
        std::vector<EntryId> onView = allIds(list);
        if (hideFirst) {
            // Both halves are needed to play a filtered row: the negative number in the record,
            // and its id missing from the rows on view.
            list.KeysOf(0)._idx = -5; // filtered out: keeps its number and group
            onView.erase(onView.begin());
        }
        order.HeaderClick(list, ListColumn::Shuffle, onView);
        EXPECT_EQ(order.Settings().listSort, ListColumn::FileName);
        for (int i = 0; i < list.Count(); ++i) {
            const int32_t idx = list.Record(i)._idx;
            // The numbers lie between 0 and 99, so among 200 rows some must repeat. The rows have
            // to stand in ascending order of these numbers, equal ones side by side.
            EXPECT_TRUE((idx >= 0 && idx <= 99) || idx == -5);
            if (i > 0) {
                EXPECT_LE(list.Record(i - 1)._idx, idx);
            }
        }
        return std::make_pair(shortNames(list), groups(list));
    };
    const auto [a, groupsA] = shuffled(7, false);
    const auto [b, groupsB] = shuffled(7, false);
    const auto [c, groupsC] = shuffled(8, false);
    EXPECT_EQ(a, b);
    // Another seed must lead somewhere else; otherwise a shuffle that ignored its seed would pass
    // the check above.
    EXPECT_NE(a, c);
    QStringList sorted = a;
    sorted.sort();
    EXPECT_EQ(sorted.size(), 200);
    // With 200 names and no duplicates, nothing was lost or doubled, so the result is a true
    // permutation of the rows.
    EXPECT_EQ(sorted.removeDuplicates(), 0);
    // The list was grouped by folder before the shuffle. The keys of the rows on view have to be
    // cleared, or the folder would still show as a group.
    for (const QString &g : groupsA) {
        EXPECT_TRUE(g.isEmpty());
    }
    // Few entries keep a neighbour from the sorted order.
    int kept = 0;
    for (int i = 1; i < a.size(); ++i) {
        kept += a[i - 1].toInt() + 1 == a[i].toInt() ? 1 : 0;
    }
    EXPECT_LT(kept, 20);

    const auto [h, groupsH] = shuffled(7, true);
    // Its -5 is below any shuffled number, so the hidden row comes first. It also keeps the folder
    // key that the shuffle cleared on the rows on view.
    EXPECT_EQ(h.first(), QStringLiteral("1000.mp3"));
    EXPECT_EQ(groupsH.first(), QStringLiteral("/m/"));
}

TEST(CustomOrder, PatternsFromTheChosenFields)
{
    struct Case {
        QStringList fields;
        const char *sort;
        const char *group;
    };
    // The separator belongs to the level, not to the number of fields chosen: levels after the
    // first bring theirs along even when the first is empty, as in "|%ALBUM%". An empty level in
    // the middle leaves nothing behind, so no doubled separator appears.
    const Case cases[] = {
        {names({"ARTIST", "ALBUM", "TRACK"}), "%ARTIST%|%ALBUM%|%TRACK%", "%ARTIST%[ - %ALBUM%][ - %TRACK%]"},
        {names({"ARTIST", "", "TRACK"}), "%ARTIST%|%TRACK%", "%ARTIST%[ - %TRACK%]"},
        {names({"", "ALBUM", ""}), "|%ALBUM%", "[ - %ALBUM%]"},
        {names({"", "", ""}), "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(BuildCustomSortPattern(c.fields), QString::fromUtf8(c.sort));
        EXPECT_EQ(BuildCustomGroupPattern(c.fields), QString::fromUtf8(c.group));
    }

    // Only the second level chosen: every key begins with " - ".
    FileList list;
    fill(list, {{"/m/a.mp3", {{"ALBUM", "One"}}}, {"/m/b.mp3", {{"ALBUM", "Two"}}}});
    ListOrder order(ungrouped(ListColumn::FileName), 1);
    order.ApplyCustomGrouping(list, BuildCustomGroupPattern(names({"", "ALBUM", ""})));
    EXPECT_EQ(order.Settings().grouping, GroupMode::Custom);
    EXPECT_EQ(groups(list), names({" - One", " - Two"}));

    // A custom sort keeps the direction.
    order.Reverse(list);
    order.ApplyCustomSort(list, BuildCustomSortPattern(names({"ALBUM"})));
    EXPECT_EQ(order.Settings().listSort, ListColumn::CustomPattern);
    order.SetGrouping(list, GroupMode::None);
    EXPECT_EQ(shortNames(list), names({"b.mp3", "a.mp3"}));
    // _sort holds the value the pattern gave for this record, not the pattern itself.
    EXPECT_EQ(list.Record(0)._sort, QStringLiteral("Two"));
}

TEST(CustomOrder, ChoicesUseTheLanguageCaptions)
{
    // Stands in for the language file. A key without a caption gives "(n/a)", and the choice then
    // shows the field's own name, as _BITRATE and FILEPATH do below.
    const auto lang = [](const QString &key) {
        if (key == QStringLiteral("str_field_ALBUM")) {
            return QStringLiteral("Album");
        }
        if (key == QStringLiteral("str_field_TITLE") || key == QStringLiteral("str_field_TITLESORT")) {
            return QStringLiteral("Title"); // a later name with the same caption wins
        }
        return QStringLiteral("(n/a)");
    };
    const auto choices = CustomOrderChoices(lang);
    std::map<QString, QString> byCaption(choices.begin(), choices.end());
    // The map would swallow a repeated caption, so equal sizes prove that no caption is offered
    // twice.
    EXPECT_EQ(byCaption.size(), choices.size());
    EXPECT_EQ(byCaption[QStringLiteral("Album")], QStringLiteral("ALBUM"));
    EXPECT_EQ(byCaption[QStringLiteral("Title")], QStringLiteral("TITLESORT"));
    EXPECT_EQ(byCaption.count(QStringLiteral("IGNORE")), 0u);
    EXPECT_EQ(byCaption.count(QStringLiteral("_BITRATE_TYPE")), 0u); // "_" past the first character
    EXPECT_EQ(byCaption[QStringLiteral("_BITRATE")], QStringLiteral("_BITRATE"));
    EXPECT_EQ(byCaption[QStringLiteral("FILEPATH")], QStringLiteral("FILEPATH"));
    EXPECT_EQ(byCaption.count(QStringLiteral("FILENAMEEXT")), 0u); // past the 94 offered names
    // The last argument turns natural sorting off: the choices are ordered by plain name
    // comparison of their captions. Comparing neighbours is enough for an ordering that is
    // transitive.
    for (size_t i = 1; i < choices.size(); ++i) {
        EXPECT_LE(CompareNames(choices[i - 1].first, choices[i].first, false), 0);
    }
}

// Random records over the values that trouble comparers: numbers and
// non-numbers, case and accent variants, equal and near dates, empty values.
TEST(Comparers, AreStrictWeakOrderingsThatAgreeWithTheTextComparison)
{
    // A fixed seed repeats the same records from run to run. The standard fixes the engine's
    // numbers but not how a uniform distribution maps them, so another standard library may draw
    // other records.
    std::mt19937 rng(20261217);
    auto pick = [&](std::initializer_list<const char *> l) {
        std::uniform_int_distribution<size_t> d(0, l.size() - 1);
        return QString::fromUtf8(*(l.begin() + d(rng)));
    };
    // Owned and bare pointers go side by side. When owned grows it moves the unique_ptrs and not
    // the records, so the bare pointers stay valid.
    std::vector<std::unique_ptr<TMetaData>> owned;
    std::vector<const TMetaData *> records;
    // The transitivity check is cubic. 28 records make 21952 triples for each of 152 settings (38
    // columns, two directions, natural or not), about 3.3 million in all; doubling the records
    // would take eight times as long.
    for (int i = 0; i < 28; ++i) {
        auto md = std::make_unique<TMetaData>();
        md->SetFileName(pick({"/a/", "/A/", "/b/c/", "/b/"}) +
                        pick({"track 2.mp3", "Track 10.mp3", "track 02.mp3", "éclair.mp3", "eclair.mp3", "x.mp3",
                              "1.flac", "b-side.ogg", "b side.ogg", "\xF0\x9D\x90\x80.mp3"}));
        md->SetValue(QStringLiteral("TRACK"),
                     pick({"", "1", "01", "2", "10", "A1", "a1", "B2", "-3", "x", "2/12", "0"}));
        md->SetValue(QStringLiteral("DISC"), pick({"", "1", "2", "B", "01"}));
        md->SetValue(QStringLiteral("ALBUM"), pick({"", "Alpha", "alpha", "ALPHA ", "Beta", "Élan", "elan"}));
        md->SetValue(QStringLiteral("ALBUMARTIST"), pick({"", "Various", "various", "Zed"}));
        md->SetValue(QStringLiteral("YEAR"), pick({"", "1999", "2001", "99"}));
        md->SetValue(QStringLiteral("BPM"), pick({"", "128", "128.5", "90", "fast", " 70"}));
        md->SetValue(QStringLiteral("ARTIST"), pick({"", "ABBA", "abba", "Ace 2", "Ace 10"}));
        md->Tagver = pick({"", "ID3v2.3", "APE", "id3v2.3"});
        md->PicParam = pick({"", "JPEG 500x500", "JPEG 1000x1000", "PNG 50x50"});
        md->Mode = pick({"Stereo", "stereo", "Mono", ""});
        md->Codec = pick({"FLAC", "MPEG 1 Layer III", "flac"});
        md->Time = std::uniform_int_distribution<int>(0, 4)(rng) * 150000;
        md->Bitrate = std::uniform_int_distribution<int>(120, 124)(rng);
        // Shifting by 40 leaves the lower 32 bits at zero, so a comparison that cut sizes down to
        // 32 bits would take all of them as equal.
        md->Size = std::uniform_int_distribution<int64_t>(0, 3)(rng) << 40;
        md->Samplerate = pick({"44100", "48000"}).toInt();
        // Dates spread across step borders: some within 0.43 s of each other.
        md->Date = 45000.0 + double(std::uniform_int_distribution<int>(0, 6)(rng)) * 0.3 / 86400.0;
        // Group and sort keys are set by hand because no grouping runs here; both comparers read
        // them from the records as they are.
        md->_grp = pick({"", "g", "G", "h"});
        md->_sort = pick({"", "a2", "A10", "b", "é", "e"});
        records.push_back(md.get());
        owned.push_back(std::move(md));
    }
    const size_t n = records.size();
    std::vector<int> columns;
    for (int c = 0; c <= 36; ++c) {
        columns.push_back(c);
    }
    columns.push_back(ListColumn::CustomPattern);
    for (int column : columns) {
        for (int order : {1, -1}) {
            for (bool natural : {true, false}) {
                SortSettings s;
                s.listSort = column;
                s.listSortOrder = order;
                s.natSorting = natural;
                const SortKeyTable table(records, s);
                // The results of all pairs are kept, so the cubic loop below only looks numbers
                // up.
                std::vector<std::vector<int>> c(n, std::vector<int>(n));
                for (size_t a = 0; a < n; ++a) {
                    for (size_t b = 0; b < n; ++b) {
                        c[a][b] = table.Compare(a, b);
                        // The value itself must match, not just its sign, and so the packed keys
                        // and the texts can stand in for each other anywhere.
                        const int text = CompareFileEntries(*records[a], *records[b], s);
                        ASSERT_EQ(c[a][b], text) << "column " << column << " order " << order << " natural " << natural
                                                 << " records " << a << ", " << b;
                    }
                    ASSERT_EQ(c[a][a], 0);
                }
                for (size_t a = 0; a < n; ++a) {
                    for (size_t b = 0; b < n; ++b) {
                        // Swapping the two records must give the exact opposite, which also rules
                        // out both claiming to come first.
                        ASSERT_EQ(c[a][b], -c[b][a]);
                        for (size_t d = 0; d < n; ++d) {
                            // Transitive, and so is "neither comes first".
                            if (c[a][b] < 0 && c[b][d] < 0) {
                                ASSERT_LT(c[a][d], 0) << "column " << column;
                            }
                            if (c[a][b] == 0 && c[b][d] == 0) {
                                ASSERT_EQ(c[a][d], 0) << "column " << column;
                            }
                        }
                    }
                }
                // Neighbours are enough here, since the loops above have just shown that the order
                // carries over from pair to pair. Equal neighbours must stand by ascending index,
                // which is what makes the order stable.
                const std::vector<uint32_t> sorted = table.StableOrder();
                for (size_t k = 1; k < sorted.size(); ++k) {
                    ASSERT_LE(c[sorted[k - 1]][sorted[k]], 0);
                    if (c[sorted[k - 1]][sorted[k]] == 0) {
                        ASSERT_LT(sorted[k - 1], sorted[k]); // stable
                    }
                }
            }
        }
    }
}

TEST(Comparers, NameKeysOrderAsCompareNames)
{
    // Holds case and accent variants, digits with leading zeros, separators, and characters that
    // may carry little or no weight in a comparison. The two long numbers exceed 64 bits, so digit
    // runs cannot be ordered by converting them to an integer.
    const QStringList texts = names({"",
                                     "a",
                                     "A",
                                     "á",
                                     "b",
                                     "a2",
                                     "a10",
                                     "A02",
                                     "a 2",
                                     "a-2",
                                     "a_2",
                                     "ß",
                                     "ss",
                                     "Straße",
                                     "strasse",
                                     "file9",
                                     "file10",
                                     "file010",
                                     "Ölfass",
                                     "Zebra",
                                     "zebra",
                                     "\xE2\x80\x8B",
                                     "\x01",
                                     "日本",
                                     "\xF0\x9D\x90\x80",
                                     "999999999999999999999",
                                     "1000000000000000000000",
                                     "x.mp3",
                                     "x1.mp3",
                                     "X.MP3"});
    for (bool natural : {true, false}) {
        std::vector<std::string> keys;
        for (const QString &t : texts) {
            // A fresh string for each text, since the function appends to what is already there.
            std::string k;
            if (!t.isEmpty()) {
                AppendNameSortKey(t, natural, k);
            }
            keys.push_back(k);
        }
        for (qsizetype a = 0; a < texts.size(); ++a) {
            for (qsizetype b = 0; b < texts.size(); ++b) {
                const int expected = CompareNames(texts[a], texts[b], natural);
                int byKey = 0;
                if (texts[a].isEmpty() || texts[b].isEmpty()) {
                    // An empty text gets no key, so it is ordered by emptiness alone: two empty
                    // ones are equal, and an empty one comes before anything else.
                    byKey = texts[a].isEmpty() == texts[b].isEmpty() ? 0 : (texts[a].isEmpty() ? -1 : 1);
                } else {
                    // std::string compares its bytes as unsigned, so bytes above 127 come after
                    // ASCII. Its result can be any negative or positive number and is brought down
                    // to -1, 0 or 1 to match CompareNames.
                    const int c = keys[size_t(a)].compare(keys[size_t(b)]);
                    byKey = c < 0 ? -1 : (c > 0 ? 1 : 0);
                }
                EXPECT_EQ(byKey, expected)
                    << natural << " '" << texts[a].toStdString() << "' vs '" << texts[b].toStdString() << "'";
            }
        }
    }
    // The loops only show that keys and comparison agree. This pins the comparison itself: 9 comes
    // before 10 as a number, though "9" comes after "1" as text.
    EXPECT_LT(CompareNames(QStringLiteral("file9"), QStringLiteral("file10"), true), 0);
}

TEST(Sorting, RenamedAndReplacedEntriesSortUnderTheirNewNames)
{
    // The list keeps the names' ranks between sorts: a rename or a record
    // under another name must not sort by the old one.
    FileList list;
    fill(list, {{"/m/b.mp3", {}}, {"/m/c.mp3", {}}, {"/m/d.mp3", {}}});
    ListOrder order(ungrouped(ListColumn::FileName), 1);
    order.Regroup(list);
    EXPECT_EQ(shortNames(list), names({"b.mp3", "c.mp3", "d.mp3"}));

    list.UpdateListItem(QStringLiteral("/m/d.mp3"), QStringLiteral("/m/a.mp3"), false, true);
    order.Regroup(list);
    EXPECT_EQ(shortNames(list), names({"a.mp3", "b.mp3", "c.mp3"}));

    auto md = std::make_unique<TMetaData>();
    md->SetFileName(QStringLiteral("/m/z.mp3"));
    // Position 0 is the entry just renamed to a.mp3. Its id stays while the record brings the name
    // z.mp3, so the row has to move from first to last.
    list.ReplaceRecord(list.At(0).id, std::move(md));
    order.Regroup(list);
    EXPECT_EQ(shortNames(list), names({"b.mp3", "c.mp3", "z.mp3"}));

    // Has a name but no record installed through a read, and must still take its place between b
    // and c.
    list.ListFlood(QStringLiteral("/m/bb.mp3"));
    order.Regroup(list);
    EXPECT_EQ(shortNames(list), names({"b.mp3", "bb.mp3", "c.mp3", "z.mp3"}));

    // Removing entries keeps the others' ranks in order.
    list.Remove({list.At(1).id});
    // Writing to the settings sorts nothing by itself; the Regroup after it applies the direction.
    // The ranks kept for ascending order have to serve descending as well.
    order.Settings().listSortOrder = -1;
    order.Regroup(list);
    EXPECT_EQ(shortNames(list), names({"z.mp3", "c.mp3", "b.mp3"}));
}

TEST(Comparers, ManySharedAndOwnTextsSortAsTheTextComparison)
{
    // Hundreds of records in runs whose texts are shared by many records
    // (one buffer), held twice, or each record's own, and whose fields
    // repeat or not: the packed order is a stable sort by the text
    // comparison, however the texts were found.
    std::mt19937 rng(7);
    const QStringList pool = {QStringLiteral("b"),    QStringLiteral("A"), QStringLiteral("a"),
                              QStringLiteral("c 10"), QStringLiteral("c 9"), QString()};
    std::vector<QString> held;
    std::vector<std::unique_ptr<TMetaData>> owned;
    std::vector<const TMetaData *> records;
    for (int i = 0; i < 700; ++i) {
        auto md = std::make_unique<TMetaData>();
        // Only 50 names for 700 records, with few albums and tracks, so many records tie and a
        // sort that is not stable would show up.
        md->SetFileName(QStringLiteral("/x/%1.mp3").arg(rng() % 50));
        md->SetValue(QStringLiteral("ALBUM"), QStringLiteral("Album %1").arg(rng() % 40));
        md->SetValue(QStringLiteral("TRACK"), QString::number(rng() % 12));
        // Blocks of 90 records take turns: 0 to 89 copy a text from the pool, 90 to 179 leave a
        // second holder in held, 180 to 269 are the record's own, then it starts again. Copies of
        // a QString share one buffer until one is changed, which is what sets the three kinds
        // apart.
        const int run = (i / 90) % 3;
        const auto text = [&] {
            QString t = run == 0 ? pool[qsizetype(rng() % pool.size())] : QStringLiteral("g %1").arg(rng() % 300);
            if (run == 1) {
                held.push_back(t);
            }
            return t;
        };
        md->_grp = text();
        md->_sort = text();
        records.push_back(md.get());
        owned.push_back(std::move(md));
    }
    for (const int column : {ListColumn::FileName, ListColumn::Album, ListColumn::CustomPattern}) {
        for (const int order : {1, -1}) {
            SortSettings s;
            s.listSort = column;
            s.listSortOrder = order;
            const SortKeyTable table(records, s);
            std::vector<uint32_t> expected(records.size());
            std::iota(expected.begin(), expected.end(), 0u);
            // The reference sorts indices from 0 upwards with the text comparison, so equal
            // records keep ascending indices, just as StableOrder has to leave them.
            std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
                return CompareFileEntries(*records[a], *records[b], s) < 0;
            });
            EXPECT_EQ(table.StableOrder(), expected) << "column " << column << " order " << order;
        }
    }
}

TEST(Grouping, SharedFoldersAndRepeatedPatternValuesKeepTheirOwnGroups)
{
    // Group keys made once per folder or per set of pattern values must
    // still land on the right entries.
    FileList list;
    // 1 and 3 agree in all pattern values and may share a key. 5 differs from them only by its
    // missing year, and 4 from 2 only by its album artist, so a key reused on too few values would
    // put them in the wrong group.
    fill(list, {{"/lib/x/1.mp3", {{"ARTIST", "B"}, {"YEAR", "2001"}, {"ALBUM", "Q"}}},
                {"/lib/y/2.mp3", {{"ARTIST", "A"}, {"ALBUM", "P"}}},
                {"/lib/x/3.mp3", {{"ARTIST", "B"}, {"YEAR", "2001"}, {"ALBUM", "Q"}}},
                {"/lib/y/4.mp3", {{"ARTIST", "A"}, {"ALBUMARTIST", "V"}, {"ALBUM", "P"}}},
                {"/lib/x/5.mp3", {{"ARTIST", "B"}, {"ALBUM", "Q"}}}});
    SortSettings s = ungrouped(ListColumn::FileName);
    s.workPath = QStringLiteral("/lib/");
    ListOrder order(s, 1);
    order.SetGrouping(list, GroupMode::Folder);
    EXPECT_EQ(shortNames(list), names({"1.mp3", "3.mp3", "5.mp3", "2.mp3", "4.mp3"}));
    EXPECT_EQ(groups(list), names({"x/", "x/", "x/", "y/", "y/"}));
    order.SetGrouping(list, GroupMode::ArtistYearAlbum);
    EXPECT_EQ(shortNames(list), names({"2.mp3", "1.mp3", "3.mp3", "5.mp3", "4.mp3"}));
    EXPECT_EQ(groups(list), names({"A - P", "B - 2001 - Q", "B - 2001 - Q", "B - Q", "V - P"}));
}

TEST(Settings, SortSettingsComeFromAndGoBackToTheMainSettings)
{
    TMainSettings main;
    main.ListSort = ListColumn::CustomPattern;
    main.ListSortOrder = -1;
    main.ListSortPattern = QStringLiteral("%album%|%track%");
    main.Grouping = GroupMode::Custom;
    main.GroupingPattern = QStringLiteral("%genre%");
    main.NatSorting = false;
    // The parts are separated by tabs and the first is the column's pattern. The column numbered
    // BuiltInCount is the first user column, so ColumnField returns this pattern for it, while a
    // built-in column gives its field name.
    main.UserColumns = {QStringLiteral("%artist% - %title%\tBoth\t0")};
    const SortSettings s = SortSettingsFrom(main, QStringLiteral("/music/"));
    EXPECT_EQ(s.listSort, ListColumn::CustomPattern);
    EXPECT_EQ(s.listSortOrder, -1);
    EXPECT_EQ(s.listSortPattern, main.ListSortPattern);
    EXPECT_EQ(s.grouping, GroupMode::Custom);
    EXPECT_EQ(s.groupingPattern, main.GroupingPattern);
    EXPECT_FALSE(s.natSorting);
    EXPECT_EQ(s.workPath, QStringLiteral("/music/"));
    EXPECT_EQ(ColumnField(s, ListColumn::Album), QStringLiteral("Album"));
    EXPECT_EQ(ColumnField(s, ListColumn::BuiltInCount), QStringLiteral("%artist% - %title%"));

    ListOrder order(s, 1);
    FileList list;
    // The list is empty and no rows are on view, yet the settings still change. Track is a new
    // sort column, so the direction goes from -1 to 1.
    order.HeaderClick(list, ListColumn::Track, {});
    order.SetGrouping(list, GroupMode::Folder);
    // Starts as a copy, so a value that storing should leave alone can be told from one it wrote.
    // The grouping pattern survives although the mode is no longer Custom.
    TMainSettings back = main;
    StoreSortSettings(order.Settings(), back);
    EXPECT_EQ(back.ListSort, ListColumn::Track);
    EXPECT_EQ(back.ListSortOrder, 1);
    EXPECT_EQ(back.Grouping, GroupMode::Folder);
    EXPECT_EQ(back.GroupingPattern, main.GroupingPattern);
}

namespace {

// A list of N entries with varied names, folders and tags, all read.
void fillVaried(FileList &list, int n)
{
    std::vector<FakeEntry> entries;
    std::vector<std::string> texts; // the entries point into these
    texts.reserve(size_t(n) * 4);
    for (int i = 0; i < n; ++i) {
        // The remainders run at different lengths, so names, folders and tags combine in many
        // ways. Entry 0 becomes "/lib/0/track 0 é.flac" with no album, track 1 and "Ärtist".
        texts.push_back("/lib/" + std::to_string(i % 7) + (i % 3 ? "/Track " : "/track ") + std::to_string(i % 13) +
                        (i % 5 ? ".mp3" : " é.flac"));
        texts.push_back(i % 4 ? "Album " + std::to_string(i % 9) : "");
        texts.push_back(std::to_string(i % 11 + 1));
        texts.push_back(i % 6 ? "Artist " + std::to_string(i % 5) : "Ärtist");
    }
    // Runs after texts has its final size, since the entries keep pointers into it. Entry i owns
    // the four texts from index 4 * i: name, album, track and artist.
    for (int i = 0; i < n; ++i) {
        const std::string *t = &texts[size_t(i) * 4];
        entries.push_back({t[0].c_str(), {{"ALBUM", t[1].c_str()}, {"TRACK", t[2].c_str()}, {"ARTIST", t[3].c_str()}}});
    }
    fill(list, entries);
}

// (id, sort key, group key) of every entry, in list order.
std::vector<std::tuple<EntryId, QString, QString>> orderAndKeys(const FileList &list)
{
    std::vector<std::tuple<EntryId, QString, QString>> out;
    for (int i = 0; i < list.Count(); ++i) {
        out.emplace_back(list.At(i).id, list.Record(i)._sort, list.Record(i)._grp);
    }
    return out;
}

} // namespace

TEST(Ordering, ARegroupInStepsEndsAsOneAtOnce)
{
    struct Case {
        int column;
        int order;
        int grouping;
        const char *pattern;
    };
    const Case cases[] = {{ListColumn::Artist, 1, GroupMode::Folder, ""},
                          {ListColumn::FileName, -1, GroupMode::None, ""},
                          {ListColumn::Album, 1, GroupMode::ArtistYearAlbum, ""},
                          {ListColumn::Track, -1, GroupMode::Custom, "%album%"},
                          {ListColumn::CustomPattern, 1, GroupMode::Automatic, ""},
                          {ListColumn::FileName, 0, GroupMode::Folder, ""}};
    for (const Case &c : cases) {
        SortSettings s = ungrouped(c.column, c.order);
        s.grouping = c.grouping;
        s.groupingPattern = QString::fromUtf8(c.pattern);
        s.listSortPattern = QStringLiteral("%artist%|%track%");
        s.workPath = QStringLiteral("/lib/");
        FileList atOnce;
        FileList inSteps;
        fillVaried(atOnce, 700);
        fillVaried(inSteps, 700);
        ListOrder first(s, 1);
        first.Regroup(atOnce);
        ListOrder second(s, 1);
        const auto before = orderAndKeys(inSteps);
        std::unique_ptr<RegroupJob> job = second.StartRegroup(inSteps);
        // No step has run yet, so whatever a regroup does to the direction must already be done
        // when the job is created, and match what the whole Regroup left. The last case, with
        // direction 0, is covered too.
        EXPECT_EQ(second.Settings().listSortOrder, first.Settings().listSortOrder);
        int steps = 0;
        // A budget of one nanosecond is used up at once, so each call does the smallest piece it
        // can and then returns.
        while (!job->Step(std::chrono::nanoseconds(1))) {
            ++steps;
            // The order changes only at the end, all at once.
            for (int i = 0; i < inSteps.Count(); ++i) {
                // Looks at ids alone; what the keys hold between two steps is left open.
                ASSERT_EQ(inSteps.At(i).id, std::get<0>(before[size_t(i)]));
            }
            ASSERT_LT(steps, 100000);
        }
        // Guards the test itself: a job finished in its first step would never have entered the
        // loop that checks the order.
        EXPECT_GE(steps, 2) << c.column;
        EXPECT_EQ(orderAndKeys(inSteps), orderAndKeys(atOnce)) << c.column << " " << c.order << " " << c.grouping;
    }
}

TEST(Ordering, ABigRegroupInStepsEndsAsOneAtOnce)
{
    // Big enough that the names' sort and the final sort each take several
    // steps of their own.
    for (int column : {ListColumn::FileName, ListColumn::Artist}) {
        SortSettings s = ungrouped(column, -1);
        s.grouping = GroupMode::Folder;
        s.workPath = QStringLiteral("/lib/");
        FileList atOnce;
        FileList inSteps;
        fillVaried(atOnce, 9000);
        fillVaried(inSteps, 9000);
        // Regroup has finished when it returns, so a temporary ListOrder will do; the job below
        // needs several calls.
        ListOrder(s, 1).Regroup(atOnce);
        ListOrder second(s, 1);
        const EntryId first = inSteps.At(0).id;
        std::unique_ptr<RegroupJob> job = second.StartRegroup(inSteps);
        int steps = 0;
        while (!job->Step(std::chrono::nanoseconds(1))) {
            ++steps;
            ASSERT_EQ(inSteps.At(0).id, first);
        }
        EXPECT_GE(steps, 10) << column;
        EXPECT_EQ(orderAndKeys(inSteps), orderAndKeys(atOnce)) << column;
    }
}

TEST(Ordering, ARegroupInStepsStartsOverWhenTheListChanges)
{
    SortSettings s = ungrouped(ListColumn::FileName, 1);
    s.grouping = GroupMode::Folder;
    s.workPath = QStringLiteral("/lib/");
    FileList list;
    fillVaried(list, 500);
    ListOrder order(s, 1);
    std::unique_ptr<RegroupJob> job = order.StartRegroup(list);
    // Brings the job well into its work, so the changes that follow meet results it has already
    // taken.
    for (int k = 0; k < 3; ++k) {
        ASSERT_FALSE(job->Step(std::chrono::nanoseconds(1)));
    }
    // A record replaced under a new name, an entry removed, a name added.
    auto md = std::make_unique<TMetaData>();
    md->SetFileName(QStringLiteral("/lib/0/aaa first.mp3"));
    list.ReplaceRecord(list.At(250).id, std::move(md));
    // The step right after a change must not report the end, as the work so far was done for the
    // old record.
    ASSERT_FALSE(job->Step(std::chrono::nanoseconds(1)));
    list.Remove({list.At(10).id});
    list.ListFlood(QStringLiteral("/lib/0/zzz last.mp3"));
    while (!job->Step(std::chrono::milliseconds(1))) {
    }
    const auto stepped = orderAndKeys(list);
    // Sorting the finished list once more at one go must change nothing. A row the job placed by
    // an outdated name would move here.
    order.Regroup(list);
    EXPECT_EQ(stepped, orderAndKeys(list));
    // The folder group "0/" comes first and this name leads it, so the job did use the name that
    // arrived while it ran.
    EXPECT_EQ(list.Record(0).ShortName(), QStringLiteral("aaa first.mp3"));
}

namespace {

// The record a scan would read for Name: tags that repeat across the list.
std::unique_ptr<TMetaData> scannedRecord(const QString &name, int seed)
{
    auto md = std::make_unique<TMetaData>();
    md->SetFileName(name);
    md->SetValue(QStringLiteral("ARTIST"), seed % 6 ? QStringLiteral("Artist %1").arg(seed % 5) : QStringLiteral("Ärtist"));
    md->SetValue(QStringLiteral("ALBUM"), QStringLiteral("Album %1").arg(seed % 9));
    md->SetValue(QStringLiteral("TRACK"), QString::number(seed % 11 + 1));
    md->_tag = CurrentReadStamp();
    return md;
}

// (full name, sort key, group key) in list order: the same for two lists of
// the same files, whatever their ids.
std::vector<std::tuple<QString, QString, QString>> namesAndKeys(const FileList &list)
{
    std::vector<std::tuple<QString, QString, QString>> out;
    for (int i = 0; i < list.Count(); ++i) {
        out.emplace_back(list.Record(i).FileName(), list.Record(i)._sort, list.Record(i)._grp);
    }
    return out;
}

// The same records on a list of their own, sorted at once by Settings: what
// a regroup of List must come to.
std::vector<std::tuple<QString, QString, QString>> freshlySorted(const FileList &list, const SortSettings &settings)
{
    // Names go in as the rows stand now, so entries that compare equal start from the same order.
    // Nothing is sorted before the records are in, so position i means the same row in both lists.
    FileList fresh;
    for (int i = 0; i < list.Count(); ++i) {
        fresh.ListFlood(list.Record(i).FileName());
    }
    for (int i = 0; i < list.Count(); ++i) {
        auto md = std::make_unique<TMetaData>(list.Record(i));
        // Copied keys are cleared, so the result rests on the tags and settings and not on what
        // the tested list had worked out.
        md->_sort.clear();
        md->_grp.clear();
        fresh.InstallRecord(fresh.At(i).id, fresh.At(i).version, std::move(md));
    }
    ListOrder(settings, 1).Regroup(fresh);
    return namesAndKeys(fresh);
}

} // namespace

// The names' ranks and the records' keys made while a scan installs its
// records, with the list changed meanwhile in every way a user can change
// it, give the order and keys a fresh list of the same records gets, also
// when the end sorts by other settings than the ones prepared for.
TEST(Ordering, WhatIsReadiedWhileAScanRunsGivesTheOrderOfAFreshSort)
{
    struct Run {
        int column;
        int finalColumn;
    };
    for (const Run run : {Run{ListColumn::Artist, ListColumn::Artist}, Run{ListColumn::FileName, ListColumn::FileName},
                          Run{ListColumn::Artist, ListColumn::Album}}) {
        // The remainder by 7 picks the kind of change, and the half picks the moment. Remainder 6
        // changes nothing and serves as the plain case.
        for (int change = 0; change < 14; ++change) {
            // Midway through the ranking (k 400) or after it (k 1900).
            const size_t when = change < 7 ? 400 : 1900;
            SortSettings s = ungrouped(run.column, 1);
            s.grouping = GroupMode::Folder;
            s.workPath = QStringLiteral("/lib/");
            FileList list;
            for (int i = 0; i < 2000; ++i) {
                list.ListFlood(QStringLiteral("/lib/%1/%2 %3.mp3")
                                   .arg(i % 7)
                                   .arg(i % 3 ? QStringLiteral("Track") : QStringLiteral("track"))
                                   .arg((i * 7919) % 2003));
            }
            ListOrder order(s, 1);
            // Created before any record is there, so it has to pick the records up as they arrive.
            std::unique_ptr<RegroupPrep> prep = PrepareRegroup(list, order.Settings());
            const std::vector<ReadRequest> reads = list.PendingReads(CurrentReadStamp());
            for (size_t k = 0; k < reads.size(); ++k) {
                // The scan's results, taken only where the entry still stands.
                list.InstallRecord(reads[k].id, reads[k].version, scannedRecord(reads[k].fileName, int(k)));
                // With so small a budget the preparation gets seven short turns during the scan,
                // and reading and preparing overlap.
                if (k % 300 == 0) {
                    prep->Step(std::chrono::nanoseconds(1));
                }
                if (k != when) {
                    continue;
                }
                // This entry was installed long before (number 200 when k is 400), so the
                // preparation may already have used what is about to change.
                const int at = list.PositionOf(reads[k / 2].id);
                switch (change % 7) {
                case 0: // a record read again under a new name
                    list.ReplaceRecord(list.At(at).id, scannedRecord(QStringLiteral("/lib/3/aaa %1.mp3").arg(k), 3));
                    break;
                case 1: // an entry removed
                    list.Remove({list.At(at).id});
                    break;
                case 2: // a name added
                    list.ListFlood(QStringLiteral("/lib/0/a new one %1.mp3").arg(k));
                    break;
                case 3: // sorted by the user
                    // Twice, so the settings end where they were while the rows have been moved
                    // under the running preparation.
                    order.Reverse(list);
                    order.Reverse(list);
                    break;
                case 4: // a record read again under the same name
                    list.ReplaceRecord(list.At(at).id, scannedRecord(list.Record(at).FileName(), 4));
                    break;
                case 5: { // keys set in place under other settings (a playlist's order kept)
                    // Direction 0 with another column and grouping leaves sort and group keys in
                    // the records that do not fit the settings being prepared for.
                    SortSettings other = ungrouped(ListColumn::Title, 0);
                    other.grouping = GroupMode::AlbumArtist;
                    ListOrder(other, 1).Regroup(list);
                    break;
                }
                default:
                    break;
                }
            }
            while (!prep->Step(std::chrono::milliseconds(5))) {
            }
            SortSettings atEnd = s;
            atEnd.listSort = run.finalColumn;

            // In the third run this asks for Album after the work was prepared for Artist, so the
            // keys made ahead must not be taken over.
            order.Settings() = atEnd;
            std::unique_ptr<RegroupJob> job = order.StartRegroup(list);
            while (!job->Step(std::chrono::milliseconds(5))) {
            }
            EXPECT_EQ(namesAndKeys(list), freshlySorted(list, atEnd)) << run.column << " " << run.finalColumn << " " << change;
        }
    }
}

// The values the preparation took for the end's key table hold only for
// entries unchanged since: a regroup that starts over after a change made
// while it ran (a record replaced, an entry removed, a new preparation)
// still gives the order of a fresh sort.
TEST(Ordering, ARegroupStartedOverKeepsOnlyTheValuesTakenAheadThatHold)
{
    // The change comes after each step the regroup takes in turn: amid its
    // records, after it ranked a text key, ..., until it ends first.
    for (int steps = 1, ended = 0; !ended; ++steps) {
        for (int change = 0; change < 3 && !ended; ++change) {
            SortSettings s = ungrouped(ListColumn::Artist, 1);
            s.grouping = GroupMode::Folder;
            s.workPath = QStringLiteral("/lib/");
            FileList list;
            for (int i = 0; i < 600; ++i) {
                list.ListFlood(QStringLiteral("/lib/%1/track %2.mp3").arg(i % 5).arg((i * 7919) % 601));
            }
            ListOrder order(s, 1);
            auto prep = std::make_unique<RegroupPrep>(list, order.Settings());
            const std::vector<ReadRequest> reads = list.PendingReads(CurrentReadStamp());
            for (size_t k = 0; k < reads.size(); ++k) {
                list.InstallRecord(reads[k].id, reads[k].version, scannedRecord(reads[k].fileName, int(k)));
            }
            while (!prep->Step(std::chrono::milliseconds(5))) {
            }
            std::unique_ptr<RegroupJob> job = order.StartRegroup(list);
            for (int k = 0; k < steps && !ended; ++k) {
                ended = job->Step(std::chrono::nanoseconds(1));
            }
            if (ended) {
                break;
            }
            // An unfinished job has not moved any rows, so position 300 still means the same entry
            // for all three changes.
            const EntryId middle = list.At(300).id;
            switch (change) {
            case 0: // read again, with an artist no other record has
                list.ReplaceRecord(middle, scannedRecord(list.Record(300).FileName(), 6000));
                // A text that had no place among the artists ranked so far, so ranks taken earlier
                // cannot simply be used again.
                list.KeysOf(300).SetValue(QStringLiteral("ARTIST"), QStringLiteral("Aaa alone"));
                break;
            case 1:
                list.Remove({middle});
                break;
            default: // a preparation of its own, with a record read meanwhile
                // The new preparation is built before the old one is released, so for a moment
                // both exist on the same list while the job is half done.
                prep = std::make_unique<RegroupPrep>(list, order.Settings());
                list.ReplaceRecord(middle, scannedRecord(list.Record(300).FileName(), 7));
                while (!prep->Step(std::chrono::milliseconds(5))) {
                }
                break;
            }
            while (!job->Step(std::chrono::milliseconds(5))) {
            }
            EXPECT_EQ(namesAndKeys(list), freshlySorted(list, s)) << steps << " " << change;
        }
    }
}

TEST(Ordering, ASortWithoutNamesIsReadiedByItsKeysAlone)
{
    FileList list;
    for (int i = 0; i < 20; ++i) {
        list.ListFlood(QStringLiteral("/lib/%1.mp3").arg(i));
    }
    SortSettings byDate = ungrouped(ListColumn::FileDate);
    byDate.grouping = GroupMode::Folder;
    std::unique_ptr<RegroupPrep> prep = PrepareRegroup(list, byDate);
    // Reporting the end here is not final: the same object is stepped again below and takes up the
    // records installed since.
    EXPECT_TRUE(prep->Step(std::chrono::milliseconds(5))); // nothing read yet
    const std::vector<ReadRequest> reads = list.PendingReads(CurrentReadStamp());
    // Every second record only, so the checks at the end can tell entries whose keys were made
    // from those still unread.
    for (size_t k = 0; k < reads.size(); k += 2) {
        list.InstallRecord(reads[k].id, reads[k].version, scannedRecord(reads[k].fileName, int(k)));
    }
    while (!prep->Step(std::chrono::milliseconds(5))) {
    }
    // Dates decide this order and ties are not settled by name, so ranking the names would be
    // wasted work and must not have happened.
    EXPECT_FALSE(list.NameRanksHold(byDate.natSorting));
    for (int i = 0; i < list.Count(); ++i) {
        // Keys hold for the entries with a record, at even positions. The others keep an empty
        // group until they are read.
        EXPECT_EQ(list.KeysHoldAt(i), i % 2 == 0) << i;
        EXPECT_EQ(list.Record(i)._grp, i % 2 == 0 ? QStringLiteral("/lib/") : QString()) << i;
    }
}
