// netprobe version FILE [--own VERSION]: what the update check does with
// this version file, as JSON: {"version", "date", "verdict", "automatic",
// "on_demand", "message"}. VERSION defaults to the program's own.

#include "netprobe.h"

#include "online/updatecheck.h"
#include "ui/main/core/langformat.h"
#include "ui/main/core/options.h"

#include <QFile>

#include <cstdio>

namespace {

// Exit code 2 means wrong arguments, 1 an unreadable file and 0 a printed verdict, whichever
// verdict it is.
int versionCommand(const std::vector<std::string> &args)
{
    QString file;
    QString own = ProgramVersion();
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--own" && i + 1 < args.size()) {
            own = QString::fromStdString(args[++i]);
        } else if (file.isEmpty()) {
            file = QString::fromStdString(args[i]);
        } else {
            // A second file name clears the first, so that "a b" ends in the same usage exit as no
            // file at all.
            file.clear();
            break;
        }
    }
    if (file.isEmpty()) {
        std::fprintf(stderr, "usage: netprobe version FILE [--own VERSION]\n");
        return 2;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "netprobe version: cannot read \"%s\"\n", file.toLocal8Bit().constData());
        return 1;
    }
    // At most 64 << 10 = 65536 bytes are read; whatever follows in a larger file has no part in
    // the verdict.
    const TVersionFile version = ParseVersionFile(f.read(64 << 10));
    const TUpdateVerdict verdict = JudgeVersionFile(version, own);
    netprobe::Json out;
    out["version"] = version.Version.toStdString();
    out["date"] = version.Date.toStdString();
    out["own"] = own.toStdString();
    // These starting values are the ones for an unreadable answer, which is why that case below
    // only breaks. A kind without a case of its own would be printed as unreadable too.
    const char *name = "unreadable";
    const char *automatic = "status line: unreadable answer";
    const char *onDemand = automatic;
    std::string message;
    switch (verdict.What) {
    case TUpdateVerdict::Kind::Unreadable:
        break;
    case TUpdateVerdict::Kind::TooLong:
        name = "too long";
        // The two texts are the same for every kind but UpToDate, where an automatic check reports
        // in the status line and one on demand in a box.
        automatic = onDemand = "nothing";
        break;
    case TUpdateVerdict::Kind::NewVersion:
        name = "new";
        automatic = onDemand = "offer download";
        message = FormatLangText(QStringLiteral("Version %s is available."), {verdict.Announced}).toStdString();
        break;
    case TUpdateVerdict::Kind::UpToDate:
        name = "same";
        automatic = "status line: latest version";
        onDemand = "information box: latest version";
        break;
    }
    out["verdict"] = name;
    out["automatic"] = automatic;
    out["on_demand"] = onDemand;
    // Only a new version sets the message; for the other kinds the key is still printed, with an
    // empty text.
    out["message"] = message;
    // An indent of -1 keeps the object on one line, and the replace handler puts a substitute
    // character for bytes that are not UTF-8 where the default would throw.
    std::printf("%s\n", out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return 0;
}

} // namespace

NETPROBE_COMMAND("version", versionCommand,
                 "version FILE [--own VERSION]: what the update check does with a version file; {version, date, "
                 "own, verdict, automatic, on_demand, message}");
