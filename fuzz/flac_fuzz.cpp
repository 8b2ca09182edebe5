// The FLAC reader over a file held in memory.

#include "metadata/flac.h"
#include "metadata/toolkit/filestream.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// Parses the input as a FLAC file and asks for the derived values only when Locate succeeds; a
// rejected input ends normally.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Wraps the input without copying it, so the bytes must outlive every read.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    TFileStream buf;
    buf.openBytes(bytes);
    TFLACfmtInfo flac;
    if (flac.Locate(buf)) {
        flac.Duration();
        flac.Ratio();
        flac.Valid();
    }
    return 0;
}
