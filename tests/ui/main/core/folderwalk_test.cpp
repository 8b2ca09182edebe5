#include "ui/main/core/folderwalk.h"

#include "metadata/metainfo.h"
#include "metadata/toolkit/nativename.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

using testsupport::TempDir;
using testsupport::WriteAll;

namespace {

void Touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(WriteAll(path, QByteArray("x")));
}

// A file or folder by the bytes of its name, which need not be UTF-8.
void MakeNative(const QByteArray &path, bool folder = false)
{
    if (folder) {
        ASSERT_EQ(::mkdir(path.constData(), 0700), 0) << path.constData();
        return;
    }
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path.constData();
    ::close(fd);
}

// The order every folder's entries are walked in, on decoded names.
void SortAsWalked(QStringList &names)
{
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
}

QStringList Walk(const QString &root, bool recurse, TFolderWalkResult *result = nullptr, QStringList *folders = nullptr,
                 QStringList *unlisted = nullptr)
{
    QStringList files;
    TFolderWalkSink sink;
    sink.file = [&](const QString &f) { files.append(f); };
    if (folders != nullptr) {
        sink.folder = [&](const QString &f) { folders->append(f); };
    }
    if (unlisted != nullptr) {
        sink.unlisted = [&](const QString &f) { unlisted->append(f); };
    }
    const TFolderWalkResult r = WalkFolder(root, recurse, sink);
    if (result != nullptr) {
        *result = r;
    }
    return files;
}

} // namespace

TEST(FolderWalkTest, ListsSupportedFilesDepthFirstWithoutFollowingFolderLinks)
{
    TempDir dir;
    const QString root = dir.path() + "/root";
    Touch(root + "/b.mp3");
    Touch(root + "/A/c.flac");
    Touch(root + "/A/deep/d.ogg");
    Touch(root + "/a.txt");
    Touch(root + "/Z.m4a");
    Touch(root + "/.hidden.mp3");
    Touch(dir.path() + "/outside/e.mp3");
    // A loop back to the top, a link to a folder outside, a link to a file.
    ASSERT_TRUE(QFile::link(root, root + "/A/loop"));
    ASSERT_TRUE(QFile::link(dir.path() + "/outside", root + "/out"));
    ASSERT_TRUE(QFile::link(dir.path() + "/outside/e.mp3", root + "/link.mp3"));
    // A pipe named like an audio file would block whoever opens it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe.mp3").constData(), 0600), 0);

    TFolderWalkResult r;
    QStringList folders;
    const QStringList files = Walk(root, true, &r, &folders);
    EXPECT_EQ(files, (QStringList{root + "/.hidden.mp3", root + "/A/c.flac", root + "/A/deep/d.ogg", root + "/b.mp3",
                                  root + "/link.mp3", root + "/Z.m4a"}));
    EXPECT_EQ(folders, (QStringList{root + "/", root + "/A/", root + "/A/deep/"}));
    EXPECT_TRUE(r.listed);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.filesListed, 6);
    EXPECT_EQ(r.filesSeen, 8); // a.txt and the pipe too

    EXPECT_EQ(Walk(root, false),
              (QStringList{root + "/.hidden.mp3", root + "/b.mp3", root + "/link.mp3", root + "/Z.m4a"}));
}

TEST(FolderWalkTest, LongPathsAndMissingFolders)
{
    TempDir dir;
    QString deep = dir.path();
    for (int i = 0; i < 12; ++i) {
        deep += QStringLiteral("/") + QString(40, QChar(u'a' + i));
    }
    ASSERT_GT(deep.size(), 400);
    Touch(deep + "/song.mp3");
    EXPECT_EQ(Walk(dir.path(), true), QStringList{deep + "/song.mp3"});

    TFolderWalkResult r;
    EXPECT_TRUE(Walk(dir.file("none"), true, &r).isEmpty());
    EXPECT_FALSE(r.listed);
    EXPECT_TRUE(Walk(QString(), true, &r).isEmpty());
    EXPECT_FALSE(r.listed);
}

TEST(FolderWalkTest, StopsWhenAsked)
{
    TempDir dir;
    for (int i = 0; i < 10; ++i) {
        Touch(dir.file(QStringLiteral("%1.mp3").arg(i)));
    }
    std::stop_source source;
    QStringList files;
    TFolderWalkSink sink;
    sink.file = [&](const QString &f) {
        files.append(f);
        if (files.size() == 3) {
            source.request_stop();
        }
    };
    const TFolderWalkResult r = WalkFolder(dir.path(), true, sink, source.get_token());
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(files.size(), 3);
}

TEST(FolderWalkTest, SortsNamesCaselessThenExactlyAsQtComparesThem)
{
    TempDir dir;
    const QByteArray root = QFile::encodeName(dir.path()) + '/';
    // Punctuation between the cases of ASCII letters, names equal but for
    // case, prefixes, digits, and names beyond ASCII (which fold through
    // Unicode, a Kelvin sign and a long s to ASCII letters, Deseret letters
    // beyond 16 bits) among ASCII ones; folders among files.
    // clang-format off
    const char *const files[] = {
        "b.mp3", "B.mp3", "a.mp3", "A.MP3", "_x.mp3", "[y.mp3", "`z.mp3", "~t.mp3",
        "Zed.mp3", "zed.mp3", "ze.mp3", "zed1.mp3", "10.mp3", "9.mp3", "ka.mp3", "KB.mp3",
        "S.mp3", "s.mp3", "e.flac", "E.flac", "\xc3\xa4.mp3", "\xc3\x84.mp3", "a\xc3\xa4.mp3",
        "A\xc3\x84" "b.mp3", "\xc3\xa9.flac", "\xe2\x84\xaa" "a.mp3", "\xc5\xbf.mp3",
        "\xf0\x90\x90\x80.mp3", "\xf0\x90\x90\xa8.mp3", "\xef\xbc\xa1.mp3"
    };
    // clang-format on
    const char *const folders[] = {"a", "B", "\xc3\x84", "_", "kb"};
    QStringList names;
    for (const char *f : files) {
        MakeNative(root + f);
        names.append(QFile::decodeName(f));
    }
    QStringList folderNames;
    for (const char *f : folders) {
        MakeNative(root + f, true);
        MakeNative(root + f + "/in.mp3");
        names.append(QFile::decodeName(f));
        folderNames.append(QFile::decodeName(f));
    }
    SortAsWalked(names);
    QStringList want;
    for (const QString &n : names) {
        want.append(dir.path() + u'/' + n + (folderNames.contains(n) ? QStringLiteral("/in.mp3") : QString()));
    }
    EXPECT_EQ(Walk(dir.path(), true), want);
}

// Names are picked by extension as GetFileType picks them, also where the
// name is not UTF-8; but such a name is reported rather than listed: its
// decoded spelling (U+FFFD for the bad bytes) would open another file.
TEST(FolderWalkTest, ListsByExtensionAsGetFileTypeDoesAndReportsNamesNotUtf8)
{
    TempDir dir;
    const QByteArray root = QFile::encodeName(dir.path()) + '/';
    // Cases of the extension, dots and bytes around it, and names that are
    // not UTF-8: a broken sequence right before the dot, inside the
    // extension, or in a name whose extension is plain.
    // clang-format off
    const char *const names[] = {
        "a.MP3", "b.Flac", "c.mp3 ", "d.mp3.txt", "e.tar.ogg", "f.\xc3\xa9mp3",
        "g\xe2.mp3", "h.mp\xc3\xa9", ".opus", "i.OPUS", "j.opuss", "k.",
        "noext", "l.m4a\xff", "m\xff\xfe.wv", "n.AiFf", "o.mp3\xe2", "p\xc3.flac",
        "q.\xe2\x84\xaa" "a", "r.Mp+", "s.wma", "t.mp", "u..wav", "\xf0\x9f.ape",
        "v\xef\xbf\xbd.mp3", "\xef\xbb\xbfw.mp3"
    };
    // clang-format on
    QStringList want;
    QStringList unlisted;
    for (const char *n : names) {
        MakeNative(root + n);
        if (GetFileType(dir.path() + u'/' + QFile::decodeName(n)).isEmpty()) {
            continue;
        }
        const QString decoded = dir.path() + u'/' + DecodeNativeName(n);
        (HoldsEscapedBytes(decoded) ? unlisted : want).append(decoded);
    }
    SortAsWalked(want);
    EXPECT_GE(want.size(), 10);
    EXPECT_EQ(unlisted.size(), 4);
    TFolderWalkResult r;
    QStringList gotUnlisted;
    EXPECT_EQ(Walk(dir.path(), true, &r, nullptr, &gotUnlisted), want);
    EXPECT_EQ(r.filesSeen, qint64(std::size(names)));
    EXPECT_EQ(r.filesListed, want.size());
    unlisted.sort();
    gotUnlisted.sort();
    EXPECT_EQ(gotUnlisted, unlisted);
    // Every listed name opens the file it was read from.
    for (const QString &name : want) {
        EXPECT_TRUE(QFile::exists(name)) << name.toStdString();
    }

    // A folder whose name is not UTF-8 could not be opened again by its
    // decoded name, nor could the files under it: it is not entered, and it
    // is reported.
    MakeNative(root + "bad\xff", true);
    MakeNative(root + "bad\xff/x.mp3");
    gotUnlisted.clear();
    EXPECT_EQ(Walk(dir.path(), true, nullptr, nullptr, &gotUnlisted), want);
    EXPECT_TRUE(gotUnlisted.contains(dir.path() + u'/' + DecodeNativeName("bad\xff") + u'/'));
    EXPECT_EQ(gotUnlisted.size(), 5);

    // The temporary folder's own removal goes by decoded names.
    for (const char *n : names) {
        ::unlink((root + n).constData());
    }
    ::unlink((root + "bad\xff/x.mp3").constData());
    ::rmdir((root + "bad\xff").constData());
}

TEST(FolderWalkTest, ReadsAFolderLargerThanOneDirectoryRead)
{
    TempDir dir;
    const QByteArray root = QFile::encodeName(dir.path()) + '/';
    QStringList want;
    for (int i = 0; i < 1500; ++i) {
        // About 90 bytes per directory record: several reads' worth.
        const QByteArray name = QByteArray(60, i % 2 ? 'Q' : 'q') + QByteArray::number(1499 - i) + ".mp3";
        MakeNative(root + name);
        want.append(dir.path() + u'/' + QString::fromLatin1(name));
    }
    SortAsWalked(want);
    EXPECT_EQ(Walk(dir.path(), false), want);
}
