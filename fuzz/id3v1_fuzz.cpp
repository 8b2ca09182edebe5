// ID3v1 block decoding, and the block found at the end of a file image.

#include "metadata/id3v1.h"
#include "metadata/toolkit/filestream.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TID3v1Tag tag;
    tag.Load(bytes);
    TFileStream stream;
    stream.openBytes(bytes);
    if (tag.LoadFromStream(stream)) {
        // What was read encodes again into one block.
        if (tag.Save().size() != TID3v1Tag::kBlockSize) {
            __builtin_trap();
        }
    }
    return 0;
}
