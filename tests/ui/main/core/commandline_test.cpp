#include "ui/main/core/commandline.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>

using Kind = TStartAction::Kind;

TEST(CommandLine, StartActions)
{
    testsupport::TempDir dir;
    const QString root = dir.path() + "/";
    QDir(root).mkpath("Album One");
    testsupport::WriteAll(root + "Album One/01.mp3", "x");
    testsupport::WriteAll(root + "Album One/notes.txt", "x");

    const struct {
        QStringList args;
        bool autoopen;
        Kind kind;
        QString workPath;
        QString file;
    } cases[] = {
        {{root + "Album One"}, false, Kind::ScanFolder, root + "Album One/", ""},
        {{"Album One"}, false, Kind::ScanFolder, root + "Album One/", ""}, // relative to the start folder
        {{root + "Album One/01.mp3"}, true, Kind::ListFile, root + "Album One/", root + "Album One/01.mp3"},
        {{root + "Album One/notes.txt"}, false, Kind::EmptyList, root + "Album One/", ""},
        {{root + "gone/x.mp3"}, false, Kind::EmptyList, root + "gone/", ""},
        {{"--FOLDER", root + "Album One/01.mp3"}, false, Kind::ScanFolder, root + "Album One/", ""},
        {{"--Folder", root + "Album One"}, false, Kind::ScanFolder, root + "Album One/", ""},
        {{"--folder"}, true, Kind::EmptyList, "", ""},
        {{}, true, Kind::ScanFolder, "/music/last/", ""},
        {{}, false, Kind::Nothing, "", ""},
        {{""}, false, Kind::Nothing, "", ""},
    };
    for (const auto &c : cases) {
        const TStartAction a = StartActionFromArgs(c.args, root, c.autoopen, "/music/last");
        EXPECT_EQ(a.kind, c.kind) << c.args.join(' ').toStdString();
        EXPECT_EQ(a.workPath, c.workPath) << c.args.join(' ').toStdString();
        EXPECT_EQ(a.file, c.file) << c.args.join(' ').toStdString();
        EXPECT_EQ(a.fromSettings, c.args.isEmpty() && c.autoopen);
    }
    EXPECT_EQ(StartActionFromArgs({}, root, true, "").kind, Kind::Nothing);
}
