// The Ogg reader over a file held in memory.

#include "metadata/ogg.h"
#include "metadata/toolkit/filestream.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    TFileStream buf;
    buf.openBytes(bytes);
    // Both ways of reading the comments: the whole packet, and the scan's
    // walk over the pages that passes a picture by.
    for (const bool headsOnly : {false, true}) {
        TOGGfmtInfo ogg;
        ogg.PictureHeadsOnly = headsOnly;
        if (ogg.Locate(buf)) {
            ogg.Duration();
            ogg.BitRate();
            ogg.Valid();
        }
    }
    return 0;
}
