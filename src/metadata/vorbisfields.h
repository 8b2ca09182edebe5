#pragma once

// Vorbis comment keys and the record's field names (Ogg and FLAC). The
// album-artist and remixer keys are the user's choice (the settings'
// VorbisBand and VorbisRemixed), so they are passed in.

#include <QString>

// The field a comment key is read into ("TRACKNUMBER" gives "TRACK").
QString VorbisKeyToField(const QString &key);
// The comment key a field is written under ("TRACK" gives "TRACKNUMBER").
QString FieldToVorbisKey(const QString &field, const QString &band, const QString &remixed);
// The comment keys that hold pictures rather than text.
bool IsVorbisPictureKey(const QString &key);
