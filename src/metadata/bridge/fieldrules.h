#pragma once

// Record rules shared by the bridge's read and write steps.

#include "metadata/metadata.h"

#include <QString>

// Adds Value under Name: a name already there gets "; " and the new value.
void AddFieldValue(TMetaData &md, const QString &name, const QString &value);
// ALBUMARTIST from the first of the user's album-artist key, BAND,
// ALBUMARTIST, ALBUM ARTIST and ENSEMBLE that has a value.
void AlbumArtistRule(TMetaData &md, const QString &band);
// REMIXEDBY from the first of the user's remixer key, REMIXEDBY and MIXARTIST.
void RemixerRule(TMetaData &md, const QString &remixed);
