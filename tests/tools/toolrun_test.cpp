// The batch frame: the undo list emptied under the tool's caption, one file
// per step with the pattern counter, each entry refreshed with what the step
// says, a cancel seen between files, and the line that says Undo is partial.

#include "metadata/bridge/bridge.h"
#include "script/pattern.h"
#include "script/settings.h"
#include "support/editorfiles.h"
#include "support/testsupport.h"
#include "tools/fileops.h"
#include "tools/toolrun.h"
#include "toolstest.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class ToolRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        toolstest::LoadEnglish();
        for (const char *name : {"a.flac", "b.flac", "c.flac"}) {
            files << editortest::MakeFlac(dir.file(QString::fromLatin1(name)),
                                          {{QStringLiteral("TITLE"), QStringLiteral("t")}});
        }
    }
    TBatchReport runAll(TToolRun &run)
    {
        EXPECT_TRUE(run.Start(false));
        while (run.StepOnce()) {
        }
        EXPECT_TRUE(h.busy.Stopped());
        return run.Report();
    }
    // A tag command's step: TITLE becomes the pattern's counter.
    TToolRun::Step tagStep()
    {
        return [this](const QString &fn, int index) {
            EXPECT_EQ(Settings().ProgressCounter, index + 1);
            auto md = ReadMetaData(fn, true);
            md->SetValue(QStringLiteral("TITLE"), ExpandPattern(QStringLiteral("n%_counter%"), *md));
            TToolStep s;
            s.result = SaveMetaData(fn, *md, false, true, true, &h.undo) ? TBatchResult::Written : TBatchResult::Failed;
            return s;
        };
    }

    TempDir dir;
    QStringList files;
    toolstest::Host h;
};

TEST_F(ToolRunTest, TagCommandThroughTheFrame)
{
    PushFileUndo(h.undo, QStringLiteral("/old"), QStringLiteral("/older"), 1);
    TToolRunOptions o;
    o.undoKey = QStringLiteral("str_undo_change");
    TToolRun run(h.host, files, tagStep(), o);
    const TBatchReport report = runAll(run);
    EXPECT_EQ(report.written, 3);
    EXPECT_EQ(h.cleanedWith, QStringLiteral("str_undo_change"));
    // The old command's entry went, each file left its tag copy.
    ASSERT_EQ(h.undo.size(), 3u);
    EXPECT_TRUE(h.undo[0]->unName.isEmpty());
    ASSERT_EQ(h.rows.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(h.rows[size_t(i)].file, files[i]);
        EXPECT_TRUE(h.rows[size_t(i)].reread);
        EXPECT_TRUE(h.rows[size_t(i)].passed);
        const std::string tags = OracleDump(files[i])["tags"].dump();
        EXPECT_NE(tags.find("n0" + std::to_string(i + 1)), std::string::npos) << tags;
    }
    EXPECT_EQ(Settings().ProgressCounter, 1);
    EXPECT_FALSE(run.UndoPartial());
}

TEST_F(ToolRunTest, CancelIsSeenBetweenFilesAndFailuresMarkRows)
{
    int steps = 0;
    TToolRun run(h.host, files, [&](const QString &, int) {
        ++steps;
        TToolStep s;
        s.result = TBatchResult::Failed;
        return s;
    });
    ASSERT_TRUE(run.Start(false));
    EXPECT_TRUE(run.StepOnce());
    h.busy.Cancel();
    EXPECT_FALSE(run.StepOnce());
    EXPECT_EQ(steps, 1);
    EXPECT_TRUE(run.Report().cancelled);
    EXPECT_EQ(run.Report().failed, QStringList{files[0]});
    ASSERT_EQ(h.rows.size(), 1u);
    EXPECT_FALSE(h.rows[0].passed);
    // Without an undo key the undo list is left alone.
    EXPECT_TRUE(h.cleanedWith.isEmpty());
}

// A renamer's step: the entry takes the name the move ended up with.
TEST_F(ToolRunTest, MovesRenameTheRows)
{
    TToolRunOptions o;
    o.undoKey = QStringLiteral("str_undo_file");
    TToolRun run(
        h.host, files,
        [&](const QString &fn, int) {
            TFileOpOptions fo;
            fo.undo = &h.undo;
            const TFileOpResult r = FileOperationEx(fn, dir.file(QStringLiteral("same.flac")), FileOp::Move,
                                                    FileOpFlags::RenamerFile, true, fo);
            TToolStep s;
            s.result = r.Ok() ? TBatchResult::Written : TBatchResult::Failed;
            s.newName = r.finalName;
            s.reread = false;
            return s;
        },
        o);
    runAll(run);
    ASSERT_EQ(h.rows.size(), 3u);
    EXPECT_EQ(h.rows[0].newName, dir.file(QStringLiteral("same.flac")));
    EXPECT_EQ(h.rows[1].newName, dir.file(QStringLiteral("same (2).flac")));
    EXPECT_EQ(h.rows[2].newName, dir.file(QStringLiteral("same (3).flac")));
    EXPECT_FALSE(h.rows[2].reread);
    EXPECT_EQ(h.undo.size(), 3u);
}

// The undo list holds more picture bytes than its bound: the next tag copy
// drops the oldest entry, and the log says once that Undo is now partial.
TEST_F(ToolRunTest, PictureBoundNoticeInTheLog)
{
    auto heavy = std::make_unique<TMetaData>();
    heavy->SetFileName(QStringLiteral("/elsewhere/heavy.flac"));
    auto art = std::make_unique<TEmbeddedArt>();
    art->Unread = kUndoPictureBound + 1;
    heavy->AddPicture(std::move(art));
    h.undo.push_back(std::move(heavy));

    TToolRun run(h.host, files, tagStep());
    runAll(run);
    EXPECT_TRUE(run.UndoPartial());
    ASSERT_EQ(h.log.RowCount(), 1);
    EXPECT_EQ(h.log.Row(0).t2, GetLangStr(QStringLiteral("str_undo_partial")));
    EXPECT_EQ(h.undo.size(), 3u);
    EXPECT_NE(h.undo[0]->FileName(), QStringLiteral("/elsewhere/heavy.flac"));
}

} // namespace
