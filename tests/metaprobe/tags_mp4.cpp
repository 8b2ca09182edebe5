// "mp4" under "tags" and the "stream" of "mp4" files.

#include "metaprobe.h"

#include "metadata/metainfo.h"

#include <QCryptographicHash>

namespace {

// The atom's type as the independent reader names it: the four bytes as
// Latin-1 ("©nam"); freeform items as "----:mean:name".
std::string AtomName(const TAtomMp4 &item, const QString &name)
{
    const QString type = QString::fromLatin1(item.AtomType.data(), 4);
    if (type != u"----") {
        return metaprobe::Utf8(type);
    }
    // An empty Mean falls back to the usual iTunes one, so a freeform item named MOOD becomes
    // "----:com.apple.iTunes:MOOD".
    const QString mean = item.Mean.isEmpty() ? QStringLiteral("com.apple.iTunes") : QString::fromUtf8(item.Mean);
    return metaprobe::Utf8(type + QLatin1Char(':') + mean + QLatin1Char(':') + name);
}

// Adds the items and pictures of a valid MP4 file under "mp4". The key is left out when there are
// neither items nor pictures.
void mp4TagsJson(TMetaInfo &info, metaprobe::Json &tags)
{
    const TMP4fmtInfo &m = info.Mp4;
    if (!m.Valid() || (m.TagExCount() == 0 && m.Pictures.empty())) {
        return;
    }
    using metaprobe::Utf8;
    metaprobe::Json items = metaprobe::Json::array();
    // The same index addresses the name, atom, kind and value of an item, so the calls below
    // describe one item as long as they share i.
    for (int i = 0; i < m.TagExCount(); ++i) {
        const QString name = m.NameExString(i);
        items.push_back({
            {"atom", AtomName(*m.TagEx(i), name)},
            {"field", Utf8(name)},
            {"kind", Utf8(m.KindName(i))},
            {"value", Utf8(m.TagExString(i))},
        });
    }
    metaprobe::Json pictures = metaprobe::Json::array();
    for (const auto &p : m.Pictures) {
        pictures.push_back({
            {"mime", Utf8(p->MIME)},
            {"length", p->PData.size()},
            {"sha1", QCryptographicHash::hash(p->PData, QCryptographicHash::Sha1).toHex().toStdString()},
        });
    }
    // ValidMeta is reported as a value and does not decide whether the key is written.
    tags["mp4"] = {{"ValidMeta", m.ValidMeta()}, {"items", items}, {"pictures", pictures}};
}

// Describes the audio stream from the same parsed info.Mp4 that mp4TagsJson reads.
void mp4StreamJson(TMetaInfo &info, metaprobe::Json &s)
{
    const TMP4fmtInfo &m = info.Mp4;
    using metaprobe::Utf8;
    // Tool is the odd one out: it is looked up among the tag items by atom type. In the literal
    // the hex escape ends after A9, because "t" is not a hex digit, which leaves the four bytes an
    // atom type needs.
    s = {
        {"Valid", m.Valid()},           {"Version", Utf8(m.Version())}, {"VType", Utf8(m.VType())},
        {"Channels", m.Channels()},     {"SampleRate", m.SampleRate()}, {"Bits", m.Bits()},
        {"Duration", m.Duration()},     {"BitRate", m.BitRate()},       {"Samples", m.Samples()},
        {"Tool", Utf8(m.TagExByNameString(MakeAtomType("\xA9too")))},
    };
}

} // namespace

METAPROBE_TAGS("mp4", mp4TagsJson,
               "mp4: {ValidMeta, items: [{atom (\"©nam\", \"trkn\", \"----:mean:name\"), field (\"TITLE\", the "
               "freeform name, \"\" for covr and raw items), kind (text, int8, int16, int32, int64, genre, pair, "
               "picture, binary, raw), value (several values joined by \"; \")}, ...] in file order, pictures: "
               "[{mime, length, sha1}]}");
METAPROBE_STREAM("mp4", mp4StreamJson,
                 "mp4: {Valid, Version (brand and description), VType (codec text), Channels, SampleRate (Hz), "
                 "Bits, Duration (ms), BitRate (kbps), Samples, Tool (the encoder-tool item)}");
