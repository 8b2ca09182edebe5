// Reads every MP4 file of a folder (make-corpus --count N --only m4a) a few
// times and reports files per second; with --write also times the rewrite
// of copies in a temporary folder.
//
//   mp4_bench FOLDER [ROUNDS] [--write]

#include "metadata/mp4.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

// Collects the MP4 files below a folder, parses each of them once per round with a fresh
// TMP4fmtInfo, and prints the throughput. With the write option it then copies them to a temporary
// folder, replaces the tags of each copy and counts the successful saves. The originals are only
// read.
int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: mp4_bench FOLDER [ROUNDS] [--write]\n");
        return 2;
    }
    // The write option may stand directly after the folder; the rounds are then the default 5.
    const int rounds = argc > 2 && std::strcmp(argv[2], "--write") != 0 ? std::atoi(argv[2]) : 5;
    const bool write = std::strcmp(argv[argc - 1], "--write") == 0;
    QStringList files;
    QDirIterator it(QString::fromLocal8Bit(argv[1]), {QStringLiteral("*.m4a"), QStringLiteral("*.mp4")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "no MP4 files\n");
        return 1;
    }
    QElapsedTimer t;
    t.start();
    int items = 0;
    for (int r = 0; r < rounds; ++r) {
        for (const QString &f : files) {
            TMP4fmtInfo info;
            info.LocateFile(f);
            // Adding up the items gives a printed figure that shows the files were really parsed.
            items += info.TagExCount();
        }
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    std::printf("read: %lld files in %.1f ms, %.0f files/s (%d items)\n", (long long)files.size() * rounds, ms,
                files.size() * rounds * 1000.0 / ms, items);
    if (write) {
        QTemporaryDir dir;
        QStringList copies;
        for (int i = 0; i < files.size(); ++i) {
            // Numbered names keep files of the same name from different subfolders apart.
            const QString c = dir.filePath(QString::number(i) + QStringLiteral(".m4a"));
            QFile::copy(files[i], c);
            copies << c;
        }
        // The clock restarts after the copying, so only loading, changing and saving are timed.
        t.restart();
        int ok = 0;
        for (const QString &c : copies) {
            TMP4fmtInfo info;
            info.LocateFile(c);
            info.ClearTag(false);
            info.SetValue(QStringLiteral("TITLE"), QStringLiteral("Benchmark title"));
            ok += info.SaveToFile(c) ? 1 : 0;
        }
        const double wms = double(t.nsecsElapsed()) / 1e6;
        std::printf("write: %d of %lld files in %.1f ms, %.2f ms per file\n", ok, (long long)copies.size(), wms,
                    wms / copies.size());
    }
    return 0;
}
