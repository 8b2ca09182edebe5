// Feeds arbitrary bytes to the TDSDfmtInfo reader as a whole file.

#include "metadata/dsf.h"
#include "metadata/toolkit/filestream.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TFileStream buf;
    buf.openBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    TDSDfmtInfo r;
    r.Locate(buf);
    volatile uint64_t sink = uint64_t(r.GetDuration()) + r.GetBitrate() + uint64_t(r.GetFormat().size());
    (void)sink;
    return 0;
}
