// The probe: a command and its Undo in one run share the undo list, and
// every verb says what it did as one JSON line.

#include "support/editorfiles.h"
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
    const QList<QByteArray> lines = probe.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    const Json move = Json::parse(lines[0].toStdString());
    EXPECT_EQ(move["final"], ToStd(dir.file(QStringLiteral("b (2).mp3"))));
    EXPECT_EQ(move["undo"].size(), 1u);
    const Json rename = Json::parse(lines[1].toStdString());
    EXPECT_EQ(rename["code"], 0);
    EXPECT_EQ(rename["undo"][1]["kind"], "rename");
    const Json undo = Json::parse(lines[2].toStdString());
    EXPECT_EQ(undo["undone"], 2);
    EXPECT_EQ(undo["entries"][0]["kind"], "rename");
    EXPECT_EQ(undo["rows"].size(), 2u);
    EXPECT_TRUE(undo["undo"].empty());
    EXPECT_EQ(ReadAll(dir.file(QStringLiteral("a.mp3"))), QByteArray("a"));
    EXPECT_EQ(ReadAll(dir.file(QStringLiteral("b.mp3"))), QByteArray("b"));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("c.mp3"))));
}

// The tag verbs of one run share the tag clipboard and the undo list: a CUE
// import, a copy pasted into the other file, a removal and its Undo.
TEST(ToolProbe, TagVerbsInOneRun)
{
    TempDir dir;
    const QString a =
        editortest::MakeFlac(dir.file(QStringLiteral("a.flac")), {{QStringLiteral("TITLE"), QStringLiteral("old a")}});
    const QString b =
        editortest::MakeFlac(dir.file(QStringLiteral("b.flac")), {{QStringLiteral("TITLE"), QStringLiteral("old b")}});
    const QString sheet = dir.file(QStringLiteral("s.cue"));
    WriteAll(sheet, "PERFORMER \"Band\"\nTITLE \"Album\"\nTRACK 01 AUDIO\n TITLE \"One\"\n");
    const QString script = dir.file(QStringLiteral("script.txt"));
    WriteAll(script, QStringLiteral("cue \"%1\" \"%2\" \"%3\"\ntag-copy \"%2\"\ntag-paste \"%3\"\n"
                                    "remove-tag --choices all \"%2\"\nundo\n")
                         .arg(sheet, a, b)
                         .toUtf8());
    QProcess probe;
    probe.start(QStringLiteral(MELODEX_TOOLPROBE), {QStringLiteral("run"), script});
    ASSERT_TRUE(probe.waitForFinished(20000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QList<QByteArray> lines = probe.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 5);
    std::vector<int> written;
    for (int i : {0, 2, 3}) {
        written.push_back(Json::parse(lines[i].toStdString())["written"].get<int>());
    }
    EXPECT_EQ(written, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(Json::parse(lines[1].toStdString())["clipboard"].size(), 1u);
    EXPECT_EQ(Json::parse(lines[4].toStdString())["undone"], 1);
    EXPECT_EQ(OracleDump(a)["tags"]["vorbis"]["TITLE"][0], "One");
    EXPECT_EQ(OracleDump(b)["tags"]["vorbis"]["ALBUM"][0], "Album");
}

// The renamer through the probe: a dry run, the real run with a companion,
// and its Undo.
TEST(ToolProbe, RenameWithCompanionAndUndo)
{
    TempDir dir;
    WriteAll(dir.file(QStringLiteral("a.mp3")), "a");
    WriteAll(dir.file(QStringLiteral("a.cdg")), "g");
    const QString script = dir.file(QStringLiteral("script.txt"));
    WriteAll(script, QStringLiteral("rename --pattern \"%_counter% %filename%\" --dry \"%1\"\n"
                                    "rename --pattern \"%_counter% %filename%\" --set RenameSupportExt=*.cdg \"%1\"\n"
                                    "undo\n")
                         .arg(dir.file(QStringLiteral("a.mp3")))
                         .toUtf8());
    QProcess probe;
    probe.start(QStringLiteral(MELODEX_TOOLPROBE), {QStringLiteral("run"), script});
    ASSERT_TRUE(probe.waitForFinished(20000));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QList<QByteArray> lines = probe.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    const Json dry = Json::parse(lines[0].toStdString());
    EXPECT_EQ(dry["renamed"], 0);
    ASSERT_EQ(dry["log"].size(), 2u);
    EXPECT_EQ(dry["log"][0]["stext"], "01 a.mp3");
    EXPECT_EQ(dry["log"][1]["under"], 0);
    EXPECT_TRUE(dry["undo"].empty());
    const Json real = Json::parse(lines[1].toStdString());
    EXPECT_EQ(real["renamed"], 1);
    EXPECT_EQ(real["log"][0]["t3"], "OK");
    EXPECT_EQ(real["log"][1]["stext"], "01 a.cdg");
    EXPECT_EQ(real["rows"][0]["newName"], ToStd(dir.file(QStringLiteral("01 a.mp3"))));
    EXPECT_EQ(real["undo"].size(), 2u);
    const Json undo = Json::parse(lines[2].toStdString());
    EXPECT_EQ(undo["undone"], 2);
    EXPECT_EQ(ReadAll(dir.file(QStringLiteral("a.mp3"))), QByteArray("a"));
    EXPECT_EQ(ReadAll(dir.file(QStringLiteral("a.cdg"))), QByteArray("g"));
}
