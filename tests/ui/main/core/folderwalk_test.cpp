#include "ui/main/core/folderwalk.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using testsupport::TempDir;
using testsupport::WriteAll;

namespace {

void Touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(WriteAll(path, QByteArray("x")));
}

QStringList Walk(const QString &root, bool recurse, TFolderWalkResult *result = nullptr, QStringList *folders = nullptr)
{
    QStringList files;
    TFolderWalkSink sink;
    sink.file = [&](const QString &f) { files.append(f); };
    if (folders != nullptr) {
        sink.folder = [&](const QString &f) { folders->append(f); };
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
