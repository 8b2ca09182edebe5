/*
 * Copies what a format reader has found into the common metadata record and composes its two-line
 * summary. Each StreamValues overload first refuses an unusable reader, leaving the record
 * untouched, then fills the fields and only then builds the text, because the helpers read the
 * rates, mode and size back from the record. The size is not set here, so the caller must have
 * filled it beforehand. Fields that a format does not supply keep their earlier values, which
 * matters when a record is reused.
 */
#include "metadata/streaminfo.h"

#include "metadata/aac.h"
#include "metadata/aiff.h"
#include "metadata/dsdiff.h"
#include "metadata/dsf.h"
#include "metadata/flac.h"
#include "metadata/metadata.h"
#include "metadata/monkey.h"
#include "metadata/mp4.h"
#include "metadata/mpeg.h"
#include "metadata/musepack.h"
#include "metadata/ogg.h"
#include "metadata/optimfrog.h"
#include "metadata/toolkit/text.h"
#include "metadata/tta.h"
#include "metadata/wav.h"
#include "metadata/wavpack.h"
#include "metadata/wma.h"

namespace {

// Each summary is put together in one builder: a file's two lines, made
// into one text.
constexpr QStringView kCR = u"\r";

// Size, length and whole seconds; the TTA line has one blank after the size
// where the others have two.
TextBuilder &Head(TextBuilder &b, const TMetaData &md, bool oneBlank = false)
{
    // Needs md.Time in milliseconds, already set. The integer division drops the rest of a second:
    // 61,999 ms is shown as 61 sec.
    return b.addFileSize(md.Size)
        .add(oneBlank ? u" " : u"  ")
        .addDuration(md.Time)
        .add(u" (")
        .addNumber(md.Time / 1000)
        .add(u" sec.)");
}

// The duration stays 64 bits wide while both rates are narrowed to 32. The bit rate is expected in
// kbit/s, as the lines below print it with that unit.
void SetRates(TMetaData &md, int64_t sampleRate, int64_t duration, int64_t bitrate)
{
    md.Samplerate = int32_t(sampleRate);
    md.Time = duration;
    md.Bitrate = int32_t(bitrate);
}

// The second line of the formats that name their channel mode: name (added
// before), rate, mode, bit rate (without its unit).
TextBuilder &ModeLine(TextBuilder &b, const TMetaData &md)
{
    // Returns the same builder, so callers can append the unit and any remark that follows it.
    return b.add(u"  ").addNumber(md.Samplerate).add(u" Hz  ").add(md.Mode).add(u"  ").addNumber(md.Bitrate);
}

// The second line shared by most formats: name (added before), rate,
// channels, bit rate.
TextBuilder &ChannelsLine(TextBuilder &b, const TMetaData &md, QStringView channels)
{
    return b.add(u"  ")
        .addNumber(md.Samplerate)
        .add(u" Hz  Channels: ")
        .add(channels)
        .add(u"  ")
        .addNumber(md.Bitrate)
        .add(u" kbps");
}

} // namespace

bool StreamValues(TMetaData &md, const TMpgfmtInfo &r)
{
    // This check comes before the first assignment, so a false result leaves md as it was.
    if (!r.Valid()) {
        return false;
    }
    SetRates(md, r.SampleRate(), r.Duration(), r.BitRate());
    md.Vbr = r.isVBR() ? QStringLiteral("v ") : QStringLiteral(" ");
    md.Mode = r.ChannelMode();
    md.Codec = r.VersionStr();
    md.Tool = r.Vendor();
    md.mpeg_copyright = r.CopyrightBit();
    md.mpeg_original = r.OriginalBit();
    md.mpeg_protectection = r.ProtectionBit();
    md.mpeg_private = r.PrivateBit();
    md.mpeg_emphasis = r.Emphasis();
    TextBuilder b;
    // Tool and Codec are read back from md, so they have to be assigned before this line.
    Head(b, md).add(u"  Codec: ").add(md.Tool).add(kCR).add(md.Codec);
    ModeLine(b, md).add(u" kbps").add(r.isVBR() ? u" (VBR)" : u"");
    md._info = b.toString();
    return true;
}

bool StreamValues(TMetaData &md, const TOGGfmtInfo &r)
{
    if (!r.Valid()) {
        return false;
    }
    SetRates(md, r.SampleRate(), r.Duration(), r.BitRate());
    md.Mode = NumberText(r.Channels());
    // Speex and Opus are asked for by name; any other valid stream counts as Vorbis.
    md.Codec = r.isSpeex()  ? QStringLiteral("Speex")
               : r.isOpus() ? QStringLiteral("Opus")
                            : QStringLiteral("OGG Vorbis");
    md.Tool = r.Vendor();
    TextBuilder b;
    // The calls nest but act on one builder from the inside out: first line, line break, codec
    // name, then rate, channels and bit rate.
    ChannelsLine(Head(b, md).add(kCR).add(md.Codec), md, md.Mode);
    // The nominal rate is shown for Vorbis alone and stands beside the actual one, which
    // ChannelsLine has just added.
    if (!r.isSpeex() && !r.isOpus()) {
        b.add(u" ,nominal ").addNumber(r.BitRateNominal()).add(u" kbps");
    }
    md._info = b.toString();
    return true;
}

bool StreamValues(TMetaData &md, const TFLACfmtInfo &r)
{
    if (!r.Valid()) {
        return false;
    }
    SetRates(md, r.SampleRate(), r.Duration(), r.Bitrate());
    md.BitDepth = r.BitsPerSample();
    md.Mode = NumberText(r.Channels());
    md.Codec = QStringLiteral("FLAC");
    md.Tool = r.Vendor();
    md.flac_md5 = r.MD5Audio();
    TextBuilder b;
    // The bit depth belongs to the name part of the second line, so it goes in before ChannelsLine
    // continues with the rate.
    ChannelsLine(Head(b, md).add(kCR).add(u"FLAC  ").addNumber(md.BitDepth).add(u" bit"), md, md.Mode).add(u"  ");
    md._info = b.toString();
    return true;
}

bool StreamValues(TMetaData &md, const TWMAfmtInfo &r)
{
    // The header alone makes the reader valid; a stream needs a length.
    if (r.Duration() <= 0) {
        return false;
    }
    SetRates(md, r.SampleRate(), r.Duration(), r.BitRate());
    md.Mode = NumberText(r.Channels());
    md.Codec = r.Version();
    TextBuilder b;
    ChannelsLine(Head(b, md).add(kCR).add(md.Codec), md, md.Mode).add(u"  ");
    md._info = b.toString();
    return true;
}

bool StreamValues(TMetaData &md, const TMP4fmtInfo &r)
{
    if (!r.Valid()) {
        return false;
    }
    SetRates(md, r.SampleRate(), r.Duration(), r.BitRate());
    md.BitDepth = r.Bits();
    md.Mode = NumberText(r.Channels());
    md.Codec = r.VType();
    md.Profile = r.Version();
    // The hex escape ends before "t", which is no hex digit, so the literal holds four characters:
    // the byte A9 and "too".
    md.Tool = r.TagExByNameString(MakeAtomType("\xA9too"));
    TextBuilder b;
    Head(b, md).add(u"  ").add(md.Profile).add(kCR).add(md.Codec).add(u"  ").addNumber(md.BitDepth).add(u" bit");
    ChannelsLine(b, md, md.Mode).add(u"  ");
    md._info = b.toString();
    return true;
}

bool StreamValues(TMetaData &md, const TMPPfmtInfo &r)
{
    if (!r.Valid()) {
        return false;
    }
    SetRates(md, r.SampleRate(), r.Duration(), r.BitRate());
    md.Mode = r.ChannelMode();
    // The stream version becomes part of the codec name, so version 7 reads "Musepack SV7"; the
    // summary then reuses that field.
    md.Codec = TextBuilder().add(u"Musepack SV").addNumber(r.StreamVersion()).toString();
    md.Profile = r.Profile();
    TextBuilder b;
    ModeLine(Head(b, md).add(u"  Profile: ").add(md.Profile).add(kCR).add(md.Codec), md).add(u" kbps");
    md._info = b.toString();
    return true;
}

bool StreamValues(TMetaData &md, const TMonkeyfmtInfo &r)
{
    if (!r.Valid()) {
        return false;
    }
    SetRates(md, r.SampleRate(), r.Duration(), r.Bitrate());
    md.Mode = r.ChannelMode();
    // The field joins name and version directly, while the summary below puts a blank between them
    // and is therefore built from the reader again.
    md.Codec = QStringLiteral("Monkey") + r.VersionStr();
    md.Profile = r.CompressionModeStr();
    TextBuilder b;
    Head(b, md).add(u"  Profile: ").add(md.Profile).add(kCR).add(u"Monkey ").add(r.VersionStr());
    ModeLine(b, md).add(u" kbps  ");
    md._info = b.toString();
    return true;
}

bool StreamValues(TMetaData &md, const TAACfmtInfo &r)
{
    if (!r.Valid()) {
        return false;
    }
    // SetRates is not used here because this reader gives bits per second, and the field needs a
    // rounded division by 1000 first.
    md.Samplerate = int32_t(r.SampleRate());
    md.Time = r.Duration();
    md.Bitrate = int32_t(RoundHalfEven(double(r.BitRate()) / 1000.0));
    md.Vbr = r.BitRateType() == u"VBR" ? QStringLiteral("v ") : QStringLiteral(" ");
    md.Mode = NumberText(r.Channels());
    md.Codec = QStringLiteral("AAC ") + r.MPEGVersion();
    md.Profile = r.Profile();
    // The summary drops the remainder of the bit rate where the field rounds.
    TextBuilder b;
    Head(b, md).add(u"  Profile: ").add(md.Profile).add(kCR).add(md.Codec).add(u" ").add(r.HeaderType());
    b.add(u"  ").addNumber(md.Samplerate).add(u" Hz  Mode: ").add(md.Mode);
    // At 128,700 bit/s the field holds 129 while this text says 128, since the integer division
    // cuts.
    b.add(u"  ").addNumber(r.BitRate() / 1000).add(u" kbps (").add(r.BitRateType()).add(u")");
    md._info = b.toString();
    return true;
}

bool StreamValues(TMetaData &md, const TWVfmtInfo &r)
{
    if (!r.Valid()) {
        return false;
    }
    SetRates(md, r.SampleRate(), r.Duration(), r.Bitrate());
    md.BitDepth = r.Bits();
    md.Mode = NumberText(r.Channels());
    // Codec carries the name and version, which the second line reuses; the encoder text goes to
    // Tool and ends the first line.
    md.Codec = TextBuilder().add(u"WavPack ").addNumber(r.Version()).toString();
    md.Tool = r.Encoder();
    TextBuilder b;
    Head(b, md).add(u"  ").add(md.Tool).add(kCR).add(md.Codec).add(u"  ").addNumber(md.BitDepth).add(u" bit");
    ChannelsLine(b, md, md.Mode).add(u"  ");
    md._info = b.toString();
    return true;
}

bool StreamValues(TMetaData &md, const TOFRfmtInfo &r)
{
    if (!r.Valid()) {
        return false;
    }
    SetRates(md, r.SampleRate(), r.Duration(), r.BitRate());
    md.Mode = r.ChannelMode();
    md.Codec = QStringLiteral("OptimFROG");
    // Valid has already limited the compression number to the range of the name table, so the
    // profile is not empty here.
    md.Profile = r.Compression();
    TextBuilder b;
    // The version appears only in the summary; the Codec field keeps the bare name, unlike the
    // Monkey and WavPack records.
    Head(b, md).add(u"  Profile: ").add(md.Profile).add(kCR).add(u"OptimFROG ").add(r.Version());
    ModeLine(b, md).add(u" kbps  ");
    md._info = b.toString();
    return true;
}

bool StreamValues(TMetaData &md, const TTTAfmtInfo &r)
{
    if (!r.Valid()) {
        return false;
    }
    SetRates(md, r.SampleRate(), r.Duration(), r.Bitrate());
    md.Mode = NumberText(r.Channels());
    md.Codec = QStringLiteral("TrueAudio");
    TextBuilder b;
    // The flag asks for the single blank after the size. The audio format number is shown in the
    // text but not stored in a field.
    Head(b, md, true).add(kCR).add(u"TrueAudio ").addNumber(r.AudioFormat());
    ChannelsLine(b, md, md.Mode).add(u"  ");
    md._info = b.toString();
    return true;
}

// WAV, AIFF, DSF and DSDIFF: the format name, its bit depth, rate and
// channels.
namespace {

// Shared body of the four overloads below. It does not check its input and returns true each time,
// so it can stand as the last term of their conditions. Format is printed in the summary, while
// codec goes into the field; the two may differ.
bool Chunked(TMetaData &md, const QString &format, int64_t sampleRate, int64_t duration, int64_t bitrate, int bits,
             int channels, const QString &codec)
{
    SetRates(md, sampleRate, duration, bitrate);
    md.BitDepth = bits;
    md.Mode = NumberText(channels);
    md.Codec = codec;
    TextBuilder b;
    Head(b, md).add(kCR).add(format).add(u"  ").addNumber(bits).add(u" bit");
    ChannelsLine(b, md, md.Mode).add(u"  ");
    md._info = b.toString();
    return true;
}

} // namespace

bool StreamValues(TMetaData &md, const TWAVfmtInfo &r)
{
    // When Valid is false, && stops before Chunked is called, and md stays unchanged.
    return r.Valid() && Chunked(md, r.GetFormat(), r.SampleRate(), r.GetDuration(), r.GetBitrate(), r.BitsPerSample(),
                                r.Channels(), r.GetFormat());
}

bool StreamValues(TMetaData &md, const TAIFFfmtInfo &r)
{
    return r.Valid() && Chunked(md, r.GetFormat(), r.SampleRate(), r.GetDuration(), r.GetBitrate(), r.BitsPerSample(),
                                r.Channels(), r.GetFormat());
}

bool StreamValues(TMetaData &md, const TDSDfmtInfo &r)
{
    return r.Valid() && Chunked(md, r.GetFormat(), r.SampleRate(), r.GetDuration(), r.GetBitrate(), r.BitsPerSample(),
                                r.Channels(), r.GetFormat());
}

bool StreamValues(TMetaData &md, const TDSDIFFfmtInfo &r)
{
    // The depth is given as a fixed 1 bit instead of being asked from the reader. This is also the
    // one caller whose codec text, the version, is fetched separately from the printed format
    // name.
    return r.Valid() &&
           Chunked(md, r.Format(), r.SampleRate(), r.Duration(), r.GetBitrate(), 1, r.Channels(), r.Version());
}
