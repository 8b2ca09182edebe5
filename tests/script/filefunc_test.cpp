/*
 * Checks the file helpers on real files in temporary folders: turning text into a usable file
 * name, picking a folder out of a path, and replacing a file without losing it. Replacing takes a
 * fixed order: TempFileNameFor creates an empty file beside the target, the caller fills it, and
 * ReplaceFileSafe puts it in the target's place and uses it up. Modes are set and read with chmod
 * and stat, so the tests need a POSIX system.
 */
#include "script/filefunc.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

TEST(FileFunc, SanitizeFileName)
{
    // In the first case the leading blank and dot go, ":" becomes "-", "?" becomes "!", and the
    // trailing ". " is cut unless keepTrailing is set. The order of steps matters for the half
    // character followed by two dots: it has to be gone before leading dots are trimmed, or it
    // would shield them and ".." would be left.
    struct Case {
        QString in;
        bool keepTrailing;
        QString out;
    } cases[] = {
        {QStringLiteral(" .a:b?. "), false, QStringLiteral("a-b!")},
        {QStringLiteral(" .a:b?. "), true, QStringLiteral("a-b!. ")},
        {QString(), false, QString()},
        {QStringLiteral("."), false, QString()},
        {QStringLiteral("."), true, QString()},
        // Never a step up out of the target folder.
        {QStringLiteral(".."), false, QString()},
        {QStringLiteral(".."), true, QString()},
        {QStringLiteral("../etc"), false, QStringLiteral(",etc")},
        {QStringLiteral("a/b\\c"), false, QStringLiteral("a,b-c")},
        {QStringLiteral("<x|y>*\"z\""), false, QStringLiteral("-x-y--'z'")},
        {QStringLiteral("line\nbreak\tand\x01"), false, QStringLiteral("line break and")},
        {QStringLiteral("Чёрный кофе"), false, QStringLiteral("Чёрный кофе")},
        // Half a character is dropped; a whole one outside the basic plane stays.
        {QStringView(u"\xD83D"
                     u"b")
             .toString(),
         false, QStringLiteral("b")},
        {QStringView(u"a\xDE00").toString(), false, QStringLiteral("a")},
        {QStringView(u"\xDE00\xD83D").toString(), false, QString()},
        {QStringView(u"\xD83D..").toString(), true, QString()},
        {QStringView(u"\U0001F600b").toString(), false, QStringView(u"\U0001F600b").toString()},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SanitizeFileName(c.in, c.keepTrailing), c.out) << c.in.toStdString();
    }
}

TEST(FileFunc, SanitizeNeverYieldsDotComponentsOrControls)
{
    // These samples hide dots behind characters that get removed. Dropping only the control
    // characters from the fourth one would leave "..", so trimming has to take their removal into
    // account.
    const QString samples[] = {QStringLiteral("."),       QStringLiteral(".."),       QStringLiteral(" .. "),
                               QStringLiteral("\x01..\x02"), QStringLiteral("..."),     QStringLiteral(".\x7f."),
                               QStringLiteral("\t.\t"),   QStringLiteral("a\x1f"), QStringLiteral(". ./.. .")};
    for (const QString &s : samples) {
        for (bool keep : {false, true}) {
            const QString r = SanitizeFileName(s, keep);
            EXPECT_NE(r, QStringLiteral("."));
            EXPECT_NE(r, QStringLiteral(".."));
            EXPECT_FALSE(r.contains(QLatin1Char('/')));
            for (const QChar ch : r) {
                // 0x7F is a control character too but lies outside the range below 0x20, so it
                // needs its own comparison.
                EXPECT_FALSE(ch.unicode() < 0x20 || ch.unicode() == 0x7F) << s.toStdString();
            }
        }
    }
}

TEST(FileFunc, ParentFolderName)
{
    // Levels count upwards from the file name at 0. This path has four folders, so 4 reaches
    // "music", while 5 and beyond, like negative levels, give an empty string.
    const QString file = QStringLiteral("/music/rock/band/album/track.mp3");
    EXPECT_EQ(ParentFolderName(file, 0), QStringLiteral("track.mp3"));
    EXPECT_EQ(ParentFolderName(file, 1), QStringLiteral("album"));
    EXPECT_EQ(ParentFolderName(file, 2), QStringLiteral("band"));
    EXPECT_EQ(ParentFolderName(file, 4), QStringLiteral("music"));
    EXPECT_EQ(ParentFolderName(file, 5), QString());
    EXPECT_EQ(ParentFolderName(file, 6), QString());
    EXPECT_EQ(ParentFolderName(file, -1), QString());
    // Runs of separators count as one; "\" is an ordinary character.
    EXPECT_EQ(ParentFolderName(QStringLiteral("/a//b\\c///f.mp3"), 1), QStringLiteral("b\\c"));
    EXPECT_EQ(ParentFolderName(QStringLiteral("rel/dir/f.mp3"), 2), QStringLiteral("rel"));
    // A path without any "/" gives an empty string even at level 0, where a full path gives the
    // file name. The next case follows from that: with "\" as an ordinary character, the whole
    // text is one bare name.
    EXPECT_EQ(ParentFolderName(QStringLiteral("f.mp3"), 0), QString());
    EXPECT_EQ(ParentFolderName(QStringLiteral("C:\\a\\b\\f.mp3"), 1), QString());
}

TEST(FileFunc, LongPathPrefixIsNoOp)
{
    // 301 characters exceed the classic Windows path limit of 260, the case a long path prefix
    // exists for; here the path must come back unchanged.
    const QString longPath = QStringLiteral("/") + QString(300, QLatin1Char('x'));
    EXPECT_EQ(AddLongPathPrefix(longPath), longPath);
    EXPECT_EQ(StripLongPathPrefix(QStringLiteral("\\\\?\\UNC\\srv\\x")), QStringLiteral("\\\\?\\UNC\\srv\\x"));
}

TEST(FileFunc, TempFileNameForCreatesExclusiveFileBeside)
{
    TempDir dir;
    const QString target = dir.file(QStringLiteral("song.mp3"));
    ASSERT_TRUE(WriteAll(target, "audio"));
    const QString a = TempFileNameFor(target);
    // The first call has already created its file, so the second must find another name. Existing
    // on disk is what reserves a name between two callers.
    const QString b = TempFileNameFor(target);
    EXPECT_NE(a, b);
    EXPECT_EQ(QFileInfo(a).absolutePath(), QFileInfo(target).absolutePath());
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_EQ(QFileInfo(a).size(), 0);
    EXPECT_EQ(ReadAll(target), QByteArray("audio"));

    // No folder: the fallback name, and nothing created.
    const QString missing = dir.file(QStringLiteral("nofolder/x.mp3"));
    // A returned name does not prove that a file was created: with no folder to hold it, the
    // result is just the target plus "~".
    EXPECT_EQ(TempFileNameFor(missing), missing + QLatin1Char('~'));
    EXPECT_FALSE(QFileInfo::exists(missing + QLatin1Char('~')));
}

TEST(FileFunc, TempFileNameFallbackNeverOverwrites)
{
    // A file where a folder is expected makes the folder unusable.
    TempDir dir;
    const QString notDir = dir.file(QStringLiteral("plain"));
    ASSERT_TRUE(WriteAll(notDir, "x"));
    const QString name = TempFileNameFor(notDir + QStringLiteral("/a.mp3"));
    EXPECT_EQ(name, notDir + QStringLiteral("/a.mp3~"));
    EXPECT_EQ(ReadAll(notDir), QByteArray("x"));
}

TEST(FileFunc, ReplaceFileSafeKeepsModeAndLinks)
{
    TempDir dir;
    const QString target = dir.file(QStringLiteral("real.mp3"));
    ASSERT_TRUE(WriteAll(target, "old contents"));
    // 0640 differs from the 0644 a new file gets under the common umask 022, so finding it
    // afterwards shows the mode was carried over from the old file.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    const QString link = dir.file(QStringLiteral("link.mp3"));
    ASSERT_TRUE(QFile::link(target, link));

    const QString temp = TempFileNameFor(link);
    ASSERT_TRUE(WriteAll(temp, "new contents"));
    // The destination is given as the link. The new contents must land in the file it points to,
    // and the link itself must stay a link.
    EXPECT_TRUE(ReplaceFileSafe(temp, link));
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(target), QByteArray("new contents"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    // st_mode also holds the file type; the mask leaves the permission bits together with the
    // set-id and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Only real.mp3 and link.mp3 may remain. Hidden entries are listed as well, so a leftover
    // temporary file with a leading dot would be counted.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
}

TEST(FileFunc, ReplaceFileSafeCopiesFromAnotherFolder)
{
    TempDir a;
    TempDir b;
    const QString target = a.file(QStringLiteral("t.mp3"));
    const QString source = b.file(QStringLiteral("s.tmp"));
    ASSERT_TRUE(WriteAll(target, "old"));
    ASSERT_TRUE(WriteAll(source, "brand new"));
    EXPECT_TRUE(ReplaceFileSafe(source, target));
    EXPECT_EQ(ReadAll(target), QByteArray("brand new"));
    // Success uses up the source even when it lies in a different folder from the target.
    EXPECT_FALSE(QFileInfo::exists(source));
}

TEST(FileFunc, ReplaceFileSafeFailureLeavesDestination)
{
    TempDir dir;
    // A folder in the way cannot be replaced by a file.
    const QString folder = dir.file(QStringLiteral("folder.mp3"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString temp = TempFileNameFor(folder);
    ASSERT_TRUE(WriteAll(temp, "data"));
    EXPECT_FALSE(ReplaceFileSafe(temp, folder));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The temporary file is gone after this failure too, so a caller who wants to try again has to
    // write a new one.
    EXPECT_FALSE(QFileInfo::exists(temp));

    // A source that vanished.
    const QString target = dir.file(QStringLiteral("t.mp3"));
    ASSERT_TRUE(WriteAll(target, "keep me"));
    EXPECT_FALSE(ReplaceFileSafe(dir.file(QStringLiteral("gone.tmp")), target));
    EXPECT_EQ(ReadAll(target), QByteArray("keep me"));

    // Source and destination the same file: nothing lost.
    EXPECT_TRUE(ReplaceFileSafe(target, target));
    EXPECT_EQ(ReadAll(target), QByteArray("keep me"));
}

TEST(FileFunc, ClearReadOnly)
{
    TempDir dir;
    const QString f = dir.file(QStringLiteral("ro.mp3"));
    ASSERT_TRUE(WriteAll(f, "x"));
    ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0444), 0);
    EXPECT_TRUE(ClearReadOnly(f));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(f).constData(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    // Only the owner's write bit is added: 0444 becomes 0644, and group and others still cannot
    // write.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_FALSE(ClearReadOnly(dir.file(QStringLiteral("missing.mp3"))));
    EXPECT_FALSE(ClearReadOnly(QString()));
}
