/*
 * Both functions work on path text alone and touch no disk. The list function asks the path
 * function which names change and what they become, so the two agree on what lies inside a folder.
 */
#include "tools/folderfollow.h"

#include "ui/main/core/filelist.h"

#include <QStringList>

namespace {

QString withoutSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) && folder.size() > 1 ? folder.chopped(1) : folder;
}

} // namespace

QString FollowFolderRename(const QString &path, const QString &oldFolder, const QString &newFolder)
{
    const QString from = withoutSlash(oldFolder);
    const QString to = withoutSlash(newFolder);
    if (from.isEmpty() || !path.startsWith(from)) {
        return path;
    }
    // Without the slash test "/a/bc" would follow a rename of "/a/b"; with it, "/a/b" to "/x"
    // turns "/a/b/c" into "/x/c".
    if (path.size() == from.size() || path[from.size()] == QLatin1Char('/')) {
        return to + path.mid(from.size());
    }
    return path;
}

int RenameEntriesBelow(FileList &list, const QString &oldFolder, const QString &newFolder)
{
    QStringList names;
    for (int i = 0; i < list.Count(); ++i) {
        const QString &name = list.Record(i).FileName();
        if (FollowFolderRename(name, oldFolder, newFolder) != name) {
            names << name;
        }
    }
    names.removeDuplicates();
    int renamed = 0;
    for (const QString &name : names) {
        // Differs from the name for each one collected, so the loop below runs out of matches.
        const QString now = FollowFolderRename(name, oldFolder, newFolder);
        // Every entry listed under the name (a file may be listed twice).
        while (list.UpdateListItem(name, now, false, true) != NoEntry) {
            ++renamed;
        }
    }
    return renamed;
}
