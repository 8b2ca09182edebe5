// The file list widget with 100,000 rows, offscreen: a header click that
// sorts, a filter keystroke and select-all, each timed with the view's
// repaint, ungrouped and grouped by folder. The core's own share of a sort
// (the ListOrder command alone) is timed apart. Best of several runs; run by
// hand in a Release build:
//   QT_QPA_PLATFORM=offscreen ./listview_bench [rows] [runs]

#include "ui/main/core/language.h"
#include "ui/main/filelistview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {
// The process's processor time: on a shared machine it stays near what an
// idle one takes, where the wall clock does not.
double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
// Every call of BestOf overwrites this, so main copies it straight after each measurement.
double g_bestCpu = 0; // the processor time of the last BestOf's best run

// Times the step together with the drawing it causes, and leaves the preparation out. The view
// must be visible, or the repaint would draw nothing.
double BestOf(int runs, const std::function<void()> &prepare, const std::function<void()> &step, QWidget &view)
{
    double best = 1e18;
    for (int run = 0; run < runs; ++run) {
        prepare();
        // Events posted by the preparation are handled here, so they do not run inside the timed
        // part.
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        const double cpu = CpuMs();
        step();
        // The repaint draws at once, and the event loop then works off what the step posted, such
        // as updates of child widgets.
        view.repaint();
        QApplication::processEvents();
        const double wall = timer.nsecsElapsed() / 1e6;
        // The processor time kept belongs to the run with the best wall time; it is not a minimum
        // of its own.
        if (wall < best) {
            best = wall;
            g_bestCpu = CpuMs() - cpu;
        }
    }
    return best;
}

// Lists all names in one call, then installs a record for each entry under the id and version the
// entry holds at that moment.
void Fill(FileList &list, int rows)
{
    const char *words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
    QStringList names;
    names.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        names << QStringLiteral("/music/%1/track %2.mp3").arg(i / 12).arg(i);
    }
    list.ListFlood(names);
    const uint8_t stamp = CurrentReadStamp();
    for (int i = 0; i < rows; ++i) {
        const FileEntry &e = list.At(i);
        auto md = std::make_unique<TMetaData>();
        md->SetFileName(e.record->FileName());
        // Multiplying by 7 makes the title words run backwards while the artists run forwards: the
        // titles start alpha, hotel, golf, so the list is not in title order to begin with. Both
        // words are alpha exactly when the index is a multiple of 8.
        md->SetValue(QStringLiteral("TITLE"), QStringLiteral("%1 %2").arg(QLatin1String(words[(i * 7) % 8])).arg(i));
        md->SetValue(QStringLiteral("ARTIST"), QLatin1String(words[i % 8]));
        md->SetValue(QStringLiteral("ALBUM"), QStringLiteral("Album %1").arg(i / 12));
        md->SetValue(QStringLiteral("TRACK"), QString::number(i % 12 + 1));
        md->Size = 4000000 + i;
        md->Time = 200000 + i;
        md->_tag = stamp;
        list.InstallRecord(e.id, e.version, std::move(md));
    }
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Without buffering, each result appears as soon as it is measured.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    Language().Load(LanguageDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")),
                    QStringLiteral("English"), 1252);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    constexpr int kTitle = 4;

    // Declared before the view, which holds a pointer to it, so that the list is destroyed after
    // the view.
    FileList list;
    TListColumns columns;
    TFileListView view(columns, &list);
    view.resize(1400, 900);
    view.show();
    view.SetWorkPath(QStringLiteral("/music/"));
    QElapsedTimer fill;
    fill.start();
    Fill(list, rows);
    QApplication::processEvents();
    std::printf("%d rows listed and installed, as the walk and scan do, in %.0f ms\n", rows, fill.nsecsElapsed() / 1e6);

    for (int grouping : {GroupMode::None, GroupMode::Folder}) {
        // The setting takes effect with the Regroup that follows. The second pass works on the
        // same list and view, in whatever order the first one left them.
        view.Order().Settings().grouping = grouping;
        view.Regroup();
        std::printf("%s (%d rows on top):\n", grouping == GroupMode::None ? "ungrouped" : "grouped by folder",
                    view.Model().rowCount());
        const double sort = BestOf(runs, [] {}, [&] { view.HeaderClicked(kTitle); }, view);
        const double sortCpu = g_bestCpu;
        const double core = BestOf(
            runs, [] {},
            [&] {
                // The click goes straight to the order while the model's rebuilds are held. The
                // hold must be released within the step, or the measurements after it would run
                // against a held model.
                view.Model().HoldRebuilds(true);
                view.Order().HeaderClick(list, kTitle, {});
                view.Model().HoldRebuilds(false);
            },
            view);
        const double coreCpu = g_bestCpu;
        const double rebuild = BestOf(runs, [] {}, [&] { view.Model().Rebuild(); }, view);
        const double rebuildCpu = g_bestCpu;
        QElapsedTimer t;
        double selectCall = 0;
        // Each run first goes back to the shorter text, because setting a line edit to the text it
        // already has signals no change. Both texts fit the same rows, 12,500 of 100,000.
        const double filter = BestOf(
            runs, [&] { view.FilterEdit().setText(QStringLiteral("alph")); },
            [&] { view.FilterEdit().setText(QStringLiteral("alpha")); }, view);
        const double filterCpu = g_bestCpu;
        // Select-all is to cover the whole list, so the filter is emptied first. Events this posts
        // are handled before the next timed step.
        view.FilterEdit().clear();
        const double selectAll = BestOf(
            runs, [&] { view.Tree().clearSelection(); },
            [&] {
                // A second timer inside the step separates the call itself from the repaint and
                // events that BestOf adds.
                t.start();
                view.SelectAll();
                selectCall = t.nsecsElapsed() / 1e6;
            },
            view);
        const double selectCpu = g_bestCpu;
        std::printf("  header click sort: %.1f ms (the core's sort alone: %.1f ms; the rows rebuilt and drawn "
                    "alone: %.1f ms)\n  filter keystroke: %.1f ms\n  select all: %.1f ms (before drawing: %.1f ms)\n",
                    sort, core, rebuild, filter, selectAll, selectCall);
        std::printf("  processor time: sort %.1f ms (core %.1f, rows %.1f), filter %.1f ms, select all %.1f ms\n",
                    sortCpu, coreCpu, rebuildCpu, filterCpu, selectCpu);
        std::printf("  status after select all: %s\n", qPrintable(view.SelectionStatusText()));
    }
    return 0;
}
