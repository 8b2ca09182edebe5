// Feeds arbitrary bytes to the TDSDIFFfmtInfo reader as a whole file.

#include "metadata/dsdiff.h"
#include "metadata/toolkit/filestream.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TFileStream buf;
    buf.openBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    TDSDIFFfmtInfo r;
    r.Locate(buf);
    volatile uint64_t sink = uint64_t(r.Duration()) + r.GetBitrate() + uint64_t(r.Format().size());
    (void)sink;
    return 0;
}
