// Reads every supported file of a folder (and its subfolders) the way the
// tag scan does: ReadMetaData with ignorePics set, one thread. The first
// round warms the cache; the best of the following rounds is reported.
//
// When the build found TagLib (pkg-config "taglib"), the same files are also
// read through TagLib in the same run, tags and audio properties, and the
// ratio of the two times is printed. The build never needs TagLib.
//
//   scan_bench FOLDER [ROUNDS] [--no-taglib]

#include "metadata/bridge/bridge.h"
#include "metadata/metainfo.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#ifdef MELODEX_BENCH_TAGLIB
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>
#endif

namespace {

struct Timing {
    qint64 best = -1;
    std::map<QString, std::pair<int, qint64>> perType; // code: files, ns (best round)
};

template <typename ReadOne>
Timing TimeRounds(const QStringList &files, const QStringList &types, int rounds, ReadOne readOne)
{
    Timing t;
    for (const QString &f : files) { // warm-up
        readOne(f);
    }
    for (int r = 0; r < rounds; ++r) {
        std::map<QString, std::pair<int, qint64>> perType;
        QElapsedTimer all;
        all.start();
        for (qsizetype i = 0; i < files.size(); ++i) {
            QElapsedTimer one;
            one.start();
            readOne(files[i]);
            auto &slot = perType[types[i]];
            ++slot.first;
            slot.second += one.nsecsElapsed();
        }
        const qint64 ns = all.nsecsElapsed();
        if (t.best < 0 || ns < t.best) {
            t.best = ns;
            t.perType = std::move(perType);
        }
    }
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: scan_bench FOLDER [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const bool withTaglib = !(argc > 3 && std::strcmp(argv[3], "--no-taglib") == 0);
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
    const Timing ours = TimeRounds(files, types, rounds, [&](const QString &f) {
        fields += ReadMetaData(f, true)->FieldsCount();
    });
    std::printf("%lld files, best of %d rounds: %.3f s, %.0f files/s\n", static_cast<long long>(files.size()), rounds,
                ours.best / 1e9, files.size() / (ours.best / 1e9));

#ifdef MELODEX_BENCH_TAGLIB
    if (!withTaglib) {
        return fields > 0 ? 0 : 1;
    }
    qint64 taglibFields = 0;
    std::map<QString, int> opened; // files TagLib could read, per code
    const Timing theirs = TimeRounds(files, types, rounds, [&](const QString &f) {
        const QByteArray path = QFile::encodeName(f);
        TagLib::FileRef ref(path.constData(), true, TagLib::AudioProperties::Average);
        if (!ref.isNull()) {
            ++opened[GetFileType(f)];
            taglibFields += static_cast<qint64>(ref.file()->properties().size());
            if (const auto *ap = ref.audioProperties()) {
                taglibFields += ap->lengthInMilliseconds() > 0 ? 0 : 1;
            }
        }
    });
    std::printf("TagLib: %.3f s, %.0f files/s; ours / TagLib = %.2f\n", theirs.best / 1e9,
                files.size() / (theirs.best / 1e9), static_cast<double>(ours.best) / theirs.best);
    // The warm-up and the rounds each count every file once.
    std::printf("  %-5s %6s  %10s  %10s  %6s  %s\n", "code", "files", "us/file", "TagLib", "ratio", "TagLib read");
    qint64 bothOurs = 0;
    qint64 bothTheirs = 0;
    for (const auto &[code, v] : ours.perType) {
        const auto other = theirs.perType.find(code);
        const double mine = v.second / 1e3 / v.first;
        const int read = opened[code] / (rounds + 1);
        if (other != theirs.perType.end()) {
            const double tl = other->second.second / 1e3 / other->second.first;
            std::printf("  %-5s %6d  %10.1f  %10.1f  %6.2f  %d\n", qPrintable(code), v.first, mine, tl, mine / tl, read);
            if (read == v.first) {
                bothOurs += v.second;
                bothTheirs += other->second.second;
            }
        }
    }
    if (bothTheirs > 0) {
        std::printf("formats TagLib reads whole: ours / TagLib = %.2f\n", static_cast<double>(bothOurs) / bothTheirs);
    }
#else
    (void)withTaglib;
    for (const auto &[code, v] : ours.perType) {
        std::printf("  %-5s %6d files  %8.1f us/file\n", qPrintable(code), v.first, v.second / 1e3 / v.first);
    }
#endif
    return fields > 0 ? 0 : 1;
}
