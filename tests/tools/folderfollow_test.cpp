// What follows a renamed folder: paths into it and the list's entries below
// it, at any depth, and nothing that merely starts with the same letters.

#include "tools/folderfollow.h"
#include "ui/main/core/filelist.h"

#include <gtest/gtest.h>

// Single paths go through FollowFolderRename, then a filled FileList is changed in place by
// RenameEntriesBelow; in both, /m/Older is the near miss that must come out unchanged.
TEST(FolderFollow, PathsIntoTheFolder)
{
    struct Case {
        const char *why;
        const char *path;
        const char *expected;
    };
    const Case cases[] = {
        {"the folder itself", "/m/Old", "/m/New"},
        {"with its trailing slash", "/m/Old/", "/m/New/"},
        {"a file in it", "/m/Old/a.mp3", "/m/New/a.mp3"},
        {"a file deeper down", "/m/Old/cd1/a.mp3", "/m/New/cd1/a.mp3"},
        {"a sibling with a longer name", "/m/Older/a.mp3", "/m/Older/a.mp3"},
        {"somewhere else", "/x/Old/a.mp3", "/x/Old/a.mp3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The old folder ends in a slash and the new one does not, yet /m/Old/a.mp3 must become
        // /m/New/a.mp3 with exactly one slash at the join, and /m/Old must match although it is
        // shorter than the argument.
        EXPECT_EQ(FollowFolderRename(QString::fromLatin1(c.path), QStringLiteral("/m/Old/"), QStringLiteral("/m/New")),
                  QString::fromLatin1(c.expected));
    }
}

TEST(FolderFollow, EntriesBelowTheFolder)
{
    FileList list;
    // The first path comes again at index 3, so stopping at the first match would fail.
    for (const char *name : {"/m/Old/a.mp3", "/m/Old/cd2/b.mp3", "/m/Older/c.mp3", "/m/Old/a.mp3"}) {
        list.ListFlood(QString::fromLatin1(name));
    }
    // Counts changed entries, not distinct paths: the repeated a.mp3 gives two, cd2/b.mp3 one,
    // /m/Older none.
    EXPECT_EQ(RenameEntriesBelow(list, QStringLiteral("/m/Old"), QStringLiteral("/m/New")), 3);
    EXPECT_EQ(list.Record(0).FileName(), QStringLiteral("/m/New/a.mp3"));
    EXPECT_EQ(list.Record(1).FileName(), QStringLiteral("/m/New/cd2/b.mp3"));
    EXPECT_EQ(list.Record(2).FileName(), QStringLiteral("/m/Older/c.mp3"));
    EXPECT_EQ(list.Record(3).FileName(), QStringLiteral("/m/New/a.mp3"));
}
