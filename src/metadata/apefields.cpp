/*
 * Maps APE item keys to record fields and back. Matching is case-sensitive; other names pass
 * unchanged.
 */
#include "metadata/apefields.h"

QString ApeKeyToField(const QString &key)
{
    if (key == u"DISCNUMBER") {
        return QStringLiteral("DISC");
    }
    if (key == u"UNSYNCEDLYRICS") {
        return QStringLiteral("LYRICS");
    }
    return key;
}

QString FieldToApeKey(const QString &field, const QString &band, const QString &remixed)
{
    if (field == u"ALBUMARTIST") {
        return band;
    }
    if (field == u"REMIXEDBY") {
        return remixed;
    }
    if (field == u"DISC") {
        return QStringLiteral("DISCNUMBER");
    }
    // LYRICS has no reverse rule, so UNSYNCEDLYRICS comes back as LYRICS.
    return field;
}
