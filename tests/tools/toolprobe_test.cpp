// The probe: a command and its Undo in one run share the undo list, and
// every verb says what it did as one JSON line.

#include "support/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace testsupport;
using Json = nlohmann::json;

TEST(ToolProbe, CommandAndUndoInOneRun)
{
    TempDir dir;
    WriteAll(dir.file(QStringLiteral("a.mp3")), "a");
    WriteAll(dir.file(QStringLiteral("b.mp3")), "b");
    const QString script = dir.file(QStringLiteral("script.txt"));
    // The move's target name is in use, so --collide leads it to "b (2).mp3" and b.mp3 stays free
    // for the rename to c.mp3. The two-argument arg() fills both places in one pass, so a percent
    // sign inside a temporary path is not taken for a placeholder.
    WriteAll(script, QStringLiteral("# a collision, then its undo\n"
                                    "fileop move \"%1\" \"%2\" --collide\n"
                                    "fileop rename \"%2\" c.mp3\n"
                                    "undo\n")
                         .arg(dir.file(QStringLiteral("a.mp3")), dir.file(QStringLiteral("b.mp3")))
                         .toUtf8());
    QProcess probe;
    probe.start(QStringLiteral(MELODEX_TOOLPROBE), {QStringLiteral("run"), script});
    ASSERT_TRUE(probe.waitForFinished(20000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    // trimmed() drops the final newline, which split() would turn into an extra empty element. The
    // script's # line prints nothing, so three commands give three lines.
    const QList<QByteArray> lines = probe.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    const Json move = Json::parse(lines[0].toStdString());
    EXPECT_EQ(move["final"], ToStd(dir.file(QStringLiteral("b (2).mp3"))));
    EXPECT_EQ(move["undo"].size(), 1u);
    const Json rename = Json::parse(lines[1].toStdString());
    EXPECT_EQ(rename["code"], 0);
    // The undo list carries over from the move, so the rename's entry sits at index 1, behind it.
    EXPECT_EQ(rename["undo"][1]["kind"], "rename");
    const Json undo = Json::parse(lines[2].toStdString());
    EXPECT_EQ(undo["undone"], 2);
    // Undo plays back newest first, hence the rename leads.
    EXPECT_EQ(undo["entries"][0]["kind"], "rename");
    EXPECT_EQ(undo["rows"].size(), 2u);
    EXPECT_TRUE(undo["undo"].empty());
    EXPECT_EQ(ReadAll(dir.file(QStringLiteral("a.mp3"))), QByteArray("a"));
    EXPECT_EQ(ReadAll(dir.file(QStringLiteral("b.mp3"))), QByteArray("b"));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("c.mp3"))));
}
