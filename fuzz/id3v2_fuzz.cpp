// Reads arbitrary bytes as an ID3v2 tag, writes the result back as 2.3 and
// 2.4 and reads that again: a tag this codec wrote must always read back
// whole.

#include "metadata/id3v2.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView in(reinterpret_cast<const char *>(data), qsizetype(size));
    TID3v2Tag tag;
    tag.ReadFromBuffer(in);
    if (!tag.Valid() || tag.Damaged()) {
        return 0;
    }
    for (uint8_t version : {uint8_t(3), uint8_t(4)}) {
        tag.SetVersionID(version);
        tag.SetTagEnc(version == 4 ? TE_UTF_8 : TE_UTF_16);
        QByteArray out;
        if (!tag.SaveToStream(in, out)) {
            continue;
        }
        TID3v2Tag again;
        if (!again.ReadFromBuffer(out) || !again.Valid() || again.Damaged()) {
            std::abort();
        }
    }
    return 0;
}
