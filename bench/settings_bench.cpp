// Loading a settings file: processor time and heap in use after the load,
// for files of 1, 4 and 16 MB (the largest read) in four shapes. Both should
// grow in proportion to the size, whatever the shape.

#include "ui/main/core/inifile.h"

#include <QByteArray>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

namespace {

constexpr int kRuns = 3;

// Joins piece(0), piece(1) and so on until size is reached, then cuts to exactly size bytes, so
// the last entry may be broken off midway. The 256 spare bytes leave room for the overshoot
// without reallocating. A piece must not be empty for good, or the loop would not end.
QByteArray Fill(qsizetype size, const std::function<QByteArray(qsizetype)> &piece)
{
    QByteArray out;
    out.reserve(size + 256);
    for (qsizetype i = 0; out.size() < size; ++i) {
        out += piece(i);
    }
    out.truncate(size);
    return out;
}

// Processor time of the whole process in milliseconds; only differences between two calls are
// used.
double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

} // namespace

int main()
{
    const struct {
        const char *name;
        std::function<QByteArray(qsizetype)> piece;
    } shapes[] = {
        {"one section, short entries", [](qsizetype i) { return "k" + QByteArray::number(i) + "=v\n"; }},
        {"a section per entry",
         [](qsizetype i) { return "[S" + QByteArray::number(i) + "]\nk=" + QByteArray::number(i) + "\n"; }},
        {"comments and blank lines", [](qsizetype) { return QByteArray("; note\n\n"); }},
        {"a history of long paths",
         [](qsizetype i) {
             return "Line" + QByteArray::number(i) + "=/music/" + QByteArray(80, 'a') + '/' + QByteArray::number(i) +
                    "/\n";
         }},
    };
    std::printf("%-28s %8s %10s %10s %10s\n", "shape", "MB", "cpu ms", "heap MB", "ms per MB");
    for (const auto &shape : shapes) {
        for (const qsizetype mb : {1, 4, 16}) {
            // The 16 MB input is one byte short of the full size: 16,777,215 bytes.
            QByteArray bytes = Fill(mb * 1024 * 1024 - (mb == 16 ? 1 : 0), shape.piece);
            // The history needs its section and count ahead of the entries. The 21 bytes put in
            // front push the end out, so the tail is cut again. The count of 999999 is far above
            // the number of lines that fit, even at 16 MB.
            if (std::string_view(shape.name).starts_with("a history")) {
                bytes.prepend("[Paths]\nLines=999999\n");
                bytes.truncate(mb * 1024 * 1024 - 1);
            }
            double best = 1e18;
            size_t heap = 0;
            for (int r = 0; r < kRuns; ++r) {
                // Taken before the object exists, so that its own allocation counts as well; ini
                // is still alive when the difference is read.
                const size_t before = mallinfo2().uordblks;
                auto ini = std::make_unique<TIniFile>();
                const double t0 = CpuMs();
                ini->LoadFromBytes(bytes);
                // Time keeps the fastest run, while heap keeps the last one.
                best = std::min(best, CpuMs() - t0);
                heap = mallinfo2().uordblks - before;
            }
            std::printf("%-28s %8lld %10.1f %10.1f %10.1f\n", shape.name, static_cast<long long>(mb), best,
                        double(heap) / (1024.0 * 1024.0), best / double(mb));
        }
    }
    return 0;
}
