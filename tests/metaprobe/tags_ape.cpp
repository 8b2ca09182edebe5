// "ape" under "tags".

#include "metaprobe.h"

#include "metadata/metainfo.h"

#include <QCryptographicHash>

namespace {

// Adds the APE tag to tags under "ape", or adds nothing when info.APE is not valid. Items become
// an array of pairs rather than an object, which keeps their order and any repeated key. Pictures
// are described by the length and SHA-1 of their data instead of the data itself.
void apeJson(TMetaInfo &info, metaprobe::Json &tags)
{
    const TAPEtag &t = info.APE;
    if (!t.Valid()) {
        return;
    }
    using metaprobe::Utf8;
    metaprobe::Json items = metaprobe::Json::array();
    for (const auto &item : t.Items()) {
        // On an array, two strings in braces are stored as a nested [key, value]; on a JSON object
        // the same call would insert a member.
        items.push_back({Utf8(item.key), Utf8(item.value)});
    }
    metaprobe::Json pictures = metaprobe::Json::array();
    for (const auto &p : t.Pictures) {
        pictures.push_back({
            {"type", p->PType},
            {"mime", Utf8(p->MIME)},
            {"description", Utf8(p->Description)},
            {"length", p->PData.size()},
            {"sha1", QCryptographicHash::hash(p->PData, QCryptographicHash::Sha1).toHex().toStdString()},
        });
    }
    tags["ape"] = {
        {"version", t.Version()}, {"size", t.Size()},   {"offset", t.TagOffset()},
        {"gain", t.Gain()},       {"items", items},     {"pictures", pictures},
    };
}

} // namespace

METAPROBE_TAGS("ape", apeJson,
               "ape: {version: 1000 | 2000, size: the size field (items and footer), offset: where the tag "
               "begins, gain: only loudness items, items: [[key as stored, value (several values joined by "
               "\"/\")], ...] in tag order, pictures: [{type: 0 front / 1 other, mime, description, length, "
               "sha1}]}");
