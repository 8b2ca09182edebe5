// ASF header parser and header rebuilder on arbitrary bytes.

#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/filestream.h"
#include "metadata/wma.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView file(reinterpret_cast<const char *>(data), qsizetype(size));
    TWMAfmtInfo w;
    w.LocateInMemory(file);
    for (int i = 0; i < w.ExAttributeCount(); ++i) {
        w.IsFieldAttribute(i);
    }
    w.GetValue(QStringLiteral("TITLE"));
    w.GetValue(QStringLiteral("TRACK"));

    // The scan's read, which passes the tails of big pictures by.
    {
        TFileStream stream;
        stream.openBytes(QByteArray::fromRawData(file.data(), file.size()));
        TWMAfmtInfo scan;
        scan.PictureHeadsOnly = true;
        scan.Locate(stream);
    }

    // Rebuild the header as a save would, and read the result back.
    if (size >= 30) {
        const uint64_t hs = getU64le(file.data() + 16);
        if (hs >= 30 && hs <= size) {
            w.ClearTag(false);
            w.SetValue(QStringLiteral("TITLE"), QStringLiteral("t"));
            w.SetValue(QStringLiteral("GENRE"), QStringLiteral("Rock"));
            w.PictureUpdated = true;
            w.PrepareForSave();
            QByteArray fresh;
            if (w.BuildHeader(file.first(qsizetype(hs)), qsizetype(size - hs), fresh)) {
                fresh.append(file.sliced(qsizetype(hs)));
                TWMAfmtInfo again;
                again.LocateInMemory(fresh);
            }
        }
    }
    return 0;
}
