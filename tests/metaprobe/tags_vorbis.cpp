// "vorbis" under "tags" (Ogg and FLAC files), "stream" of "ogg" and "flac".

#include "metaprobe.h"

#include "metadata/metainfo.h"

#include <QCryptographicHash>

namespace {

using metaprobe::Json;
using metaprobe::Utf8;

// Reports Vorbis comments and pictures of Ogg and FLAC files under one "vorbis" key, and the
// stream properties of each format separately. vorbisJson picks the container and hands its
// comments to commentsJson, which returns the plain comments and appends decoded pictures to an
// array passed in by reference. pictureJson gives pictures from comments and from FLAC blocks the
// same form, with length and SHA-1 in place of the data. All functions read members of a TMetaInfo
// that has already been filled.
Json pictureJson(const TEmbeddedArt &p)
{
    return {
        {"type", p.PType},
        {"mime", Utf8(p.MIME)},
        {"description", Utf8(p.Description)},
        {"length", p.PData.size()},
        {"sha1", QCryptographicHash::hash(p.PData, QCryptographicHash::Sha1).toHex().toStdString()},
    };
}

// Comments in order; METADATA_BLOCK_PICTURE values are shown decoded under
// "pictures" instead.
Json commentsJson(const TVorbisTag &t, Json &pictures)
{
    Json comments = Json::array();
    for (int i = 0; i < t.Count(); ++i) {
        const QString &c = t.Comments().at(i);
        const qsizetype eq = c.indexOf(QLatin1Char('='));
        // Cuts at the first equals sign: "Title=A=B" gives the key "Title". A comment without one
        // is taken whole as the key.
        const QString key = eq < 0 ? c : c.left(eq);
        // GetKey serves for the comparison, while the printed key is the one cut from the raw
        // comment and so keeps its stored spelling.
        if (t.GetKey(i) == QLatin1String("METADATA_BLOCK_PICTURE")) {
            TEmbeddedArt art;
            if (ParsePictureComment(t.GetValueI(i), art)) {
                pictures.push_back(pictureJson(art));
            }
            // Reached whether or not the picture could be parsed, so a picture comment stays out
            // of the comment list either way.
            continue;
        }
        comments.push_back({Utf8(key), Utf8(t.GetValueI(i))});
    }
    return comments;
}

void vorbisJson(TMetaInfo &info, Json &tags)
{
    // Shared by both branches and filled by commentsJson, so it must exist before that call and be
    // copied into tags after it.
    Json pictures = Json::array();
    // Ogg is asked first and FLAC only if Ogg has no comment block, so at most one container is
    // reported.
    if (info.Ogg.HasCommentBlock()) {
        Json comments = commentsJson(info.Ogg.Vorbis(), pictures);
        tags["vorbis"] = {
            {"container", "ogg"}, {"vendor", Utf8(info.Ogg.Vendor())}, {"comments", comments}, {"pictures", pictures}};
    } else if (info.Flac.HasCommentBlock() || !info.Flac.Pictures.empty()) {
        Json comments = commentsJson(info.Flac.Vorbis(), pictures);
        // Appended after commentsJson has run, which puts pictures from comments ahead of those
        // from PICTURE blocks.
        for (const auto &p : info.Flac.Pictures) {
            pictures.push_back(pictureJson(*p));
        }
        tags["vorbis"] = {{"container", "flac"},
                          {"vendor", Utf8(info.Flac.Vendor())},
                          {"comments", comments},
                          {"pictures", pictures}};
    }
}

void oggJson(TMetaInfo &info, Json &s)
{
    const TOGGfmtInfo &o = info.Ogg;
    // The order of the tests matters: Vorbis is the fallback for a file that was read, shown by a
    // size above 0, and is neither Opus nor Speex. A size of 0 leaves the codec empty.
    s = {
        {"Codec", o.isOpus()         ? "Opus"
                  : o.isSpeex()      ? "Speex"
                  : o.FileSize() > 0 ? "Vorbis"
                                     : ""},
        {"Valid", o.Valid()},
        {"Channels", o.Channels()},
        {"ChannelMode", Utf8(o.ChannelMode())},
        {"SampleRate", o.SampleRate()},
        {"BitRateNominal", o.BitRateNominal()},
        {"Samples", o.Samples()},
        {"Duration", o.Duration()},
        {"BitRate", o.BitRate()},
        {"ID3v2", o.ID3v2()},
        {"ValidMeta", o.ValidMeta()},
    };
}

void flacJson(TMetaInfo &info, Json &s)
{
    const TFLACfmtInfo &f = info.Flac;
    // PictureCount is a field of its own, reported beside the picture list that vorbisJson prints
    // and not derived from it.
    s = {
        {"Valid", f.Valid()},
        {"Channels", f.Channels()},
        {"SampleRate", f.SampleRate()},
        {"BitsPerSample", f.BitsPerSample()},
        {"Samples", f.Samples()},
        {"Duration", f.Duration()},
        {"Bitrate", f.Bitrate()},
        {"Ratio", f.Ratio()},
        {"MD5Audio", Utf8(f.MD5Audio())},
        {"HasID3v2", f.HasID3v2()},
        {"ValidMeta", f.ValidMeta()},
        {"PictureCount", f.PictureCount},
    };
}

} // namespace

METAPROBE_TAGS("vorbis", vorbisJson,
               "vorbis: {container: \"ogg\" | \"flac\", vendor (decoded in the ANSI code page), comments: "
               "[[key as stored, value], ...] in block order without METADATA_BLOCK_PICTURE, pictures: [{type, "
               "mime, description, length, sha1}] (the decoded METADATA_BLOCK_PICTURE comments, then FLAC "
               "PICTURE blocks)}");
METAPROBE_STREAM("ogg", oggJson,
                 "ogg: {Codec (\"Vorbis\", \"Opus\", \"Speex\", \"\" when not read), Valid, Channels, ChannelMode, "
                 "SampleRate (Hz; 48000 for Opus), BitRateNominal (kbps, Vorbis), Samples (granule of the last "
                 "page), Duration (ms), BitRate (kbps), ID3v2, ValidMeta}");
METAPROBE_STREAM("flac", flacJson,
                 "flac: {Valid, Channels, SampleRate (Hz), BitsPerSample, Samples, Duration (ms), Bitrate (kbps), "
                 "Ratio (file size as % of raw audio), MD5Audio (32 hex digits), HasID3v2, ValidMeta, "
                 "PictureCount}");
