// The scripts folder watcher: a new or changed template or script reloads
// them once, and not while a command runs.

#include "support/testsupport.h"
#include "ui/main/core/scriptswatcher.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// How long a test waits for the workers: generous, because the race checker
// on a loaded machine runs them many times slower; a wait ends as soon as its
// condition holds.
constexpr int Patience = 30000;

void write(const QString &path, const QByteArray &text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

TEST(ScriptsWatcherTest, ChangesReloadTheTemplatesOncePerBurst)
{
    testsupport::TempDir dir;
    write(dir.file(QStringLiteral("list.mxe")), "a");
    ScriptsWatcher w;
    w.SetDebounce(50);
    ASSERT_TRUE(w.Watch(dir.path()));
    QSignalSpy reloads(&w, &ScriptsWatcher::reloadTemplates);

    // A new template, written in three steps.
    write(dir.file(QStringLiteral("new.mxe")), "1");
    write(dir.file(QStringLiteral("new.mxe")), "12");
    write(dir.file(QStringLiteral("new.mxe")), "123");
    ASSERT_TRUE(reloads.wait(Patience));
    QTest::qWait(150);
    EXPECT_EQ(reloads.count(), 1);

    // A template written in place, then one replaced by a rename.
    write(dir.file(QStringLiteral("list.mxe")), "changed");
    ASSERT_TRUE(reloads.wait(Patience));
    write(dir.file(QStringLiteral("tmp")), "renamed");
    ASSERT_TRUE(QFile::remove(dir.file(QStringLiteral("new.mxe"))));
    ASSERT_TRUE(QFile::rename(dir.file(QStringLiteral("tmp")), dir.file(QStringLiteral("new.mxe"))));
    ASSERT_TRUE(reloads.wait(Patience));
    const int count = reloads.count();
    write(dir.file(QStringLiteral("new.mxe")), "written again");
    ASSERT_TRUE(reloads.wait(Patience));
    EXPECT_GT(reloads.count(), count);

    w.Stop();
    const int stopped = reloads.count();
    write(dir.file(QStringLiteral("late.mxe")), "x");
    QTest::qWait(200);
    EXPECT_EQ(reloads.count(), stopped);
}

TEST(ScriptsWatcherTest, AChangeDuringACommandReloadsAfterIt)
{
    testsupport::TempDir dir;
    write(dir.file(QStringLiteral("tidy.mxt")), "a");
    ScriptsWatcher w;
    w.SetDebounce(50);
    ASSERT_TRUE(w.Watch(dir.path()));
    QSignalSpy reloads(&w, &ScriptsWatcher::reloadTemplates);

    w.SetHeld(true);
    write(dir.file(QStringLiteral("tidy.mxt")), "written in place");
    write(dir.file(QStringLiteral("new.mxt")), "b");
    EXPECT_FALSE(reloads.wait(400));
    EXPECT_EQ(reloads.count(), 0);
    w.SetHeld(false);
    ASSERT_TRUE(reloads.wait(Patience));
    QTest::qWait(150);
    EXPECT_EQ(reloads.count(), 1);

    // Released with nothing waiting: no reload.
    w.SetHeld(true);
    w.SetHeld(false);
    QTest::qWait(150);
    EXPECT_EQ(reloads.count(), 1);
}

TEST(ScriptsWatcherTest, AFolderThatCannotBeWatchedIsRefusedQuietly)
{
    testsupport::TempDir dir;
    ScriptsWatcher w;
    EXPECT_FALSE(w.Watch(dir.file(QStringLiteral("missing"))));
    EXPECT_FALSE(w.Watch(QString()));
    EXPECT_FALSE(w.Watching());
}

} // namespace
