/*
 * Translates between Vorbis comment keys and the record's field names with two fixed tables, one
 * per direction, and tells picture keys from text keys. The tables are not mirror images:
 * DESCRIPTION is read as COMMENT, yet COMMENT is written as COMMENT. Comparisons are
 * case-sensitive, so callers pass upper-case names.
 */
#include "metadata/vorbisfields.h"

#include <utility>

QString VorbisKeyToField(const QString &key)
{
    // The names made once: every comment of every file read asks.
    static const std::pair<const char *, QString> kRenames[] = {
        {"TRACKNUMBER", QStringLiteral("TRACK")},
        {"DISCNUMBER", QStringLiteral("DISC")},
        {"DATE", QStringLiteral("YEAR")},
        {"LOCATION", QStringLiteral("WWW")},
        {"DESCRIPTION", QStringLiteral("COMMENT")},
        {"GROUPING", QStringLiteral("CONTENTGROUP")},
        {"ORGANIZATION", QStringLiteral("PUBLISHER")},
        {"VERSION", QStringLiteral("REMIXEDBY")},
    };
    for (const auto &[from, to] : kRenames) {
        if (key == QLatin1String(from)) {
            return to;
        }
    }
    // A key without a rename is its own field name, so unknown comments keep their key.
    return key;
}

QString FieldToVorbisKey(const QString &field, const QString &band, const QString &remixed)
{
    static const std::pair<const char *, const char *> kRenames[] = {
        {"DISC", "DISCNUMBER"},      {"TRACK", "TRACKNUMBER"}, {"TOTALTRACKS", "TRACKTOTAL"},
        {"TOTALDISCS", "DISCTOTAL"}, {"YEAR", "DATE"},         {"PUBLISHER", "ORGANIZATION"},
        {"WWW", "LOCATION"},
    };
    // Both user-chosen keys are settled before the table, which has no row for them.
    if (field == u"ALBUMARTIST") {
        return band;
    }
    if (field == u"REMIXEDBY") {
        return remixed;
    }
    for (const auto &[from, to] : kRenames) {
        if (field == QLatin1String(from)) {
            return QLatin1String(to);
        }
    }
    return field;
}

bool IsVorbisPictureKey(const QString &key)
{
    return key == u"METADATA_BLOCK_PICTURE" || key == u"COVERART" || key == u"COVERARTMIME";
}
