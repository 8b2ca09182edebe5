// Reads every Ogg and FLAC file of a folder (make-corpus --count N --only
// ogg,flac) a few times and reports files per second; with --write also
// times saving copies in a temporary folder (Ogg: whole rewrite; FLAC: in
// place when the padding allows).
//
//   vorbis_bench FOLDER [ROUNDS] [--write]

#include "metadata/flac.h"
#include "metadata/ogg.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

// The extension alone picks the reader, in any letter case; the other listed types all go to the
// Ogg one.
bool isFlac(const QString &f)
{
    return f.endsWith(QLatin1String(".flac"), Qt::CaseInsensitive);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: vorbis_bench FOLDER [ROUNDS] [--write]\n");
        return 2;
    }
    // The round count may be left out: "FOLDER --write" gives 5 rounds, "FOLDER 3 --write" gives
    // 3.
    const int rounds = argc > 2 && std::strcmp(argv[2], "--write") != 0 ? std::atoi(argv[2]) : 5;
    // Only the last argument is compared, so --write has to come at the end.
    const bool write = std::strcmp(argv[argc - 1], "--write") == 0;
    QStringList files;
    QDirIterator it(
        QString::fromLocal8Bit(argv[1]),
        {QStringLiteral("*.ogg"), QStringLiteral("*.opus"), QStringLiteral("*.spx"), QStringLiteral("*.flac")},
        QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "no Ogg or FLAC files\n");
        return 1;
    }
    // No warm-up comes first, so the first round's disk reads are part of the wall time.
    QElapsedTimer t;
    t.start();
    int comments = 0;
    for (int r = 0; r < rounds; ++r) {
        for (const QString &f : files) {
            if (isFlac(f)) {
                // A fresh object for each file, so nothing read from one carries over to the next.
                TFLACfmtInfo info;
                info.LocateFile(f);
                comments += info.Vorbis().Count();
            } else {
                TOGGfmtInfo info;
                info.LocateFile(f);
                comments += info.Vorbis().Count();
            }
        }
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    // Files are counted once per round, and so are the comments: 100 files in 5 rounds taking 250
    // ms print as 500 files and 2000 files/s.
    std::printf("read: %lld files in %.1f ms, %.0f files/s (%d comments)\n", (long long)files.size() * rounds, ms,
                files.size() * rounds * 1000.0 / ms, comments);
    if (write) {
        // The originals are only read; the copies vanish with dir at the end of this block.
        QTemporaryDir dir;
        QStringList copies;
        for (int i = 0; i < files.size(); ++i) {
            // The index keeps equal names from different subfolders apart, and the suffix stays
            // because isFlac chooses by it: files[3] named x.flac becomes 3.flac.
            const QString c = dir.filePath(QString::number(i) + QLatin1Char('.') + QFileInfo(files[i]).suffix());
            QFile::copy(files[i], c);
            copies << c;
        }
        // Restarted after the copying, so the time covers loading, changing and saving each copy.
        t.restart();
        int ok = 0;
        for (const QString &c : copies) {
            if (isFlac(c)) {
                TFLACfmtInfo info;
                info.LocateFile(c);
                info.Vorbis().SetValue(QStringLiteral("TITLE"), QStringLiteral("Benchmark title"));
                ok += info.SaveToFile(c, false) ? 1 : 0;
            } else {
                TOGGfmtInfo info;
                info.LocateFile(c);
                info.Vorbis().SetValue(QStringLiteral("TITLE"), QStringLiteral("Benchmark title"));
                ok += info.SaveToFile(c) ? 1 : 0;
            }
        }
        const double wms = double(t.nsecsElapsed()) / 1e6;
        // The average is over all copies, including those whose save failed.
        std::printf("write: %d of %lld files in %.1f ms, %.2f ms per file\n", ok, (long long)copies.size(), wms,
                    wms / copies.size());
    }
    return 0;
}
