// "stream" of "mpp" files.

#include "metaprobe.h"

#include "metadata/metainfo.h"

namespace {

// Reports the stream properties of a Musepack file as one JSON object, registered for "mpp" at the
// end. The values come from the already parsed info.Mpp and replace what s held.
void musepackJson(TMetaInfo &info, metaprobe::Json &s)
{
    const TMPPfmtInfo &m = info.Mpp;
    using metaprobe::Utf8;
    // Channel mode and profile appear both as number and as text, so an unexpected text can be
    // traced to the number beside it.
    s = {
        {"Valid", m.Valid()},
        {"StreamVersion", m.StreamVersion()},
        {"SampleRate", m.SampleRate()},
        {"ChannelModeID", m.ChannelModeID()},
        {"ChannelMode", Utf8(m.ChannelMode())},
        {"FrameCount", m.FrameCount()},
        {"Duration", m.Duration()},
        {"BitRate", m.BitRate()},
        {"ProfileID", m.ProfileID()},
        {"Profile", Utf8(m.Profile())},
        {"Encoder", Utf8(m.Encoder())},
        {"Corrupted", m.Corrupted()},
        {"FileSize", m.FileSize()},
    };
}

} // namespace

METAPROBE_STREAM("mpp", musepackJson,
                 "mpp: {Valid, StreamVersion (4, 5, 6, 7, 71 for 7.1, or the version byte of an SV8 stream), "
                 "SampleRate (Hz), ChannelModeID, ChannelMode (\"Stereo\", \"Joint Stereo\", \"Channels: N\"), "
                 "FrameCount (frames before SV8, samples in SV8), Duration (ms), BitRate (kbps), ProfileID, Profile, "
                 "Encoder, Corrupted, FileSize}");
