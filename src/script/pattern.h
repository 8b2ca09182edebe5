#pragma once

// Naming patterns: literal text, placeholders ("%artist%", "%_length%",
// ...), optional sections in square brackets and "$"-functions, expanded
// against one record. Every feature that names or labels a file by its tags
// goes through ExpandPattern.

#include <QString>

class TMetaData;

// Private characters that stand for the pattern's syntax while it is
// expanded, so that inserted text is never taken for it.
inline constexpr char16_t kSectionMarker = u'\u00A4';

// Expands Template against MetaData. Texts taken from the record, the
// settings and the command line are inserted as they are: they are never
// read as placeholders, brackets or function calls. With RelativePaths the
// three path placeholders are made relative to the folder BasePath.
// ForwardSlashes asks for "/" between folders, which paths here already use.
QString ExpandPattern(const QString &templ, const TMetaData &metaData, const QString &basePath = QString(),
                      bool relativePaths = false, bool forwardSlashes = false);

// The program's first command-line argument, as "%_paramstr%" gives it.
// Until one is set, the running application's own first argument.
void SetPatternParamStr(const QString &arg);
QString PatternParamStr();

// Path relative to the folder Base ("../" for every level to climb); Target
// unchanged when either is not absolute.
QString RelativePathTo(const QString &base, const QString &target);
