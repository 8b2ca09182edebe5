// "stream" of "ofr" files (OptimFROG).

#include "metaprobe.h"

#include "metadata/metainfo.h"

namespace {

// Reports the stream properties of an OptimFROG file as one JSON object, registered for "ofr" at
// the end, from the already parsed info.Ofr.
void optimfrogJson(TMetaInfo &info, metaprobe::Json &s)
{
    const TOFRfmtInfo &m = info.Ofr;
    using metaprobe::Utf8;
    // Bits keeps its sign, which is what marks floating point samples; an absolute value would
    // lose that.
    s = {
        {"Valid", m.Valid()},
        {"Version", Utf8(m.Version())},
        {"Compression", Utf8(m.Compression())},
        {"SampleRate", m.SampleRate()},
        {"Channels", m.Channels()},
        {"ChannelMode", Utf8(m.ChannelMode())},
        {"Bits", m.Bits()},
        {"Samples", m.Samples()},
        {"Duration", m.Duration()},
        {"BitRate", m.BitRate()},
        {"FileLength", m.FileLength()},
    };
}

} // namespace

METAPROBE_STREAM("ofr", optimfrogJson,
                 "ofr: {Valid, Version (\"4.700\"), Compression (\"normal\", ...), SampleRate (Hz), Channels, "
                 "ChannelMode, Bits (negative for floating point), Samples (per channel), Duration (ms), BitRate "
                 "(kbps), FileLength}");
