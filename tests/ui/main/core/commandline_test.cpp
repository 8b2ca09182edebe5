/*
 * Checks what the program does at start for a given command line: scan a folder, list one file,
 * show an empty list or do nothing. StartActionFromArgs gets the arguments, the folder that
 * relative names start from, whether to reopen the last folder, and that folder. The cases run
 * over real files, because the result depends on what exists on disk. A second group covers names
 * that are not valid UTF-8.
 */
#include "ui/main/core/commandline.h"

#include "metadata/toolkit/nativename.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using Kind = TStartAction::Kind;

TEST(CommandLine, StartActions)
{
    testsupport::TempDir dir;
    const QString root = dir.path() + "/";
    QDir(root).mkpath("Album One");
    testsupport::WriteAll(root + "Album One/01.mp3", "x");
    testsupport::WriteAll(root + "Album One/notes.txt", "x");

    // A text file and a missing file both give an empty list, yet the folder part still becomes
    // the work path. The folder switch ignores case and, given a file, scans the folder that holds
    // it. The switch without a name does not fall back to the last folder, even with autoopen on.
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
        // Only a start without arguments counts as coming from the settings.
        EXPECT_EQ(a.fromSettings, c.args.isEmpty() && c.autoopen);
    }
    // With no last folder stored, autoopen has nothing to open.
    EXPECT_EQ(StartActionFromArgs({}, root, true, "").kind, Kind::Nothing);
    for (const auto &c : cases) {
        EXPECT_EQ(StartActionFromArgs(c.args, root, c.autoopen, "/music/last").refused, QString());
    }

    // A name that is not UTF-8 is refused, not opened through its decoded
    // spelling, which here names another file or folder.
    testsupport::WriteAll(root + QStringLiteral("Album One/caf\uFFFD.mp3"), "x");
    QDir(root).mkpath(QStringLiteral("D\uFFFD"));
    // The names are joined as raw bytes, since the byte E9 alone is not valid UTF-8 and would be
    // lost in a QString literal.
    const QByteArray native = QFile::encodeName(root);
    const QString file = DecodeNativeName(native + "Album One/caf\xE9.mp3");
    const QString folder = DecodeNativeName(native + "D\xE9");
    const struct {
        QStringList args;
        QString refused;
    } refusals[] = {
        {{file}, file},
        {{DecodeNativeName("Album One/caf\xE9.mp3")}, file},
        {{"--folder", folder}, folder},
        {{"--folder", folder + "/x.mp3"}, folder + "/"},
    };
    for (const auto &c : refusals) {
        // Autoopen is on and a last folder is given, so this also shows that a refused name does
        // not lead to opening that folder instead.
        const TStartAction a = StartActionFromArgs(c.args, root, true, "/music/last");
        EXPECT_EQ(a.kind, Kind::Nothing);
        EXPECT_EQ(a.refused, c.refused);
        EXPECT_TRUE(a.workPath.isEmpty());
    }
    // A file of such a name in a folder that is UTF-8: the folder opens (its
    // walk reports the name).
    const TStartAction a = StartActionFromArgs({"--folder", file}, root, false, "");
    EXPECT_EQ(a.kind, Kind::ScanFolder);
    EXPECT_EQ(a.workPath, root + "Album One/");
}
