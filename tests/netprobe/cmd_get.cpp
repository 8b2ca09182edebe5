// netprobe get URL [--proxy TYPE:HOST:PORT[:USER:PASS]] [--ca FILE]
// [--max-bytes N]: one GET through the online lookup's HTTP client, as JSON:
// {"ok", "status", "status_line", "scheme", "host", "redirects", "body_size",
// "error"}. The scheme and host are the final address's (after redirects);
// neither the address's path nor its query is printed.

#include "netprobe.h"

#include "online/httptransport.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

// Performs one HTTP GET with the options from the command line and prints the outcome as a line of
// JSON. getCommand collects the options, with parseProxy decoding the proxy argument, then hands
// them to a THttpTransport and copies its result into the output. Any argument error ends in
// usage(), before a request is made, and its return value becomes the command's result.
int usage()
{
    std::fprintf(stderr, "usage: netprobe get URL [--proxy TYPE:HOST:PORT[:USER:PASS]] [--ca FILE] "
                         "[--max-bytes N]\n  TYPE: none, http, socks4, socks4a, socks5\n");
    return 2;
}

// TYPE:HOST:PORT[:USER:PASS]; the password may hold colons.
bool parseProxy(const std::string &text, TProxyConfig &proxy)
{
    const QStringList parts = QString::fromStdString(text).split(QLatin1Char(':'));
    // Host and port parts are required for every type, "none" included; they may be empty, as in
    // "none::".
    if (parts.size() < 3) {
        return false;
    }
    // The position in this table is the type number given to MakeProxyConfig, so the order must
    // not change on its own.
    static const char *const kTypes[] = {"none", "http", "socks4", "socks4a", "socks5"};
    int type = -1;
    for (int i = 0; i < 5; ++i) {
        if (parts[0].compare(QLatin1String(kTypes[i]), Qt::CaseInsensitive) == 0) {
            type = i;
        }
    }
    if (type < 0) {
        return false;
    }
    // value() returns an empty string when there is no fourth part, where an index would be out of
    // range.
    const QString user = parts.value(3);
    // Joins what split() took apart: "http:h:80:u:a:b" has "a" and "b" from index 4 on, giving the
    // password "a:b".
    const QString pass = parts.size() > 4 ? parts.mid(4).join(QLatin1Char(':')) : QString();
    proxy = MakeProxyConfig(type, parts[1], parts[2], user, pass);
    return true;
}

int getCommand(const std::vector<std::string> &args)
{
    if (args.empty()) {
        return usage();
    }
    TNetOptions options;
    // 8 << 20 is 8388608 bytes, or 8 MiB.
    qint64 maxBytes = 8 << 20;
    QString url;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        // An option in last place has no value, matches none of the option branches and, because
        // it starts with "--", ends in usage().
        const bool hasValue = i + 1 < args.size();
        if (a == "--proxy" && hasValue) {
            if (!parseProxy(args[++i], options.Proxy)) {
                return usage();
            }
        } else if (a == "--ca" && hasValue) {
            options.CaFile = QString::fromStdString(args[++i]);
        } else if (a == "--max-bytes" && hasValue) {
            // Text without a leading number gives 0, which the check after the loop rejects.
            maxBytes = std::strtoll(args[++i].c_str(), nullptr, 10);
        } else if (url.isEmpty() && a.rfind("--", 0) != 0) {
            url = QString::fromStdString(a);
        } else {
            return usage();
        }
    }
    if (url.isEmpty() || maxBytes <= 0) {
        return usage();
    }
    THttpTransport transport(options);
    const TTransferResult r = transport.Get(url, maxBytes);
    netprobe::Json out;
    out["ok"] = r.Ok;
    out["status"] = r.Status;
    out["status_line"] = r.StatusLine.toStdString();
    out["scheme"] = r.FinalScheme.toStdString();
    out["host"] = r.FinalHost.toStdString();
    out["redirects"] = r.Redirects;
    out["body_size"] = r.Body.size();
    out["error"] = r.Error.toStdString();
    // The replace handler substitutes invalid UTF-8, which could come from a server's status line;
    // the default handler would throw.
    std::printf("%s\n", out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    // Returned for a failed request as well; callers must look at "ok" and "error" in the output.
    return 0;
}

} // namespace

NETPROBE_COMMAND("get", getCommand,
                 "get URL [--proxy TYPE:HOST:PORT[:USER:PASS]] [--ca FILE] [--max-bytes N]: one GET; "
                 "{ok, status, status_line, scheme, host, redirects, body_size, error}");
