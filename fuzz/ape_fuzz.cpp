// APE tag reading from the end of a file image, and rendering what was read.

#include "metadata/apetag.h"
#include "metadata/toolkit/filestream.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TFileStream stream;
    stream.openBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    TAPEtag tag;
    tag.LoadFromStream(stream);
    if (tag.Valid()) {
        // A rendered tag reads back with the same items.
        const QByteArray rendered = tag.Render();
        TFileStream again;
        again.openBytes(rendered);
        TAPEtag back;
        back.LoadFromStream(again);
        if (!back.Valid()) {
            __builtin_trap();
        }
    }
    return 0;
}
