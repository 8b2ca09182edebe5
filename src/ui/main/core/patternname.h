#pragma once

// File names formed from a naming pattern and a file's tags (exported
// covers, imported lyrics). A tag value is text, never a path: its folder
// separators and dot-only names are replaced before the name is formed, so
// a value cannot point anywhere else; the pattern's own folders still count.

#include <QString>

class TMetaData;

// The value as it may stand in a file name: "/" and "\" become "-", a value
// of dots alone becomes as many "_".
QString NameSafeValue(const QString &value);

// ExpandPattern over the record with every field value made name-safe. The
// record's pictures are not copied (they are set aside and put back).
QString ExpandNamePattern(const QString &pattern, TMetaData &record);

// The full name of the file the pattern names for the record: a relative
// result lies in the audio file's folder; DefaultExt (".txt", ".jpg") is
// appended when the last part of the name has no extension.
QString PatternFileName(const QString &pattern, TMetaData &record, const QString &defaultExt);

// True when the last part of the name has an extension.
bool HasFileExtension(const QString &name);
