#pragma once

// APE item keys and the record's field names. The album-artist and remixer
// keys are the user's choice (the settings' VorbisBand and VorbisRemixed).

#include <QString>

// The field an item key is read into ("DISCNUMBER" gives "DISC").
QString ApeKeyToField(const QString &key);
// The item key a field is written under ("DISC" gives "DISCNUMBER").
QString FieldToApeKey(const QString &field, const QString &band, const QString &remixed);
