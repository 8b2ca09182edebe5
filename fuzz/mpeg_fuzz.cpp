// MPEG audio frame search and the stream values derived from it.

#include "metadata/metainfo.h"
#include "metadata/mpeg.h"
#include "metadata/toolkit/filestream.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TFileStream stream;
    stream.openBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    TMpgfmtInfo m;
    // The first byte picks a tag size at the end, as the reader set passes.
    const int64_t foot = size > 0 ? int64_t(data[0]) * 2 : 0;
    m.Locate(stream, SkipID3v2Tags(stream), foot);
    (void)m.BitRate();
    (void)m.Duration();
    (void)m.Vendor();
    (void)m.VersionStr();
    (void)m.ChannelMode();
    (void)m.Emphasis();
    (void)m.EncoderID();
    return 0;
}
