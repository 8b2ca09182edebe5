#include "metadata/toolkit/safefile.h"

#include "support/faults.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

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
