// Feeds arbitrary bytes to the TWAVfmtInfo reader as a whole file.

#include "metadata/toolkit/filestream.h"
#include "metadata/wav.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// Opens the input through a TFileStream, lets the reader locate its data there, then asks for
// derived values and three fields by name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TFileStream buf;
    buf.openBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    TWAVfmtInfo r;
    r.Locate(buf);
    // The volatile sum counts as a use, so the optimiser keeps the results.
    volatile uint64_t sink = uint64_t(r.GetDuration()) + r.GetBitrate() + uint64_t(r.GetFormat().size());
    for (const char *name : {"TITLE", "ARTIST", "COMMENT"}) {
        sink = sink + uint64_t(r.GetValue(QString::fromLatin1(name)).size());
    }
    (void)sink;
    return 0;
}
