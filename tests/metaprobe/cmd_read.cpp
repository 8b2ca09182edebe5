// metaprobe read [--pics] [--mode N] [--set NAME=VALUE]... FILE...: the record
// ReadMetaData gives, one JSON object per line per file.

#include "metaprobe.h"
#include "probesettings.h"

#include "metadata/bridge/bridge.h"

#include <QCryptographicHash>
#include <QString>

#include <cstdio>

namespace metaprobe {

// Json is the ordered variant of the library's type, so the keys are printed in the order they are
// assigned here. Moving a line changes the output text, which matters to anything that compares it
// as text.
Json RecordJson(const TMetaData &md)
{
    Json out;
    out["FileName"] = Utf8(md.FileName());
    // An array of pairs, not an object keyed by name, keeps the record order and would also keep
    // two entries with the same name apart.
    Json fields = Json::array();
    for (const TTagField &f : md.Fields()) {
        fields.push_back(Json::array({Utf8(f.id), Utf8(f.value)}));
    }
    out["fields"] = fields;
    Json pics = Json::array();
    for (const auto &p : md.Pictures) {
        Json j;
        j["type"] = p->PType;
        j["mime"] = Utf8(p->MIME);
        j["description"] = Utf8(p->Description);
        j["size"] = p->GetSize();
        // The hash stands for the picture bytes, so two outputs can be compared for equal pictures
        // without printing the data.
        j["sha1"] = QCryptographicHash::hash(p->PData, QCryptographicHash::Sha1).toHex().toStdString();
        pics.push_back(j);
    }
    out["pictures"] = pics;
    out["PicturesCount"] = md.PicturesCount;
    out["Codec"] = Utf8(md.Codec);
    out["Mode"] = Utf8(md.Mode);
    out["Profile"] = Utf8(md.Profile);
    out["Tool"] = Utf8(md.Tool);
    out["Vbr"] = Utf8(md.Vbr);
    out["Time"] = md.Time;
    out["Size"] = md.Size;
    out["Date"] = md.Date;
    out["DateCreate"] = md.DateCreate;
    out["Bitrate"] = md.Bitrate;
    out["Samplerate"] = md.Samplerate;
    out["BitDepth"] = md.BitDepth;
    out["PicParam"] = Utf8(md.PicParam);
    out["utf"] = md.utf;
    out["TagList"] = Json::array({Utf8(md.TagList[0]), Utf8(md.TagList[1]), Utf8(md.TagList[2])});
    out["tagMark"] = md.tagMark;
    out["Tagver"] = Utf8(md.Tagver);
    out["unName"] = Utf8(md.unName);
    out["_info"] = Utf8(md._info);
    out["_tag"] = md._tag;
    out["mpeg_copyright"] = md.mpeg_copyright;
    out["mpeg_protectection"] = md.mpeg_protectection;
    out["mpeg_original"] = md.mpeg_original;
    out["mpeg_private"] = md.mpeg_private;
    out["mpeg_emphasis"] = Utf8(md.mpeg_emphasis);
    out["flac_md5"] = Utf8(md.flac_md5);
    return out;
}

} // namespace metaprobe

namespace {

// Settings are applied while the arguments are parsed, and the files are read only after that
// loop. A --set placed after a file name therefore still affects that file, and an unknown setting
// ends the command with 2 before anything has been read or printed.
int readCommand(const std::vector<std::string> &args)
{
    bool pics = false;
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--pics") {
            pics = true;
        } else if ((a == "--mode" || a == "--set") && i + 1 < args.size()) {
            const std::string v = args[++i];
            // --mode is a short form that goes the same way as --set: "--mode 2" becomes
            // "TagReadMode=2". The full text is kept for the error message.
            const std::string setting = a == "--mode" ? "TagReadMode=" + v : v;
            // Also false for a --set value without '=', which then gives the same message as an
            // unknown name.
            if (!metaprobe::ApplySetting(setting)) {
                std::fprintf(stderr, "metaprobe read: unknown setting %s\n", setting.c_str());
                return 2;
            }
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: metaprobe read [--pics] [--mode N] [--set NAME=VALUE]... FILE...\n");
        return 2;
    }
    for (const std::string &f : files) {
        // The second argument asks for the pictures to be left out, hence the negation. Without
        // --pics the "pictures" array stays empty.
        const auto md = ReadMetaData(QString::fromStdString(f), !pics);
        // Compact output with no indentation keeps each record on a single line, as a reader that
        // takes the output line by line expects. Invalid UTF-8 is replaced, not thrown on.
        std::printf("%s\n",
                    metaprobe::RecordJson(*md).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    }
    return 0;
}

} // namespace

METAPROBE_COMMAND("read", readCommand,
                  "read [--pics] [--mode N] [--set NAME=VALUE]... FILE...  one line per file: the record that "
                  "ReadMetaData gives: \"fields\" [[name, value], ...] in record order, \"pictures\" [{type, mime, "
                  "description, size, sha1}] (only with --pics), and the record's other values under their own "
                  "names (FileName, Codec, Mode, Time, Size, PicParam, TagList, tagMark, Tagver, _info, ...)");
