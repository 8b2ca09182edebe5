// The file list widget with 100,000 rows, offscreen: a header click that
// sorts, a filter keystroke and select-all, each timed with the view's
// repaint. Best of several runs; run by hand in a Release build:
//   QT_QPA_PLATFORM=offscreen ./bench/listview_bench [rows] [runs]

#include "ui/main/core/language.h"
#include "ui/main/filelistview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {
double BestOf(int runs, const std::function<void()> &prepare, const std::function<void()> &step, QWidget &view)
{
    double best = 1e18;
    for (int run = 0; run < runs; ++run) {
        prepare();
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        step();
        view.repaint();
        QApplication::processEvents();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Language().Load(LanguageDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")),
                    QStringLiteral("English"), 1252);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    TListColumns columns;
    TFileListView view(columns);
    view.resize(1400, 900);
    view.show();
    const char *words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
    QElapsedTimer fill;
    fill.start();
    for (int i = 0; i < rows; ++i) {
        auto md = std::make_unique<TMetaData>();
        md->SetFileName(QStringLiteral("/music/%1/track %2.mp3").arg(i / 12).arg(i));
        md->SetValue(QStringLiteral("TITLE"), QStringLiteral("%1 %2").arg(QLatin1String(words[(i * 7) % 8])).arg(i));
        md->SetValue(QStringLiteral("ARTIST"), QLatin1String(words[i % 8]));
        md->SetValue(QStringLiteral("ALBUM"), QStringLiteral("Album %1").arg(i / 12));
        md->SetValue(QStringLiteral("TRACK"), QString::number(i % 12 + 1));
        md->Size = 4000000 + i;
        md->Time = 200000 + i;
        view.Model().AppendEntry(std::move(md));
    }
    std::printf("%d rows appended one by one in %.0f ms\n", rows, fill.nsecsElapsed() / 1e6);

    bool ascending = false;
    const double sort = BestOf(
        runs, [] {},
        [&] {
            view.HeaderClicked(4);
            ascending = !ascending;
        },
        view);
    const double filter = BestOf(
        runs, [&] { view.FilterEdit().setText(QStringLiteral("alph")); },
        [&] { view.FilterEdit().setText(QStringLiteral("alpha")); }, view);
    view.FilterEdit().clear();
    const double selectAll = BestOf(
        runs, [&] { view.Tree().clearSelection(); }, [&] { view.SelectAll(); }, view);

    std::printf("header click sort: %.1f ms\nfilter keystroke: %.1f ms\nselect all: %.1f ms\n", sort, filter,
                selectAll);
    std::printf("status after select all: %s\n", qPrintable(view.SelectionStatusText()));
    return 0;
}
