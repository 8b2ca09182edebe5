// Transformation scripts over many values: a plain script of a few actions,
// and a script whose expression backtracks without end (every search stops
// at the regular-expression engine's step limit). Processor time per value.
//
//   scripts_bench [VALUES]     (default 1000)

#include "metadata/metadata.h"
#include "script/settings.h"
#include "script/transform.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <ctime>
#include <memory>

namespace {

// Appends one enabled group to the global settings, then one item per find/replace pair. Items are
// tied to their group only by idx holding the group's id, so two scripts loaded together need
// different ids.
void AddScript(int id, std::initializer_list<std::pair<const char *, const char *>> actions, bool re)
{
    auto g = std::make_unique<TActGrp>();
    g->id = id;
    g->check = true;
    g->alias = QStringLiteral("bench %1").arg(id);
    g->target = QStringLiteral("--ALL");
    Settings().ActGroups.push_back(std::move(g));
    for (const auto &[find, replace] : actions) {
        auto a = std::make_unique<TActItem>();
        a->idx = id;
        a->re = re;
        a->str1 = QString::fromUtf8(find);
        a->str2 = QString::fromUtf8(replace);
        Settings().ActItems.push_back(std::move(a));
    }
}

// One empty md serves every call. std::clock counts processor time, so waiting is left out of the
// result, which is in seconds. An empty output is reported but doesn't stop the run.
double Run(int values, const QString &value)
{
    TMetaData md;
    const std::clock_t started = std::clock();
    for (int i = 0; i < values; ++i) {
        const QString out = ApplyTransformRules(value, QStringLiteral("TITLE"), &md);
        if (out.isEmpty()) {
            std::printf("unexpected empty result\n");
        }
    }
    return double(std::clock() - started) / CLOCKS_PER_SEC;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int values = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;

    AddScript(0, {{" feat. ", " ft. "}, {"  ", " "}, {"_", " "}}, false);
    // On the value below, the second pattern turns the leading "01." into "01 -".
    AddScript(1, {{"\\s+$", ""}, {"^(\\d+)\\.", "$1 -"}}, true);
    const double plain = Run(values, QStringLiteral("01. Some Artist feat. Other_Artist  - A Title  "));

    // Both lists must go: id 0 is used again below, and leftover items with idx 0 would carry the
    // new group's id.
    Settings().ActGroups.clear();
    Settings().ActItems.clear();
    AddScript(0, {{"^(a+)+$", "x"}}, true);
    // The final "!" rules out a match, yet 28 letters can be split into runs in 2^27 (134,217,728)
    // ways, which backtracking would try in turn.
    const double hostile = Run(values, QString(28, QLatin1Char('a')) + QLatin1Char('!'));

    std::printf("values                          %d\n", values);
    std::printf("plain scripts                   %.3f s  (%.1f us a value)\n", plain, plain * 1e6 / values);
    std::printf("catastrophic expression         %.3f s  (%.2f ms a value)\n", hostile, hostile * 1e3 / values);
    return 0;
}
