// The Undo command on real files: last entry first, tag copies written back,
// files and folders moved back, and an entry that cannot be played back
// (its old name taken since) kept, with nothing replaced.

#include "metadata/bridge/bridge.h"
#include "support/editorfiles.h"
#include "support/testsupport.h"
#include "tools/fileops.h"
#include "tools/undoreplay.h"
#include "toolstest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class UndoReplayTest : public ::testing::Test {
protected:
    void SetUp() override { toolstest::LoadEnglish(); }

    void replay()
    {
        TUndoReplay r(h.host);
        ASSERT_TRUE(r.Start(false));
        // It cannot be cancelled: no cancel text, and Cancel does nothing.
        EXPECT_TRUE(h.busy.CancelText().isEmpty());
        h.busy.Cancel();
        EXPECT_FALSE(h.busy.Stopped());
        while (r.StepOnce()) {
        }
        EXPECT_TRUE(h.busy.Stopped());
        EXPECT_TRUE(h.busy.Cancellable());
        report = r.Report();
    }
    QString file(const char *name) const { return dir.file(QString::fromLatin1(name)); }
    TFileOpResult rename(const char *from, const char *to)
    {
        TFileOpOptions o;
        o.undo = &h.undo;
        return FileOperationEx(file(from), QString::fromLatin1(to), FileOp::Rename, FileOpFlags::UndoRename, true, o);
    }
    std::string title(const QString &fn) { return OracleDump(fn)["tags"].dump(); }

    TempDir dir;
    toolstest::Host h;
    TUndoReport report;
};

TEST_F(UndoReplayTest, AnEntryWhoseOldNameIsTakenIsKept)
{
    WriteAll(file("a.mp3"), "first");
    WriteAll(file("c.mp3"), "second");
    h.listed = QStringList{file("a.mp3"), file("c.mp3")};
    ASSERT_TRUE(rename("a.mp3", "b.mp3").Ok());
    ASSERT_TRUE(rename("c.mp3", "d.mp3").Ok());
    h.listed = QStringList{file("b.mp3"), file("d.mp3")};
    // Meanwhile another file took the old name "a.mp3".
    WriteAll(file("a.mp3"), "newcomer");

    replay();
    EXPECT_EQ(report.undone, 1);
    EXPECT_EQ(report.kept, 1);
    EXPECT_EQ(ReadAll(file("a.mp3")), QByteArray("newcomer"));
    EXPECT_EQ(ReadAll(file("b.mp3")), QByteArray("first"));
    EXPECT_EQ(ReadAll(file("c.mp3")), QByteArray("second"));
    EXPECT_FALSE(QFileInfo::exists(file("d.mp3")));
    // The failed entry stays for another Undo; its row keeps its name and
    // is marked; the log says why.
    ASSERT_EQ(h.undo.size(), 1u);
    EXPECT_EQ(h.undo[0]->FileName(), file("b.mp3"));
    EXPECT_EQ(h.listed, (QStringList{file("b.mp3"), file("c.mp3")}));
    ASSERT_EQ(h.rows.size(), 2u);
    EXPECT_EQ(h.rows[1].file, file("b.mp3"));
    EXPECT_TRUE(h.rows[1].newName.isEmpty());
    EXPECT_FALSE(h.rows[1].passed);
    ASSERT_EQ(h.log.RowCount(), 1);
    EXPECT_EQ(h.log.Row(0).t3, GetLangStr(QStringLiteral("str_undo_failed")));
    EXPECT_TRUE(h.log.Row(0).stext.contains(file("a.mp3"))) << h.log.Row(0).stext.toStdString();

    // The way cleared, Undo finishes the job.
    QFile::remove(file("a.mp3"));
    replay();
    EXPECT_EQ(report.undone, 1);
    EXPECT_TRUE(h.undo.empty());
    EXPECT_EQ(ReadAll(file("a.mp3")), QByteArray("first"));
    EXPECT_EQ(h.listed, (QStringList{file("a.mp3"), file("c.mp3")}));
}

// A tag command, a rename and another tag command: played back newest
// first, the file ends under its old name with its old tags.
TEST_F(UndoReplayTest, TagCopiesAndRenamesNewestFirst)
{
    const QString a = editortest::MakeFlac(file("a.flac"), {{QStringLiteral("TITLE"), QStringLiteral("Zero")}});
    ASSERT_FALSE(a.isEmpty());
    auto save = [&](const QString &fn, const char *value) {
        auto md = ReadMetaData(fn, true);
        md->SetValue(QStringLiteral("TITLE"), QString::fromLatin1(value));
        ASSERT_TRUE(SaveMetaData(fn, *md, false, true, true, &h.undo));
    };
    save(a, "One");
    ASSERT_TRUE(rename("a.flac", "b.flac").Ok());
    save(file("b.flac"), "Two");
    ASSERT_EQ(h.undo.size(), 3u);
    EXPECT_NE(title(file("b.flac")).find("Two"), std::string::npos);

    replay();
    EXPECT_EQ(report.undone, 3);
    EXPECT_TRUE(h.undo.empty());
    EXPECT_FALSE(QFileInfo::exists(file("b.flac")));
    const std::string tags = title(a);
    EXPECT_NE(tags.find("Zero"), std::string::npos) << tags;
    EXPECT_EQ(tags.find("One"), std::string::npos) << tags;
    EXPECT_TRUE(AudioDecodes(a));
    ASSERT_EQ(h.rows.size(), 3u);
    EXPECT_TRUE(h.rows[0].reread);
    EXPECT_EQ(h.rows[1].newName, a);
    EXPECT_TRUE(h.rows[2].reread);
    EXPECT_TRUE(h.rows[2].passed);
}

TEST_F(UndoReplayTest, FolderRenamesAndMissingFiles)
{
    QDir().mkpath(file("Old/sub"));
    WriteAll(file("Old/sub/x.mp3"), "x");
    ASSERT_TRUE(QDir().rename(file("Old"), file("New")));
    PushFileUndo(h.undo, file("Old"), file("New"), 2);
    // A tag copy of a file that is gone now: kept, nothing made.
    auto gone = std::make_unique<TMetaData>();
    gone->SetFileName(file("gone.flac"));
    gone->SetValue(QStringLiteral("TITLE"), QStringLiteral("t"));
    h.undo.insert(h.undo.begin(), std::move(gone));

    replay();
    EXPECT_EQ(report.undone, 1);
    EXPECT_EQ(report.kept, 1);
    EXPECT_EQ(ReadAll(file("Old/sub/x.mp3")), QByteArray("x"));
    EXPECT_FALSE(QFileInfo::exists(file("New")));
    ASSERT_EQ(h.folders.size(), 1u);
    EXPECT_EQ(h.folders[0], std::make_pair(file("New"), file("Old")));
    EXPECT_FALSE(QFileInfo::exists(file("gone.flac")));
    ASSERT_EQ(h.undo.size(), 1u);
    EXPECT_EQ(h.undo[0]->FileName(), file("gone.flac"));
}

TEST_F(UndoReplayTest, NothingToUndoOrBusyIsRefused)
{
    TUndoReplay r(h.host);
    EXPECT_FALSE(r.Start(false));
    PushFileUndo(h.undo, file("a"), file("b"), 1);
    h.busy.Func_Start(false);
    EXPECT_FALSE(r.Start(false));
    EXPECT_EQ(h.undo.size(), 1u);
    h.busy.Func_Stop();
}

} // namespace
