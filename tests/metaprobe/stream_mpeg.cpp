// "stream" of "mp3" files.

#include "metaprobe.h"

#include "metadata/metainfo.h"

namespace {

// Reports the stream properties of an MPEG audio file as one flat JSON object, registered for
// "mp3" at the end. The values come from the already parsed info.Mpg, partly from its accessors
// and partly from the records returned by VBR() and Frame().
void mpegJson(TMetaInfo &info, metaprobe::Json &s)
{
    const TMpgfmtInfo &m = info.Mpg;
    using metaprobe::Utf8;
    // The VBR fields are written for every file, whatever isVBR says, and ValidError is written
    // for valid files too. The key set does not depend on the input.
    s = {
        {"Valid", m.Valid()},
        {"ValidError", Utf8(m.ValidError())},
        {"VersionStr", Utf8(m.VersionStr())},
        {"SampleRate", m.SampleRate()},
        {"BitRate", m.BitRate()},
        {"Duration", m.Duration()},
        {"ChannelMode", Utf8(m.ChannelMode())},
        {"Emphasis", Utf8(m.Emphasis())},
        {"isVBR", m.isVBR()},
        {"VBRID", Utf8(m.VBR().ID)},
        {"VBRFrames", m.VBR().Frames},
        {"VBRBytes", m.VBR().Bytes},
        {"ProtectionBit", m.ProtectionBit()},
        {"CopyrightBit", m.CopyrightBit()},
        {"OriginalBit", m.OriginalBit()},
        {"PrivateBit", m.PrivateBit()},
        {"EncoderID", m.EncoderID()},
        {"Vendor", Utf8(m.Vendor())},
        {"FramePosition", m.Frame().Position},
        {"FrameSize", m.Frame().Size},
        {"dataStart", m.dataStart()},
        {"dataEnd", m.dataEnd()},
    };
}

} // namespace

METAPROBE_STREAM("mp3", mpegJson,
                 "mp3: {Valid, ValidError, VersionStr (\"MPEG 1 Layer III\"), SampleRate (Hz), BitRate (kbps), "
                 "Duration (ms), ChannelMode, Emphasis, isVBR, VBRID (\"Xing\", \"VBRI\", \"Info\", \"    \" or "
                 "\"\"), VBRFrames, VBRBytes, ProtectionBit, CopyrightBit, OriginalBit, PrivateBit, EncoderID, "
                 "Vendor, FramePosition, FrameSize, dataStart, dataEnd}");
