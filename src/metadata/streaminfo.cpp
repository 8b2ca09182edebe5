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
#include "metadata/tta.h"
#include "metadata/wav.h"
#include "metadata/wavpack.h"
#include "metadata/wma.h"
#include "metadata/toolkit/text.h"

namespace {

const QChar kCR(u'\r');

QString Num(int64_t v)
{
    return QString::number(v);
}

// Size, length and whole seconds; the TTA line has one blank after the size
// where the others have two.
QString Head(const TMetaData &md, bool oneBlank = false)
{
    return FormatFileSize(md.Size) + (oneBlank ? QStringLiteral(" ") : QStringLiteral("  ")) + FormatDuration(md.Time) +
           QStringLiteral(" (") + Num(md.Time / 1000) + QStringLiteral(" sec.)");
}

void SetRates(TMetaData &md, int64_t sampleRate, int64_t duration, int64_t bitrate)
{
    md.Samplerate = int32_t(sampleRate);
    md.Time = duration;
    md.Bitrate = int32_t(bitrate);
}

// The second line of the formats that name their channel mode: name, rate,
// mode, bit rate (without its unit).
QString ModeLine(const QString &name, const TMetaData &md)
{
    return name + QStringLiteral("  ") + Num(md.Samplerate) + QStringLiteral(" Hz  ") + md.Mode + QStringLiteral("  ") +
           Num(md.Bitrate);
}

// The second line shared by most formats: name, rate, channels, bit rate.
QString ChannelsLine(const QString &name, const TMetaData &md, const QString &channels)
{
    return name + QStringLiteral("  ") + Num(md.Samplerate) + QStringLiteral(" Hz  Channels: ") + channels +
           QStringLiteral("  ") + Num(md.Bitrate) + QStringLiteral(" kbps");
}

} // namespace

bool StreamValues(TMetaData &md, const TMpgfmtInfo &r)
{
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
    md._info = Head(md) + QStringLiteral("  Codec: ") + md.Tool + kCR + ModeLine(md.Codec, md) +
               QStringLiteral(" kbps") + (r.isVBR() ? QStringLiteral(" (VBR)") : QString());
    return true;
}

bool StreamValues(TMetaData &md, const TOGGfmtInfo &r)
{
    if (!r.Valid()) {
        return false;
    }
    SetRates(md, r.SampleRate(), r.Duration(), r.BitRate());
    md.Mode = Num(r.Channels());
    md.Codec = r.isSpeex()  ? QStringLiteral("Speex")
               : r.isOpus() ? QStringLiteral("Opus")
                            : QStringLiteral("OGG Vorbis");
    md.Tool = r.Vendor();
    md._info = Head(md) + kCR + ChannelsLine(md.Codec, md, md.Mode);
    if (!r.isSpeex() && !r.isOpus()) {
        md._info += QStringLiteral(" ,nominal ") + Num(r.BitRateNominal()) + QStringLiteral(" kbps");
    }
    return true;
}

bool StreamValues(TMetaData &md, const TFLACfmtInfo &r)
{
    if (!r.Valid()) {
        return false;
    }
    SetRates(md, r.SampleRate(), r.Duration(), r.Bitrate());
    md.BitDepth = r.BitsPerSample();
    md.Mode = Num(r.Channels());
    md.Codec = QStringLiteral("FLAC");
    md.Tool = r.Vendor();
    md.flac_md5 = r.MD5Audio();
    md._info = Head(md) + kCR +
               ChannelsLine(QStringLiteral("FLAC  ") + Num(md.BitDepth) + QStringLiteral(" bit"), md, md.Mode) +
               QStringLiteral("  ");
    return true;
}

bool StreamValues(TMetaData &md, const TWMAfmtInfo &r)
{
    // The header alone makes the reader valid; a stream needs a length.
    if (r.Duration() <= 0) {
        return false;
    }
    SetRates(md, r.SampleRate(), r.Duration(), r.BitRate());
    md.Mode = Num(r.Channels());
    md.Codec = r.Version();
    md._info = Head(md) + kCR + ChannelsLine(md.Codec, md, md.Mode) + QStringLiteral("  ");
    return true;
}

bool StreamValues(TMetaData &md, const TMP4fmtInfo &r)
{
    if (!r.Valid()) {
        return false;
    }
    SetRates(md, r.SampleRate(), r.Duration(), r.BitRate());
    md.BitDepth = r.Bits();
    md.Mode = Num(r.Channels());
    md.Codec = r.VType();
    md.Profile = r.Version();
    md.Tool = r.TagExByNameString(MakeAtomType("\xA9too"));
    md._info = Head(md) + QStringLiteral("  ") + md.Profile + kCR +
               ChannelsLine(md.Codec + QStringLiteral("  ") + Num(md.BitDepth) + QStringLiteral(" bit"), md, md.Mode) +
               QStringLiteral("  ");
    return true;
}

bool StreamValues(TMetaData &md, const TMPPfmtInfo &r)
{
    if (!r.Valid()) {
        return false;
    }
    SetRates(md, r.SampleRate(), r.Duration(), r.BitRate());
    md.Mode = r.ChannelMode();
    md.Codec = QStringLiteral("Musepack SV") + Num(r.StreamVersion());
    md.Profile = r.Profile();
    md._info =
        Head(md) + QStringLiteral("  Profile: ") + md.Profile + kCR + ModeLine(md.Codec, md) + QStringLiteral(" kbps");
    return true;
}

bool StreamValues(TMetaData &md, const TMonkeyfmtInfo &r)
{
    if (!r.Valid()) {
        return false;
    }
    SetRates(md, r.SampleRate(), r.Duration(), r.Bitrate());
    md.Mode = r.ChannelMode();
    md.Codec = QStringLiteral("Monkey") + r.VersionStr();
    md.Profile = r.CompressionModeStr();
    md._info = Head(md) + QStringLiteral("  Profile: ") + md.Profile + kCR +
               ModeLine(QStringLiteral("Monkey ") + r.VersionStr(), md) + QStringLiteral(" kbps  ");
    return true;
}

bool StreamValues(TMetaData &md, const TAACfmtInfo &r)
{
    if (!r.Valid()) {
        return false;
    }
    md.Samplerate = int32_t(r.SampleRate());
    md.Time = r.Duration();
    md.Bitrate = int32_t(RoundHalfEven(double(r.BitRate()) / 1000.0));
    md.Vbr = r.BitRateType() == u"VBR" ? QStringLiteral("v ") : QStringLiteral(" ");
    md.Mode = Num(r.Channels());
    md.Codec = QStringLiteral("AAC ") + r.MPEGVersion();
    md.Profile = r.Profile();
    // The summary drops the remainder of the bit rate where the field rounds.
    md._info = Head(md) + QStringLiteral("  Profile: ") + md.Profile + kCR + md.Codec + QLatin1Char(' ') +
               r.HeaderType() + QStringLiteral("  ") + Num(md.Samplerate) + QStringLiteral(" Hz  Mode: ") + md.Mode +
               QStringLiteral("  ") + Num(r.BitRate() / 1000) + QStringLiteral(" kbps (") + r.BitRateType() +
               QLatin1Char(')');
    return true;
}

bool StreamValues(TMetaData &md, const TWVfmtInfo &r)
{
    if (!r.Valid()) {
        return false;
    }
    SetRates(md, r.SampleRate(), r.Duration(), r.Bitrate());
    md.BitDepth = r.Bits();
    md.Mode = Num(r.Channels());
    md.Codec = QStringLiteral("WavPack ") + Num(r.Version());
    md.Tool = r.Encoder();
    md._info = Head(md) + QStringLiteral("  ") + md.Tool + kCR +
               ChannelsLine(md.Codec + QStringLiteral("  ") + Num(md.BitDepth) + QStringLiteral(" bit"), md, md.Mode) +
               QStringLiteral("  ");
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
    md.Profile = r.Compression();
    md._info = Head(md) + QStringLiteral("  Profile: ") + md.Profile + kCR +
               ModeLine(QStringLiteral("OptimFROG ") + r.Version(), md) + QStringLiteral(" kbps  ");
    return true;
}

bool StreamValues(TMetaData &md, const TTTAfmtInfo &r)
{
    if (!r.Valid()) {
        return false;
    }
    SetRates(md, r.SampleRate(), r.Duration(), r.Bitrate());
    md.Mode = Num(r.Channels());
    md.Codec = QStringLiteral("TrueAudio");
    md._info = Head(md, true) + kCR + ChannelsLine(QStringLiteral("TrueAudio ") + Num(r.AudioFormat()), md, md.Mode) +
               QStringLiteral("  ");
    return true;
}

// WAV, AIFF, DSF and DSDIFF: the format name, its bit depth, rate and
// channels.
namespace {

bool Chunked(TMetaData &md, const QString &format, int64_t sampleRate, int64_t duration, int64_t bitrate, int bits,
             int channels, const QString &codec)
{
    SetRates(md, sampleRate, duration, bitrate);
    md.BitDepth = bits;
    md.Mode = Num(channels);
    md.Codec = codec;
    md._info = Head(md) + kCR +
               ChannelsLine(format + QStringLiteral("  ") + Num(bits) + QStringLiteral(" bit"), md, md.Mode) +
               QStringLiteral("  ");
    return true;
}

} // namespace

bool StreamValues(TMetaData &md, const TWAVfmtInfo &r)
{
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
    return r.Valid() &&
           Chunked(md, r.Format(), r.SampleRate(), r.Duration(), r.GetBitrate(), 1, r.Channels(), r.Version());
}
