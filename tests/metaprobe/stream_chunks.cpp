// "stream" of the chunk formats ("wav", "aif", "dsf", "dff") and their
// "riff-info" text items under "tags".

#include "metaprobe.h"

#include "metadata/metainfo.h"

namespace {

using metaprobe::Utf8;

// Turns the already parsed headers of four chunk-based audio formats into JSON objects, and lists
// the INFO items of a WAV file. Each stream function reads one member of the shared TMetaInfo
// through a const reference and assigns a whole new object to s, replacing what s held. The tag
// function instead adds a single key to tags, and leaves tags alone when there is nothing to
// report. The macros at the end tie each function to a format or tag name and to its help text.
void wavJson(TMetaInfo &info, metaprobe::Json &s)
{
    const TWAVfmtInfo &w = info.WAV;
    s = {
        {"Valid", w.Valid()},
        {"Format", Utf8(w.GetFormat())},
        {"FormatID", w.FFormatID},
        {"SampleRate", w.FSampleRate},
        {"Channels", w.FChannels},
        {"BitsPerSample", w.FBitsPerSample},
        {"BlockAlign", w.FBlockAlign},
        {"Bitrate", w.GetBitrate()},
        {"Duration", w.GetDuration()},
        {"SampleNumber", w.FSampleNumber},
        {"DataSize", w.dataSize_},
        {"FileSize", w.FFileSize},
        {"MetaPosition", w.FMetaPosition},
    };
}

void aiffJson(TMetaInfo &info, metaprobe::Json &s)
{
    const TAIFFfmtInfo &a = info.AIFF;
    // FormatID is text in this format and goes through Utf8, while the WAV one is stored as it
    // comes.
    s = {
        {"Valid", a.Valid()},          {"Format", Utf8(a.GetFormat())},   {"FormatID", Utf8(a.FFormatID)},
        {"SampleRate", a.FSampleRate}, {"Channels", a.FChannels},         {"BitsPerSample", a.FBitsPerSample},
        {"Bitrate", a.GetBitrate()},   {"Duration", a.GetDuration()},     {"SampleNumber", a.FSampleNumber},
        {"FileSize", a.FFileSize},     {"MetaPosition", a.FMetaPosition},
    };
}

void dsfJson(TMetaInfo &info, metaprobe::Json &s)
{
    const TDSDfmtInfo &d = info.Dsf;
    // Valid is a value here, not a condition: a file that fails the check still gets every key, so
    // the shape of the output stays the same.
    s = {
        {"Valid", d.Valid()},
        {"Format", Utf8(d.GetFormat())},
        {"SampleRate", d.FSampleRate},
        {"Channels", d.FChannels},
        {"BitsPerSample", d.FBitsPerSample},
        {"Bitrate", d.GetBitrate()},
        {"Duration", d.GetDuration()},
        {"SampleNumber", d.FSampleNumber},
        {"FileSize", d.FFileSize},
        {"AudioEnd", d.audioEnd_},
        {"HasTag", d.HasTag()},
        {"MetaPosition", d.FMetaPosition},
    };
}

void dffJson(TMetaInfo &info, metaprobe::Json &s)
{
    const TDSDIFFfmtInfo &d = info.Dff;
    s = {
        {"Valid", d.Valid()},          {"Format", Utf8(d.Format())}, {"Version", Utf8(d.Version())},
        {"SampleRate", d.FSampleRate}, {"Channels", d.FChannels},    {"Bitrate", d.GetBitrate()},
        {"Duration", d.Duration()},    {"FileSize", d.FFileSize},    {"MetaPosition", d.FMetaPosition},
    };
}

void riffInfoJson(TMetaInfo &info, metaprobe::Json &tags)
{
    const TWAVfmtInfo &w = info.WAV;
    // A missing "riff-info" key therefore means an invalid WAV or an empty item list.
    if (!w.Valid() || w.FTagList.empty()) {
        return;
    }
    // Created as an object so that it prints as {} when no field matches; a default Json would
    // print as null.
    metaprobe::Json items = metaprobe::Json::object();
    for (const char *field : {"TITLE", "ARTIST", "ALBUM", "TRACK", "GENRE", "YEAR", "COMMENT", "COPYRIGHT"}) {
        // The lookup goes by field name, not by INFO id. Empty results are left out, so "fields"
        // can be empty although "ids" is not.
        const QString v = w.GetValue(QString::fromLatin1(field));
        if (!v.isEmpty()) {
            items[field] = Utf8(v);
        }
    }
    metaprobe::Json raw = metaprobe::Json::array();
    // Takes every item in list order, including repeated ids and ids that belong to none of the
    // fields above.
    for (const TListFrame &f : w.FTagList) {
        raw.push_back(f.Name.toStdString());
    }
    tags["riff-info"] = {{"fields", items}, {"ids", raw}};
}

} // namespace

// Nothing ties the help text to the keys built in wavJson, so a key added or renamed there has to
// be changed here too.
METAPROBE_STREAM("wav", wavJson,
                 "wav: {Valid, Format, FormatID, SampleRate, Channels, BitsPerSample, BlockAlign, Bitrate (kbps), "
                 "Duration (ms), SampleNumber, DataSize, FileSize (end of the RIFF data), MetaPosition (ID3v2 "
                 "offset or FileSize)}");
METAPROBE_STREAM("aif", aiffJson,
                 "aif: {Valid, Format, FormatID, SampleRate, Channels, BitsPerSample, Bitrate (kbps), Duration "
                 "(ms), SampleNumber, FileSize, MetaPosition}");
METAPROBE_STREAM("dsf", dsfJson,
                 "dsf: {Valid, Format (\"DSD 64\"), SampleRate, Channels, BitsPerSample, Bitrate (kbps), Duration "
                 "(ms), SampleNumber, FileSize (header), AudioEnd, HasTag, MetaPosition}");
METAPROBE_STREAM("dff", dffJson,
                 "dff: {Valid, Format (\"DSD 64\"), Version (\"DSDIFF 1.5.0.0\"), SampleRate, Channels, Bitrate "
                 "(kbps), Duration (ms), FileSize, MetaPosition}");
METAPROBE_TAGS("riff-info", riffInfoJson,
               "riff-info: {fields: {TITLE, ARTIST, ALBUM, TRACK, GENRE, YEAR, COMMENT, COPYRIGHT: text}, ids: "
               "[INFO ids in file order]} (WAV)");
