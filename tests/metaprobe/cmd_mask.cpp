// metaprobe mask MASK TEXT: the fields a tag mask finds in a text, as a JSON
// array of [name, value] pairs in record order.

#include "metaprobe.h"

#include "metadata/metadata.h"
#include "script/mask.h"

#include <cstdio>

namespace {

int maskCommand(const std::vector<std::string> &args)
{
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: metaprobe mask MASK TEXT\n");
        return 2;
    }
    TMetaData m;
    TagsFromMask(QString::fromStdString(args[1]), QString::fromStdString(args[0]), m, false);
    metaprobe::Json out = metaprobe::Json::array();
    for (const auto &f : m.Fields()) {
        out.push_back({metaprobe::Utf8(f.id), metaprobe::Utf8(f.value)});
    }
    std::printf("%s\n", out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return 0;
}

} // namespace

METAPROBE_COMMAND("mask", maskCommand, "mask MASK TEXT: the fields found, as [[name, value], ...]");
