// Changes the title of every supported file of a folder (and its subfolders)
// in place, ROUNDS times, alternating two titles: the first round shows the
// first save of fresh files, the later ones the steady state. Run it on a
// copy of a folder: it writes into every file.
//
// Each save is SaveMetaData on a record read through ReadMetaData, as the
// editor does. When the build found TagLib (pkg-config "taglib"), the same
// files are also saved through TagLib, interleaved round by round, and the
// ratio is printed with the page faults per file.
//
// The two titles differ in length, so that formats without padding (Ogg)
// rewrite the file; with --same-length they do not, and every format's save
// fits in place.
//
// Both libraries in one process share the C library's heap, whose trimming
// and mmap thresholds follow the sizes each of them frees: --taglib-only
// times TagLib alone, to be set beside a run with --no-taglib.
//
// Our saves run as the program runs them: with a pending-save folder set (a
// temporary folder of the bench's own, removed at the end), so that in-place
// saves keep their rollback records in the thread's journal there.
// --no-pending runs them without one, as a library user that sets none does
// (records beside each file).
//
//   save_bench FOLDER [ROUNDS] [--no-taglib | --taglib-only] [--same-length] [--no-pending]

#include "metadata/bridge/bridge.h"
#include "metadata/metadata.h"
#include "metadata/metainfo.h"
#include "metadata/toolkit/safefile.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sys/resource.h>

#ifdef MELODEX_BENCH_TAGLIB
#include <taglib/fileref.h>
#include <taglib/tag.h>
#endif

namespace {

struct Slot {
    int files = 0;
    int failed = 0;
    qint64 ns = 0;
    long faults = 0;
};

using PerType = std::map<QString, Slot>;

long minorFaults()
{
    struct rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt + u.ru_majflt;
}

template <typename SaveOne>
void timeRound(const QStringList &files, const QStringList &types, const QString &title, PerType &out, SaveOne saveOne)
{
    for (qsizetype i = 0; i < files.size(); ++i) {
        const long faults = minorFaults();
        QElapsedTimer one;
        one.start();
        const bool ok = saveOne(files[i], title);
        Slot &s = out[types[i]];
        s.ns += one.nsecsElapsed();
        s.faults += minorFaults() - faults;
        ++s.files;
        s.failed += ok ? 0 : 1;
    }
}

void printRound(int round, const PerType &ours, const PerType *theirs)
{
    std::printf("round %d%s\n", round + 1, round == 0 ? " (first save of each file)" : "");
    if (theirs) {
        std::printf("  %-5s %6s %7s  %10s %8s  %10s %8s  %6s\n", "code", "files", "failed", "us/file", "faults",
                    "TagLib", "faults", "ratio");
    } else {
        std::printf("  %-5s %6s %7s  %10s %8s\n", "code", "files", "failed", "us/file", "faults");
    }
    qint64 all = 0;
    for (const auto &[code, s] : ours) {
        all += s.ns;
        const double mine = s.ns / 1e3 / s.files;
        const double pf = double(s.faults) / s.files;
        const auto other = theirs ? theirs->find(code) : PerType::const_iterator();
        if (theirs && other != theirs->end()) {
            const double tl = other->second.ns / 1e3 / other->second.files;
            std::printf("  %-5s %6d %7d  %10.1f %8.1f  %10.1f %8.1f  %6.2f\n", qPrintable(code), s.files, s.failed,
                        mine, pf, tl, double(other->second.faults) / other->second.files, mine / tl);
        } else {
            std::printf("  %-5s %6d %7d  %10.1f %8.1f\n", qPrintable(code), s.files, s.failed, mine, pf);
        }
    }
    std::printf("  all: %.3f s\n", all / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: save_bench FOLDER [ROUNDS] [--no-taglib | --taglib-only] [--same-length] "
                             "[--no-pending]\n");
        return 2;
    }
    int rounds = 3;
    bool withTaglib = true;
    bool sameLength = false;
    bool taglibOnly = false;
    bool pending = true;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-taglib") == 0) {
            withTaglib = false;
        } else if (std::strcmp(argv[i], "--taglib-only") == 0) {
            taglibOnly = true;
        } else if (std::strcmp(argv[i], "--same-length") == 0) {
            sameLength = true;
        } else if (std::strcmp(argv[i], "--no-pending") == 0) {
            pending = false;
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
        std::fprintf(stderr, "save_bench: no supported files under %s\n", argv[1]);
        return 1;
    }
    QStringList types;
    for (const QString &f : files) {
        types << GetFileType(f);
    }

    auto saveOurs = [](const QString &f, const QString &title) {
        auto md = ReadMetaData(f, true);
        md->SetValue(QStringLiteral("TITLE"), title);
        return SaveMetaData(f, *md, false, true, false, nullptr);
    };
#ifdef MELODEX_BENCH_TAGLIB
    auto saveTaglib = [](const QString &f, const QString &title) {
        const QByteArray path = QFile::encodeName(f);
        TagLib::FileRef ref(path.constData(), false);
        if (ref.isNull() || !ref.tag()) {
            return false;
        }
        ref.tag()->setTitle(TagLib::String(title.toStdString(), TagLib::String::UTF8));
        return ref.save();
    };
#else
    (void)withTaglib;
    if (taglibOnly) {
        std::fprintf(stderr, "save_bench: built without TagLib\n");
        return 2;
    }
#endif

    QTemporaryDir pendingFolder;
    if (pending) {
        if (!pendingFolder.isValid()) {
            std::fprintf(stderr, "save_bench: no temporary folder for the pending saves\n");
            return 1;
        }
        RecoverPendingSaves(pendingFolder.path());
        SetPendingSaveFolder(pendingFolder.path());
    }

    std::printf("%lld files, %d rounds, %s\n", static_cast<long long>(files.size()), rounds,
                pending ? "pending-save folder set" : "no pending-save folder");
    int failed = 0;
    for (int r = 0; r < rounds; ++r) {
        // Two titles, so that every round changes the tag.
        const QString title = r % 2 == 0 ? QStringLiteral("Save bench title A")
                              : sameLength ? QStringLiteral("Save bench title B")
                                           : QStringLiteral("Save bench B");
        PerType ours;
#ifdef MELODEX_BENCH_TAGLIB
        if (taglibOnly) {
            timeRound(files, types, title, ours, saveTaglib);
            printRound(r, ours, nullptr);
            continue;
        }
#endif
        timeRound(files, types, title, ours, saveOurs);
        for (const auto &[code, s] : ours) {
            failed += s.failed;
        }
#ifdef MELODEX_BENCH_TAGLIB
        if (withTaglib) {
            PerType theirs;
            timeRound(files, types, title, theirs, saveTaglib);
            printRound(r, ours, &theirs);
            continue;
        }
#endif
        printRound(r, ours, nullptr);
    }
    return failed == 0 ? 0 : 1;
}
