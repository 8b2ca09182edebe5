// Drops of folders, playlists and files on the list: what is emptied, what
// is listed, in which order, and that one scan reads it all.

#include "support/testsupport.h"
#include "ui/main/core/busystate.h"
#include "ui/main/core/filedrop.h"
#include "ui/main/core/filelist.h"
#include "ui/main/core/fileworkers.h"
#include "ui/main/core/listport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Creates an empty file, and any folders missing above it. The ASSERT leaves only this helper, so
// after a failure the caller goes on without the file.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Joins a real list, its port and the workers, and counts what the drop hooks and the reader are
// asked to do. port is built from list, and workers from port and busy, so their order of
// declaration has to stay. The lambdas hold this, so an instance must stay where it was built.
struct DropWindow {
    DropWindow()
    {
        // Parses nothing, so the empty files of the fixture are enough. Copying TagReadMode into
        // _tag stamps the record with the mode it was read in.
        workers.SetReader([this](const QString &name, const TReadOptions &options) {
            ++reads;
            auto md = std::make_unique<TMetaData>();
            md->SetFileName(name);
            md->_tag = options.TagReadMode;
            return md;
        });
        QObject::connect(&list, &FileList::cleared, [this] { ++clears; });
        hooks.showFileList = [this] { ++fileTabShown; };
        hooks.keepOrder = [this] { ++keptOrder; };
        hooks.workPathEmpty = [this] { return workPath.isEmpty(); };
        hooks.setWorkPath = [this](const QString &folder) { workPath = folder; };
    }

    QStringList names() const
    {
        QStringList out;
        for (int i = 0; i < list.Count(); ++i) {
            out << list.At(i).record->FileName();
        }
        return out;
    }

    FileList list;
    FileListAdapter port{list};
    BusyState busy;
    FileWorkers workers{port, busy};
    DropHooks hooks;
    // Atomic because the reader runs on a worker's thread while the test reads the count on its
    // own.
    std::atomic<int> reads{0};
    int clears = 0;
    int fileTabShown = 0;
    int keptOrder = 0;
    QString workPath;
};

// Each test gets a fresh tree with four audio files and one text file. The DropWindow is a local
// of the test body, so its workers are gone before the tree is deleted.
class FileDropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(dir.isValid());
        root = dir.path() + QLatin1Char('/');
        touch(root + QStringLiteral("One/a.mp3"));
        touch(root + QStringLiteral("One/b.flac"));
        touch(root + QStringLiteral("One/notes.txt"));
        touch(root + QStringLiteral("Two/Deep/c.ogg"));
        touch(root + QStringLiteral("single.wav"));
    }

    // Drops and waits for the walk and its scan.
    DropOutcome drop(DropWindow &w, const QStringList &paths, bool ctrl)
    {
        QSignalSpy walked(&w.workers, &FileWorkers::walkFinished);
        QSignalSpy scanned(&w.workers, &FileWorkers::scanFinished);
        const DropOutcome outcome = DropFiles(w.workers, w.list.Count(), paths, ctrl, 1252, w.hooks);
        if (outcome == DropOutcome::Walking) {
            EXPECT_TRUE(walked.wait(10000));
            // The signal's argument tells whether a scan follows. With false there is none, and
            // waiting for it would only run into the timeout.
            if (walked.count() == 1 && walked.at(0).at(0).toBool()) {
                // The scan may have ended while the walk was still being waited for.
                // QSignalSpy::wait sees only new signals, so the count is checked first.
                EXPECT_TRUE(scanned.count() == 1 || scanned.wait(10000));
            }
        }
        return outcome;
    }

    QTemporaryDir dir;
    QString root;
};

TEST_F(FileDropTest, FoldersAndAFileWithoutCtrlReplaceTheListInOneScan)
{
    DropWindow w;
    // Gives the drop something to replace. No scan is started here, so this entry adds nothing to
    // reads.
    w.list.ListFlood(root + QStringLiteral("single.wav"));
    const int clearsBefore = w.clears;
    QSignalSpy scans(&w.workers, &FileWorkers::scanFinished);
    ASSERT_EQ(drop(w, {root + QStringLiteral("One"), root + QStringLiteral("Two"), root + QStringLiteral("single.wav")},
                   false),
              DropOutcome::Walking);
    EXPECT_EQ(w.clears - clearsBefore, 1);
    // The order is that of the dropped paths: One's files, then Two's, found a level deeper, then
    // the single file. notes.txt is left out.
    EXPECT_EQ(w.names(), (QStringList{root + QStringLiteral("One/a.mp3"), root + QStringLiteral("One/b.flac"),
                                      root + QStringLiteral("Two/Deep/c.ogg"), root + QStringLiteral("single.wav")}));
    EXPECT_EQ(scans.count(), 1);
    // Two files from One, one from Two and the single file make four reads.
    EXPECT_EQ(w.reads.load(), 4);
    EXPECT_EQ(w.workPath, root);
    EXPECT_EQ(w.fileTabShown, 1);
    EXPECT_EQ(w.keptOrder, 0);
}

TEST_F(FileDropTest, CtrlAppendsAndAPlaylistInCapitalsIsOpened)
{
    const QString playlist = root + QStringLiteral("Mix.M3U");
    // The entries are relative to the playlist's own folder, and their order differs from the
    // alphabetical one, so a sorted result would fail. nowhere.mp3 does not exist on disk and must
    // not be listed.
    ASSERT_TRUE(testsupport::WriteAll(playlist, "#EXTM3U\nTwo/Deep/c.ogg\nnowhere.mp3\nOne/a.mp3\n"));
    DropWindow w;
    w.workPath = QStringLiteral("/elsewhere/");
    w.list.ListFlood(root + QStringLiteral("single.wav"));
    const int clearsBefore = w.clears;
    ASSERT_EQ(drop(w, {playlist}, true), DropOutcome::Walking);
    EXPECT_EQ(w.clears, clearsBefore);
    EXPECT_EQ(w.keptOrder, 1);
    EXPECT_EQ(w.names(), (QStringList{root + QStringLiteral("single.wav"), root + QStringLiteral("Two/Deep/c.ogg"),
                                      root + QStringLiteral("One/a.mp3")}));
    EXPECT_EQ(w.workPath, QStringLiteral("/elsewhere/")); // kept with a list to append to
}

TEST_F(FileDropTest, RefusedDuringABatchAndEmptyWithUnsupportedFiles)
{
    DropWindow w;
    w.list.ListFlood(root + QStringLiteral("single.wav"));
    w.busy.Func_Start(false); // a batch command on the main thread
    // The refusal has to come before anything is touched: the old entry stays and the file tab is
    // not shown.
    EXPECT_EQ(drop(w, {root + QStringLiteral("One")}, false), DropOutcome::Refused);
    EXPECT_EQ(w.list.Count(), 1);
    EXPECT_EQ(w.fileTabShown, 0);
    w.busy.Func_Stop();

    // Only an unsupported file: the list ends empty and nothing is read.
    QSignalSpy walked(&w.workers, &FileWorkers::walkFinished);
    // drop() keeps its spies to itself, so the spy above is what lets the test look at the walk's
    // argument afterwards.
    EXPECT_EQ(drop(w, {root + QStringLiteral("One/notes.txt")}, false), DropOutcome::Walking);
    ASSERT_EQ(walked.count(), 1);
    EXPECT_FALSE(walked.at(0).at(0).toBool());
    EXPECT_EQ(w.list.Count(), 0);
    EXPECT_EQ(w.reads.load(), 0);
}

TEST(DroppedPlaylist, ExtensionsInAnyCase)
{
    EXPECT_TRUE(IsDroppedPlaylist(QStringLiteral("/a/b.M3U")));
    EXPECT_TRUE(IsDroppedPlaylist(QStringLiteral("/a/b.m3u8")));
    EXPECT_TRUE(IsDroppedPlaylist(QStringLiteral("/a/b.Pls")));
    EXPECT_FALSE(IsDroppedPlaylist(QStringLiteral("/a/b.mp3")));
    // Here m3u is the whole file name and not an extension, so it does not count.
    EXPECT_FALSE(IsDroppedPlaylist(QStringLiteral("/a/m3u")));
}

} // namespace
