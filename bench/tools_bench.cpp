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
// Then the renamer itself:
//
//   names     the new names of DRY records held in memory (100,000 by
//             default): the pattern, the scripts' pass over the fields,
//             sanitising and cutting, nothing else
//   dry run   the renamer's dry run over a list of DRY entries, the records
//             taken from the list as the window hands them over: names,
//             the existence test, a log row per file
//   real run  the renamer's real run over the FILES files (small tagged
//             MP3s): each file read, named, moved, its companion looked
//             for, its list entry renamed, its undo entry and log row made;
//             next to the bare loop over the same files
//
// The folder is a temporary one below FOLDER (default: the system's), on
// whatever file system that is.
//
//   tools_bench [FILES] [ROUNDS] [FOLDER] [DRY]

#include "metadata/bridge/bridge.h"
#include "tools/fileops.h"
#include "tools/renamer.h"
#include "tools/toolhost.h"
#include "tools/undoreplay.h"
#include "ui/main/core/busystate.h"
#include "ui/main/core/filelist.h"
#include "ui/main/core/resultslog.h"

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

// A small MP3: a few silent MPEG-1 layer III frames (128 kbit/s, 44.1 kHz).
QByteArray silentMpeg()
{
    QByteArray frame(417, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x90);
    frame[3] = char(0x64);
    return frame.repeated(8);
}

std::unique_ptr<TMetaData> taggedRecord(const QString &fileName, int i)
{
    auto md = std::make_unique<TMetaData>();
    md->SetFileName(fileName);
    md->SetValue(QStringLiteral("ARTIST"), QStringLiteral("Artist %1").arg(i % 97));
    md->SetValue(QStringLiteral("ALBUM"), QStringLiteral("Album %1").arg(i % 1013));
    md->SetValue(QStringLiteral("TITLE"), QStringLiteral("Title %1").arg(i));
    md->SetValue(QStringLiteral("TRACK"), QString::number(i % 20 + 1));
    md->SetValue(QStringLiteral("YEAR"), QStringLiteral("1999"));
    md->SetValue(QStringLiteral("GENRE"), QStringLiteral("Rock"));
    return md;
}

int renamerBench(const QString &folder, int files, int rounds, int dry)
{
    BusyState busy;
    int failures = 0;

    // Names and the dry run over records in memory.
    FileList list;
    {
        QStringList names;
        for (int i = 0; i < dry; ++i) {
            names << QStringLiteral("/nowhere/music/%1.mp3").arg(i, 6, 10, QLatin1Char('0'));
        }
        list.ListFlood(names);
        for (int i = 0; i < dry; ++i) {
            list.InstallRecord(list.At(i).id, list.At(i).version, taggedRecord(names[i], i));
        }
    }
    const QStringList patterns{QStringLiteral("%track%. %artist% - %title%"),
                               QStringLiteral("%artist%\\%album%\\%track%. %title%")};
    std::printf("\nrenamer, %d records in memory, best of %d rounds, seconds (processor / wall)\n", dry, rounds);
    std::printf("%-34s %18s %18s\n", "pattern", "names", "dry run");
    for (const QString &pattern : patterns) {
        std::vector<Times> names, runs;
        for (int round = 0; round < rounds; ++round) {
            const TRenamePattern compiled(pattern);
            names.push_back(timed([&] {
                for (int i = 0; i < dry; ++i) {
                    TMetaData md(list.Record(i));
                    failures += !compiled.Name(md).Ok();
                }
            }));
            ResultsLog log;
            TToolHost host;
            host.busy = &busy;
            host.log = &log;
            QStringList work;
            work.reserve(dry);
            for (int i = 0; i < dry; ++i) {
                work << list.Record(i).FileName();
            }
            TRenameOptions o;
            o.pattern = pattern;
            o.dryRun = true;
            o.workPath = QStringLiteral("/nowhere/music");
            o.readRecord = [&list](const QString &fn) {
                const EntryId id = list.FirstNamed(fn);
                const FileEntry *e = list.Find(id);
                return e ? std::make_unique<TMetaData>(*e->record) : std::unique_ptr<TMetaData>();
            };
            TRenamer renamer(host, work, o);
            runs.push_back(timed([&] {
                renamer.Start(false);
                while (renamer.StepOnce()) {
                }
            }));
            failures += log.RootCount() != dry;
        }
        const Times n = best(names), r = best(runs);
        std::printf("%-34s %8.3f / %7.3f %8.3f / %7.3f\n", qPrintable(pattern), n.cpu, n.wall, r.cpu, r.wall);
    }

    // The real run against the bare loop, on small tagged files.
    const QString sub = folder + QStringLiteral("/real");
    QDir().mkpath(sub);
    const QString model = sub + QStringLiteral("/model.mp3");
    {
        QFile f(model);
        f.open(QIODevice::WriteOnly);
        f.write(silentMpeg());
    }
    auto tags = taggedRecord(model, 7);
    if (!SaveMetaData(model, *tags, false, true, false)) {
        std::fprintf(stderr, "tools_bench: cannot tag the model file\n");
        return 1;
    }
    QFile modelFile(model);
    modelFile.open(QIODevice::ReadOnly);
    const QByteArray bytes = modelFile.readAll();
    modelFile.close();
    QFile::remove(model);
    QStringList before, after;
    std::vector<QByteArray> beforeBytes, afterBytes;
    for (int i = 0; i < files; ++i) {
        before << sub + QStringLiteral("/%1.mp3").arg(i, 5, 10, QLatin1Char('0'));
        // What the pattern below makes of it.
        after << sub + QStringLiteral("/Artist 7 - Title 7 (%1).mp3").arg(i, 5, 10, QLatin1Char('0'));
        beforeBytes.push_back(QFile::encodeName(before.back()));
        afterBytes.push_back(QFile::encodeName(after.back()));
        QFile f(before.back());
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    std::vector<Times> bare, real;
    for (int round = 0; round < rounds; ++round) {
        bare.push_back(timed([&] {
            for (int i = 0; i < files; ++i) {
                failures += renameat2(AT_FDCWD, beforeBytes[size_t(i)].constData(), AT_FDCWD,
                                      afterBytes[size_t(i)].constData(), RENAME_NOREPLACE) != 0;
            }
        }));
        for (int i = files - 1; i >= 0; --i) {
            failures += renameat2(AT_FDCWD, afterBytes[size_t(i)].constData(), AT_FDCWD,
                                  beforeBytes[size_t(i)].constData(), RENAME_NOREPLACE) != 0;
        }
        FileList files_;
        files_.ListFlood(before);
        ResultsLog log;
        TMetaDataList undo;
        TToolHost host;
        host.busy = &busy;
        host.log = &log;
        host.undo = &undo;
        host.updateListItem = [&](const QString &fn, const QString &newName, bool reread, bool passed) {
            return files_.UpdateListItem(fn, newName, reread, passed) != NoEntry;
        };
        TRenameOptions o;
        o.pattern = QStringLiteral("%artist% - %title% (%filename%)");
        o.workPath = sub;
        TRenamer renamer(host, before, o);
        real.push_back(timed([&] {
            renamer.Start(false);
            while (renamer.StepOnce()) {
            }
        }));
        failures += renamer.Report().renamed != files;
        TUndoReplay replay(host);
        replay.Start(false);
        while (replay.StepOnce()) {
        }
        failures += replay.Report().kept;
    }
    if (failures) {
        std::fprintf(stderr, "tools_bench: %d renamer steps failed\n", failures);
        return 1;
    }
    const double perFile = 1e6 / files;
    const Times b = best(bare), r = best(real);
    std::printf("\nrenamer real run, %d files, best of %d rounds, microseconds per file (processor / wall)\n", files,
                rounds);
    std::printf("%-10s %8.2f / %7.2f\n", "bare", b.cpu * perFile, b.wall * perFile);
    std::printf("%-10s %8.2f / %7.2f\n", "renamer", r.cpu * perFile, r.wall * perFile);
    std::printf("renamer / bare: %.2f (processor), %.2f (wall)\n", r.cpu / b.cpu, r.wall / b.wall);
    return 0;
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

    const int dry = argc > 4 ? std::max(1, atoi(argv[4])) : 100000;
    return renamerBench(dir.path(), files, rounds, dry);
}
