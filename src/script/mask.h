#pragma once

// Tags from a text by a mask: "%artist% - %title%" cuts "A - B" into ARTIST
// and TITLE. The literal text between the placeholders tells where one value
// ends and the next begins; "<Disc %disc%>" puts "Disc " before the value
// instead of looking for it in the text.

#include <QString>

class TMetaData;

// Sets the fields the mask finds in Source. With Append, a field that already
// has a value gets the new part after a blank; otherwise the two are joined
// directly.
void TagsFromMask(const QString &source, const QString &mask, TMetaData &metaData, bool append);

// The number of placeholders in Mask once every occurrence of Rest (without
// regard to case) is removed from it.
int CountMaskFields(const QString &rest, const QString &mask);

// The part of a file's path a mask is matched against: the file name without
// its extension, preceded by as many folder names as the mask has "/", after
// the transformation scripts for "sourcestring".
QString SourceTextForMask(const QString &fileName, const QString &mask);
