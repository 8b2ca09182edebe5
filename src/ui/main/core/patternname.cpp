/*
 * Forms a file name in two steps: ExpandNamePattern expands the pattern over a copy of the record
 * with cleaned values, and PatternFileName makes the result a full path with an extension. The
 * pattern's own text is not cleaned, so its slashes still make folders.
 */
#include "ui/main/core/patternname.h"

#include "metadata/metadata.h"
#include "script/pattern.h"

#include <QDir>
#include <QFileInfo>

QString NameSafeValue(const QString &value)
{
    QString v = value;
    v.replace(QLatin1Char('/'), QLatin1Char('-'));
    v.replace(QLatin1Char('\\'), QLatin1Char('-'));
    const QString t = v.trimmed();
    // A value ".." becomes "__", while "a.b" keeps its dot.
    if (!t.isEmpty() && t.count(QLatin1Char('.')) == t.size()) {
        v.replace(QLatin1Char('.'), QLatin1Char('_'));
    }
    return v;
}

QString ExpandNamePattern(const QString &pattern, TMetaData &record)
{
    std::vector<std::unique_ptr<TEmbeddedArt>> pictures;
    // The record is without its pictures until the second swap, so nothing that needs them may go
    // in between.
    pictures.swap(record.Pictures);
    TMetaData safe(record);
    pictures.swap(record.Pictures);
    for (int i = 0; i < int(safe.FieldsCount()); ++i) {
        const QString v = safe.GetValueI(i);
        const QString s = NameSafeValue(v);
        if (s != v) {
            safe.SetValueI(i, s);
        }
    }
    return ExpandPattern(pattern, safe);
}

bool HasFileExtension(const QString &name)
{
    // Without a slash this is -1, so ".txt" (dot at 0) has no extension and "a.txt" (dot at 1) has
    // one.
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot names a hidden file, not an extension.
    return dot > slash + 1 && dot < name.size() - 1;
}

QString PatternFileName(const QString &pattern, TMetaData &record, const QString &defaultExt)
{
    QString name = ExpandNamePattern(pattern, record);
    // An empty name would otherwise resolve to the folder itself.
    if (name.isEmpty()) {
        return {};
    }
    if (QDir::isRelativePath(name)) {
        name = QFileInfo(record.FileName()).absoluteDir().filePath(name);
    }
    if (!HasFileExtension(name)) {
        name += defaultExt;
    }
    return QDir::cleanPath(name);
}
