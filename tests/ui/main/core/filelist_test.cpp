#include "ui/main/core/filelist.h"

#include "support/testsupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

std::unique_ptr<TMetaData> recordFor(const QString &name, const QString &title)
{
    auto md = std::make_unique<TMetaData>();
    md->SetFileName(name);
    md->SetValue(QStringLiteral("TITLE"), title);
    md->_tag = CurrentReadStamp();
    return md;
}

std::vector<EntryId> idsInOrder(const FileList &list)
{
    std::vector<EntryId> ids;
    for (int i = 0; i < list.Count(); ++i) {
        ids.push_back(list.At(i).id);
    }
    return ids;
}

// Every entry is found where it stands, by id and by name.
void expectConsistent(const FileList &list)
{
    for (int i = 0; i < list.Count(); ++i) {
        const FileEntry &e = list.At(i);
        EXPECT_EQ(list.PositionOf(e.id), i);
        const EntryId first = list.FirstNamed(e.record->FileName());
        ASSERT_NE(first, NoEntry);
        EXPECT_LE(list.PositionOf(first), i);
    }
}

} // namespace

TEST(FileList, FloodAddsSupportedNamesOnly)
{
    FileList list;
    struct Case {
        const char *name;
        int countAfter;
    };
    const Case cases[] = {
        {"/music/a.MP3", 1},         {"/music/b.txt", 1}, {"/music/c.flac", 2},
        {"/music/no-extension", 2},  {"/music/a.MP3", 3}, // the same file again is its own entry
        {"/music/dir.mp3/cover", 3}, {"/music/d.Ogg", 4},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(list.ListFlood(QString::fromUtf8(c.name)), c.countAfter) << c.name;
    }
    ASSERT_EQ(list.Count(), 4);
    EXPECT_NE(list.At(0).id, list.At(2).id);
    EXPECT_EQ(list.Record(0).FileName(), list.Record(2).FileName());
    EXPECT_EQ(list.Record(0).ShortName(), QStringLiteral("a.MP3"));
    EXPECT_EQ(list.Record(0)._tag, 0);
    EXPECT_EQ(list.FirstNamed(QStringLiteral("/music/a.MP3")), list.At(0).id);
    EXPECT_EQ(list.FirstNamed(QStringLiteral("/music/A.mp3")), NoEntry); // names compare exactly
    EXPECT_EQ(list.PendingReads(CurrentReadStamp()).size(), 4u);
    expectConsistent(list);

    // A batch from the folder walk is announced once.
    std::vector<std::pair<int, int>> added;
    QObject::connect(&list, &FileList::entriesAdded, [&](int first, int count) { added.emplace_back(first, count); });
    EXPECT_EQ(
        list.ListFlood(QStringList{QStringLiteral("/n/x.wv"), QStringLiteral("/n/y.doc"), QStringLiteral("/n/z.M4A")}),
        6);
    EXPECT_EQ(list.ListFlood(QStringList{QStringLiteral("/n/y.doc")}), 6);
    EXPECT_EQ(added, (std::vector<std::pair<int, int>>{{4, 2}}));
    expectConsistent(list);
}

TEST(FileList, StaleResultsAreDroppedByIdAndVersion)
{
    FileList list;
    list.ListFlood(QStringLiteral("/m/one.mp3"));
    list.ListFlood(QStringLiteral("/m/two.mp3"));
    const std::vector<ReadRequest> reads = list.PendingReads(CurrentReadStamp());
    ASSERT_EQ(reads.size(), 2u);

    // The main thread re-reads the first entry (it was selected) before the
    // scan's result for it arrives: the scan's older result must not win.
    ASSERT_TRUE(list.ReplaceRecord(reads[0].id, recordFor(reads[0].fileName, QStringLiteral("fresh"))));
    EXPECT_GT(list.At(0).version, reads[0].version);
    EXPECT_FALSE(
        list.InstallRecord(reads[0].id, reads[0].version, recordFor(reads[0].fileName, QStringLiteral("old"))));
    EXPECT_EQ(list.Record(0).GetValue(u"TITLE"), QStringLiteral("fresh"));

    // A result for an entry that was removed meanwhile is dropped.
    list.Remove({reads[1].id});
    EXPECT_FALSE(list.InstallRecord(reads[1].id, reads[1].version, recordFor(reads[1].fileName, QStringLiteral("x"))));
    EXPECT_EQ(list.Count(), 1);

    // A current result is installed, keeps the list's keys and bumps the version.
    list.ListFlood(QStringLiteral("/m/three.mp3"));
    const ReadRequest third = list.PendingReads(CurrentReadStamp()).back();
    ASSERT_EQ(third.fileName, QStringLiteral("/m/three.mp3"));
    list.KeysOf(1)._grp = QStringLiteral("group");
    list.KeysOf(1)._idx = 42;
    EXPECT_TRUE(list.InstallRecord(third.id, third.version, recordFor(third.fileName, QStringLiteral("three"))));
    EXPECT_EQ(list.Record(1).GetValue(u"TITLE"), QStringLiteral("three"));
    EXPECT_EQ(list.Record(1)._grp, QStringLiteral("group"));
    EXPECT_EQ(list.Record(1)._idx, 42);
    EXPECT_EQ(list.At(1).version, third.version + 1);
    EXPECT_TRUE(list.PendingReads(CurrentReadStamp()).empty());
    // The same result a second time is stale now.
    EXPECT_FALSE(list.InstallRecord(third.id, third.version, recordFor(third.fileName, QStringLiteral("again"))));
}

TEST(FileList, WorkListFollowsTheViewOrderAndSkipsGroupRows)
{
    FileList list;
    for (const char *n : {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}) {
        list.ListFlood(QString::fromUtf8(n));
    }
    const std::vector<EntryId> ids = idsInOrder(list);
    QStringList work{QStringLiteral("left over")};
    // Rows were moved on view: c, a; the group rows carry no entry.
    EXPECT_EQ(list.PrepareWorkList({NoEntry, ids[2], NoEntry, ids[0], 987654}, work), 2);
    EXPECT_EQ(work, (QStringList{QStringLiteral("/m/c.mp3"), QStringLiteral("/m/a.mp3")}));
    EXPECT_EQ(list.PrepareWorkList({NoEntry, NoEntry}, work), 0);
    EXPECT_TRUE(work.isEmpty());
}

TEST(FileList, UpdateListItemRefreshesTheFirstListingOnly)
{
    FileList list;
    list.ListFlood(QStringLiteral("/m/x.mp3"));
    list.ListFlood(QStringLiteral("/m/twice.mp3"));
    list.ListFlood(QStringLiteral("/m/twice.mp3"));
    const std::vector<EntryId> ids = idsInOrder(list);

    EXPECT_EQ(list.UpdateListItem(QStringLiteral("/m/twice.mp3"), QString(), false, false), ids[1]);
    EXPECT_TRUE(list.At(1).writeFailed);
    EXPECT_FALSE(list.At(2).writeFailed);
    EXPECT_EQ(list.UpdateListItem(QStringLiteral("/m/twice.mp3"), QString(), false, true), ids[1]);
    EXPECT_FALSE(list.At(1).writeFailed);

    // "First" is by list order, which a sort may change.
    list.Reorder({2, 1, 0});
    EXPECT_EQ(list.UpdateListItem(QStringLiteral("/m/twice.mp3"), QString(), false, false), ids[2]);
    EXPECT_TRUE(list.At(0).writeFailed);

    // A name that is not listed changes nothing.
    const uint64_t version = list.At(0).version;
    EXPECT_EQ(list.UpdateListItem(QStringLiteral("/m/none.mp3"), QStringLiteral("/m/y.mp3"), true, true), NoEntry);
    EXPECT_EQ(list.At(0).version, version);
    EXPECT_TRUE(list.At(0).writeFailed);

    // A rename moves the entry to its new name; the other listing stays.
    EXPECT_EQ(list.UpdateListItem(QStringLiteral("/m/twice.mp3"), QStringLiteral("/m/renamed.mp3"), false, true),
              ids[2]);
    EXPECT_EQ(list.Record(0).FileName(), QStringLiteral("/m/renamed.mp3"));
    EXPECT_EQ(list.FirstNamed(QStringLiteral("/m/renamed.mp3")), ids[2]);
    EXPECT_EQ(list.FirstNamed(QStringLiteral("/m/twice.mp3")), ids[1]);
    expectConsistent(list);
}

TEST(FileList, UpdateListItemRereadsTheRenamedFile)
{
    TempDir tmp;
    const nlohmann::json &entry = ManifestEntry(QStringLiteral("flac"));
    ASSERT_FALSE(entry.is_null());
    const QString before = tmp.copy(CorpusFile(ToQString(entry["path"])), QStringLiteral("before.flac"));
    const QString after = tmp.file(QStringLiteral("after.flac"));

    FileList list;
    list.ListFlood(before);
    const EntryId id = list.At(0).id;
    const uint64_t version = list.At(0).version;
    ASSERT_TRUE(QFile::rename(before, after));

    // The renamer moved the file, then asks for the row to be renamed and read
    // again: the read must be of the file under its new name.
    EXPECT_EQ(list.UpdateListItem(before, after, true, true), id);
    const TMetaData &md = list.Record(0);
    EXPECT_EQ(md.FileName(), after);
    EXPECT_GT(md.FieldsCount(), 0);
    EXPECT_GT(md.Time, 0);
    EXPECT_EQ(md._tag, CurrentReadStamp());
    EXPECT_GT(list.At(0).version, version);
    EXPECT_EQ(list.FirstNamed(after), id);
    EXPECT_EQ(list.FirstNamed(before), NoEntry);
}

TEST(FileList, RemoveKeepsTheOrderAndEveryEntryFindable)
{
    FileList list;
    for (const char *n : {"/m/0.mp3", "/m/1.mp3", "/m/2.mp3", "/m/1.mp3", "/m/4.mp3", "/m/5.mp3"}) {
        list.ListFlood(QString::fromUtf8(n));
    }
    const std::vector<EntryId> ids = idsInOrder(list);
    std::vector<EntryId> removedSignal;
    QObject::connect(&list, &FileList::entriesRemoved, [&](const std::vector<EntryId> &r) { removedSignal = r; });

    list.SetPlaying(ids[1]);
    // Removed out of order, with a repeat and an unknown id.
    EXPECT_EQ(list.Remove({ids[4], ids[1], ids[4], 424242, ids[0]}), 3);
    EXPECT_EQ(removedSignal.size(), 3u);
    EXPECT_EQ(idsInOrder(list), (std::vector<EntryId>{ids[2], ids[3], ids[5]}));
    EXPECT_EQ(list.PositionOf(ids[1]), -1);
    EXPECT_EQ(list.Find(ids[0]), nullptr);
    // The playing file is still listed once more: that listing is the playing one now.
    EXPECT_EQ(list.PlayingEntry(), ids[3]);
    expectConsistent(list);

    EXPECT_EQ(list.Remove({}), 0);
    list.Remove({ids[3]});
    EXPECT_EQ(list.PlayingEntry(), NoEntry);

    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.FirstNamed(QStringLiteral("/m/2.mp3")), NoEntry);
    // Ids are never reused.
    list.ListFlood(QStringLiteral("/m/new.mp3"));
    for (EntryId old : ids) {
        EXPECT_NE(list.At(0).id, old);
    }
}

TEST(FileList, ReorderIgnoresAnythingButAPermutation)
{
    FileList list;
    for (const char *n : {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}) {
        list.ListFlood(QString::fromUtf8(n));
    }
    const std::vector<EntryId> ids = idsInOrder(list);
    list.Reorder({0, 0, 1});
    list.Reorder({0, 1});
    list.Reorder({0, 1, 3});
    EXPECT_EQ(idsInOrder(list), ids);
    list.Reorder({1, 2, 0});
    EXPECT_EQ(idsInOrder(list), (std::vector<EntryId>{ids[1], ids[2], ids[0]}));
    expectConsistent(list);
}
