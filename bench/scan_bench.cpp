// Reads every supported file of a folder (and its subfolders) the way the
// tag scan does: ReadMetaData with ignorePics set, one thread. A first pass
// warms the cache; then ROUNDS rounds follow, and the median round of each
// format is reported, with the page faults per file.
//
// When the build found TagLib (pkg-config "taglib"), the same files are also
// read through TagLib, tags and audio properties, round by round in turn
// with ours, and the ratio of the two times is printed. The build never
// needs TagLib.
//
// With --reads N the files are read over and over (ours only) until N reads
// are done, and the resident size is printed after 100 reads and at the end:
// a scan of a big library must not grow with it.
//
//   scan_bench FOLDER [ROUNDS] [--no-taglib] [--reads N]

#include "metadata/bridge/bridge.h"
#include "metadata/metainfo.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sys/resource.h>
#include <vector>

#ifdef MELODEX_BENCH_TAGLIB
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>
#endif

namespace {

long pageFaults()
{
    struct rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt + u.ru_majflt;
}

long residentKB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

struct Slot {
    int files = 0;
    std::vector<qint64> ns;   // per round
    std::vector<long> faults; // per round
};
using PerType = std::map<QString, Slot>;

template <typename ReadOne>
void timeRound(const QStringList &files, const QStringList &types, PerType &out, ReadOne readOne)
{
    std::map<QString, std::pair<qint64, long>> round;
    std::map<QString, int> counts;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const long faults = pageFaults();
        QElapsedTimer one;
        one.start();
        readOne(files[i]);
        auto &slot = round[types[i]];
        slot.first += one.nsecsElapsed();
        slot.second += pageFaults() - faults;
        ++counts[types[i]];
    }
    for (const auto &[code, v] : round) {
        Slot &s = out[code];
        s.files = counts[code];
        s.ns.push_back(v.first);
        s.faults.push_back(v.second);
    }
}

template <typename T> T median(std::vector<T> v)
{
    if (v.empty()) {
        return T();
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: scan_bench FOLDER [ROUNDS] [--no-taglib] [--reads N]\n");
        return 2;
    }
    int rounds = 5;
    bool withTaglib = true;
    long reads = 0;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-taglib") == 0) {
            withTaglib = false;
        } else if (std::strcmp(argv[i], "--reads") == 0 && i + 1 < argc) {
            reads = std::atol(argv[++i]);
        } else {
            rounds = std::max(1, std::atoi(argv[i]));
        }
    }
    QStringList files;
    QDirIterator it(QString::fromLocal8Bit(argv[1]), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (!GetFileType(f).isEmpty()) {
            files << f;
        }
    }
    files.sort();
    if (files.isEmpty()) {
        std::fprintf(stderr, "scan_bench: no supported files under %s\n", argv[1]);
        return 1;
    }
    QStringList types;
    for (const QString &f : files) {
        types << GetFileType(f);
    }

    qint64 fields = 0;
    const auto readOurs = [&](const QString &f) { fields += ReadMetaData(f, true)->FieldsCount(); };

    if (reads > 0) {
        long done = 0;
        long at100 = -1;
        QElapsedTimer all;
        all.start();
        while (done < reads) {
            for (const QString &f : files) {
                readOurs(f);
                if (++done == 100) {
                    at100 = residentKB();
                }
                if (done >= reads) {
                    break;
                }
            }
        }
        std::printf("%ld reads of %lld files in %.1f s: resident %ld KB after 100 reads, %ld KB after %ld\n", done,
                    static_cast<long long>(files.size()), all.nsecsElapsed() / 1e9, at100, residentKB(), done);
        return fields > 0 ? 0 : 1;
    }

#ifdef MELODEX_BENCH_TAGLIB
    qint64 taglibFields = 0;
    std::map<QString, int> opened; // files TagLib could read, per code (last round)
    const auto readTaglib = [&](const QString &f) {
        const QByteArray path = QFile::encodeName(f);
        TagLib::FileRef ref(path.constData(), true, TagLib::AudioProperties::Average);
        if (!ref.isNull()) {
            ++opened[GetFileType(f)];
            taglibFields += static_cast<qint64>(ref.file()->properties().size());
            if (const auto *ap = ref.audioProperties()) {
                taglibFields += ap->lengthInMilliseconds() > 0 ? 0 : 1;
            }
        }
    };
#endif

    // Warm-up: every file once through each reader.
    for (const QString &f : files) {
        readOurs(f);
    }
#ifdef MELODEX_BENCH_TAGLIB
    if (withTaglib) {
        for (const QString &f : files) {
            readTaglib(f);
        }
    }
#endif
    PerType ours;
    PerType theirs;
    for (int r = 0; r < rounds; ++r) {
        timeRound(files, types, ours, readOurs);
#ifdef MELODEX_BENCH_TAGLIB
        if (withTaglib) {
            opened.clear();
            timeRound(files, types, theirs, readTaglib);
        }
#endif
    }
    std::printf("%lld files, %d rounds, median round per format\n", static_cast<long long>(files.size()), rounds);
    std::printf("  %-5s %6s  %10s %8s  %10s %8s  %6s\n", "code", "files", "us/file", "faults", "TagLib", "faults",
                "ratio");
    for (const auto &[code, s] : ours) {
        const double mine = median(s.ns) / 1e3 / s.files;
        const double pf = double(median(s.faults)) / s.files;
        const auto other = theirs.find(code);
        if (other != theirs.end()) {
            const Slot &t = other->second;
            const double tl = median(t.ns) / 1e3 / t.files;
            std::printf("  %-5s %6d  %10.1f %8.1f  %10.1f %8.1f  %6.2f\n", qPrintable(code), s.files, mine, pf, tl,
                        double(median(t.faults)) / t.files, mine / tl);
        } else {
            std::printf("  %-5s %6d  %10.1f %8.1f\n", qPrintable(code), s.files, mine, pf);
        }
    }
#ifdef MELODEX_BENCH_TAGLIB
    for (const auto &[code, n] : opened) {
        if (n != ours[code].files) {
            std::printf("  (TagLib read %d of the %d %s files)\n", n, ours[code].files, qPrintable(code));
        }
    }
#else
    (void)withTaglib;
#endif
    return fields > 0 ? 0 : 1;
}
