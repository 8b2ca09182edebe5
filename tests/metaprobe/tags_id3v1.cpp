// "id3v1" under "tags".

#include "metaprobe.h"

#include "metadata/metainfo.h"

namespace {

// Adds the ID3v1 tag to tags under "id3v1", or adds nothing when info.ID3 is not Ok.
void id3v1Json(TMetaInfo &info, metaprobe::Json &tags)
{
    const TID3v1Tag &t = info.ID3;
    if (!t.Ok()) {
        return;
    }
    using metaprobe::Utf8;
    // When v1() is true the version is "1.0", otherwise "1.1". The genre is given both as its
    // number and as its name.
    tags["id3v1"] = {
        {"version", t.v1() ? "1.0" : "1.1"}, {"title", Utf8(t.Title())},
        {"artist", Utf8(t.Artist())},        {"album", Utf8(t.Album())},
        {"year", Utf8(t.Year())},            {"comment", Utf8(t.Comment())},
        {"track", t.Track()},                {"genre", t.GenreID()},
        {"genre_name", Utf8(t.Genre())},
    };
}

} // namespace

METAPROBE_TAGS("id3v1", id3v1Json,
               "id3v1: {version: \"1.0\" | \"1.1\" (with track byte), title, artist, album, year, comment "
               "(texts), track (0 in 1.0), genre (number 0-255), genre_name (\"\" beyond 191)}");
