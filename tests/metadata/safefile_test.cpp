#include "metadata/toolkit/safefile.h"

#include "metadata/toolkit/checksum.h"

#include "support/faults.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

using testsupport::FileSizeLimit;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

namespace {

int filesIn(const QString &dir)
{
    return int(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System).size());
}

QByteArray pattern(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) {
        b[i] = char(i * 7 + 3);
    }
    return b;
}

} // namespace

TEST(SafeRewrite, CommitReplacesAndKeepsMode)
{
    TempDir dir;
    const QString f = dir.file(QStringLiteral("a.flac"));
    ASSERT_TRUE(WriteAll(f, "old"));
    ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0604), 0);
    SafeRewrite rw(f);
    ASSERT_TRUE(rw.open());
    EXPECT_EQ(QFileInfo(rw.tempPath()).absolutePath(), dir.path());
    EXPECT_TRUE(rw.write("new "));
    EXPECT_TRUE(rw.copyFrom(f, 0, 3));
    EXPECT_TRUE(rw.commit());
    EXPECT_EQ(ReadAll(f), QByteArray("new old"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(f).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(filesIn(dir.path()), 1);
}

TEST(SafeRewrite, TemporaryNamesAreExclusiveAndRolledBack)
{
    TempDir dir;
    const QString f = dir.file(QStringLiteral("a.mp3"));
    ASSERT_TRUE(WriteAll(f, "keep"));
    {
        SafeRewrite one(f);
        SafeRewrite two(f);
        ASSERT_TRUE(one.open());
        ASSERT_TRUE(two.open());
        EXPECT_NE(one.tempPath(), two.tempPath());
        EXPECT_TRUE(one.write("x"));
        EXPECT_EQ(filesIn(dir.path()), 3);
    }
    EXPECT_EQ(filesIn(dir.path()), 1);
    EXPECT_EQ(ReadAll(f), QByteArray("keep"));
}

TEST(SafeRewrite, SymlinkTargetReplaced)
{
    TempDir dir;
    QDir().mkdir(dir.file(QStringLiteral("real")));
    const QString target = dir.file(QStringLiteral("real/t.ogg"));
    const QString link = dir.file(QStringLiteral("l.ogg"));
    ASSERT_TRUE(WriteAll(target, "old"));
    ASSERT_TRUE(QFile::link(target, link));
    SafeRewrite rw(link);
    ASSERT_TRUE(rw.open());
    EXPECT_EQ(QFileInfo(rw.tempPath()).absolutePath(), QFileInfo(target).absolutePath());
    ASSERT_TRUE(rw.write("new"));
    ASSERT_TRUE(rw.commit());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(target), QByteArray("new"));

    // A link that leads nowhere is never replaced by a plain file.
    const QString dangling = dir.file(QStringLiteral("dangling.ogg"));
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("nothing")), dangling));
    SafeRewrite bad(dangling);
    EXPECT_FALSE(bad.open());
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
}

TEST(SafeRewrite, FailuresLeaveDestinationUnchanged)
{
    TempDir dir;
    const QByteArray original = pattern(200000);

    // The disk fills up while the copy is written.
    const QString f = dir.file(QStringLiteral("big.mp3"));
    ASSERT_TRUE(WriteAll(f, original));
    {
        FileSizeLimit limit(100000);
        SafeRewrite rw(f);
        ASSERT_TRUE(rw.open());
        EXPECT_FALSE(rw.copyFrom(f, 0, original.size()));
        EXPECT_FALSE(rw.write("more"));
        EXPECT_FALSE(rw.commit());
    }
    EXPECT_EQ(ReadAll(f), original);
    EXPECT_EQ(filesIn(dir.path()), 1);

    // The temporary file vanishes before the rename.
    {
        SafeRewrite rw(f);
        ASSERT_TRUE(rw.open());
        ASSERT_TRUE(rw.write("x"));
        ASSERT_TRUE(QFile::remove(rw.tempPath()));
        EXPECT_FALSE(rw.commit());
    }
    EXPECT_EQ(ReadAll(f), original);

    // The folder is gone.
    {
        const QString sub = dir.file(QStringLiteral("sub"));
        QDir().mkdir(sub);
        SafeRewrite rw(sub + QStringLiteral("/x.mp3"));
        QDir(sub).removeRecursively();
        EXPECT_FALSE(rw.open());
        EXPECT_FALSE(rw.commit());
    }

    // A folder of that name.
    {
        const QString sub = dir.file(QStringLiteral("folder.mp3"));
        QDir().mkdir(sub);
        SafeRewrite rw(sub);
        EXPECT_FALSE(rw.open());
        EXPECT_TRUE(QFileInfo(sub).isDir());
    }

    // Copying more than the source holds.
    {
        SafeRewrite rw(f);
        ASSERT_TRUE(rw.open());
        EXPECT_FALSE(rw.copyFrom(f, 100, original.size()));
        EXPECT_FALSE(rw.commit());
    }
    EXPECT_EQ(ReadAll(f), original);
    EXPECT_EQ(filesIn(dir.path()), 1);
}

TEST(SafeRewrite, AdoptOnlyBesideTheDestination)
{
    TempDir dir;
    TempDir other;
    const QString f = dir.file(QStringLiteral("a.wav"));
    ASSERT_TRUE(WriteAll(f, "old"));
    const QString far = other.file(QStringLiteral("t"));
    ASSERT_TRUE(WriteAll(far, "x"));
    SafeRewrite a(f);
    EXPECT_FALSE(a.adopt(far));
    const QString near = dir.file(QStringLiteral(".t"));
    ASSERT_TRUE(WriteAll(near, "new"));
    SafeRewrite b(f);
    ASSERT_TRUE(b.adopt(near));
    EXPECT_EQ(b.written(), 3);
    EXPECT_TRUE(b.commit());
    EXPECT_EQ(ReadAll(f), QByteArray("new"));
    EXPECT_FALSE(QFileInfo::exists(near));
}

TEST(WriteInPlace, OnlyInsideTheFile)
{
    TempDir dir;
    const QString f = dir.file(QStringLiteral("a.mp3"));
    ASSERT_TRUE(WriteAll(f, "0123456789"));
    EXPECT_TRUE(WriteInPlace(f, 2, "ab"));
    EXPECT_EQ(ReadAll(f), QByteArray("01ab456789"));
    EXPECT_FALSE(WriteInPlace(f, 9, "xy"));
    EXPECT_FALSE(WriteInPlace(f, -1, "x"));
    EXPECT_EQ(ReadAll(f), QByteArray("01ab456789"));
}

TEST(ReplaceTail, RestoresOldTailWhenTheAppendFails)
{
    TempDir dir;
    const QString f = dir.file(QStringLiteral("a.ape"));
    const QByteArray original = pattern(50000);
    ASSERT_TRUE(WriteAll(f, original));
    EXPECT_TRUE(ReplaceTail(f, 40000, "tail"));
    EXPECT_EQ(ReadAll(f), original.left(40000) + "tail");

    ASSERT_TRUE(WriteAll(f, original));
    {
        FileSizeLimit limit(60000);
        EXPECT_FALSE(ReplaceTail(f, 45000, pattern(30000)));
    }
    EXPECT_EQ(ReadAll(f), original);
    EXPECT_FALSE(ReplaceTail(f, 60000, "x"));
    EXPECT_EQ(ReadAll(f), original);
}

namespace {

// The runs as the definition gives them, byte by byte: a run ends at a
// changed byte that no other changed byte follows within 256 bytes.
std::vector<std::pair<qsizetype, qsizetype>> plainRuns(const QByteArray &now, const QByteArray &before)
{
    std::vector<std::pair<qsizetype, qsizetype>> runs;
    const qsizetype n = std::min(now.size(), before.size());
    qsizetype i = 0;
    while (i < n) {
        if (now[i] == before[i]) {
            ++i;
            continue;
        }
        qsizetype last = i;
        for (qsizetype j = i + 1; j < n && j - last <= 256; ++j) {
            if (now[j] != before[j]) {
                last = j;
            }
        }
        runs.emplace_back(i, last + 1 - i);
        i = last + 1;
    }
    return runs;
}

} // namespace

TEST(ChangedRuns, FollowTheByteByByteDefinition)
{
    const QByteArray base = pattern(20000);
    std::vector<std::pair<const char *, QByteArray>> cases;
    const auto changedAt = [&](std::initializer_list<qsizetype> at) {
        QByteArray b = base;
        for (qsizetype i : at) {
            b[i] = char(~b[i]);
        }
        return b;
    };
    cases.push_back({"equal", base});
    cases.push_back({"first and last byte", changedAt({0, 19999})});
    cases.push_back({"256 apart: one run", changedAt({1000, 1256})});
    cases.push_back({"257 apart: two runs", changedAt({1000, 1257})});
    cases.push_back({"across word and block edges", changedAt({7, 8, 4095, 4096, 4351, 4353, 12000})});
    cases.push_back({"moved by three bytes", QByteArray("abc") + base.left(19997)});
    cases.push_back({"moved, then equal again", base.left(3000) + "ab" + base.mid(3000, 9000) + base.mid(12002)});
    QByteArray shorter = base.left(9001);
    shorter[9000] = char(~shorter[9000]);
    cases.push_back({"shorter, changed at its end", shorter});
    std::mt19937 gen(7);
    for (int round = 0; round < 20; ++round) {
        QByteArray b = base;
        const int changes = int(gen() % 40);
        for (int k = 0; k < changes; ++k) {
            const qsizetype at = qsizetype(gen() % uint32_t(b.size()));
            const qsizetype len = qsizetype(gen() % 600);
            for (qsizetype i = at; i < std::min(b.size(), at + len); ++i) {
                b[i] = char(gen());
            }
        }
        cases.push_back({"random", b});
    }
    for (const auto &[name, now] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ChangedRuns(now, base), plainRuns(now, base));
    }
}

// Writes staged over each other and tails cut and grown: the commit leaves
// the file as the staged view showed it, in the same inode, and a save that
// changes no byte leaves the file alone.
TEST(SaveTransaction, OverlappingWritesCommitAsStaged)
{
    TempDir dir;
    const QString file = dir.file(QStringLiteral("a.flac"));
    const QByteArray original = pattern(30000);
    struct Step {
        bool tail;
        qsizetype offset;
        QByteArray bytes;
    };
    const std::vector<std::pair<const char *, std::vector<Step>>> cases = {
        {"nested", {{false, 100, pattern(5000)}, {false, 200, "middle"}, {false, 90, "start"}}},
        {"overlapping ends", {{false, 1000, QByteArray(3000, 'a')}, {false, 3500, QByteArray(3000, 'b')}}},
        {"same bytes as the file", {{false, 500, original.mid(500, 7000)}}},
        {"write, then a shorter tail over it", {{false, 20000, QByteArray(5000, 'w')}, {true, 22000, "end"}}},
        {"longer tail, then writes into it", {{true, 29000, QByteArray(4000, 't')}, {false, 28000, QByteArray(2000, 'x')}}},
    };
    for (const auto &[name, steps] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(WriteAll(file, original));
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
        QByteArray expected = original;
        {
            SaveTransaction save(file);
            for (const Step &s : steps) {
                if (s.tail) {
                    ASSERT_TRUE(ReplaceTail(file, s.offset, s.bytes));
                    expected = expected.left(s.offset) + s.bytes;
                } else {
                    ASSERT_TRUE(WriteInPlace(file, s.offset, s.bytes));
                    expected.replace(s.offset, s.bytes.size(), s.bytes);
                }
            }
            ASSERT_TRUE(save.commit());
        }
        EXPECT_EQ(ReadAll(file), expected);
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(filesIn(dir.path()), 1);
    }
}

// The rollback record's checksum is zlib's CRC-32, whatever path computes it:
// every length around the 16- and 64-byte steps, at every alignment, and
// continued from an earlier value.
TEST(Checksum, Crc32IsZlibs)
{
    QByteArray data(300000, Qt::Uninitialized);
    std::mt19937 gen(11);
    for (char &c : data) {
        c = char(gen());
    }
    const auto zlib = [](uint32_t crc, const char *p, size_t n) {
        return uint32_t(::crc32_z(crc, reinterpret_cast<const Bytef *>(p), n));
    };
    for (size_t offset = 0; offset < 16; ++offset) {
        for (size_t n = 0; n < 300; ++n) {
            ASSERT_EQ(Crc32(0, data.constData() + offset, n), zlib(0, data.constData() + offset, n)) << offset << " " << n;
        }
    }
    for (const size_t n : {size_t(4095), size_t(65536), size_t(299993)}) {
        EXPECT_EQ(Crc32(0, data.constData() + 7, n), zlib(0, data.constData() + 7, n)) << n;
        const uint32_t first = Crc32(0, data.constData(), 1000);
        EXPECT_EQ(Crc32(first, data.constData() + 1000, n - 1000), zlib(0, data.constData(), n)) << n;
    }
}

// Old bytes a writer hands over are what the save compares with and records,
// unless something staged earlier lies over them: then the writer read staged
// bytes, and the file's own are read instead.
TEST(WriteChangedInPlace, TakesTheOldBytesOnlyWhenTheyAreTheFiles)
{
    TempDir dir;
    const QString file = dir.file(QStringLiteral("a.flac"));
    const QByteArray original = pattern(20000);
    QByteArray now = original.mid(1000, 8000);
    now.replace(100, 5, "fresh");
    now.replace(7000, 3, "end");
    struct stat before {};
    for (const bool stagedFirst : {false, true}) {
        SCOPED_TRACE(stagedFirst ? "over a staged write" : "alone");
        ASSERT_TRUE(WriteAll(file, original));
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
        QByteArray expected = original;
        {
            SaveTransaction save(file);
            // Over staged bytes the "old" bytes a writer sees are the staged
            // ones: here they claim the file already holds Now there.
            QByteArray seen = original.mid(1000, 8000);
            if (stagedFirst) {
                ASSERT_TRUE(WriteInPlace(file, 1100, QByteArray("fresh")));
                seen = now;
            }
            ASSERT_TRUE(WriteChangedInPlace(file, 1000, now, stagedFirst ? seen : original.mid(1000, 8000)));
            expected.replace(1000, now.size(), now);
            ASSERT_TRUE(save.commit());
        }
        EXPECT_EQ(ReadAll(file), expected);
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(filesIn(dir.path()), 1);
    }
    EXPECT_FALSE(WriteChangedInPlace(file, 0, QByteArray("ab"), QByteArray("abc")));
}

// A tag handed over in pieces, one of them a view into the old bytes moved
// along (a picture behind a title that grew): the file gets the pieces in
// order, reads inside the save see them, and the view outlives the caller's
// own copy of the old bytes.
TEST(WriteChangedInPlace, PiecesMayViewTheOldBytes)
{
    TempDir dir;
    const QString file = dir.file(QStringLiteral("a.mp3"));
    const QByteArray original = pattern(20000);
    ASSERT_TRUE(WriteAll(file, original));
    QByteArray expected = original;
    {
        SaveTransaction save(file);
        {
            QByteArray before = original.mid(1000, 8000);
            const std::vector<QByteArray> pieces = {QByteArray("a longer title"),
                                                    QByteArray::fromRawData(before.constData() + 4, 7000),
                                                    QByteArray(8000 - 14 - 7000, '\0')};
            QByteArray now;
            for (const QByteArray &piece : pieces) {
                now += piece;
            }
            expected.replace(1000, now.size(), now);
            ASSERT_TRUE(WriteChangedInPlace(file, 1000, pieces, before));
        }
        QByteArray seen;
        ASSERT_TRUE(ReadFileRange(file, 0, expected.size(), seen));
        EXPECT_EQ(seen, expected);
        ASSERT_TRUE(save.commit());
    }
    EXPECT_EQ(ReadAll(file), expected);
    EXPECT_EQ(filesIn(dir.path()), 1);
    EXPECT_FALSE(WriteChangedInPlace(file, 0, {QByteArray("ab"), QByteArray("c")}, QByteArray("abcd")));
    EXPECT_EQ(ReadAll(file), expected);
}

// A block handed over as moved (a view into the old bytes at another offset)
// is written whole when it differs, and not at all when the bytes it moves
// are the same as those already there: the file is then left untouched.
TEST(WriteChangedInPlace, MovedBlockWrittenOnlyWhenItDiffers)
{
    TempDir dir;
    const QString file = dir.file(QStringLiteral("a.mp3"));
    for (const bool same : {false, true}) {
        SCOPED_TRACE(same ? "same bytes" : "moved bytes differ");
        const QByteArray original = same ? QByteArray(20000, 'z') : pattern(20000);
        ASSERT_TRUE(WriteAll(file, original));
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
        QByteArray expected = original;
        {
            SaveTransaction save(file);
            const QByteArray old = original.mid(0, 12000);
            const std::vector<QByteArray> pieces = {old.left(100),
                                                    QByteArray::fromRawData(old.constData() + 90, 11900)};
            QByteArray now;
            for (const QByteArray &piece : pieces) {
                now += piece;
            }
            expected.replace(0, now.size(), now);
            ASSERT_TRUE(WriteChangedInPlace(file, 0, pieces, old));
            ASSERT_TRUE(save.commit());
        }
        EXPECT_EQ(ReadAll(file), expected);
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (same) {
            EXPECT_TRUE(after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
                        after.st_mtim.tv_nsec == before.st_mtim.tv_nsec);
        }
        EXPECT_EQ(filesIn(dir.path()), 1);
    }
}

namespace {

// A rollback record as a save leaves it behind (the layout is safefile.cpp's):
// the file it belongs to (path, device, inode), its original size, and the
// original bytes of each range the save changed.
QByteArray rollbackRecord(const QString &path, uint64_t dev, uint64_t ino, int64_t size,
                          const std::vector<std::pair<int64_t, QByteArray>> &ranges)
{
    QByteArray r("MDXROLL1");
    const auto put = [&r](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            r.append(char(v >> (8 * i)));
        }
    };
    put(dev, 8);
    put(ino, 8);
    put(uint64_t(size), 8);
    const QByteArray p = QFile::encodeName(path);
    put(uint64_t(p.size()), 4);
    r.append(p);
    put(ranges.size(), 4);
    for (const auto &[offset, bytes] : ranges) {
        put(uint64_t(offset), 8);
        put(uint64_t(bytes.size()), 8);
        r.append(bytes);
    }
    const uint32_t crc = Crc32(0, r.constData(), size_t(r.size()));
    put(uint64_t(r.size()), 8);
    put(crc, 4);
    return r + "MDXEND!!";
}

} // namespace

// A record left by a save killed after it changed the file, beside the file
// or in a thread's journal: found by the next cleanup, it puts the old bytes
// and size back only when it is whole and the file under its name is still
// the one it was written for. Otherwise it is dropped and the file left alone.
TEST(RollbackRecord, ReplayedOnlyWhenWholeAndOfTheSameFile)
{
    struct Case {
        const char *what;
        bool replaced;     // another file took the name since (another inode)
        uint64_t devDelta; // the record names another device
        bool badChecksum;  // of the right length, but one bit of its checksum off
        bool replays;
    } cases[] = {
        {"whole record of the file", false, 0, false, true},
        {"file replaced by another of that name", true, 0, false, false},
        {"same inode number on another device", false, 1, false, false},
        {"bad checksum", false, 0, true, false},
    };
    const QByteArray original = pattern(6000);
    QByteArray killed = original.left(4000) + "a new tail";
    killed.replace(100, 5, "XXXXX");
    const QByteArray other = QByteArray(7000, 'o');
    for (const bool journal : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (journal ? ", in a journal" : ", beside the file"));
            TempDir dir;
            TempDir list;
            TempDir keep; // holds the replaced file's inode, so that it is not given out again
            const QString file = dir.file(QStringLiteral("a.mp3"));
            ASSERT_TRUE(WriteAll(file, killed));
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
            QByteArray record = rollbackRecord(file, uint64_t(st.st_dev) + c.devDelta, uint64_t(st.st_ino),
                                               original.size(), {{100, original.mid(100, 5)}, {4000, original.mid(4000)}});
            if (c.badChecksum) {
                record[record.size() - 12] = char(record[record.size() - 12] ^ 1);
            }
            if (c.replaced) {
                ASSERT_EQ(::link(QFile::encodeName(file).constData(),
                                 QFile::encodeName(keep.file(QStringLiteral("old"))).constData()),
                          0);
                const QString fresh = dir.file(QStringLiteral("fresh"));
                ASSERT_TRUE(WriteAll(fresh, other));
                ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(file).constData()), 0);
            }
            const QString recordPath = journal ? list.file(QStringLiteral("0123456789abcdef.journal"))
                                               : dir.file(QStringLiteral(".a.mp3.0123456789abcdef.rollback"));
            ASSERT_TRUE(WriteAll(recordPath, record));

            const int restored = journal ? RecoverPendingSaves(list.path()) : CleanSaveLeftovers(dir.path());
            EXPECT_EQ(restored, c.replays ? 1 : 0);
            EXPECT_EQ(ReadAll(file), c.replays ? original : c.replaced ? other : killed);
            EXPECT_FALSE(QFileInfo::exists(recordPath));
        }
    }
}

namespace {

// What a rewrite does, in order: the changes the library reports through its
// mutation hook (bytes written, 0 for a creation or a rename), and the files
// flushed. The flushes are seen through this program's own fsync, which takes
// the C library's place for the whole program and passes every call on.
struct FsEvent {
    int64_t change = -1; // -1: a flush
    QString flushed;
    bool tempThere = false; // the temporary file existed at a change
};
std::vector<FsEvent> *g_events = nullptr;
QString g_tempPath;

int64_t recordChange(int64_t bytes)
{
    if (g_events) {
        g_events->push_back({bytes, QString(), QFileInfo::exists(g_tempPath)});
    }
    return -1;
}

} // namespace

extern "C" int fsync(int fd)
{
    if (g_events) {
        g_events->push_back({-1, QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget(), false});
    }
    return int(::syscall(SYS_fsync, fd));
}

// A rewrite flushes its temporary file after the last byte goes into it and
// before the rename puts it in the file's place: otherwise a crash of the
// system can leave the file's name on an empty or partial file. Alone, and
// as part of a save whose later in-place writes land in the temporary file.
TEST(SafeRewrite, TemporaryFileFlushedBeforeTheRename)
{
    for (const bool inSave : {false, true}) {
        SCOPED_TRACE(inSave ? "in a save" : "alone");
        TempDir dir;
        const QString file = dir.file(QStringLiteral("a.flac"));
        ASSERT_TRUE(WriteAll(file, pattern(50000)));
        std::vector<FsEvent> events;
        {
            std::optional<SaveTransaction> save;
            if (inSave) {
                save.emplace(file);
            }
            SafeRewrite rw(file);
            ASSERT_TRUE(rw.open());
            g_tempPath = QFileInfo(rw.tempPath()).canonicalFilePath();
            ASSERT_TRUE(rw.write("head"));
            ASSERT_TRUE(rw.copyFrom(file, 0, 50000));
            g_events = &events;
            safefile_testing::SetMutationHook(recordChange);
            const bool committed = rw.commit();
            if (inSave) {
                EXPECT_TRUE(WriteInPlace(file, 10, "staged over the rewrite"));
                EXPECT_TRUE(save->commit());
            }
            safefile_testing::SetMutationHook(nullptr);
            g_events = nullptr;
            ASSERT_TRUE(committed);
        }
        QByteArray expected = "head" + pattern(50000);
        if (inSave) {
            expected.replace(10, 23, "staged over the rewrite");
        }
        EXPECT_EQ(ReadAll(file), expected);
        // The rename is the last change made while the temporary file was there.
        const auto rename = std::find_if(events.rbegin(), events.rend(),
                                         [](const FsEvent &e) { return e.change >= 0 && e.tempThere; });
        ASSERT_NE(rename, events.rend());
        EXPECT_EQ(rename->change, 0);
        bool flushed = false;
        for (auto it = std::next(rename); it != events.rend() && it->change <= 0; ++it) {
            flushed = flushed || it->flushed == g_tempPath;
        }
        EXPECT_TRUE(flushed) << "no flush of the temporary file between its last write and the rename";
    }
}
