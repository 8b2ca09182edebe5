// netprobe discogs-release FILE [--the-to-end] [--vinyl] and netprobe
// discogs-search FILE [--filter F]: a saved Discogs answer read as the client
// reads it. discogs-release prints the release's rows, its records and the
// thumbnail it would queue, as {"ok", "message", "thumbnail", "releases",
// "records"}; discogs-search the releases it would look up (unsigned
// addresses: the probe holds no credentials). Nothing is sent. --the-to-end
// writes "The Band" as "Band, The", --vinyl keeps vinyl positions.

#include "netprobe.h"
#include "webresultsjson.h"

#include "online/discogs.h"
#include "online/webresults.h"

#include <cstdio>

namespace {

int releaseCommand(const std::vector<std::string> &args)
{
    std::string file;
    TDiscogsOptions options;
    for (const std::string &a : args) {
        if (a == "--the-to-end") {
            options.MoveThe = false;
        } else if (a == "--vinyl") {
            options.Vinyl = true;
        } else if (file.empty() && a.rfind("--", 0) != 0) {
            file = a;
        } else {
            file.clear();
            break;
        }
    }
    QByteArray body;
    if (file.empty() || !netprobe::ReadWholeFile(file, body)) {
        std::fprintf(stderr, "usage: netprobe discogs-release FILE [--the-to-end] [--vinyl]\n");
        return 2;
    }
    TWebResults results;
    const TDiscogsRelease r = ParseDiscogsRelease(body, options, results);
    netprobe::Json out;
    out["ok"] = r.Ok;
    out["message"] = r.Message.toStdString();
    out["thumbnail"] = r.ThumbUrl.toStdString();
    const netprobe::Json found = netprobe::WebResultsJson(results);
    out["releases"] = found["releases"];
    out["records"] = found["records"];
    netprobe::PrintJson(out);
    return 0;
}

int searchCommand(const std::vector<std::string> &args)
{
    std::string file;
    TDiscogsOptions options;
    QString filter = options.AnyFormat;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--filter" && i + 1 < args.size()) {
            filter = QString::fromStdString(args[++i]).toLower();
        } else if (file.empty() && args[i].rfind("--", 0) != 0) {
            file = args[i];
        } else {
            file.clear();
            break;
        }
    }
    QByteArray body;
    if (file.empty() || !netprobe::ReadWholeFile(file, body)) {
        std::fprintf(stderr, "usage: netprobe discogs-search FILE [--filter F]\n");
        return 2;
    }
    const TDiscogsSearch s = ParseDiscogsSearch(body, filter, options.AnyFormat);
    netprobe::Json requests = netprobe::Json::array();
    for (const qint64 id : s.Ids) {
        requests.push_back({{"kind", "doElement"}, {"url", DiscogsReleaseUrl(options, id).toStdString()}});
    }
    netprobe::Json out;
    out["ok"] = s.Ok;
    out["message"] = s.Message.toStdString();
    out["requests"] = requests;
    netprobe::PrintJson(out);
    return 0;
}

} // namespace

NETPROBE_COMMAND("discogs-release", releaseCommand,
                 "discogs-release FILE [--the-to-end] [--vinyl]: a saved Discogs release answer; "
                 "{ok, message, thumbnail, releases, records}");
NETPROBE_COMMAND("discogs-search", searchCommand,
                 "discogs-search FILE [--filter F]: a saved Discogs search answer; {ok, message, requests}");
