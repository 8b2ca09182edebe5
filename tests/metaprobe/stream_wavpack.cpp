// "stream" of "wv" files (WavPack).

#include "metaprobe.h"

#include "metadata/metainfo.h"

namespace {

// Reports the stream properties of a WavPack file as one JSON object, registered for "wv" at the
// end, from the already parsed info.Wv.
void wavpackJson(TMetaInfo &info, metaprobe::Json &s)
{
    const TWVfmtInfo &m = info.Wv;
    using metaprobe::Utf8;
    // Samples can be 0 for a file of unknown length, so a reader of the output must not take 0 as
    // proof of an empty stream.
    s = {
        {"Valid", m.Valid()},         {"Version", m.Version()},
        {"FormatTag", m.FormatTag()}, {"SampleRate", m.SampleRate()},
        {"Channels", m.Channels()},   {"ChannelMode", Utf8(m.ChannelMode())},
        {"Bits", m.Bits()},           {"Samples", m.Samples()},
        {"BSamples", m.BSamples()},   {"Duration", m.Duration()},
        {"Bitrate", m.Bitrate()},     {"Encoder", Utf8(m.Encoder())},
        {"TagSize", m.TagSize()},     {"FileSize", m.FileSize()},
    };
}

} // namespace

METAPROBE_STREAM("wv", wavpackJson,
                 "wv: {Valid, Version (3, 4 or 5), FormatTag (version 3), SampleRate (Hz), Channels, ChannelMode, "
                 "Bits, Samples (0 when the file does not know its length), BSamples, Duration (ms), Bitrate (kbps), "
                 "Encoder (\"lossless, high\", \"hybrid/lossy\", ...), TagSize, FileSize}");
