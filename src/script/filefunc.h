#pragma once

// File-name and file-system helpers shared by the whole program.
//
// On Linux "/" is the only folder separator ("\" is an ordinary character in
// a name) and there is no long-path form. Every whole-file rewrite goes
// through SafeRewrite (metadata/toolkit/safefile.h); TempFileNameFor and
// ReplaceFileSafe are the two-step form of the same thing.

#include <QString>

// Puts Source's contents in place of Dest (a symbolic link's target is
// replaced). Source is removed in every case. On failure Dest stays byte for
// byte as it was and the result is false.
bool ReplaceFileSafe(const QString &source, const QString &dest);

// Creates an empty temporary file, exclusively and with an unpredictable
// name, in FileName's folder and returns its name; the caller writes it and
// hands it to ReplaceFileSafe. When no file can be created there the result
// is FileName followed by "~", created only when no such file existed; a
// caller must open it without replacing anything.
QString TempFileNameFor(const QString &fileName);

// True when the file exists and can be written; adds the owner's write bit
// to a file of ours that lacks it.
bool ClearReadOnly(const QString &fileName);

// Makes S usable as one file or folder name. Never yields ".", "..", a
// separator, a control character or half of a surrogate pair.
QString SanitizeFileName(const QString &s, bool keepTrailing);

// The name of the folder Level steps above the named file (0: the file's own
// name); empty above the top.
QString ParentFolderName(const QString &path, int level);

// No long-path form on Linux: both return the path unchanged.
QString AddLongPathPrefix(const QString &path);
QString StripLongPathPrefix(const QString &path);
