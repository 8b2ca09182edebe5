// "id3v2" under "tags".

#include "metaprobe.h"

#include "metadata/id3v2.h"
#include "metadata/metainfo.h"

namespace {

// Adds the ID3v2 tag to tags under "id3v2", combining the parsed tag with a frame-by-frame dump
// taken from the file itself. Without a valid tag and a valid dump nothing is added.
void id3v2Json(TMetaInfo &info, metaprobe::Json &tags)
{
    const TID3v2Tag &t = info.ID3v2;
    if (!t.Valid()) {
        return;
    }
    using metaprobe::Json;
    using metaprobe::Utf8;
    TID3v2Dump dump;
    // The dump starts at the offset the parsed tag reports, so the validity check on t has to come
    // first.
    if (!DumpID3v2(info.FileName(), t.Offset(), dump) || !dump.valid) {
        return;
    }
    Json frames = Json::array();
    for (const TID3v2FrameDump &f : dump.frames) {
        Json j = {{"id", f.id.toStdString()}};
        // A negative encoding marks a frame that has none; its key is then left out.
        if (f.encoding >= 0) {
            j["encoding"] = f.encoding;
        }
        // A frame takes exactly one of three shapes, and the picture test comes first, so a
        // picture frame gets no "kept" key even if both flags are set.
        if (f.picture) {
            j["mime"] = Utf8(f.mime);
            j["type"] = f.pictureType;
            j["description"] = Utf8(f.value);
            j["picture_size"] = f.pictureSize;
        } else if (f.kept) {
            j["kept"] = true;
            j["size"] = f.dataSize;
        } else {
            if (!f.desc.isEmpty()) {
                j["desc"] = Utf8(f.desc);
            }
            // Written even when empty, unlike "desc".
            j["value"] = Utf8(f.value);
        }
        frames.push_back(std::move(j));
    }
    tags["id3v2"] = {
        {"version", "2." + std::to_string(dump.version) + "." + std::to_string(dump.revision)},
        {"flags", dump.flags},
        {"offset", t.Offset()},
        {"size", dump.size},
        {"damaged", dump.damaged},
        {"encoding", Utf8(t.EncStr())},
        {"frames", frames},
    };
}

} // namespace

METAPROBE_TAGS("id3v2", id3v2Json,
               "id3v2: {version: \"2.MAJOR.REVISION\", flags (header flags byte), offset, size (whole tag; 0 when "
               "it runs past the end of the file), damaged (not read whole: saving over it is refused), encoding "
               "(\"utf16\", \"utf16be\", \"utf8\" or \"\" as last seen), frames: [{id, encoding (where the frame has "
               "one), then desc and value for text frames; mime, type, description and picture_size for pictures; "
               "kept: true and size for frames carried undecoded}]}");
