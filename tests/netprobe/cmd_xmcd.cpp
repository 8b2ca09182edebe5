// netprobe xmcd FILE [--key KEY]: the release a CDDB read answer (or a bare
// xmcd record) gives, as JSON lines: one {"release"} line with its row, then
// one {"record"} line per record with its fields in order.

#include "netprobe.h"

#include "online/cddb.h"
#include "online/webresults.h"

#include <QFile>

#include <cstdio>

namespace {

int xmcdCommand(const std::vector<std::string> &args)
{
    QString file;
    QString key = QStringLiteral("xmcd");
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--key" && i + 1 < args.size()) {
            key = QString::fromStdString(args[++i]);
        } else if (file.isEmpty()) {
            file = QString::fromStdString(args[i]);
        } else {
            // Leaving file empty sends a second file name to the usage exit below.
            file.clear();
            break;
        }
    }
    if (file.isEmpty()) {
        std::fprintf(stderr, "usage: netprobe xmcd FILE [--key KEY]\n");
        return 2;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "netprobe xmcd: cannot read \"%s\"\n", file.toLocal8Bit().constData());
        return 1;
    }
    // Reads at most 8 << 20 bytes, that is 8 MiB; the rest of a larger file is ignored.
    QStringList lines = SplitAnswerLines(f.read(8 << 20));
    int status = -1;
    // ParseXmcd is to get the record alone, so a leading status line is taken off and its number
    // kept. A bare record starts with no such code: its first line stays in the list and status
    // stays -1.
    if (!lines.isEmpty() && CddbStatusCode(lines.first()) >= 0) {
        status = CddbStatusCode(lines.takeFirst());
    }
    TWebResults results;
    // The result is the index of the new release in results, or negative when the lines gave none.
    // That prints "release": null and still exits with 0.
    const int release = ParseXmcd(lines, key, results);
    auto text = [](const QString &s) { return s.toStdString(); };
    netprobe::Json head;
    head["status"] = status;
    if (release >= 0) {
        const TWebRelease &r = results.Releases()[size_t(release)];
        head["release"] = {{"key", text(r.Row.stext)}, {"genre", text(r.Row.t1)}, {"tracks", r.Children.size()}};
    } else {
        head["release"] = nullptr;
    }
    std::printf("%s\n", head.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    for (const auto &record : results.Records()) {
        netprobe::Json fields = netprobe::Json::object();
        for (const TTagField &field : record->Fields()) {
            // The fields become keys of one object, in the order they are met. An id that occurs
            // twice keeps its first place but shows the last value, unlike WebResultsJson, which
            // lists each field as a pair.
            fields[field.id.toStdString()] = text(field.value);
        }
        netprobe::Json line;
        line["record"] = fields;
        std::printf("%s\n", line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    }
    return 0;
}

} // namespace

NETPROBE_COMMAND("xmcd", xmcdCommand,
                 "xmcd FILE [--key KEY]: the release of a CDDB read answer; {status, release} then one {record} "
                 "a line");
