// netprobe mb-search FILE [--server S] and netprobe mb-release FILE
// [--server S] [--archive URL]: a saved MusicBrainz answer read as the client
// reads it. mb-search prints the release lookups it would queue; mb-release
// the release's rows, its records and the thumbnail it would queue, as
// {"ok", "thumbnail", "releases", "records"}. Nothing is sent.

#include "netprobe.h"
#include "webresultsjson.h"

#include "online/musicbrainz.h"
#include "online/webresults.h"

#include <cstdio>

namespace {

// Fills file from the first argument that does not begin with "--". A second such argument, an
// unknown flag or a flag with no value after it gives false, and so does a list without a file.
// The caller passes file in empty, since the file branch is taken only then.
bool readArgs(const std::vector<std::string> &args, std::string &file, TMusicBrainzOptions &options)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--server" && hasValue) {
            // Only the two server fields are copied out of o, so a CoverArchive set by an earlier
            // --archive stays and the two flags may come in either order.
            const TMusicBrainzOptions o = MusicBrainzOptionsFor(QString::fromStdString(args[++i]));
            options.Server = o.Server;
            options.WebSite = o.WebSite;
        } else if (a == "--archive" && hasValue) {
            options.CoverArchive = QString::fromStdString(args[++i]);
        } else if (file.empty() && a.rfind("--", 0) != 0) {
            file = a;
        } else {
            return false;
        }
    }
    return !file.empty();
}

int searchCommand(const std::vector<std::string> &args)
{
    std::string file;
    TMusicBrainzOptions options;
    QByteArray body;
    // The file is read only once the arguments hold; an unreadable file ends in the same usage
    // line and exit code 2.
    if (!readArgs(args, file, options) || !netprobe::ReadWholeFile(file, body)) {
        std::fprintf(stderr, "usage: netprobe mb-search FILE [--server S]\n");
        return 2;
    }
    const TMbSearch s = ParseMusicBrainzSearch(body);
    netprobe::Json requests = netprobe::Json::array();
    for (const QString &id : s.Ids) {
        requests.push_back({{"kind", "mbElement"}, {"url", MusicBrainzReleaseUrl(options, id).toStdString()}});
    }
    netprobe::Json out;
    // The exit code is 0 whatever "ok" says, so a script has to look at the JSON.
    out["ok"] = s.Ok;
    out["requests"] = requests;
    netprobe::PrintJson(out);
    return 0;
}

int releaseCommand(const std::vector<std::string> &args)
{
    std::string file;
    TMusicBrainzOptions options;
    QByteArray body;
    if (!readArgs(args, file, options) || !netprobe::ReadWholeFile(file, body)) {
        std::fprintf(stderr, "usage: netprobe mb-release FILE [--server S] [--archive URL]\n");
        return 2;
    }
    TWebResults results;
    const TMbRelease r = ParseMusicBrainzRelease(body, options, results, QStringLiteral("Disc"));
    netprobe::Json out;
    out["ok"] = r.Ok;
    out["thumbnail"] = r.ThumbUrl.toStdString();
    // The parser has put its rows and records into results. Copying the two lists one by one fixes
    // the printed order: ok, thumbnail, releases, records.
    const netprobe::Json found = netprobe::WebResultsJson(results);
    out["releases"] = found["releases"];
    out["records"] = found["records"];
    netprobe::PrintJson(out);
    return 0;
}

} // namespace

// The macro defines a static whose initializer registers the verb, so the table is filled before
// main looks a name up.
NETPROBE_COMMAND("mb-search", searchCommand,
                 "mb-search FILE [--server S]: a saved MusicBrainz search answer; {ok, requests}");
NETPROBE_COMMAND("mb-release", releaseCommand,
                 "mb-release FILE [--server S] [--archive URL]: a saved MusicBrainz release answer; "
                 "{ok, thumbnail, releases, records}");
