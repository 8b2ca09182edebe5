// The file list on a big library: flooding names, installing read records,
// every kind of sort and grouping, the shuffle, and the resident memory per
// entry. One thread, as the main window does it.
//
//   list_bench [N] [FOLDER] [--only TEXT] [--runs R]
//
// N entries (default 100,000). Records are made like real ones (varied tag
// sets), or read from the audio files of FOLDER and repeated under new names
// until there are N. Each step runs several times on a shuffled list; the
// best and the median time are printed.

#include "metadata/bridge/bridge.h"
#include "metadata/metadata.h"
#include "metadata/metainfo.h"
#include "ui/main/core/filelist.h"
#include "ui/main/core/sortgroup.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Names are flooded into a FileList, the reads it then reports as pending are answered with
// prepared records, and a ListOrder over the same list is timed step by step. The records are
// either computed from an index or copied from samples read beforehand. Each pending read carries
// an id and a version, which go back with its record on installing. The sorting steps share one
// settings object, so each sets what it depends on before it runs. Memory is read before the list
// exists and again once the helper vectors are gone.
int runs = 5;

// Gives 0 where the status file or its line is absent, so the caller needs no error path.
long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // Searching backwards from position 0 can match only at the start of the line, which makes
        // this a prefix test.
        if (line.rfind("VmRSS:", 0) == 0) {
            // The number starts after the six characters of the label; strtol skips the padding
            // and stops at the unit.
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

// Named as a library is laid out: one folder per album (the album of
// madeRecord's tags) inside one per artist.
QString nameFor(int i)
{
    static const char *const exts[] = {"mp3", "flac", "m4a", "ogg", "opus", "wma", "wav", "ape"};
    // Neighbouring indexes fall in different albums, so albums are scattered over the flood order.
    // Entry 8010 becomes "/music/Artist 1/Album 1/03 Track title 8010.m4a". With 100,000 entries
    // an album gets 12 or 13 tracks.
    const int album = i % 8009;
    return QStringLiteral("/music/Artist %1/Album %2/%3 Track title %4.%5")
        .arg(album % 997)
        .arg(album)
        .arg(i % 14 + 1, 2, 10, QLatin1Char('0'))
        .arg(i)
        .arg(QLatin1String(exts[i % 8]));
}

// A record like one the reader gives: tag sets vary as among real files.
std::unique_ptr<TMetaData> madeRecord(const QString &name, int i)
{
    auto md = std::make_unique<TMetaData>();
    md->SetFileName(name);
    const int album = i % 8009;
    md->SetValue(QStringLiteral("TITLE"), QStringLiteral("Track title %1").arg(i));
    md->SetValue(QStringLiteral("ARTIST"), QStringLiteral("The Artist %1").arg(album % 997));
    // One record in eleven has no album, so sorting and grouping by album also meet the empty
    // value.
    if (i % 11 != 0) {
        md->SetValue(QStringLiteral("ALBUM"), QStringLiteral("Album Name %1 (Remastered)").arg(album));
    }
    // Track numbers come in several spellings: plain, "2/14" for index 1, "A3" for index 2, and a
    // plain number with the total in a field of its own. Sorting by track has to cope with the
    // mixture.
    switch (i % 5) {
    case 0:
        md->SetValue(QStringLiteral("TRACK"), QString::number(i % 14 + 1));
        break;
    case 1:
        md->SetValue(QStringLiteral("TRACK"), QStringLiteral("%1/14").arg(i % 14 + 1));
        break;
    case 2:
        md->SetValue(QStringLiteral("TRACK"), QStringLiteral("%1%2").arg(QChar(u'A' + i % 2)).arg(i % 7 + 1));
        break;
    default:
        md->SetValue(QStringLiteral("TRACK"), QString::number(i % 14 + 1));
        md->SetValue(QStringLiteral("TOTALTRACKS"), QStringLiteral("14"));
        break;
    }
    if (i % 3 == 0) {
        md->SetValue(QStringLiteral("DISC"), QString::number(i % 2 + 1));
    }
    if (i % 4 != 0) {
        md->SetValue(QStringLiteral("YEAR"), QString::number(1955 + album % 70));
        md->SetValue(QStringLiteral("GENRE"), QStringLiteral("Genre %1").arg(album % 40));
    }
    if (i % 6 == 0) {
        md->SetValue(QStringLiteral("ALBUMARTIST"), QStringLiteral("Various Artists"));
        md->SetValue(QStringLiteral("COMPOSER"), QStringLiteral("Composer %1").arg(i % 300));
    }
    if (i % 7 == 0) {
        md->SetValue(QStringLiteral("COMMENT"), QStringLiteral("Ripped from CD, checked with AccurateRip"));
        // Odd indexes get a fraction: record 7 has 67.5, record 14 has 74.
        md->SetValue(QStringLiteral("BPM"), QString::number(60 + i % 120) + (i % 2 ? QStringLiteral(".5") : QString()));
    }
    if (i % 9 == 0) {
        md->SetValue(QStringLiteral("ENCODEDBY"), QStringLiteral("Encoder 1.%1").arg(i % 10));
        md->SetValue(QStringLiteral("PUBLISHER"), QStringLiteral("Label %1").arg(i % 50));
        md->SetValue(QStringLiteral("ISRC"), QStringLiteral("GBAYE%1").arg(1000000 + i));
    }
    md->Tagver = i % 2 ? QStringLiteral("ID3v2.3") : QStringLiteral("FLAC");
    md->Codec = i % 2 ? QStringLiteral("MPEG 1 Layer III") : QStringLiteral("FLAC");
    md->Mode = i % 13 ? QStringLiteral("Stereo") : QStringLiteral("Joint Stereo");
    md->PicParam = i % 3 ? QStringLiteral("JPEG 500x500") : QString();
    // The product is taken before the remainder, which scatters the lengths between 30,000 and
    // 929,999: index 200 gives 713,800.
    md->Time = 30000 + int64_t(i) * 7919 % 900000;
    // The widening to 64 bits must come before the multiplication, since the product passes the
    // 32-bit range from index 20,506 on.
    md->Size = 500000 + int64_t(i) * 104729 % 60000000;
    md->Bitrate = 64 + i % 1400;
    md->Samplerate = i % 3 ? 44100 : 48000;
    md->Date = 40000.0 + double(i % 50000) / 7.0;
    // The same stamp is passed to PendingReads in main, so the records carry the value the list
    // was asked about.
    md->_tag = CurrentReadStamp();
    // As the reader leaves its records.
    md->Compact();
    return md;
}

// Walks the subfolders too and skips files whose type is not recognised. The result may be empty,
// which the caller has to check before using it.
std::vector<std::unique_ptr<TMetaData>> recordsFromFolder(const QString &folder)
{
    std::vector<std::unique_ptr<TMetaData>> out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!GetFileType(path).isEmpty()) {
            out.push_back(ReadMetaData(path, true));
        }
    }
    return out;
}

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// This thread's processor time in ms: less disturbed than the wall clock
// when the machine is shared.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Takes the vectors by value because it sorts them; they must not be empty. Wall and processor
// times are sorted separately, so the two best values may come from different runs. With an even
// number of runs the upper of the two middle values is the median. A best of 250 ms over 100,000
// entries prints as 2.50 us/entry.
void report(const char *what, std::vector<double> times, std::vector<double> cpu, int n)
{
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("%-34s best %8.1f ms  median %8.1f ms  cpu best %8.1f ms  (%.2f us/entry)\n", what, times.front(),
                times[times.size() / 2], cpu.front(), times.front() * 1000.0 / n);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // "--only TEXT" times just the steps whose name contains TEXT (for a profiler).
    QString only;
    std::vector<char *> args;
    for (int i = 1; i < argc; ++i) {
        // An option counts only when a value follows it, and the extra increment steps over that
        // value. Everything else is positional: the count first, then the folder.
        if (std::string(argv[i]) == "--only" && i + 1 < argc) {
            only = QString::fromLocal8Bit(argv[++i]);
        } else if (std::string(argv[i]) == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            args.push_back(argv[i]);
        }
    }
    // Text that is no number reads as 0 and is raised to 1, which keeps the later divisions by n
    // valid.
    const int n = !args.empty() ? std::max(1, std::atoi(args[0])) : 100000;
    const QString folder = args.size() > 1 ? QString::fromLocal8Bit(args[1]) : QString();

    std::vector<std::unique_ptr<TMetaData>> samples;
    if (!folder.isEmpty()) {
        samples = recordsFromFolder(folder);
        std::printf("%zu records read from %s\n", samples.size(), args[1]);
        // Stopping here also guarantees that the remainders by the sample count below never divide
        // by zero.
        if (samples.empty()) {
            return 1;
        }
    }

    // Taken after the samples are loaded, so their memory is not charged to the list.
    const long baseKiB = residentKiB();
    FileList list;
    std::vector<QString> names;
    names.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        names.push_back(samples.empty() ? nameFor(i)
                                        : QStringLiteral("/lib/%1/").arg(i / 1000) +
                                              samples[size_t(i) % samples.size()]->ShortName());
    }

    QElapsedTimer t;
    t.start();
    for (const QString &name : names) {
        list.ListFlood(name);
    }
    std::printf("%-34s %8.1f ms  (%d entries)\n", "flood names", ms(t), list.Count());

    // The scan's results, made beforehand: the bench times installing them.
    const uint8_t stamp = CurrentReadStamp();
    // Results are built in the order of this vector, because record i is installed under the id
    // and version of request i.
    const std::vector<ReadRequest> pending = list.PendingReads(stamp);
    std::vector<std::unique_ptr<TMetaData>> results;
    results.reserve(pending.size());
    for (size_t i = 0; i < pending.size(); ++i) {
        if (samples.empty()) {
            results.push_back(madeRecord(pending[i].fileName, int(i)));
        } else {
            // Copies the sample, since one sample may serve many entries, and then gives the copy
            // its own entry's name.
            auto md = std::make_unique<TMetaData>(*samples[i % samples.size()]);
            md->SetFileName(pending[i].fileName);
            results.push_back(std::move(md));
        }
    }
    t.restart();
    for (size_t i = 0; i < pending.size(); ++i) {
        list.InstallRecord(pending[i].id, pending[i].version, std::move(results[i]));
    }
    std::printf("%-34s %8.1f ms\n", "install read records", ms(t));
    // Clearing alone keeps the capacity, so both vectors are also shrunk before memory is read;
    // otherwise their buffers would count as the list's.
    results.clear();
    results.shrink_to_fit();
    names.clear();
    names.shrink_to_fit();
    const long listKiB = residentKiB();

    // Ids rather than positions are kept, in the list's order before any shuffle, and every
    // shuffle below is given this same set.
    std::vector<EntryId> all;
    for (int i = 0; i < list.Count(); ++i) {
        all.push_back(list.At(i).id);
    }
    ListOrder order(SortSettings(), 12345);
    SortSettings &s = order.Settings();
    s.workPath = QStringLiteral("/music/");
    s.columns.append(QStringLiteral("%artist% - %title%\tBoth\t0"));
    // The index is that of the column just appended, so it must be taken after the append.
    const int patternColumn = int(s.columns.size()) - 1;

    // Runs one named step and reports it, unless the name lacks the wanted text. Shuffling and
    // preparing come before the clocks start, so a run neither pays for them nor begins with the
    // order the previous run left.
    auto timeStep = [&](const char *what, const std::function<void()> &prepare, const std::function<void()> &step) {
        if (!only.isEmpty() && !QString::fromLatin1(what).contains(only)) {
            return;
        }
        std::vector<double> times;
        std::vector<double> cpu;
        for (int r = 0; r < runs; ++r) {
            order.Shuffle(list, all);
            prepare();
            const double c0 = cpuMs();
            t.restart();
            step();
            times.push_back(ms(t));
            cpu.push_back(cpuMs() - c0);
        }
        report(what, times, cpu, n);
    };
    // Returns a function that applies the settings later. Column and grouping are captured by
    // value because they are gone by then, while the settings are reached by reference. Setting
    // the order to ascending each time undoes the descending step.
    auto sortBy = [&](int column, int grouping) {
        return [&, column, grouping] {
            s.listSort = column;
            s.listSortOrder = 1;
            s.grouping = grouping;
        };
    };
    auto regroup = [&] { order.Regroup(list); };

    timeStep("sort by name", sortBy(ListColumn::FileName, GroupMode::None), regroup);
    timeStep(
        "sort by name, descending",
        [&] {
            // The second pair of parentheses calls the returned function at once; the direction
            // has to be changed after it, since it sets ascending.
            sortBy(ListColumn::FileName, GroupMode::None)();
            s.listSortOrder = -1;
        },
        regroup);
    timeStep("sort by track within album", sortBy(ListColumn::Album, GroupMode::None), regroup);
    timeStep("sort by track", sortBy(ListColumn::Track, GroupMode::None), regroup);
    timeStep("sort by date", sortBy(ListColumn::FileDate, GroupMode::None), regroup);
    timeStep("sort by artist (field column)", sortBy(ListColumn::Artist, GroupMode::None), regroup);
    timeStep("sort by pattern column", sortBy(patternColumn, GroupMode::None), regroup);
    timeStep("group by folder, sort by name", sortBy(ListColumn::FileName, GroupMode::Folder), regroup);
    timeStep(
        "group by album (%album%)",
        [&] {
            sortBy(ListColumn::Track, GroupMode::Custom)();
            // The pattern stays in the shared settings afterwards; the later steps choose other
            // group modes.
            s.groupingPattern = QStringLiteral("%album%");
        },
        regroup);
    timeStep("group by artist - year - album", sortBy(ListColumn::Album, GroupMode::ArtistYearAlbum), regroup);
    timeStep("group by auto bucket (length)", sortBy(ListColumn::Length, GroupMode::Automatic), regroup);
    timeStep(
        "shuffle", [] {}, [&] { order.Shuffle(list, all); });

    // This memory figure was read before any sorting, so what the sorts allocate is not in it. A
    // growth of 50,000 KiB over 100,000 entries would print as 512 bytes.
    std::printf("resident memory: %.0f bytes per entry (list of %d entries, %ld KiB)\n",
                double(listKiB - baseKiB) * 1024.0 / n, n, listKiB - baseKiB);
    return 0;
}
