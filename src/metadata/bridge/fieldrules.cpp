/*
 * Brings several spellings of a field down to one value while a file is read into a record. The
 * Vorbis and APE reads first add their items, then run both rules over the result.
 */
#include "metadata/bridge/fieldrules.h"

void AddFieldValue(TMetaData &md, const QString &name, const QString &value)
{
    if (value.isEmpty()) {
        return;
    }
    const int i = md.GetIndexOf(name);
    if (i >= 0) {
        // "Rock" and then "Pop" under GENRE give "Rock; Pop".
        md.SetValueI(i, md.GetValueI(i) + QStringLiteral("; ") + value);
    } else {
        md.SetValue(name, value);
    }
}

void AlbumArtistRule(TMetaData &md, const QString &band)
{
    for (const QString &n : {band, QStringLiteral("BAND"), QStringLiteral("ALBUMARTIST"),
                             QStringLiteral("ALBUM ARTIST"), QStringLiteral("ENSEMBLE")}) {
        if (n.isEmpty()) {
            continue;
        }
        const QString v = md.GetValue(n);
        if (!v.isEmpty()) {
            // With no user key, BAND "X" beats ALBUMARTIST "Y", which X replaces; BAND itself
            // stays.
            md.SetValue(QStringLiteral("ALBUMARTIST"), v);
            return;
        }
    }
}

void RemixerRule(TMetaData &md, const QString &remixed)
{
    for (const QString &n : {remixed, QStringLiteral("REMIXEDBY"), QStringLiteral("MIXARTIST")}) {
        if (n.isEmpty()) {
            continue;
        }
        const QString v = md.GetValue(n);
        if (!v.isEmpty()) {
            md.SetValue(QStringLiteral("REMIXEDBY"), v);
            return;
        }
    }
}
