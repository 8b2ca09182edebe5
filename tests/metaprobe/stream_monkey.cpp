// "stream" of "ape" files (Monkey's Audio).

#include "metaprobe.h"

#include "metadata/metainfo.h"

namespace {

// Reports the stream properties of a Monkey's Audio file as one JSON object, registered for "ape"
// at the end. The values come from accessors of the already parsed info.Mon; text passes through
// Utf8, numbers and flags are stored as they come.
void monkeyJson(TMetaInfo &info, metaprobe::Json &s)
{
    const TMonkeyfmtInfo &m = info.Mon;
    using metaprobe::Utf8;
    // PeakLevel is written whether or not HasPeakLevel is true, so whoever reads the output must
    // look at the flag first.
    s = {
        {"Valid", m.Valid()},
        {"Version", m.Version()},
        {"VersionStr", Utf8(m.VersionStr())},
        {"SampleRate", m.SampleRate()},
        {"Channels", m.Channels()},
        {"ChannelMode", Utf8(m.ChannelMode())},
        {"Bits", m.Bits()},
        {"TotalSamples", m.TotalSamples()},
        {"Duration", m.Duration()},
        {"Bitrate", m.Bitrate()},
        {"CompressionMode", m.CompressionMode()},
        {"CompressionModeStr", Utf8(m.CompressionModeStr())},
        {"FormatFlags", m.FormatFlags()},
        {"HasPeakLevel", m.HasPeakLevel()},
        {"PeakLevel", m.PeakLevel()},
        {"HasSeekElements", m.HasSeekElements()},
        {"WavNotStored", m.WavNotStored()},
        {"FileSize", m.FileSize()},
    };
}

} // namespace

METAPROBE_STREAM("ape", monkeyJson,
                 "ape: {Valid, Version (3990 for 3.99), VersionStr (\"3.99\"), SampleRate (Hz), Channels, "
                 "ChannelMode, Bits, TotalSamples, Duration (ms), Bitrate (kbps), CompressionMode (level), "
                 "CompressionModeStr (\"Normal\" or the level), FormatFlags, HasPeakLevel, PeakLevel, "
                 "HasSeekElements, WavNotStored, FileSize}");
