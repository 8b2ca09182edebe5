// The folder scan as the window runs it, without the window: the walk and the
// tag scan on their threads, the names and records installed into the file
// list on the main thread, and at the end the grouping and sorting the window
// does (its default settings: by artist, grouped by folder); what of it can
// be done ahead is done while the scan runs, as in the window. A 10 ms timer on
// the main thread measures the longest time the main thread was held (the gap
// between two ticks beyond their 10 ms); every event the main thread handles
// is timed too, and the longest one is named. Compare the time with
// scan_bench on the same folder, which only reads the files, on one thread,
// from a list made beforehand.
//
//   pipeline_bench FOLDER [ROUNDS]

#include "ui/main/core/busystate.h"
#include "ui/main/core/filelist.h"
#include "ui/main/core/fileworkers.h"
#include "ui/main/core/listport.h"
#include "ui/main/core/sortgroup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace {

// Times every event the main thread delivers.
class TimedApp : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        QElapsedTimer t;
        t.start();
        const double cpu0 = threadCpuNs();
        const int type = int(event->type());
        const char *name = receiver->metaObject()->className();
        const bool handled = QCoreApplication::notify(receiver, event);
        const qint64 ns = t.nsecsElapsed();
        if (ns > longestNs) {
            longestNs = ns;
            longestWhat = "event " + std::to_string(type) + " to " + name;
            longestEndedNs = since ? since->nsecsElapsed() : 0;
        }
        longestCpuNs = std::max(longestCpuNs, threadCpuNs() - cpu0);
        return handled;
    }
    static double threadCpuNs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
    }
    qint64 longestNs = 0;
    // When the longest event ended, from the start of the round.
    const QElapsedTimer *since = nullptr;
    qint64 longestEndedNs = 0;
    double longestCpuNs = 0; // the main thread's own processor time
    std::string longestWhat;
};

double cpuSeconds()
{
    struct rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long pageFaults()
{
    struct rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt + u.ru_majflt;
}

// Bytes handed out by the allocator, over all its arenas (the scan's thread
// allocates the records in an arena of its own).
size_t heapInUse()
{
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
}

} // namespace

int main(int argc, char **argv)
{
    TimedApp app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: pipeline_bench FOLDER [ROUNDS]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    qint64 best = -1;
    double bestCpu = 0;
    qint64 worstHold = 0;
    qint64 worstEvent = 0;
    std::string worstWhat;
    int files = 0;
    for (int r = 0; r <= rounds; ++r) { // round 0 warms the cache
        FileList list;
        FileListAdapter port(list);
        BusyState busy;
        FileWorkers workers(port, busy);
        ListOrder order(SortSettings(), 1);
        order.Settings().workPath = folder;
        // The end-of-scan sort runs as the window runs it for a big list:
        // a slice per event-loop turn.
        qint64 regroupNs = 0;
        qint64 longestStepNs = 0;
        int regroupSteps = 0;
        std::unique_ptr<RegroupJob> job;
        QTimer stepper;
        stepper.setSingleShot(true);
        stepper.setInterval(0);
        QEventLoop loop;
        QObject::connect(&stepper, &QTimer::timeout, [&] {
            QElapsedTimer t;
            t.start();
            const bool done = job->Step(std::chrono::milliseconds(15));
            regroupNs += t.nsecsElapsed();
            longestStepNs = std::max(longestStepNs, t.nsecsElapsed());
            ++regroupSteps;
            if (done) {
                loop.quit();
            } else {
                stepper.start();
            }
        });
        FileWorkerHooks hooks;
        // While the scan runs, the main thread readies what the end-of-scan
        // sort can make ahead, as the window does.
        qint64 sideNs = 0;
        hooks.scanSideWork = [&]() -> std::function<bool(std::chrono::nanoseconds)> {
            auto steps = RegroupPrepSteps(list, order.Settings());
            if (!steps) {
                return nullptr;
            }
            return [&sideNs, steps](std::chrono::nanoseconds budget) {
                QElapsedTimer t;
                t.start();
                const bool done = steps(budget);
                sideNs += t.nsecsElapsed();
                return done;
            };
        };
        hooks.scanFinished = [&] {
            job = order.StartRegroup(list);
            stepper.start();
        };
        workers.SetHooks(hooks);
        QElapsedTimer all;
        double mainCpu0 = 0;
        qint64 scanEndNs = 0;
        QObject::connect(&workers, &FileWorkers::scanFinished, &loop, [&] {
            scanEndNs = all.nsecsElapsed();
            if (!job) {
                loop.quit();
            }
        });
        qint64 walkNs = 0;
        double walkMainCpuNs = 0;
        QObject::connect(&workers, &FileWorkers::walkFinished, &loop, [&](bool scanning) {
            walkNs = all.nsecsElapsed();
            walkMainCpuNs = TimedApp::threadCpuNs() - mainCpu0;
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

        app.longestNs = 0;
        app.longestCpuNs = 0;
        app.longestWhat.clear();
        const size_t heap0 = heapInUse();
        const long faults0 = pageFaults();
        const double cpu0 = cpuSeconds();
        mainCpu0 = TimedApp::threadCpuNs();
        all.start();
        app.since = &all;
        sinceTick.start();
        ticker.start();
        workers.OpenFolder(folder, true);
        loop.exec();
        const qint64 ns = all.nsecsElapsed();
        const double cpu = cpuSeconds() - cpu0;
        const double mainCpuNs = TimedApp::threadCpuNs() - mainCpu0;
        const long faults = pageFaults() - faults0;
        ticker.stop();
        // Taken after the clock stops: the allocator's count walks every free
        // chunk of every arena, ten milliseconds on a list this size.
        const size_t heapAtEnd = heapInUse();
        files = list.Count();
        // Round 0's time is printed, not counted: its records land in fresh
        // memory, as in a program's first scan; later rounds reuse the pages
        // the round before gave back to the allocator. Its holds count: the
        // first scan is the one a user waits through.
        std::printf(
            "round %d%s: %d files in %.3f s (walk %.3f s, scan %.3f s, processor %.3f s, of it the main "
            "thread's %.3f s, %.3f s during the walk), main thread held at most %.1f ms; "
            "longest event %.1f ms (%s, ended at %.3f s), its processor time at most %.1f ms; end-of-scan sort "
            "%.1f ms in %d steps (the longest %.1f ms), readied during the scan in %.1f ms; %ld page faults, %.0f heap "
            "bytes per entry after the scan and sort\n",
            r, r == 0 ? " (warm-up, fresh memory)" : "", files, ns / 1e9, walkNs / 1e9, (scanEndNs - walkNs) / 1e9, cpu,
            mainCpuNs / 1e9, walkMainCpuNs / 1e9, hold / 1e6, app.longestNs / 1e6, app.longestWhat.c_str(),
            app.longestEndedNs / 1e9, app.longestCpuNs / 1e6, regroupNs / 1e6, regroupSteps, longestStepNs / 1e6,
            sideNs / 1e6, faults, files > 0 ? (double(heapAtEnd) - double(heap0)) / files : 0.0);
        worstHold = std::max(worstHold, hold);
        if (app.longestNs > worstEvent) {
            worstEvent = app.longestNs;
            worstWhat = app.longestWhat;
        }
        if (r != 0 && (best < 0 || ns < best)) {
            best = ns;
            bestCpu = cpu;
        }
    }
    std::printf("best: %d files in %.3f s (%.0f files/s, processor %.3f s); longest main-thread hold over all rounds "
                "(the warm-up too): "
                "%.1f ms; longest event %.1f ms (%s)\n",
                files, best / 1e9, files / (best / 1e9), bestCpu, worstHold / 1e6, worstEvent / 1e6, worstWhat.c_str());
    return 0;
}
