// netprobe discid SECONDS...: the CDDB disc identifier and table of contents
// of tracks of these lengths, as JSON: {"id", "toc", "tracks", "leadout"}.
// At most 99 tracks count, as in a lookup.

#include "netprobe.h"

#include "online/cddb.h"

#include <cstdio>
#include <cstdlib>

namespace {

int discidCommand(const std::vector<std::string> &args)
{
    if (args.empty()) {
        std::fprintf(stderr, "usage: netprobe discid SECONDS...\n");
        return 2;
    }
    std::vector<double> lengths;
    for (const std::string &a : args) {
        char *end = nullptr;
        const double v = std::strtod(a.c_str(), &end);
        if (end == a.c_str() || *end != '\0') {
            std::fprintf(stderr, "netprobe discid: not a length: \"%s\"\n", a.c_str());
            return 2;
        }
        lengths.push_back(v);
    }
    const TDiscToc toc = CddbTocFromLengths(lengths);
    netprobe::Json out;
    out["id"] = QStringLiteral("%1").arg(CddbDiscId(toc), 8, 16, QLatin1Char('0')).toStdString();
    out["toc"] = CddbTocString(toc).toStdString();
    out["tracks"] = int(toc.count);
    out["leadout"] = toc.entries[toc.count].seconds;
    std::printf("%s\n", out.dump().c_str());
    return 0;
}

} // namespace

NETPROBE_COMMAND("discid", discidCommand,
                 "discid SECONDS...: the CDDB disc identifier and TOC string; {id, toc, tracks, leadout}");
