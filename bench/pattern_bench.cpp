// Pattern expansion as the list's pattern columns and grouping use it: one
// call per row over a library of records, nothing cached between calls.

#include "metadata/metadata.h"
#include "script/pattern.h"
#include "script/settings.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <vector>

// Builds a set of records in memory, then expands each of several patterns once for every record
// and prints the total and the time per row. The patterns range from two plain fields to nested
// functions. Expansion starts from the pattern text on each call, so parsing it is part of the
// measured time.
int main()
{
    constexpr int kRows = 20000;
    std::vector<TMetaData> rows(kRows);
    for (int i = 0; i < kRows; ++i) {
        TMetaData &md = rows[size_t(i)];
        md.SetFileName(QStringLiteral("/music/Artist %1/Album %2/%3 Title.flac").arg(i % 97).arg(i % 13).arg(i));
        md.SetValue(QStringLiteral("ARTIST"), QStringLiteral("The Artist %1").arg(i % 97));
        md.SetValue(QStringLiteral("ALBUM"), QStringLiteral("Album (Deluxe) %1").arg(i % 13));
        md.SetValue(QStringLiteral("TITLE"), QStringLiteral("Title number %1").arg(i));
        // Tracks run from 1 to 20, so the comparison with 10 in the last pattern splits the
        // records into equal halves.
        md.SetValue(QStringLiteral("TRACK"), QString::number(i % 20 + 1));
        // Every third record has no year, which gives the bracketed part of the second pattern
        // both cases: record 0 lacks it, record 1 has 1961.
        if (i % 3 != 0) {
            md.SetValue(QStringLiteral("YEAR"), QString::number(1960 + i % 60));
        }
        md.Time = 180000 + i;
        md.Size = 30000000 + i;
        md._idx = i;
    }
    const char *const patterns[] = {
        "%artist% - %title%",
        "[(%year%) ]%album%/%track% %title%",
        "$swapprefix(%artist%)/$cutmix(%album%)/$num(%track%,2) $caps(%title%)",
        "%foldername2%/%filename%%fileext% %_length% %_filesize%",
        "$if($greater(%track%,10),$upper($left(%title%,5)),$lower($right(%title%,5)))",
    };
    for (const char *p : patterns) {
        const QString pattern = QString::fromUtf8(p);
        QElapsedTimer timer;
        timer.start();
        // The summed lengths use every result and are printed, and a changed sum reveals changed
        // expansion.
        qsizetype total = 0;
        for (const TMetaData &md : rows) {
            total += ExpandPattern(pattern, md).size();
        }
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        std::printf("%-75s %8.1f ms for %d rows (%.2f us/row, %lld chars)\n", p, ms, kRows, ms * 1000 / kRows,
                    static_cast<long long>(total));
    }
    return 0;
}
