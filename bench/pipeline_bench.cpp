// The folder scan as the window runs it, without the window: the walk and the
// tag scan on their threads, the names and records installed into a file
// list on the main thread. A 10 ms timer on the main thread measures the
// longest time the main thread was held (the gap between two ticks beyond
// their 10 ms). Compare the time with scan_bench on the same folder, which
// only reads the files, on one thread, from a list made beforehand.
//
//   pipeline_bench FOLDER [ROUNDS]

#include "metadata/metainfo.h"
#include "ui/main/core/busystate.h"
#include "ui/main/core/fileworkers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A list with ids and versions, as the window's keeps them.
class BenchList : public FileListPort {
public:
    struct Entry {
        uint64_t id;
        uint64_t version;
        std::unique_ptr<TMetaData> record;
    };
    int Count() const override { return int(entries_.size()); }
    int ListFlood(const QStringList &names) override
    {
        for (const QString &n : names) {
            if (GetFileType(n).isEmpty()) {
                continue;
            }
            auto md = std::make_unique<TMetaData>();
            md->SetFileName(n);
            positions_.insert(nextId_, int(entries_.size()));
            entries_.push_back({nextId_++, 1, std::move(md)});
        }
        return Count();
    }
    std::vector<ScanJob> PendingReads() const override
    {
        std::vector<ScanJob> jobs;
        jobs.reserve(entries_.size());
        for (const Entry &e : entries_) {
            if (e.record->_tag == 0) {
                jobs.push_back({e.id, e.version, e.record->FileName()});
            }
        }
        return jobs;
    }
    void ResetReadStamps() override
    {
        for (Entry &e : entries_) {
            e.record->_tag = 0;
        }
    }
    bool InstallRecord(uint64_t id, uint64_t version, std::unique_ptr<TMetaData> record) override
    {
        const auto it = positions_.constFind(id);
        if (it == positions_.constEnd() || entries_[size_t(*it)].version != version) {
            return false;
        }
        Entry &e = entries_[size_t(*it)];
        e.record = std::move(record);
        ++e.version;
        return true;
    }
    void Clear() override
    {
        entries_.clear();
        positions_.clear();
    }

private:
    std::vector<Entry> entries_;
    QHash<uint64_t, int> positions_;
    uint64_t nextId_ = 1;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: pipeline_bench FOLDER [ROUNDS]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    qint64 best = -1;
    qint64 worstHold = 0;
    int files = 0;
    for (int r = 0; r <= rounds; ++r) { // round 0 warms the cache
        BenchList list;
        BusyState busy;
        FileWorkers workers(list, busy);
        QEventLoop loop;
        QElapsedTimer all;
        QObject::connect(&workers, &FileWorkers::scanFinished, &loop, &QEventLoop::quit);
        qint64 walkNs = 0;
        QObject::connect(&workers, &FileWorkers::walkFinished, &loop, [&](bool scanning) {
            walkNs = all.nsecsElapsed();
            if (!scanning) {
                loop.quit();
            }
        });

        QElapsedTimer sinceTick;
        qint64 hold = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            hold = std::max(hold, sinceTick.nsecsElapsed() - 10'000'000);
            sinceTick.restart();
        });

        all.start();
        sinceTick.start();
        ticker.start();
        workers.OpenFolder(folder, true);
        loop.exec();
        const qint64 ns = all.nsecsElapsed();
        ticker.stop();
        files = list.Count();
        if (r == 0) {
            continue;
        }
        std::printf("round %d: %d files in %.3f s (walk %.3f s), main thread held at most %.1f ms\n", r, files,
                    ns / 1e9, walkNs / 1e9, hold / 1e6);
        if (best < 0 || ns < best) {
            best = ns;
        }
        worstHold = std::max(worstHold, hold);
    }
    std::printf("best: %d files in %.3f s (%.0f files/s); longest main-thread hold over all rounds: %.1f ms\n", files,
                best / 1e9, files / (best / 1e9), worstHold / 1e6);
    return 0;
}
