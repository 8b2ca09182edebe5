// The MP4 reader and the in-memory rewrite on arbitrary bytes.

#include "metadata/mp4.h"
#include "metadata/toolkit/filestream.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// Parses the input as an MP4 file, reads its extra tags and genre, then clears the tags, sets two
// new values and rebuilds the file in memory from the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TFileStream source;
    source.openBytes(bytes);
    TMP4fmtInfo info;
    info.Locate(source);
    for (int i = 0; i < info.TagExCount(); ++i) {
        info.TagExString(i);
        info.NameExString(i);
        info.KindName(i);
    }
    info.GenreID();
    info.ClearTag(false);
    info.SetValue(QStringLiteral("TITLE"), QStringLiteral("fuzz"));
    info.SetValue(QStringLiteral("MOOD"), QStringLiteral("calm"));
    QByteArray out;
    // A refused save is an accepted outcome; only a rebuilt file is parsed again, and that result
    // is not compared.
    if (info.SaveToBuffer(bytes, out)) {
        TFileStream second;
        second.openBytes(out);
        TMP4fmtInfo check;
        check.Locate(second);
    }
    return 0;
}
