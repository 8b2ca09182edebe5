// Feeds arbitrary bytes to the TAACfmtInfo stream reader as a whole file.

#include "metadata/aac.h"
#include "metadata/toolkit/filestream.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TFileStream buf;
    buf.openBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    // The end-tag size comes from other readers; any value must be safe.
    const int64_t tagSize = size > 0 ? int64_t(data[size - 1]) * 97 : 0;
    TAACfmtInfo r;
    r.Locate(buf, tagSize);
    // Every derived value is computed; unsigned sums cannot overflow.
    volatile uint64_t sink = uint64_t(r.Duration()) + uint64_t(r.BitRate()) + uint64_t(r.Valid()) +
                             uint64_t(r.Profile().size()) + uint64_t(r.HeaderType().size()) +
                             uint64_t(r.MPEGVersion().size()) + uint64_t(r.BitRateType().size());
    (void)sink;
    return 0;
}
