// "stream" of "aac" files (raw AAC).

#include "metaprobe.h"

#include "metadata/metainfo.h"

namespace {

// Runs only for files with the code "aac". The list of name and value pairs becomes a JSON object
// with its keys in the order written.
void aacJson(TMetaInfo &info, metaprobe::Json &s)
{
    const TAACfmtInfo &m = info.AAC;
    using metaprobe::Utf8;
    // This assigns the whole object, so anything another writer had put into s before would be
    // lost.
    s = {
        {"Valid", m.Valid()},           {"HeaderType", Utf8(m.HeaderType())},   {"MPEGVersion", Utf8(m.MPEGVersion())},
        {"Profile", Utf8(m.Profile())}, {"SampleRate", m.SampleRate()},         {"Channels", m.Channels()},
        {"BitRate", m.BitRate()},       {"BitRateType", Utf8(m.BitRateType())}, {"Duration", m.Duration()},
        {"FileSize", m.FileSize()},
    };
}

} // namespace

METAPROBE_STREAM("aac", aacJson,
                 "aac: {Valid, HeaderType (\"ADIF\", \"ADTS\" or \"Unknown\"), MPEGVersion, Profile (\"AAC LC\", ...), "
                 "SampleRate (Hz), Channels, BitRate (bit/s), BitRateType (\"CBR\", \"VBR\"), Duration (ms, whole "
                 "seconds), FileSize}");
