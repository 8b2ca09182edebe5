#pragma once

// What the user is told when the tags of a file cannot be written, or a file
// cannot be read: the message with its reason. The writers only say that
// they failed; the reason is found afterwards from the file and its folder
// (gone, write-protected, a full disk), else the file's content refused.

#include <QString>

// The reason a save of FileName failed, as a language text.
QString SaveFailureReason(const QString &fileName);

// "Could not save the tags of ...: reason."
QString SaveFailedText(const QString &fileName);
// The reason a file to be read could not be opened; empty when it can be.
QString ReadFailureReason(const QString &fileName);
