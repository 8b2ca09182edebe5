// The folder walk and the tag scan on the real file list, through the
// adapter the window uses, over real tagged files. Every check of the list
// is made on the main thread once the workers' news was delivered.

#include "metadata/bridge/bridge.h"
#include "script/settings.h"
#include "support/testsupport.h"
#include "ui/main/core/busystate.h"
#include "ui/main/core/filelist.h"
#include "ui/main/core/fileworkers.h"
#include "ui/main/core/listport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// How long a test waits for the workers: generous, because the race checker
// on a loaded machine runs them many times slower; a wait ends as soon as its
// condition holds.
constexpr int Patience = 30000;

void putLE(QByteArray &b, quint32 v, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        b.append(char((v >> (8 * i)) & 0xFF));
    }
}

// A short WAV of silence whose tag holds Title, written by the library's save.
void writeTaggedWav(const QString &path, const QString &title)
{
    QDir().mkpath(QFileInfo(path).path());
    QByteArray b("RIFF");
    putLE(b, 36 + 400, 4);
    b.append("WAVEfmt ");
    putLE(b, 16, 4);
    putLE(b, 1, 2);
    putLE(b, 1, 2);
    putLE(b, 8000, 4);
    putLE(b, 16000, 4);
    putLE(b, 2, 2);
    putLE(b, 16, 2);
    b.append("data");
    putLE(b, 400, 4);
    b.append(QByteArray(400, '\0'));
    ASSERT_TRUE(testsupport::WriteAll(path, b));
    std::unique_ptr<TMetaData> md = ReadMetaData(path, true);
    md->SetValue(QStringLiteral("TITLE"), title);
    ASSERT_TRUE(SaveMetaData(path, *md, false, true, false));
}

QString titleOf(const FileEntry &e)
{
    return e.record->GetValue(u"TITLE");
}

// The window's side: the real list behind the adapter.
struct Pipeline {
    FileList list;
    FileListAdapter port{list};
    BusyState busy;
    FileWorkers workers{port, busy};
    std::atomic<int> delayMs{0};
    int rendered = 0;

    Pipeline()
    {
        busy.SetHideDelay(10);
        workers.SetReader([this](const QString &name, const TReadOptions &options) {
            if (const int ms = delayMs.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            }
            return ReadForScan(name, options);
        });
        FileWorkerHooks hooks;
        hooks.scanFinished = [this] { ++rendered; };
        workers.SetHooks(hooks);
    }

    bool waitIdle()
    {
        return QTest::qWaitFor([&] { return !workers.Running(); }, Patience);
    }

    // Each entry holds what its own file says, read under the present mode.
    void expectEveryEntryRead(const QString &prefix) const
    {
        for (int i = 0; i < list.Count(); ++i) {
            const FileEntry &e = list.At(i);
            const QString base = QFileInfo(e.record->FileName()).completeBaseName();
            EXPECT_EQ(titleOf(e), prefix + base) << e.record->FileName().toStdString();
            EXPECT_EQ(e.record->_tag, CurrentReadStamp());
        }
        EXPECT_TRUE(list.PendingReads(CurrentReadStamp()).empty());
    }
};

} // namespace

TEST(FileListAdapterTest, AFolderIsWalkedIntoTheListAndEveryFileRead)
{
    testsupport::TempDir dir;
    for (const char *name : {"one.wav", "A/two.wav", "A/B/three.wav"}) {
        writeTaggedWav(dir.file(QString::fromLatin1(name)), QStringLiteral("title of ") + QFileInfo(name).baseName());
    }
    ASSERT_TRUE(testsupport::WriteAll(dir.file(QStringLiteral("A/notes.txt")), "not audio"));

    Pipeline p;
    QSignalSpy scanned(&p.workers, &FileWorkers::scanFinished);
    ASSERT_TRUE(p.workers.OpenFolder(dir.path() + u'/', true));
    ASSERT_TRUE(p.waitIdle());
    ASSERT_EQ(scanned.count(), 1);
    EXPECT_EQ(p.rendered, 1);
    ASSERT_EQ(p.list.Count(), 3);
    p.expectEveryEntryRead(QStringLiteral("title of "));
    EXPECT_TRUE(p.busy.Stopped());

    // F5 reads every file again, in place: an outside change shows.
    const QString two = dir.file(QStringLiteral("A/two.wav"));
    writeTaggedWav(two, QStringLiteral("changed two"));
    const EntryId id = p.list.FirstNamed(two);
    ASSERT_NE(id, NoEntry);
    ASSERT_TRUE(p.workers.Reload());
    ASSERT_TRUE(p.waitIdle());
    EXPECT_EQ(titleOf(*p.list.Find(id)), QStringLiteral("changed two"));
    EXPECT_EQ(p.list.Count(), 3);
    EXPECT_EQ(p.rendered, 2);
}

TEST(FileListAdapterTest, RemoveAndEditDuringTheScanAreNeverUndone)
{
    testsupport::TempDir dir;
    for (int i = 0; i < 60; ++i) {
        writeTaggedWav(dir.file(QStringLiteral("t%1.wav").arg(i, 2, 10, QLatin1Char('0'))), QStringLiteral("old"));
    }
    Pipeline p;
    p.delayMs = 5;
    QSignalSpy walked(&p.workers, &FileWorkers::walkFinished);
    ASSERT_TRUE(p.workers.OpenFolder(dir.path(), true));
    ASSERT_TRUE(walked.wait(Patience));
    ASSERT_TRUE(p.workers.ScanRunning());
    ASSERT_EQ(p.list.Count(), 60);

    // Taken off the list and replaced by an edit while their reads are
    // still to come or on their way.
    std::vector<EntryId> removed;
    for (int i = 50; i < 60; ++i) {
        removed.push_back(p.list.At(i).id);
    }
    ASSERT_TRUE(p.workers.MayRearrange());
    EXPECT_EQ(p.list.Remove(removed), 10);
    const EntryId edited = p.list.At(40).id;
    auto edit = std::make_unique<TMetaData>(p.list.At(40).record ? *p.list.At(40).record : TMetaData());
    edit->SetValue(QStringLiteral("TITLE"), QStringLiteral("typed in a cell"));
    edit->_tag = CurrentReadStamp();
    ASSERT_TRUE(p.list.ReplaceRecord(edited, std::move(edit)));
    // The order changes under the scan too.
    std::vector<uint32_t> reversed;
    for (int i = p.list.Count() - 1; i >= 0; --i) {
        reversed.push_back(uint32_t(i));
    }
    p.list.Reorder(reversed);

    ASSERT_TRUE(p.waitIdle());
    ASSERT_EQ(p.list.Count(), 50);
    for (EntryId id : removed) {
        EXPECT_EQ(p.list.Find(id), nullptr);
    }
    for (int i = 0; i < p.list.Count(); ++i) {
        const FileEntry &e = p.list.At(i);
        EXPECT_EQ(titleOf(e), e.id == edited ? QStringLiteral("typed in a cell") : QStringLiteral("old"));
    }
}

TEST(FileListAdapterTest, OpeningBWhileAScansListsOnlyB)
{
    testsupport::TempDir a;
    testsupport::TempDir b;
    for (int i = 0; i < 40; ++i) {
        writeTaggedWav(a.file(QStringLiteral("a%1.wav").arg(i)), QStringLiteral("A"));
    }
    for (int i = 0; i < 3; ++i) {
        writeTaggedWav(b.file(QStringLiteral("b%1.wav").arg(i)), QStringLiteral("title of b%1").arg(i));
    }
    Pipeline p;
    p.delayMs = 10;
    ASSERT_TRUE(p.workers.OpenFolder(a.path(), true));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return p.workers.ScanRunning() && p.list.PendingReads(CurrentReadStamp()).size() < 40; }, Patience));

    ASSERT_TRUE(p.workers.OpenFolder(b.path(), true));
    EXPECT_EQ(p.list.Count(), 0);
    ASSERT_TRUE(p.waitIdle());
    QTest::qWait(50); // whatever A still had queued arrives now, and is dropped
    EXPECT_EQ(p.rendered, 1);
    ASSERT_EQ(p.list.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(p.list.At(i).record->FileName().startsWith(b.path()));
    }
    p.expectEveryEntryRead(QStringLiteral("title of "));
}

TEST(FileListAdapterTest, AReadModeChangeMakesEveryEntryPendingAgain)
{
    FileList list;
    FileListAdapter port(list);
    EXPECT_EQ(port.ListFlood({QStringLiteral("/m/a.mp3"), QStringLiteral("/m/b.txt"), QStringLiteral("/m/c.ogg")}), 2);
    std::vector<ScanJob> jobs = port.PendingReads();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[1].fileName, QStringLiteral("/m/c.ogg"));
    auto md = std::make_unique<TMetaData>();
    md->SetFileName(QStringLiteral("/m/a.mp3"));
    md->_tag = CurrentReadStamp();
    ASSERT_TRUE(port.InstallRecord(jobs[0].id, jobs[0].version, std::move(md)));
    // The same read again is stale: the entry was replaced since.
    EXPECT_FALSE(port.InstallRecord(jobs[0].id, jobs[0].version, std::make_unique<TMetaData>()));
    ASSERT_EQ(port.PendingReads().size(), 1u);
    const uint64_t version = list.At(0).version;
    port.ResetReadStamps();
    EXPECT_EQ(port.PendingReads().size(), 2u);
    EXPECT_EQ(list.At(0).version, version); // no replacement: a running scan's result still fits
    port.Clear();
    EXPECT_EQ(port.Count(), 0);
}

TEST(FileListAdapterTest, AChangeWhileTheJobsAreGatheredIsSeenByTheScan)
{
    // Big enough that the scan's jobs are gathered over three turns.
    const int n = FileWorkers::GatherChunk * 2 + 100;
    QStringList names;
    for (int i = 0; i < n; ++i) {
        names.append(QStringLiteral("/m/%1.mp3").arg(i));
    }
    Pipeline p;
    ASSERT_EQ(p.port.ListFlood(names), n);
    std::mutex mutex;
    QStringList asked; // by the scan's thread
    p.workers.SetReader([&](const QString &name, const TReadOptions &) -> std::unique_ptr<TMetaData> {
        std::lock_guard lock(mutex);
        asked.append(name);
        return nullptr;
    });
    p.workers.StartScan();
    ASSERT_TRUE(p.workers.ScanRunning());
    // Taken off the list after the first chunk was gathered: never read.
    ASSERT_EQ(p.list.Remove({p.list.At(0).id, p.list.At(n - 1).id}), 2);
    ASSERT_TRUE(p.waitIdle());
    std::lock_guard lock(mutex);
    ASSERT_EQ(asked.size(), n - 2);
    EXPECT_EQ(asked.front(), QStringLiteral("/m/1.mp3"));
    EXPECT_EQ(asked.back(), QStringLiteral("/m/%1.mp3").arg(n - 2));
}

TEST(FileListAdapterTest, AChangeDuringTheWalkIsSeenByTheScan)
{
    // The walk's first names reach the list, then it waits for the test's
    // change before it sends the rest.
    std::atomic<bool> changed{false};
    Pipeline p;
    p.workers.SetWalker([&](const QString &, bool, const std::function<void(const QString &)> &file,
                            const std::function<void(const QString &)> &folder, std::stop_token stop) {
        for (int i = 0; i < 10; ++i) {
            file(QStringLiteral("/m/%1.mp3").arg(i, 2, 10, QLatin1Char('0')));
        }
        while (!changed.load() && !stop.stop_requested()) {
            folder(QStringLiteral("/m/")); // sends the names held once they are old enough
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (int i = 10; i < 20; ++i) {
            file(QStringLiteral("/m/%1.mp3").arg(i, 2, 10, QLatin1Char('0')));
        }
    });
    std::mutex mutex;
    QStringList asked; // by the scan's thread
    p.workers.SetReader([&](const QString &name, const TReadOptions &) -> std::unique_ptr<TMetaData> {
        std::lock_guard lock(mutex);
        asked.append(name);
        return nullptr;
    });
    ASSERT_TRUE(p.workers.OpenFolder(QStringLiteral("/m/"), true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.list.Count() == 10; }, Patience));
    ASSERT_TRUE(p.workers.WalkRunning());
    ASSERT_EQ(p.list.Remove({p.list.At(3).id}), 1);
    changed = true;
    ASSERT_TRUE(p.waitIdle());

    std::lock_guard lock(mutex);
    QStringList expected;
    for (int i = 0; i < 20; ++i) {
        if (i != 3) {
            expected.append(QStringLiteral("/m/%1.mp3").arg(i, 2, 10, QLatin1Char('0')));
        }
    }
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(p.list.Count(), 19);
}
