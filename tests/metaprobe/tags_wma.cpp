// "asf" under "tags" and "stream" of "wma" files.

#include "metaprobe.h"

#include "metadata/metainfo.h"
#include "metadata/toolkit/bytes.h"

#include <QCryptographicHash>

namespace {

// Reports the tags of an ASF file under "asf" and its stream properties for "wma", both from the
// already parsed info.WMA. asfJson gathers the content description, the attributes and the
// pictures; attributeValue turns each attribute into a JSON value whose kind follows the
// attribute's type number. Binary values are read as little-endian, and one of the wrong length
// becomes null or false instead of being read past its end.
metaprobe::Json attributeValue(const TExAttribute &a)
{
    const QByteArray &b = a.BinBuff;
    switch (a.ExAttributeType) {
    case 0:
    // Types 0 and 3 share the text already held in Value, so a 32-bit number appears as a string
    // in the output.
    case 3:
        return metaprobe::Utf8(a.Value);
    case 2:
        // The size test guards the two-byte read; a shorter buffer counts as false. Bytes 01 00
        // give 1, hence true.
        return b.size() >= 2 ? getU16le(b.constData()) != 0 : false;
    case 4:
        // Needs exactly eight bytes. The default Json in the other branch prints as null, which
        // keeps a bad length apart from a stored 0.
        return b.size() == 8 ? metaprobe::Json(getU64le(b.constData())) : metaprobe::Json();
    case 5:
        // Bytes 02 01 give 258; a length other than two gives null.
        return b.size() == 2 ? metaprobe::Json(getU16le(b.constData())) : metaprobe::Json();
    default:
        // Takes byte arrays, GUIDs and type numbers not listed above. The prefix tells such a
        // value from ordinary text.
        return "base64:" + b.toBase64().toStdString();
    }
}

void asfJson(TMetaInfo &info, metaprobe::Json &tags)
{
    const TWMAfmtInfo &w = info.WMA;
    // Depends on the metadata, not on Valid(), which wmaJson reports separately.
    if (!w.ValidMeta()) {
        return;
    }
    using metaprobe::Utf8;
    metaprobe::Json attributes = metaprobe::Json::array();
    for (int i = 0; i < w.ExAttributeCount(); ++i) {
        const TExAttribute &a = *w.ExAttributes(i);
        metaprobe::Json item = {
            {"name", Utf8(a.Name)},   {"type", a.ExAttributeType},      {"value", attributeValue(a)},
            {"alias", Utf8(a.Alias)}, {"field", w.IsFieldAttribute(i)},
        };
        // The key is present just for attributes from the metadata library, so its absence carries
        // meaning; stream and language are not printed for the others.
        if (a.Library) {
            item["library"] = {{"stream", a.Stream}, {"language", a.Language}};
        }
        attributes.push_back(item);
    }
    metaprobe::Json pictures = metaprobe::Json::array();
    for (const auto &p : w.Pictures) {
        pictures.push_back({
            {"type", p->PType},
            {"mime", Utf8(p->MIME)},
            {"description", Utf8(p->Description)},
            {"length", p->PData.size()},
            {"sha1", QCryptographicHash::hash(p->PData, QCryptographicHash::Sha1).toHex().toStdString()},
        });
    }
    // The five content texts are written even when empty, unlike the optional "library" key of an
    // attribute.
    tags["asf"] = {
        {"content",
         {{"Title", Utf8(w.xTitle)},
          {"Author", Utf8(w.xArtist)},
          {"Copyright", Utf8(w.xCopyRight)},
          {"Description", Utf8(w.xComment)},
          {"Rating", Utf8(w.xRating)}}},
        {"attributes", attributes},
        {"pictures", pictures},
        {"tagSize", w.TagSize()},
    };
}

void wmaJson(TMetaInfo &info, metaprobe::Json &s)
{
    const TWMAfmtInfo &w = info.WMA;
    // Valid and ValidMeta are both given, since the stream and the metadata are judged separately.
    s = {
        {"Valid", w.Valid()},       {"Version", metaprobe::Utf8(w.Version())},
        {"Channels", w.Channels()}, {"SampleRate", w.SampleRate()},
        {"BitRate", w.BitRate()},   {"Duration", w.Duration()},
        {"FileSize", w.FileSize()}, {"ValidMeta", w.ValidMeta()},
    };
}

} // namespace

METAPROBE_TAGS("asf", asfJson,
               "asf: {content: {Title, Author, Copyright, Description, Rating} (the content description), "
               "attributes: [{name as stored, type (0 text, 1 bytes, 2 Boolean, 3 32-bit, 4 64-bit, 5 16-bit, "
               "6 GUID), value (text; decimal text for 32-bit; number or true/false for 2, 4, 5; \"base64:...\" "
               "for bytes and GUIDs), alias (the program's field name), field (carried as a record field), "
               "library: {stream, language} when held by the metadata library}, ...] extended content "
               "description first, pictures: [{type, mime, description, length, sha1}], tagSize}");
METAPROBE_STREAM("wma", wmaJson,
                 "wma: {Valid, Version (codec name, \"Windows Media Audio\" shortened to \"WMA\"), Channels, "
                 "SampleRate (Hz), BitRate (kbps), Duration (ms, preroll taken off), FileSize, ValidMeta}");
