// The whole reader set over one file image, once for each format code.

#include "metadata/metainfo.h"
#include "metadata/toolkit/filestream.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const char *const codes[] = {"mp3", "mpp", "ogg", "ape", "aac", "ofr", "wv", "flac",
                                        "tta", "wav", "aif", "dsf", "dff", "mp4", "wma", ""};
    if (size < 1) {
        return 0;
    }
    // The first byte chooses the format, the rest is the file.
    const char *code = codes[data[0] % (sizeof(codes) / sizeof(codes[0]))];
    TFileStream stream;
    stream.openBytes(QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
    TMetaInfo info;
    info.LoadFromStream(stream, QString::fromLatin1(code));
    return 0;
}
