// Renames FILES files (10,000 by default) in one folder and undoes it, the
// way a renamer run and its Undo do, next to a bare renameat2 loop over the
// same files in the same run. Rounds alternate the two, so that both see the
// same state of the machine; the times are processor time of this process
// (user + system) and wall time, per file, best round of each.
//
//   engine    FileOperationEx (move, collision names, undo entry) per file,
//             then the Undo replay (TUndoReplay, entry by entry)
//   + list    the same, each file's list entry renamed as the window does
//   bare      renameat2(RENAME_NOREPLACE) there and back
//
// The folder is a temporary one below FOLDER (default: the system's), on
// whatever file system that is.
//
//   tools_bench [FILES] [ROUNDS] [FOLDER]

#include "tools/fileops.h"
#include "tools/toolhost.h"
#include "tools/undoreplay.h"
#include "ui/main/core/busystate.h"
#include "ui/main/core/filelist.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <vector>

namespace {

struct Times {
    double cpu = 0; // seconds
    double wall = 0;
};

double clockOf(clockid_t id)
{
    timespec ts;
    clock_gettime(id, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

template <typename F> Times timed(F &&f)
{
    const double c0 = clockOf(CLOCK_PROCESS_CPUTIME_ID);
    const double w0 = clockOf(CLOCK_MONOTONIC);
    f();
    return {clockOf(CLOCK_PROCESS_CPUTIME_ID) - c0, clockOf(CLOCK_MONOTONIC) - w0};
}

Times best(const std::vector<Times> &all)
{
    Times b = all.front();
    for (const Times &t : all) {
        b.cpu = std::min(b.cpu, t.cpu);
        b.wall = std::min(b.wall, t.wall);
    }
    return b;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    QTemporaryDir dir(argc > 3 ? QString::fromLocal8Bit(argv[3]) + QStringLiteral("/tools-bench-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/tools-bench-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "tools_bench: cannot make a folder\n");
        return 1;
    }
    QStringList before, after;
    std::vector<QByteArray> beforeBytes, afterBytes;
    for (int i = 0; i < files; ++i) {
        before << dir.filePath(QStringLiteral("%1 - Track.mp3").arg(i, 5, 10, QLatin1Char('0')));
        after << dir.filePath(QStringLiteral("Artist - Title %1.mp3").arg(i, 5, 10, QLatin1Char('0')));
        beforeBytes.push_back(QFile::encodeName(before.back()));
        afterBytes.push_back(QFile::encodeName(after.back()));
        QFile f(before.back());
        f.open(QIODevice::WriteOnly);
        f.write("ID3");
    }

    BusyState busy;
    TMetaDataList undo;
    TToolHost host;
    host.busy = &busy;
    host.undo = &undo;
    FileList list;
    int failures = 0;

    auto engine = [&](bool withList, Times &renames, Times &undone) {
        if (withList) {
            list.Clear();
            list.ListFlood(before);
            host.updateListItem = [&](const QString &fn, const QString &newName, bool reread, bool passed) {
                return list.UpdateListItem(fn, newName, reread, passed) != NoEntry;
            };
        } else {
            host.updateListItem = nullptr;
        }
        TFileOpOptions o;
        o.undo = &undo;
        renames = timed([&] {
            for (int i = 0; i < files; ++i) {
                const TFileOpResult r =
                    FileOperationEx(before[i], after[i], FileOp::Move, FileOpFlags::RenamerFile, true, o);
                failures += !r.Ok();
                if (withList) {
                    list.UpdateListItem(before[i], r.finalName, false, r.Ok());
                }
            }
        });
        undone = timed([&] {
            TUndoReplay replay(host);
            replay.Start(false);
            while (replay.StepOnce()) {
            }
            failures += replay.Report().kept;
        });
    };
    auto bare = [&](Times &renames, Times &undone) {
        renames = timed([&] {
            for (int i = 0; i < files; ++i) {
                failures += renameat2(AT_FDCWD, beforeBytes[size_t(i)].constData(), AT_FDCWD,
                                      afterBytes[size_t(i)].constData(), RENAME_NOREPLACE) != 0;
            }
        });
        undone = timed([&] {
            for (int i = files - 1; i >= 0; --i) {
                failures += renameat2(AT_FDCWD, afterBytes[size_t(i)].constData(), AT_FDCWD,
                                      beforeBytes[size_t(i)].constData(), RENAME_NOREPLACE) != 0;
            }
        });
    };

    std::vector<Times> er, eu, lr, lu, br, bu;
    for (int round = 0; round < rounds; ++round) {
        Times r, u;
        bare(r, u);
        br.push_back(r);
        bu.push_back(u);
        engine(false, r, u);
        er.push_back(r);
        eu.push_back(u);
        engine(true, r, u);
        lr.push_back(r);
        lu.push_back(u);
    }
    if (failures) {
        std::fprintf(stderr, "tools_bench: %d operations failed\n", failures);
        return 1;
    }
    const double perFile = 1e6 / files;
    const Times b1 = best(br), b2 = best(bu), e1 = best(er), e2 = best(eu), l1 = best(lr), l2 = best(lu);
    std::printf("%d files, best of %d rounds, microseconds per file (processor / wall)\n", files, rounds);
    std::printf("%-10s %18s %18s %18s\n", "", "rename", "undo", "both");
    auto row = [&](const char *name, Times a, Times b) {
        std::printf("%-10s %8.2f / %7.2f %8.2f / %7.2f %8.2f / %7.2f\n", name, a.cpu * perFile, a.wall * perFile,
                    b.cpu * perFile, b.wall * perFile, (a.cpu + b.cpu) * perFile, (a.wall + b.wall) * perFile);
    };
    row("bare", b1, b2);
    row("engine", e1, e2);
    row("+ list", l1, l2);
    std::printf("engine / bare: %.2f (processor), %.2f (wall)\n", (e1.cpu + e2.cpu) / (b1.cpu + b2.cpu),
                (e1.wall + e2.wall) / (b1.wall + b2.wall));
    std::printf("+ list / bare: %.2f (processor), %.2f (wall)\n", (l1.cpu + l2.cpu) / (b1.cpu + b2.cpu),
                (l1.wall + l2.wall) / (b1.wall + b2.wall));
    return 0;
}
