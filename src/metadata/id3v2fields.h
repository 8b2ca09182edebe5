#pragma once

// ID3v2 frame names and the record's field names: the MusicBrainz
// identifiers, which ID3v2 keeps in user text frames and a unique file
// identifier, and which owned frames (identifiers, ratings) the record shows.

#include <QString>

#include <vector>

class TID3v2Tag;

// The owner identifier MusicBrainz uses in ID3v2 unique-file-identifier
// frames, followed by the separator the ID3v2 reader puts after the owner.
inline constexpr const char *kMusicBrainzOwnerPrefix = "http://musicbrainz.org|";

// The field a frame name is read into ("MusicBrainz Album Id" gives
// "MUSICBRAINZ_ALBUMID"); other names are returned as they are.
QString ID3v2NameToField(const QString &name);
// The frame name a field is written under (the reverse).
QString FieldToID3v2Name(const QString &field);

// For each frame of tag.TextFrames, whether the record shows it: the
// MusicBrainz identifier, the first identifier of another owner, and the
// program's own rating (else the first one). Other owners' and raters'
// frames are not mapped: a save keeps them as they are.
std::vector<bool> ShownOwnedFrames(const TID3v2Tag &tag);
