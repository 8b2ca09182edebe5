// metaprobe tags FILE...: one JSON object per line per file.

#include "metaprobe.h"

#include "metadata/metainfo.h"

#include <QString>

#include <cstdio>

namespace {

// Loads each file into a fresh TMetaInfo, so nothing carries over from one file to the next, then
// hands it to the registered writers. A file that could not be read still gets its line, with a
// size of -1, and the command still returns 0.
int tagsCommand(const std::vector<std::string> &args)
{
    if (args.empty()) {
        std::fprintf(stderr, "usage: metaprobe tags FILE...\n");
        return 2;
    }
    for (const std::string &a : args) {
        const QString file = QString::fromStdString(a);
        TMetaInfo info;
        info.LoadFromFile(file);
        const QString code = GetFileType(file);
        metaprobe::Json out;
        out["file"] = a;
        out["code"] = metaprobe::Utf8(code);
        out["size"] = info.FileSize();
        metaprobe::Json tags = metaprobe::Json::object();
        // Every tag writer runs on every file, whatever its format code, and all of them add to
        // the same object.
        for (const auto &w : metaprobe::TagsWriters()) {
            w.fn(info, tags);
        }
        out["tags"] = tags;
        metaprobe::Json stream = metaprobe::Json::object();
        for (const auto &w : metaprobe::StreamWriters()) {
            // Stream writers run only on an exact match with the file's code. With no match,
            // "stream" is printed as {}.
            if (QString::fromStdString(w.code) == code) {
                w.fn(info, stream);
            }
        }
        out["stream"] = stream;
        std::printf("%s\n", out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    }
    return 0;
}

} // namespace

METAPROBE_COMMAND("tags", tagsCommand,
                  "tags FILE...  one line per file: {\"file\": name as given, \"code\": format code by extension "
                  "(\"\" when unsupported), \"size\": bytes (-1 when not read: missing, unreadable, 8 bytes or "
                  "fewer), \"tags\": {kind: {...}} per tag kind found, \"stream\": {...} the format reader's "
                  "values ({} when the code has no reader)}");
