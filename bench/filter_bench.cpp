// The file list's filter and row tree over a library of 100,000 records:
// a plain text over every field and the file name, a regular expression, a
// script expression, and the rows grouped by album. Best of several runs,
// since the machine may be shared.

#include "metadata/metadata.h"
#include "ui/main/core/filter.h"
#include "ui/main/core/rowtree.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Synthetic records are made once and kept in one vector, and the entries point into it, so the
// vector must outlive them and keep its size. Each measurement builds a filter from its options
// and hands it to RenderRows with those same entries, inside BestMs. Flat rows serve the filter
// texts, and the final measurement asks for a tree instead. Since the data depends only on the
// record's index, the printed counts can be compared between runs.
constexpr int kRows = 100000;
constexpr int kRuns = 7;

std::vector<TMetaData> Library()
{
    std::vector<TMetaData> rows(kRows);
    for (int i = 0; i < kRows; ++i) {
        TMetaData &md = rows[size_t(i)];
        // Twelve records share an album: record 4242 lands in album 353 as track 06. The last
        // album, 8333, holds just four.
        const int album = i / 12;
        md.SetFileName(QStringLiteral("/music/Artist %1/Album %2/%3 Title number %4.flac")
                           .arg(album % 997)
                           .arg(album)
                           .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                           .arg(i));
        md.SetValue(QStringLiteral("TITLE"), QStringLiteral("Title number %1").arg(i));
        md.SetValue(QStringLiteral("ARTIST"), QStringLiteral("The Artist %1").arg(album % 997));
        md.SetValue(QStringLiteral("ALBUM"), QStringLiteral("Album (Deluxe Edition) %1").arg(album));
        md.SetValue(QStringLiteral("ALBUMARTIST"), QStringLiteral("The Artist %1").arg(album % 997));
        md.SetValue(QStringLiteral("TRACK"), QString::number(i % 12 + 1));
        md.SetValue(QStringLiteral("TOTALTRACKS"), QStringLiteral("12"));
        md.SetValue(QStringLiteral("YEAR"), QString::number(1960 + album % 60));
        md.SetValue(QStringLiteral("GENRE"), i % 7 == 0 ? QStringLiteral("Live") : QStringLiteral("Rock"));
        md.SetValue(QStringLiteral("COMPOSER"), QStringLiteral("Composer %1").arg(i % 501));
        // One record in five gets a comment. 4242 is not a multiple of 5, so the text "tapes in
        // 4242" occurs only in the comments of 42420 and 42425.
        if (i % 5 == 0) {
            md.SetValue(QStringLiteral("COMMENT"), QStringLiteral("Remastered from the original tapes in %1").arg(i));
        }
        if (i % 50 == 0) {
            md.SetValue(QStringLiteral("LYRICS"), QStringLiteral("la la la ").repeated(200));
        }
        md.Time = 180000 + i;
        md.Size = 30000000 + i;
        md._idx = i;
    }
    return rows;
}

// The start value is larger than any real time, so the first run replaces it.
double BestMs(const std::function<void()> &run)
{
    double best = 1e18;
    for (int r = 0; r < kRuns; ++r) {
        QElapsedTimer t;
        t.start();
        run();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

// The row count leaves the timed lambda by reference, and -1 marks a filter that gave no rows
// object.
void TimeFilter(const TEntryRecords &entries, const char *label, const TFilterOptions &options)
{
    int shown = 0;
    const double ms = BestMs([&] {
        // The filter is built once per rebuild, as the list does.
        const auto rows = RenderRows(TFileFilter(options), entries, false);
        shown = rows ? rows->FileRowCount() : -1;
    });
    std::printf("%-44s %8.1f ms  (%d of %d shown)\n", label, ms, shown, kRows);
}

} // namespace

int main()
{
    std::vector<TMetaData> rows = Library();
    TEntryRecords entries;
    for (int i = 0; i < kRows; ++i) {
        // The group key must be set before the tree is rendered; with the album as key there are
        // 8,334 distinct ones.
        rows[size_t(i)]._grp = rows[size_t(i)].GetValue(u"ALBUM");
        entries.emplace_back(i, &rows[size_t(i)]);
    }

    TFilterOptions plain;
    plain.text = QStringLiteral("tapes in 4242");
    TimeFilter(entries, "plain text \"tapes in 4242\" over --ALL", plain);

    TFilterOptions miss;
    miss.text = QStringLiteral("zebra");
    TimeFilter(entries, "plain text \"zebra\" over --ALL (no match)", miss);

    TFilterOptions words = miss;
    // The genre Live is on 14,286 records, one in seven.
    words.text = QStringLiteral("live");
    words.wholeWords = true;
    TimeFilter(entries, "whole word \"live\" over --ALL", words);

    TFilterOptions regex;
    // Exactly 10,000 titles end in the digit 7, one in ten.
    regex.text = QStringLiteral("^Title number \\d*7$");
    regex.regex = true;
    TimeFilter(entries, "regex \"^Title number \\d*7$\" over --ALL", regex);

    TFilterOptions script;
    script.text = QStringLiteral("$if(%comment%,x,)");
    TimeFilter(entries, "script \"$if(%comment%,x,)\"", script);

    TFilterOptions field;
    field.text = QStringLiteral("%year%");
    TimeFilter(entries, "script \"%year%\"", field);

    int groups = 0;
    const double ms = BestMs([&] {
        const auto tree = RenderRows(TFileFilter(TFilterOptions{}), entries, true);
        groups = tree->TopCount();
        // The rebuild ends by finding the current file's row.
        (void)tree->Locate(kRows / 2);
    });
    std::printf("%-44s %8.1f ms  (%d groups)\n", "row tree grouped by album (no filter)", ms, groups);
    return 0;
}
