// Reads every supported file of a folder (and its subfolders) the way the
// tag scan does: ReadMetaData with ignorePics set, one thread. The first
// round warms the cache; the best of the following rounds is reported.
//
//   scan_bench FOLDER [ROUNDS]

#include "metadata/bridge/bridge.h"
#include "metadata/metainfo.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <map>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: scan_bench FOLDER [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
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
    std::map<QString, std::pair<int, qint64>> perType; // code: files, ns (last round)
    qint64 fields = 0;
    for (const QString &f : files) { // warm-up
        fields += ReadMetaData(f, true)->FieldsCount();
    }
    qint64 best = -1;
    for (int r = 0; r < rounds; ++r) {
        perType.clear();
        QElapsedTimer all;
        all.start();
        for (const QString &f : files) {
            QElapsedTimer one;
            one.start();
            const auto md = ReadMetaData(f, true);
            fields += md->FieldsCount();
            auto &slot = perType[GetFileType(f)];
            ++slot.first;
            slot.second += one.nsecsElapsed();
        }
        const qint64 ns = all.nsecsElapsed();
        if (best < 0 || ns < best) {
            best = ns;
        }
    }
    std::printf("%lld files, best of %d rounds: %.3f s, %.0f files/s\n", static_cast<long long>(files.size()), rounds,
                best / 1e9, files.size() / (best / 1e9));
    for (const auto &[code, v] : perType) {
        std::printf("  %-5s %6d files  %8.1f us/file\n", qPrintable(code), v.first, v.second / 1e3 / v.first);
    }
    return fields > 0 ? 0 : 1;
}
