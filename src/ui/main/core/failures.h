#pragma once

// What the user is told when a file cannot be written or renamed: the
// message with its reason. The writers only say that they failed; the
// reason is found afterwards from the file and its folder (gone, write-
// protected, a full disk), else the file's content is what refused.

#include <QString>

// The reason a save of FileName failed, as a language text.
QString SaveFailureReason(const QString &fileName);
// The reason a rename of FileName (within its folder) failed.
QString RenameFailureReason(const QString &fileName);

// "Could not save the tags of ...: reason." and its rename counterpart.
QString SaveFailedText(const QString &fileName);
QString RenameFailedText(const QString &fileName);
// The reason a file to be read could not be opened; empty when it can be.
QString ReadFailureReason(const QString &fileName);
