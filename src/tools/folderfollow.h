#pragma once

// What follows a folder that now has another name: the paths that pointed
// into it (the work path, the start folder) and the list entries below it.
// The undo replay of a folder rename and the folder-renaming tool use both.

#include <QString>

class FileList;

// Path with OldFolder at its start replaced by NewFolder (a trailing "/"
// kept); Path unchanged when it is neither OldFolder nor inside it.
QString FollowFolderRename(const QString &path, const QString &oldFolder, const QString &newFolder);

// Renames every entry of List inside OldFolder, at any depth (a recursive
// listing holds files of its subfolders too); returns how many.
int RenameEntriesBelow(FileList &list, const QString &oldFolder, const QString &newFolder);
