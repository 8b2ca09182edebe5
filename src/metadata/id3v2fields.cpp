/*
 * Translates between ID3v2 user text names and record field names by searching one table in either
 * direction, ignoring ASCII case and returning the table's spelling. Separately, one pass over a
 * tag's frames picks the identifiers and the single rating to show.
 */
#include "metadata/id3v2fields.h"

#include "metadata/id3v2.h"

#include "metadata/toolkit/text.h"

#include <utility>

namespace {

const std::pair<const char *, const char *> kMusicBrainzNames[] = {
    {"MUSICBRAINZ_ALBUMID", "MusicBrainz Album Id"},
    {"MUSICBRAINZ_ALBUMARTISTID", "MusicBrainz Album Artist Id"},
    {"MUSICBRAINZ_ARTISTID", "MusicBrainz Artist Id"},
    {"MUSICBRAINZ_RELEASEGROUPID", "MusicBrainz Release Group Id"},
    {"MUSICBRAINZ_RELEASETRACKID", "MusicBrainz Release Track Id"},
};

} // namespace

QString ID3v2NameToField(const QString &name)
{
    for (const auto &[field, frame] : kMusicBrainzNames) {
        if (AsciiEqualsIgnoreCase(name, QLatin1StringView(frame))) {
            return QLatin1String(field);
        }
    }
    return name;
}

QString FieldToID3v2Name(const QString &field)
{
    for (const auto &[from, frame] : kMusicBrainzNames) {
        if (AsciiEqualsIgnoreCase(field, QLatin1StringView(from))) {
            return QLatin1String(frame);
        }
    }
    return field;
}

// The result runs parallel to TextFrames, so its indexes hold only while that list is unchanged.
std::vector<bool> ShownOwnedFrames(const TID3v2Tag &tag)
{
    const QLatin1String prefix(kMusicBrainzOwnerPrefix);
    std::vector<bool> shown(tag.TextFrames.size(), true);
    bool musicBrainz = false;
    bool otherOwner = false;
    int rating = -1;
    for (size_t i = 0; i < tag.TextFrames.size(); ++i) {
        const TTagData &d = tag.TextFrames[i];
        if (d.id == frmUFID) {
            // The reference selects one of two flags, so the first frame of each group is shown
            // and later ones hidden.
            bool &seen = d.value.startsWith(prefix, Qt::CaseInsensitive) ? musicBrainz : otherOwner;
            shown[i] = !seen;
            seen = true;
        } else if (d.id == frmPOPM) {
            shown[i] = false;
            // The first rating is provisional, and only the first own one displaces it: for raters
            // other, own, own the index goes 0, 1, then stays 1.
            if (rating < 0 || (d.desc == QLatin1String(kID3v2OwnRater) &&
                               tag.TextFrames[size_t(rating)].desc != QLatin1String(kID3v2OwnRater))) {
                rating = int(i);
            }
        }
    }
    if (rating >= 0) {
        shown[size_t(rating)] = true;
    }
    return shown;
}
