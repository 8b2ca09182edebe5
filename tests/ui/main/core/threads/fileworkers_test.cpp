// The folder walk and the tag scan against a list of our own and a reader
// that sleeps, fails, throws or blocks on demand. Every check of the list is
// made on the test's (main) thread, after the workers' news was delivered.

#include "metadata/metainfo.h"
#include "metadata/toolkit/nativename.h"
#include "support/testsupport.h"
#include "ui/main/core/busystate.h"
#include "ui/main/core/fileworkers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a test waits for the workers: generous, because the race checker
// on a loaded machine runs them many times slower; a wait ends as soon as its
// condition holds.
constexpr int Patience = 30000;

// One application object for the whole program (queued signals need it).
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // QCoreApplication keeps references to argc and argv, so they must live as long as it
        // does. Static storage ensures that, and name is a writable array because argv is not
        // const.
        static int argc = 1;
        static char name[] = "worker_tests";
        static char *argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QCoreApplication> app_;
};
// Runs during static initialisation, before the tests start. GoogleTest owns the environment from
// here on and deletes it, so nobody else may.
[[maybe_unused]] auto *const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// A file list with ids and versions, as the window's keeps them.
class FakeList : public FileListPort {
public:
    // The id finds an entry wherever it has moved to, and the version tells whether its record was
    // exchanged since a read was ordered. A read result has to match both.
    struct Entry {
        uint64_t id = 0;
        uint64_t version = 1;
        std::unique_ptr<TMetaData> record;
    };

    int Count() const override { return int(entries.size()); }
    // Skips names without a known file type, but does not look for duplicates. The result is the
    // length of the whole list, not the number added, and floods counts the call even if it added
    // nothing.
    int ListFlood(const QStringList &names) override
    {
        for (const QString &n : names) {
            if (GetFileType(n).isEmpty()) {
                continue;
            }
            Entry e;
            e.id = nextId++;
            e.record = std::make_unique<TMetaData>();
            e.record->SetFileName(n);
            entries.push_back(std::move(e));
        }
        ++floods;
        return Count();
    }
    // A _tag of 0 means not read yet. The jobs are copies, so the list may change while they are
    // worked through.
    std::vector<ScanJob> PendingReads() const override
    {
        std::vector<ScanJob> jobs;
        for (const Entry &e : entries) {
            if (e.record->_tag == 0) {
                jobs.push_back({e.id, e.version, e.record->FileName()});
            }
        }
        return jobs;
    }
    // Clears the stamps only. Records, ids and versions stay, so the old values remain in place
    // until the new read is installed.
    void ResetReadStamps() override
    {
        for (Entry &e : entries) {
            e.record->_tag = 0;
        }
    }
    // Refuses a result whose entry is gone or was changed meanwhile. A read ordered at version 1
    // comes back after an edit made it 2: the versions differ, the record is freed and the edit
    // survives.
    bool InstallRecord(uint64_t id, uint64_t version, std::unique_ptr<TMetaData> record) override
    {
        Entry *e = find(id);
        if (!e || e->version != version) {
            ++dropped;
            return false;
        }
        e->record = std::move(record);
        // Uses up the version, so a second result from the same order would be dropped.
        ++e->version;
        ++installed;
        return true;
    }
    // Leaves nextId alone, so ids are not reused and a late result for a cleared entry cannot hit
    // a new one.
    void Clear() override { entries.clear(); }

    // Gives nullptr for an unknown id. The pointer holds only until entries is next changed, as
    // the vector may move its elements.
    Entry *find(uint64_t id)
    {
        const auto it = std::find_if(entries.begin(), entries.end(), [id](const Entry &e) { return e.id == id; });
        return it == entries.end() ? nullptr : &*it;
    }
    void remove(uint64_t id)
    {
        entries.erase(std::remove_if(entries.begin(), entries.end(), [id](const Entry &e) { return e.id == id; }),
                      entries.end());
    }
    // The id must be in the list, as the result of find is used unchecked. Raising the version
    // makes a read already under way for this entry stale.
    void replace(uint64_t id, std::unique_ptr<TMetaData> record)
    {
        Entry *e = find(id);
        e->record = std::move(record);
        ++e->version;
    }
    QStringList names() const
    {
        QStringList out;
        for (const Entry &e : entries) {
            out << e.record->FileName();
        }
        return out;
    }

    std::vector<Entry> entries;
    uint64_t nextId = 1;
    int installed = 0;
    int dropped = 0;
    int floods = 0;
};

// A reader whose behaviour the file's name decides: "throw" throws, "fail"
// gives a record without tags (as for a damaged file); every read takes
// DelayMs; a name containing Gate waits until the gate opens.
class FakeReader {
public:
    std::atomic<int> delayMs{0};
    std::atomic<int> reads{0};
    std::atomic<int> inFlight{0};
    std::atomic<bool> gateReached{false};
    // A plain string that the reader's thread looks at without a lock, so it has to be set before
    // a scan starts. Empty means that no read waits.
    QString gate;

    // The returned function holds this, so the reader must outlive the workers it is given to.
    RecordReaderFn fn()
    {
        return [this](const QString &name, const TReadOptions &options) -> std::unique_ptr<TMetaData> {
            ++inFlight;
            // A guard rather than a plain decrement at the end, so that inFlight also falls when
            // the read throws.
            struct Leave {
                std::atomic<int> &n;
                ~Leave() { --n; }
            } leave{inFlight};
            if (const int ms = delayMs.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            }
            if (!gate.isEmpty() && name.contains(gate)) {
                gateReached = true;
                std::unique_lock lock(mutex_);
                // Ends after ten seconds even if nobody opens the gate, so a failing test cannot
                // hang here. The predicate lets a read through at once if the gate was opened
                // before it arrived.
                open_.wait_for(lock, std::chrono::seconds(10), [this] { return opened_; });
            }
            // Counted after the delay and the gate but before the throw, so a read that throws
            // counts too.
            ++reads;
            if (name.contains(QLatin1String("throw"))) {
                throw std::runtime_error("damaged header");
            }
            auto md = std::make_unique<TMetaData>();
            md->SetFileName(name);
            // Set for "fail" as well: such a file counts as read and does not come up again in
            // PendingReads.
            md->_tag = options.TagReadMode;
            if (!name.contains(QLatin1String("fail"))) {
                // Builds the title from the name, so a record installed in the wrong entry shows
                // up as a mismatch.
                md->SetValue(QStringLiteral("TITLE"), QStringLiteral("read:") + name);
            }
            return md;
        };
    }
    // The gate stays open from then on. opened_ is set under the mutex, so a read just about to
    // wait cannot miss it.
    void openGate()
    {
        std::lock_guard lock(mutex_);
        opened_ = true;
        open_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable open_;
    bool opened_ = false;
};

// Makes an empty file and its folders. That is enough, since the tests never parse the contents.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// The window's side, counted.
struct Window {
    FakeList list;
    BusyState busy;
    FakeReader reader;
    // Declared after list, busy and reader, which it uses, so that it is destroyed before them.
    FileWorkers workers{list, busy};
    int rendered = 0;
    int updateChecks = 0;
    int cleared = 0;
    QStringList renderedNames;

    Window()
    {
        busy.SetHideDelay(10);
        workers.SetReader(reader.fn());
        FileWorkerHooks hooks;
        hooks.initScan = [this] { ++cleared; };
        hooks.scanFinished = [this] {
            ++rendered;
            // A copy taken at the moment of drawing, so that later changes to the list do not
            // alter what the test compares.
            renderedNames = list.names();
        };
        hooks.updateCheck = [this] { ++updateChecks; };
        workers.SetHooks(hooks);
    }

    // Every entry holds the record read from its own file.
    void expectAllRead() const
    {
        // An empty list passes without a single check, so callers also verify the count or the
        // names.
        for (const FakeList::Entry &e : list.entries) {
            EXPECT_EQ(e.record->GetValue(u"TITLE"), QStringLiteral("read:") + e.record->FileName());
            EXPECT_NE(e.record->_tag, 0);
        }
    }
};

// Runs the event loop while it polls, without which the workers' queued news would not arrive.
// After a walk it waits for the scan too, so callers rely on Running() staying true between the
// two. Gives false on timeout.
bool waitIdle(const FileWorkers &w, int ms = Patience)
{
    return QTest::qWaitFor([&] { return !w.Running(); }, ms);
}

TEST(FileWorkersTest, WalkListsSupportedFilesThenScansThem)
{
    testsupport::TempDir dir;
    // b.FLAC checks that the extension's case does not matter, notes.txt that other files are
    // skipped.
    for (const char *name : {"a.mp3", "b.FLAC", "notes.txt", "sub/c.ogg", "sub/deeper/d.m4a"}) {
        touch(dir.file(QString::fromLatin1(name)));
    }
    QDir().mkpath(dir.file(QStringLiteral("outside")));
    touch(dir.file(QStringLiteral("outside/e.mp3")));
    // A link back to the root: never entered (it would loop).
    ASSERT_TRUE(QFile::link(dir.path(), dir.file(QStringLiteral("sub/loop"))));

    struct Case {
        bool recurse;
        QStringList expected;
    };
    const QString root = dir.path() + u'/';
    const std::vector<Case> cases = {
        {false, {root + "a.mp3", root + "b.FLAC"}},
        {true,
         {root + "a.mp3", root + "b.FLAC", root + "sub/c.ogg", root + "sub/deeper/d.m4a", root + "outside/e.mp3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.recurse);
        Window w;
        w.workers.SetRecurse(c.recurse);
        QSignalSpy walked(&w.workers, &FileWorkers::walkFinished);
        QSignalSpy scanned(&w.workers, &FileWorkers::scanFinished);
        ASSERT_TRUE(w.workers.OpenFolder(root, true));
        // Checked before the event loop has run again, so the end of even a very short walk has
        // not been delivered yet.
        EXPECT_TRUE(w.workers.WalkRunning());
        EXPECT_FALSE(w.busy.Stopped());
        ASSERT_TRUE(waitIdle(w.workers));
        ASSERT_EQ(walked.count(), 1);
        EXPECT_TRUE(walked.at(0).at(0).toBool());
        ASSERT_EQ(scanned.count(), 1);
        QStringList got = w.list.names();
        QStringList want = c.expected;
        // The order in which a folder's entries are found depends on the file system, so both
        // sides are sorted.
        got.sort();
        want.sort();
        EXPECT_EQ(got, want);
        w.expectAllRead();
        EXPECT_EQ(w.rendered, 1);
        EXPECT_EQ(w.updateChecks, 1);
        EXPECT_EQ(w.cleared, 1);
        EXPECT_TRUE(w.busy.Stopped());
    }
}

// A file whose name is not UTF-8 is reported, not listed: decoded, its name
// reads as another file's (here one that exists, spelled with U+FFFD), which
// would be read and saved in its place. A folder of such a name is reported
// and not entered.
TEST(FileWorkersTest, NamesThatAreNotUtf8AreReportedNotListed)
{
    testsupport::TempDir dir;
    // Kept as bytes: the names made below are not valid UTF-8, so they go to the system calls
    // directly.
    const QByteArray root = QFile::encodeName(dir.path()) + '/';
    touch(dir.file(QStringLiteral("plain.mp3")));
    // The twin: decoding the byte name below turns its bad byte into U+FFFD and gives just this
    // name.
    touch(dir.file(QStringLiteral("caf\uFFFD.mp3")));
    // If open fails it returns -1, close then fails on that as well, and the helper gives false.
    const auto make = [](const QByteArray &path) {
        return ::close(::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)) == 0;
    };
    // The escape \xE9 ends at the dot because that is no hexadecimal digit. A letter from a to f
    // right behind it would be taken as part of the number.
    ASSERT_TRUE(make(root + "caf\xE9.mp3"));
    ASSERT_EQ(::mkdir((root + "d\xE9").constData(), 0700), 0);
    ASSERT_TRUE(make(root + "d\xE9/inside.mp3"));

    Window w;
    QStringList unlisted;
    // Only the unlisted hook is set here, so this test does not look at the window's own counters.
    FileWorkerHooks hooks;
    hooks.unlisted = [&](const QStringList &names) { unlisted += names; };
    w.workers.SetHooks(hooks);
    ASSERT_TRUE(w.workers.OpenFolder(dir.path() + u'/', true));
    ASSERT_TRUE(waitIdle(w.workers));
    QStringList listed = w.list.names();
    listed.sort();
    EXPECT_EQ(listed, (QStringList{dir.file(QStringLiteral("caf\uFFFD.mp3")), dir.file(QStringLiteral("plain.mp3"))}));
    w.expectAllRead();
    // One read for each of the two valid names. The file inside the badly named folder must not be
    // among them.
    EXPECT_EQ(w.reader.reads.load(), 2);
    unlisted.sort();
    ASSERT_EQ(unlisted.size(), 2);
    // The reported names must lead back to the exact bytes on disk, or the user could not find the
    // file. The folder is told apart by its closing slash.
    EXPECT_EQ(EncodeNativeName(unlisted[0]), root + "caf\xE9.mp3");
    EXPECT_EQ(EncodeNativeName(unlisted[1]), root + "d\xE9/");

    ::unlink((root + "d\xE9/inside.mp3").constData());
    ::rmdir((root + "d\xE9").constData());
    ::unlink((root + "caf\xE9.mp3").constData());
}

TEST(FileWorkersTest, NothingFoundStartsNoScanAndRunsTheUpdateCheck)
{
    testsupport::TempDir dir;
    touch(dir.file(QStringLiteral("readme.txt")));
    // A folder without audio files and one that does not exist must end the same way.
    for (const QString &folder : {dir.path() + u'/', dir.file(QStringLiteral("missing/"))}) {
        SCOPED_TRACE(folder.toStdString());
        Window w;
        QSignalSpy walked(&w.workers, &FileWorkers::walkFinished);
        QSignalSpy scanned(&w.workers, &FileWorkers::scanFinished);
        ASSERT_TRUE(w.workers.OpenFolder(folder, true));
        ASSERT_TRUE(walked.wait(Patience));
        EXPECT_FALSE(walked.at(0).at(0).toBool());
        EXPECT_FALSE(w.workers.Running());
        // With no scan to follow, the end of the walk is what has to run the update check.
        EXPECT_EQ(w.updateChecks, 1);
        EXPECT_EQ(w.rendered, 0);
        EXPECT_TRUE(w.busy.Stopped());
        // A scan started by mistake would announce itself through the event loop, so the loop gets
        // some time before its absence is checked.
        QTest::qWait(20);
        EXPECT_EQ(scanned.count(), 0);
    }
}

// A walker that hands over a few names, then walks on through folders
// without audio files until it is stopped.
FolderWalkFn endlessWalker(const QString &root, std::atomic<int> &handed)
{
    // Ignores the folder and the recurse flag it is given. handed is captured by reference and
    // must outlive the walk, while root is copied.
    return [root, &handed](const QString &, bool, const std::function<void(const QString &)> &file,
                           const std::function<void(const QString &)> &folder, std::stop_token stop) {
        folder(root);
        for (int i = 0; i < 5; ++i) {
            file(root + QStringLiteral("found%1.mp3").arg(i));
            ++handed;
        }
        // Only the stop token ends this loop, so a cancel that does not reach the walker shows up
        // as a timeout.
        while (!stop.stop_requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            folder(root + QStringLiteral("empty/"));
        }
    };
}

TEST(FileWorkersTest, CancelDuringTheWalkStillScansWhatWasFound)
{
    Window w;
    std::atomic<int> handed{0};
    w.workers.SetWalker(endlessWalker(QStringLiteral("/music/"), handed));
    QSignalSpy walked(&w.workers, &FileWorkers::walkFinished);
    QSignalSpy scanned(&w.workers, &FileWorkers::scanFinished);
    ASSERT_TRUE(w.workers.OpenFolder(QStringLiteral("/music/"), true));
    // The names arrive in the walk's first batch, after at most 100 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.list.Count() == 5; }, Patience));
    EXPECT_TRUE(w.workers.WalkRunning());
    // Ends the walk only. The five names already listed must still get their scan, and the test
    // expects every one of them to be read.
    w.busy.Cancel();
    ASSERT_TRUE(walked.wait(Patience));
    EXPECT_TRUE(walked.at(0).at(0).toBool());
    ASSERT_TRUE(scanned.count() == 1 || scanned.wait(Patience));
    EXPECT_EQ(w.list.Count(), 5);
    w.expectAllRead();
    EXPECT_EQ(w.rendered, 1);
    EXPECT_TRUE(w.busy.Stopped());
}

TEST(FileWorkersTest, CancelDuringTheScanStillGroupsAndDraws)
{
    Window w;
    // At 5 ms a file, reading 200 files one after another takes a second, which leaves time to
    // cancel in the middle.
    w.reader.delayMs = 5;
    QStringList names;
    for (int i = 0; i < 200; ++i) {
        names << QStringLiteral("/music/t%1.mp3").arg(i);
    }
    w.list.ListFlood(names);
    QSignalSpy scanned(&w.workers, &FileWorkers::scanFinished);
    w.workers.StartScan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.list.installed > 0; }, Patience));
    w.busy.Cancel();
    ASSERT_TRUE(scanned.wait(Patience));
    // A cancelled scan still announces its end and draws the list once, unlike one ended by
    // StopFileWorkers.
    EXPECT_EQ(w.rendered, 1);
    EXPECT_EQ(w.list.Count(), 200);
    EXPECT_LT(w.list.installed, 200);
    // The unread entries stay placeholders, the next reload reads them.
    EXPECT_FALSE(w.list.PendingReads().empty());
}

TEST(FileWorkersTest, OpeningAnotherFolderDuringTheScanDropsTheFirstList)
{
    testsupport::TempDir a;
    testsupport::TempDir b;
    for (int i = 0; i < 40; ++i) {
        touch(a.file(QStringLiteral("a%1.mp3").arg(i)));
    }
    for (int i = 0; i < 3; ++i) {
        touch(b.file(QStringLiteral("b%1.ogg").arg(i)));
    }
    Window w;
    // Forty files at 20 ms each take 800 ms one after another, so the second folder is opened
    // while the first is still being read.
    w.reader.delayMs = 20;
    QSignalSpy walked(&w.workers, &FileWorkers::walkFinished);
    ASSERT_TRUE(w.workers.OpenFolder(a.path(), true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.workers.ScanRunning() && w.list.installed > 0; }, Patience));

    // Must end the running scan before it returns. The next checks run without an event loop in
    // between, so they see the state OpenFolder itself left behind.
    ASSERT_TRUE(w.workers.OpenFolder(b.path(), true));
    EXPECT_EQ(w.list.Count(), 0); // the walk of B starts on an empty list
    EXPECT_TRUE(w.workers.WalkRunning());
    EXPECT_EQ(w.reader.inFlight.load(), 0); // A's scan has ended
    ASSERT_TRUE(waitIdle(w.workers));
    QTest::qWait(50); // anything A still had in the queue arrives now

    EXPECT_EQ(w.rendered, 1); // B only: A's list was never drawn
    ASSERT_EQ(w.renderedNames.size(), 3);
    ASSERT_EQ(w.list.Count(), 3);
    for (const QString &n : w.list.names()) {
        EXPECT_TRUE(n.startsWith(b.path())) << n.toStdString();
    }
    w.expectAllRead();
}

TEST(FileWorkersTest, RemoveSortAndReplaceDuringTheScanKeepEveryEntryRight)
{
    Window w;
    w.reader.delayMs = 2;
    QStringList names;
    for (int i = 0; i < 300; ++i) {
        // Pads the number to three digits, so 7 becomes 007 and the file of entry 250 is
        // /music/250.mp3, the name used for the edit below.
        names << QStringLiteral("/music/%1.mp3").arg(i, 3, 10, QLatin1Char('0'));
    }
    w.list.ListFlood(names);
    QSignalSpy scanned(&w.workers, &FileWorkers::scanFinished);
    w.workers.StartScan();
    // Some results are in and most are still to come, so the changes below meet both read and
    // unread entries.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.list.installed > 10; }, Patience));

    // Rearranging is allowed during a scan; a batch would not be.
    EXPECT_TRUE(w.workers.MayRearrange());
    EXPECT_FALSE(w.workers.MayStartCommand());
    // The ids are taken before anything moves: once entry 0 is removed, index 250 would mean the
    // former entry 251.
    const uint64_t removedRead = w.list.entries[0].id;
    const uint64_t removedPending = w.list.entries[299].id;
    const uint64_t edited = w.list.entries[250].id;
    w.list.remove(removedRead);
    w.list.remove(removedPending);
    // Every position changes, so a result installed by index instead of by id would land in the
    // wrong entry.
    std::reverse(w.list.entries.begin(), w.list.entries.end());
    auto edit = std::make_unique<TMetaData>();
    edit->SetFileName(QStringLiteral("/music/250.mp3"));
    edit->SetValue(QStringLiteral("TITLE"), QStringLiteral("typed in a cell"));
    edit->_tag = 1;
    // Raises the entry's version from 1 to 2 while its read is still due, so the result ordered
    // for version 1 has to be dropped.
    w.list.replace(edited, std::move(edit));

    ASSERT_TRUE(scanned.wait(Patience));
    ASSERT_EQ(w.list.Count(), 298);
    EXPECT_EQ(w.list.find(removedRead), nullptr);
    EXPECT_EQ(w.list.find(removedPending), nullptr);
    EXPECT_EQ(w.list.find(edited)->record->GetValue(u"TITLE"), QStringLiteral("typed in a cell"));
    EXPECT_GE(w.list.dropped, 2); // the removed one's and the edited one's read
    for (const FakeList::Entry &e : w.list.entries) {
        if (e.id != edited) {
            EXPECT_EQ(e.record->GetValue(u"TITLE"), QStringLiteral("read:") + e.record->FileName());
        }
    }
}

TEST(FileWorkersTest, ReadsThatFailOrThrowLeaveTheRestOfTheScanGoing)
{
    Window w;
    // The two bad files stand between good ones, so the last entry proves that the scan went on
    // after both.
    w.list.ListFlood({QStringLiteral("/m/1.mp3"), QStringLiteral("/m/throw.mp3"), QStringLiteral("/m/fail.mp3"),
                      QStringLiteral("/m/4.mp3")});
    QSignalSpy scanned(&w.workers, &FileWorkers::scanFinished);
    w.workers.StartScan();
    ASSERT_TRUE(scanned.wait(Patience));
    EXPECT_EQ(w.list.entries[0].record->GetValue(u"TITLE"), QStringLiteral("read:/m/1.mp3"));
    // The exception left no record to install. With _tag at 0 the entry still counts as pending.
    EXPECT_EQ(w.list.entries[1].record->_tag, 0); // keeps its placeholder
    EXPECT_EQ(w.list.entries[2].record->_tag, 1); // a record without tags
    EXPECT_TRUE(w.list.entries[2].record->GetValue(u"TITLE").isEmpty());
    EXPECT_EQ(w.list.entries[3].record->GetValue(u"TITLE"), QStringLiteral("read:/m/4.mp3"));
    EXPECT_EQ(w.rendered, 1);
}

TEST(FileWorkersTest, StopDuringTheLastFileStartsNothingFurther)
{
    Window w;
    // Matches last.mp3 alone, so the other two files are read without waiting.
    w.reader.gate = QStringLiteral("last");
    w.list.ListFlood({QStringLiteral("/m/1.mp3"), QStringLiteral("/m/2.mp3"), QStringLiteral("/m/last.mp3")});
    QSignalSpy scanned(&w.workers, &FileWorkers::scanFinished);
    w.workers.StartScan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.reader.gateReached.load(); }, Patience));
    const uint64_t before = w.workers.Generation();
    // Opens the gate from another thread while the main thread waits.
    std::thread opener([&] {
        // StopFileWorkers waits for the read in progress, so the main thread cannot open the gate
        // itself. The pause gives it time to get into that wait first.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        w.reader.openGate();
    });
    w.workers.StopFileWorkers();
    // A std::thread destroyed without being joined ends the program, so this comes before the test
    // can finish.
    opener.join();
    EXPECT_FALSE(w.workers.Running());
    EXPECT_GT(w.workers.Generation(), before);
    EXPECT_TRUE(w.busy.Stopped());
    QTest::qWait(50);
    // A stop is not a cancel: no end is announced, nothing is drawn and no update check runs.
    EXPECT_EQ(scanned.count(), 0);
    EXPECT_EQ(w.rendered, 0);
    EXPECT_EQ(w.updateChecks, 0);
    // The last file's record arrived after the stop: dropped.
    EXPECT_EQ(w.list.entries[2].record->_tag, 0);
}

TEST(FileWorkersTest, ShutdownEndsTheWorkersBeforeTheListGoes)
{
    // List and workers are on the heap so that the test can destroy them one by one, in the order
    // it wants to check.
    auto list = std::make_unique<FakeList>();
    BusyState busy;
    FakeReader reader;
    reader.delayMs = 3;
    QStringList names;
    // Five hundred files at 3 ms each take 1.5 s one after another, so the workers are destroyed
    // in the middle of the scan.
    for (int i = 0; i < 500; ++i) {
        names << QStringLiteral("/m/%1.mp3").arg(i);
    }
    list->ListFlood(names);
    auto workers = std::make_unique<FileWorkers>(*list, busy);
    workers->SetReader(reader.fn());
    workers->StartScan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->installed > 0; }, Patience));
    // The destructor has to wait for the read in progress, which the count of reads in flight
    // shows right after it.
    workers.reset();
    EXPECT_EQ(reader.inFlight.load(), 0);
    const int reads = reader.reads.load();
    list.reset();
    QTest::qWait(30); // late news must find nobody to deliver to
    EXPECT_EQ(reader.reads.load(), reads);
}

TEST(FileWorkersTest, ReloadRereadsEveryEntryInPlace)
{
    Window w;
    EXPECT_FALSE(w.workers.Reload()); // empty list
    w.list.ListFlood({QStringLiteral("/m/1.mp3"), QStringLiteral("/m/2.mp3")});
    QSignalSpy scanned(&w.workers, &FileWorkers::scanFinished);
    w.workers.StartScan();
    ASSERT_TRUE(scanned.wait(Patience));
    const uint64_t first = w.list.entries[0].id;
    EXPECT_EQ(w.reader.reads.load(), 2);

    // Func_Start without a walk or a scan is what the workers take for a batch command.
    w.busy.Func_Start(false); // a batch command runs
    EXPECT_TRUE(w.workers.BatchRunning());
    EXPECT_FALSE(w.workers.Reload());
    EXPECT_FALSE(w.workers.MayRearrange());
    EXPECT_FALSE(w.workers.PrepareListReplacement());
    EXPECT_FALSE(w.workers.OpenFolder(QStringLiteral("/m/"), true));
    // The refused OpenFolder must not have emptied the list first.
    EXPECT_EQ(w.list.Count(), 2);
    w.busy.Func_Stop();

    ASSERT_TRUE(w.workers.Reload());
    EXPECT_FALSE(w.workers.Reload()); // already running
    // The spy has already counted the first scan, but wait returns only for a new signal, so this
    // is the end of the reload.
    ASSERT_TRUE(scanned.wait(Patience));
    // Two reads from the first scan and two from the reload.
    EXPECT_EQ(w.reader.reads.load(), 4);
    // The same id shows that the entry was kept and only its record exchanged.
    EXPECT_EQ(w.list.entries[0].id, first);
    w.expectAllRead();
    EXPECT_EQ(w.cleared, 0);
}

// The side work a scan gives the main thread runs only while the scan does:
// a piece per turn until it has nothing left, again after more results came
// in, and never once the scan ended or was stopped.
TEST(FileWorkersTest, SideWorkRunsOnlyWhileTheScanRuns)
{
    // Three ways for the side work to end: it reports that nothing is left, the scan finishes
    // while it still has work, or the workers are stopped.
    enum class End { Done, ScanEnds, Stopped };
    for (End end : {End::Done, End::ScanEnds, End::Stopped}) {
        SCOPED_TRACE(int(end));
        Window w;
        w.reader.delayMs = 1;
        QStringList names;
        for (int i = 0; i < 150; ++i) {
            names << QStringLiteral("/music/%1.mp3").arg(i);
        }
        w.list.ListFlood(names);
        int made = 0;
        int steps = 0;
        int outsideTheScan = 0;
        // A probe for the life of the step function, which holds a copy. The use count is back at
        // 1 once the function and all its copies are destroyed.
        auto alive = std::make_shared<int>(0);
        FileWorkerHooks hooks;
        hooks.scanFinished = [&w] { ++w.rendered; };
        // Called once per scan, as the last checks show. It hands over the step function, which
        // gets a time budget and returns true when it has nothing left for now.
        hooks.scanSideWork = [&]() -> std::function<bool(std::chrono::nanoseconds)> {
            ++made;
            return [&, alive](std::chrono::nanoseconds budget) {
                EXPECT_GT(budget.count(), 0);
                outsideTheScan += w.workers.ScanRunning() ? 0 : 1;
                // With Done, the third call and all later ones return true, so a fourth call comes
                // only because new results arrived. In the other two cases it always asks for
                // more.
                return ++steps >= 3 && end == End::Done;
            };
        };
        w.workers.SetHooks(hooks);
        QSignalSpy scanned(&w.workers, &FileWorkers::scanFinished);
        w.workers.StartScan();
        ASSERT_TRUE(QTest::qWaitFor([&] { return steps >= 3; }, Patience));
        if (end == End::Stopped) {
            w.workers.StopFileWorkers();
            // Checked without running the event loop, so the stop itself must have released the
            // function.
            EXPECT_EQ(alive.use_count(), 1); // the step function is gone
            const int before = steps;
            QTest::qWait(30);
            EXPECT_EQ(steps, before);
            EXPECT_EQ(w.rendered, 0);
        } else {
            ASSERT_TRUE(scanned.wait(Patience));
            if (end == End::Done) {
                // Three steps were enough to report nothing left, so more than three means that it
                // was woken again.
                EXPECT_GT(steps, 3); // called again as results came in
            }
            const int before = steps;
            QTest::qWait(30);
            EXPECT_EQ(steps, before);
            EXPECT_EQ(alive.use_count(), 1);
            EXPECT_EQ(w.rendered, 1);
        }
        EXPECT_EQ(made, 1);
        EXPECT_EQ(outsideTheScan, 0);
    }
}

TEST(FileWorkersTest, TheWalkSendsNamesInBatches)
{
    Window w;
    // Hands over its names without a pause and ignores the stop token, which is fine only because
    // the loop is finite.
    w.workers.SetWalker([](const QString &, bool, const std::function<void(const QString &)> &file,
                           const std::function<void(const QString &)> &, std::stop_token) {
        for (int i = 0; i < 3000; ++i) {
            file(QStringLiteral("/m/%1.mp3").arg(i));
        }
    });
    QSignalSpy walked(&w.workers, &FileWorkers::walkFinished);
    ASSERT_TRUE(w.workers.OpenFolder(QStringLiteral("/m/"), true));
    ASSERT_TRUE(walked.wait(Patience));
    EXPECT_EQ(w.list.Count(), 3000);
    // Batches taken whole or behind others that wait: the order holds.
    for (int i = 0; i < w.list.Count(); ++i) {
        // ASSERT rather than EXPECT, so that one shift in the order does not report thousands of
        // entries.
        ASSERT_EQ(w.list.entries[size_t(i)].record->FileName(), QStringLiteral("/m/%1.mp3").arg(i));
    }
    // Names arrive in batches and are installed in chunks, never one by one.
    EXPECT_LE(w.list.floods, 3000 / 64 + 8);
    // Lets the scan that follows the walk finish before the window is destroyed.
    ASSERT_TRUE(waitIdle(w.workers));
}

} // namespace
