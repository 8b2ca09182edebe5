// "stream" of "tta" files.

#include "metaprobe.h"

#include "metadata/metainfo.h"

namespace {

// Reports the stream properties of a TTA file as one JSON object, registered for "tta" at the end.
// The values come from the already parsed info.Tta, and none of them needs a text conversion
// through Utf8.
void ttaJson(TMetaInfo &info, metaprobe::Json &s)
{
    const TTTAfmtInfo &m = info.Tta;
    s = {
        {"Valid", m.Valid()},
        {"AudioFormat", m.AudioFormat()},
        {"SampleRate", m.SampleRate()},
        {"Channels", m.Channels()},
        {"Bits", m.Bits()},
        {"Samples", m.Samples()},
        {"Duration", m.Duration()},
        {"Bitrate", m.Bitrate()},
        {"CRC32", m.CRC32()},
        {"FileSize", m.FileSize()},
    };
}

} // namespace

METAPROBE_STREAM("tta", ttaJson,
                 "tta: {Valid, AudioFormat, SampleRate (Hz), Channels, Bits, Samples, Duration (ms), Bitrate "
                 "(kbps), CRC32, FileSize}");
