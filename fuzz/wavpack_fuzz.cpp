// Feeds arbitrary bytes to the TWVfmtInfo stream reader as a whole file.

#include "metadata/toolkit/filestream.h"
#include "metadata/wavpack.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TFileStream buf;
    buf.openBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    // The end-tag size comes from other readers; any value must be safe.
    const int64_t tagSize = size > 0 ? int64_t(data[size - 1]) * 97 : 0;
    TWVfmtInfo r;
    r.Locate(buf, tagSize);
    // Every derived value is computed; unsigned sums cannot overflow.
    volatile uint64_t sink = uint64_t(r.Duration()) + uint64_t(r.Bitrate()) + uint64_t(r.ChannelMode().size());
    (void)sink;
    volatile double ratio = r.Ratio();
    (void)ratio;
    return 0;
}
