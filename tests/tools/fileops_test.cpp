// The file operations on real files in temporary folders: nothing is ever
// replaced, collisions take free names that the result reports, case-only
// renames, moves across file systems that fail half-way, folders into
// themselves, the trash and the question before a permanent delete.

#include "support/faults.h"
#include "support/testsupport.h"
#include "tools/fileops.h"
#include "tools/posixfs.h"
#include "tools/undoreplay.h"
#include "toolstest.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;
using toolstest::Tree;

namespace {

// Runs FileOperationEx on real files in a temporary folder and compares the folder before and
// after with Tree, so that a file changed or lost on the side shows as well. FileOpsTest supplies
// two tracks and a run method that records into entries; tests that use TUndoReplay record into a
// toolstest::Host instead, since the replay works on a host. TrashTest restores the data folder
// variable and the current folder, so its tests can point the trash into the temporary folder.
class FileOpsTest : public ::testing::Test {
protected:
    void SetUp() override { toolstest::LoadEnglish(); }

    // Two real audio files, a.mp3 and b.mp3, in a folder of their own.
    QString music() const { return dir.file(QStringLiteral("music")); }
    QString track(const char *name) const { return music() + QLatin1Char('/') + QLatin1String(name); }
    void makeTwo()
    {
        QDir().mkpath(music());
        QFile::copy(CorpusFile(QStringLiteral("mp3-id3v24.mp3")), track("a.mp3"));
        // FLAC data under an mp3 name: the two files differ in content, so a swap or an overwrite
        // shows.
        QFile::copy(CorpusFile(QStringLiteral("flac.flac")), track("b.mp3"));
    }
    TFileOpResult run(const QString &src, const QString &dst, int op, int flags, bool undo = true)
    {
        TFileOpOptions o;
        o.undo = &entries;
        return FileOperationEx(src, dst, op, flags, undo, o);
    }

    TempDir dir;
    TMetaDataList entries;
};

// A folder on another file system than the temporary folder, or empty.
QString OtherDevice(const QString &near)
{
    struct stat a, b;
    // The checks run left to right, so the device numbers are compared only once both stat calls
    // have filled their structures. On one and the same device a move would be a plain rename and
    // prove nothing here.
    if (::stat(QFile::encodeName(near).constData(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev) {
        return QString();
    }
    return QStringLiteral("/dev/shm");
}

TEST_F(FileOpsTest, NothingIsEverReplaced)
{
    // A row is one operation on a.mp3. An empty final means a refusal that must leave everything
    // as it was; otherwise final is the name a.mp3's content ends under.
    struct Case {
        const char *why;
        int op;
        const char *target; // relative to the music folder
        int flags;
        int code;
        const char *final; // empty: nothing moved
    };
    const Case cases[] = {
        {"a move onto a file is refused", FileOp::Move, "b.mp3", FileOpFlags::RenamerCompanion, EEXIST, ""},
        {"so is a copy", FileOp::Copy, "b.mp3", FileOpFlags::RenamerCompanion, EEXIST, ""},
        {"and a rename", FileOp::Rename, "b.mp3", FileOpFlags::UndoRename, EEXIST, ""},
        {"a folder of that name is no place to go into", FileOp::Move, "sub", 0, EEXIST, ""},
        {"with collisions allowed a move takes the next free name", FileOp::Move, "b.mp3", FileOpFlags::RenamerFile, 0,
         "b (2).mp3"},
        {"a copy too", FileOp::Copy, "b.mp3", FileOpFlags::RenamerFile, 0, "b (2).mp3"},
        {"a rename too", FileOp::Rename, "b.mp3", FileOpFlag::RenameOnCollision, 0, "b (2).mp3"},
        {"the same name is done with nothing to do", FileOp::Rename, "a.mp3", 0, 0, "a.mp3"},
        {"a copy onto itself is a copy onto a taken name", FileOp::Copy, "a.mp3", 0, EEXIST, ""},
        {"which with collisions allowed lands beside it", FileOp::Copy, "a.mp3", FileOpFlags::RenamerFile, 0,
         "a (2).mp3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        makeTwo();
        QDir().mkpath(track("sub"));
        const auto before = Tree(music());
        entries.clear();
        const TFileOpResult r = run(track("a.mp3"), track(c.target), c.op, c.flags);
        EXPECT_EQ(r.code, c.code) << r.message.toStdString();
        auto after = Tree(music());
        if (*c.final == 0) {
            EXPECT_FALSE(r.message.isEmpty());
            EXPECT_EQ(after, before);
            EXPECT_TRUE(entries.empty());
        } else {
            EXPECT_EQ(r.finalName, track(c.final));
            // The content is followed by name: for a move onto b.mp3 it is found under "b
            // (2).mp3", and b.mp3 keeps its own.
            EXPECT_EQ(after[QString::fromLatin1(c.final)], before.at(QStringLiteral("a.mp3")));
            EXPECT_EQ(after[QStringLiteral("b.mp3")], before.at(QStringLiteral("b.mp3")));
            // a.mp3 is still there after a copy or when its name did not change; after a move to
            // "b (2).mp3" both sides are false.
            EXPECT_EQ(after.count(QStringLiteral("a.mp3")) == 1, c.op == FileOp::Copy || r.finalName == track("a.mp3"));
            // A copy or a name unchanged is nothing to undo.
            const bool recorded = c.op != FileOp::Copy && r.finalName != track("a.mp3");
            ASSERT_EQ(entries.size(), recorded ? 1u : 0u);
            if (recorded) {
                // unName is where Undo puts the file back, FileName where it is now.
                EXPECT_EQ(entries[0]->unName, track("a.mp3"));
                EXPECT_EQ(entries[0]->FileName(), r.finalName);
                EXPECT_EQ(entries[0]->_fop, c.op);
            }
        }
        QDir(music()).removeRecursively();
    }
}

TEST_F(FileOpsTest, CollisionNames)
{
    // The number goes before the last extension only: a.b.flac becomes "a.b (3).flac". A name
    // without an extension gets it at the end, and neither a dot in a folder's name nor a leading
    // dot starts an extension.
    EXPECT_EQ(CollisionName(QStringLiteral("/m/a.mp3"), 2), QStringLiteral("/m/a (2).mp3"));
    EXPECT_EQ(CollisionName(QStringLiteral("/m/a.b.flac"), 3), QStringLiteral("/m/a.b (3).flac"));
    EXPECT_EQ(CollisionName(QStringLiteral("/m/folder"), 2), QStringLiteral("/m/folder (2)"));
    EXPECT_EQ(CollisionName(QStringLiteral("/m.d/.hidden"), 2), QStringLiteral("/m.d/.hidden (2)"));
}

// The renamer moves x.mp3 onto a taken name; the undo entry follows the name
// taken, so Undo moves that file back and leaves the other alone.
TEST_F(FileOpsTest, CollisionNameIsWhatUndoMovesBack)
{
    makeTwo();
    QFile::rename(track("b.mp3"), track("x.mp3"));
    const auto before = Tree(music());
    // The replay reads the list of its host, so the operation has to record into h.undo rather
    // than entries.
    toolstest::Host h;
    TFileOpOptions o;
    o.undo = &h.undo;
    const TFileOpResult r =
        FileOperationEx(track("x.mp3"), track("a.mp3"), FileOp::Move, FileOpFlags::RenamerFile, true, o);
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.finalName, track("a (2).mp3"));

    TUndoReplay replay(h.host);
    ASSERT_TRUE(replay.Start(false));
    while (replay.StepOnce()) {
    }
    EXPECT_EQ(Tree(music()), before);
    EXPECT_TRUE(h.undo.empty());
    ASSERT_EQ(h.rows.size(), 1u);
    EXPECT_EQ(h.rows[0].file, track("a (2).mp3"));
    EXPECT_EQ(h.rows[0].newName, track("x.mp3"));
}

TEST_F(FileOpsTest, CaseOnlyRenames)
{
    makeTwo();
    // Two files whose names differ in case alone: different files here.
    QFile::rename(track("b.mp3"), track("Song.mp3"));
    QFile::rename(track("a.mp3"), track("song.mp3"));
    auto before = Tree(music());
    // A change of case must not pass for the same name when another file holds the target;
    // song.mp3 would otherwise replace Song.mp3.
    TFileOpResult r = run(track("song.mp3"), QStringLiteral("Song.mp3"), FileOp::Rename, 0);
    EXPECT_EQ(r.code, EEXIST);
    EXPECT_EQ(Tree(music()), before);

    // The same file under both names (a hard link) is no folded name either:
    // the second step finds the name taken and the first is undone.
    QFile::remove(track("Song.mp3"));
    // Both names now lead to one inode, so comparing device and inode numbers alone would call
    // this a mere change of case.
    ASSERT_EQ(
        ::link(QFile::encodeName(track("song.mp3")).constData(), QFile::encodeName(track("Song.mp3")).constData()), 0);
    before = Tree(music());
    r = run(track("song.mp3"), QStringLiteral("Song.mp3"), FileOp::Rename, 0);
    EXPECT_EQ(r.code, EEXIST);
    EXPECT_EQ(Tree(music()), before);

    // Alone, the name just changes case.
    QFile::remove(track("Song.mp3"));
    before = Tree(music());
    r = run(track("song.mp3"), QStringLiteral("Song.mp3"), FileOp::Rename, 0);
    ASSERT_TRUE(r.Ok()) << r.message.toStdString();
    auto after = Tree(music());
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after.begin()->first, QStringLiteral("Song.mp3"));
    EXPECT_EQ(after.begin()->second, before.begin()->second);
}

TEST_F(FileOpsTest, MissingFoldersAreMadeAndSeveralSourcesGoIntoOne)
{
    makeTwo();
    const auto before = Tree(music());
    TFileOpResult r = run(track("a.mp3"), dir.file(QStringLiteral("new/deeper/a.mp3")), FileOp::Move, 0);
    ASSERT_TRUE(r.Ok()) << r.message.toStdString();
    EXPECT_EQ(ReadAll(dir.file(QStringLiteral("new/deeper/a.mp3"))), before.at(QStringLiteral("a.mp3")));

    // Several sources, NUL-joined, into a folder where one name is taken:
    // the others go, the taken one stays and is reported.
    QFile::rename(dir.file(QStringLiteral("new/deeper/a.mp3")), track("a.mp3"));
    const QString into = dir.file(QStringLiteral("into"));
    QDir().mkpath(into);
    WriteAll(into + QStringLiteral("/b.mp3"), "taken");
    entries.clear();
    // NUL cannot occur in a path, so it can part the sources. The slash at the end names the
    // folder to go into; in the table above, "sub" without one is refused with EEXIST.
    r = run(track("a.mp3") + QChar(0) + track("b.mp3"), into + QLatin1Char('/'), FileOp::Move, 0);
    // The whole call reports the failure although a.mp3 went through; items tells them apart, and
    // only the file that moved has an undo entry.
    EXPECT_EQ(r.code, EEXIST);
    ASSERT_EQ(r.items.size(), 2u);
    EXPECT_EQ(r.items[0].code, 0);
    EXPECT_EQ(r.items[0].target, into + QStringLiteral("/a.mp3"));
    EXPECT_EQ(r.items[1].code, EEXIST);
    EXPECT_EQ(ReadAll(into + QStringLiteral("/b.mp3")), QByteArray("taken"));
    EXPECT_EQ(ReadAll(track("b.mp3")), before.at(QStringLiteral("b.mp3")));
    EXPECT_EQ(entries.size(), 1u);
}

TEST_F(FileOpsTest, FolderNeverGoesIntoItself)
{
    makeTwo();
    const auto before = Tree(dir.path());
    for (const int op : {int(FileOp::Move), int(FileOp::Copy)}) {
        // The targets lie below a folder not yet there, directly inside the source, and, by the
        // slash at the end, inside it under its own name.
        for (const char *target : {"music/sub/music", "music/music", "music/"}) {
            SCOPED_TRACE(target);
            const QString dst = dir.file(QString::fromLatin1(target));
            // Collisions are allowed here to show that taking a free name does not lift the
            // refusal.
            const TFileOpResult r = run(music(), dst, op, FileOpFlags::RenamerFile);
            EXPECT_EQ(r.code, EINVAL);
            EXPECT_FALSE(r.message.isEmpty());
            EXPECT_EQ(Tree(dir.path()), before);
            // The refusal has to come before missing folders are made, or music/sub would be left.
            EXPECT_FALSE(QFileInfo::exists(track("sub")));
        }
    }
    // Beside itself is fine.
    const auto content = Tree(music());
    // music2 begins with the letters of music without lying inside it, which a comparison of bare
    // prefixes would get wrong.
    const TFileOpResult r = run(music(), dir.file(QStringLiteral("music2")), FileOp::Move, 0);
    ASSERT_TRUE(r.Ok()) << r.message.toStdString();
    EXPECT_EQ(Tree(dir.file(QStringLiteral("music2"))), content);
    EXPECT_FALSE(QFileInfo::exists(music()));
}

// A move to another file system copies, checks and removes; one that fails
// half-way (the disk "fills" at 64 KB) leaves the source whole and no trace
// of the copy.
TEST_F(FileOpsTest, MoveAcrossFileSystems)
{
    const QString other = OtherDevice(dir.path());
    if (other.isEmpty()) {
        GTEST_SKIP() << "no second file system (/dev/shm on another device than the temporary folder)";
    }
    QTemporaryDir far(other + QStringLiteral("/aurelo-test-XXXXXX"));
    ASSERT_TRUE(far.isValid());
    makeTwo();
    QDir().mkpath(track("sub"));
    WriteAll(track("sub/small.txt"), "small");
    // At 256 KB this passes the 64 KB limit below, so the folder cannot be copied whole.
    WriteAll(track("sub/big.bin"), QByteArray(256 * 1024, 'x'));
    ASSERT_TRUE(QFile::link(QStringLiteral("small.txt"), track("sub/link")));
    {
        QFile f(track("a.mp3"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // An old, fixed time tells a kept stamp from the time of copying.
        ASSERT_TRUE(f.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000), QFileDevice::FileModificationTime));
    }
    const auto before = Tree(music());

    {
        // The limit ends with this block; the later moves need to write the big file.
        testsupport::FileSizeLimit limit(64 * 1024);
        const TFileOpResult r = run(music(), far.filePath(QStringLiteral("music")), FileOp::Move, 0);
        // EFBIG is what the system reports for a write past the file size limit.
        EXPECT_EQ(r.code, EFBIG) << r.message.toStdString();
        EXPECT_FALSE(r.message.isEmpty());
    }
    EXPECT_EQ(Tree(music()), before);
    EXPECT_TRUE(Tree(far.path()).empty());
    // Hidden entries are asked for too, so a partly written copy under a dot name or an empty
    // folder does not go unseen.
    EXPECT_TRUE(QDir(far.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(entries.empty());

    // One file alone.
    TFileOpResult r = run(track("a.mp3"), far.filePath(QStringLiteral("a.mp3")), FileOp::Move, 0);
    ASSERT_TRUE(r.Ok()) << r.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(track("a.mp3")));
    EXPECT_EQ(ReadAll(far.filePath(QStringLiteral("a.mp3"))), before.at(QStringLiteral("a.mp3")));
    EXPECT_EQ(QFileInfo(far.filePath(QStringLiteral("a.mp3"))).lastModified().toSecsSinceEpoch(), 1000000000);
    QFile::rename(far.filePath(QStringLiteral("a.mp3")), track("a.mp3"));

    // The whole folder, then Undo brings it back across.
    entries.clear();
    r = run(music(), far.filePath(QStringLiteral("music")), FileOp::Move, 0);
    ASSERT_TRUE(r.Ok()) << r.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(music()));
    EXPECT_EQ(Tree(far.filePath(QStringLiteral("music"))), before);
    // The list was emptied after the single file's move, so this one entry is the folder's.
    ASSERT_EQ(entries.size(), 1u);
    // The entry is played directly, without a host; it names the folder as one item, so one entry
    // brings back everything in it.
    const TUndoOutcome back = ReplayUndoEntry(*entries[0]);
    EXPECT_TRUE(back.Ok()) << back.message.toStdString();
    EXPECT_EQ(Tree(music()), before);
    // The link has to come back as a link and not as a copy of small.txt.
    EXPECT_TRUE(QFileInfo(track("sub/link")).isSymLink());
}

TEST_F(FileOpsTest, StandInsForFileSystemsWithoutNoReplace)
{
    makeTwo();
    QDir().mkpath(track("d1"));
    QDir().mkpath(track("d2/inside"));
    QDir().mkpath(track("empty"));
    const auto bytes = [](const QString &p) { return QFile::encodeName(p); };
    const auto before = Tree(music());
    // Files go through RenameByLink and folders through RenameIntoPlaceholder, as folders cannot
    // be hard-linked. Both return 0 or an error number.
    EXPECT_EQ(posixfs::RenameByLink(bytes(track("a.mp3")), bytes(track("b.mp3"))), EEXIST);
    EXPECT_EQ(posixfs::RenameIntoPlaceholder(bytes(track("d1")), bytes(track("d2"))), EEXIST);
    // A plain rename would quietly replace an empty folder, so this case has to be refused on its
    // own.
    EXPECT_EQ(posixfs::RenameIntoPlaceholder(bytes(track("d1")), bytes(track("empty"))), EEXIST);
    EXPECT_EQ(Tree(music()), before);
    EXPECT_TRUE(QFileInfo(track("d2/inside")).isDir());

    EXPECT_EQ(posixfs::RenameByLink(bytes(track("a.mp3")), bytes(track("c.mp3"))), 0);
    EXPECT_EQ(posixfs::RenameIntoPlaceholder(bytes(track("d2")), bytes(track("d3"))), 0);
    EXPECT_FALSE(QFileInfo::exists(track("a.mp3")));
    EXPECT_EQ(ReadAll(track("c.mp3")), before.at(QStringLiteral("a.mp3")));
    EXPECT_TRUE(QFileInfo(track("d3/inside")).isDir());
    EXPECT_FALSE(QFileInfo::exists(track("d2")));
}

class TrashTest : public FileOpsTest {
protected:
    void SetUp() override
    {
        FileOpsTest::SetUp();
        // Read before a test sets it. The variable and the current folder belong to the process,
        // so a change left behind would reach later tests.
        oldData_ = qgetenv("XDG_DATA_HOME");
        oldCwd_ = QDir::currentPath();
        // A path made relative by mistake ends in the temporary folder, where the last test looks
        // for it.
        QDir::setCurrent(dir.path());
    }
    void TearDown() override
    {
        // A variable that was unset comes back empty, which the desktop's base directory rules
        // treat alike.
        qputenv("XDG_DATA_HOME", oldData_);
        // Leaves the temporary folder before dir is destroyed, which happens after TearDown.
        QDir::setCurrent(oldCwd_);
    }
    QByteArray oldData_;
    QString oldCwd_;
};

// To the trash (its data folder made first, as a fresh account lacks it),
// with the desktop's record beside it; Undo takes it back out.
TEST_F(TrashTest, DeleteGoesToTheTrashAndUndoRestores)
{
    const QString data = dir.file(QStringLiteral("home/.local/share"));
    qputenv("XDG_DATA_HOME", data.toUtf8());
    makeTwo();
    const auto before = Tree(music());
    toolstest::Host h;
    TFileOpOptions o;
    o.undo = &h.undo;
    const TFileOpResult r =
        FileOperationEx(track("a.mp3"), QString(), FileOp::Delete, FileOpFlags::Interactive, true, o);
    ASSERT_TRUE(r.Ok()) << r.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(track("a.mp3")));
    const QString inTrash = data + QStringLiteral("/Trash/files/a.mp3");
    EXPECT_EQ(r.finalName, inTrash);
    EXPECT_EQ(ReadAll(inTrash), before.at(QStringLiteral("a.mp3")));
    const QByteArray info = ReadAll(data + QStringLiteral("/Trash/info/a.mp3.trashinfo"));
    EXPECT_TRUE(info.contains("[Trash Info]"));
    EXPECT_TRUE(info.contains("Path="));
    ASSERT_EQ(h.undo.size(), 1u);
    EXPECT_EQ(h.undo[0]->_fop, kUndoTrashed);

    TUndoReplay replay(h.host);
    ASSERT_TRUE(replay.Start(false));
    while (replay.StepOnce()) {
    }
    EXPECT_EQ(Tree(music()), before);
    EXPECT_FALSE(QFileInfo::exists(inTrash));
    // The record has to go with the file, or the trash would list an item it no longer holds.
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/Trash/info/a.mp3.trashinfo")));
    EXPECT_EQ(h.relisted, QStringList{track("a.mp3")});
}

// No trash can be made: the user is asked once; "no" keeps every file, "yes"
// deletes for good (and is never recorded for Undo).
TEST_F(TrashTest, NoTrashAsksBeforeAPermanentDelete)
{
    // A file in the way stops the folder from being made even for root, which missing permissions
    // would not.
    WriteAll(dir.file(QStringLiteral("blocker")), "a file where the data folder should be");
    qputenv("XDG_DATA_HOME", dir.file(QStringLiteral("blocker/share")).toUtf8());
    makeTwo();
    const QString both = track("a.mp3") + QChar(0) + track("b.mp3");
    const auto before = Tree(dir.path());
    int asked = 0;
    bool answer = false;
    TFileOpOptions o;
    o.undo = &entries;
    o.confirmPermanentDelete = [&](const QString &path) {
        ++asked;
        EXPECT_EQ(path, track("a.mp3"));
        return answer;
    };
    TFileOpResult r = FileOperationEx(both, QString(), FileOp::Delete, FileOpFlags::Interactive, true, o);
    EXPECT_EQ(r.code, kFileOpAborted);
    EXPECT_FALSE(r.message.isEmpty());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Tree(dir.path()), before);

    // Without a question to ask, the same.
    r = FileOperationEx(both, QString(), FileOp::Delete, FileOpFlags::Interactive, true);
    EXPECT_EQ(r.code, kFileOpAborted);
    EXPECT_EQ(Tree(dir.path()), before);

    answer = true;
    asked = 0;
    r = FileOperationEx(both, QString(), FileOp::Delete, FileOpFlags::Interactive, true, o);
    EXPECT_TRUE(r.Ok()) << r.message.toStdString();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(QFileInfo::exists(track("a.mp3")));
    EXPECT_FALSE(QFileInfo::exists(track("b.mp3")));
    // Files deleted for good cannot be brought back, so no entry may promise it.
    EXPECT_TRUE(entries.empty());
    // Nothing strayed into the current folder.
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("files"))));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("info"))));
}

} // namespace
