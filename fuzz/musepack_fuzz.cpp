// Feeds arbitrary bytes to the TMPPfmtInfo stream reader as a whole file.

#include "metadata/musepack.h"
#include "metadata/toolkit/filestream.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TFileStream buf;
    buf.openBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    TMPPfmtInfo r;
    r.Locate(buf);
    // Every derived value is computed; unsigned sums cannot overflow.
    volatile uint64_t sink =
        uint64_t(r.Duration()) + uint64_t(r.BitRate()) + uint64_t(r.SampleRate()) + uint64_t(r.Corrupted());
    (void)sink;
    return 0;
}
