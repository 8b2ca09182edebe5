#include "metadata/id3v2prefix.h"

#include "metadata/toolkit/filestream.h"
#include "metadata/toolkit/safefile.h"

namespace {

// Bytes before the end of a leading tag that the window read there takes
// along: the tag's padding, which its reader reads next.
constexpr int64_t kPaddingLead = 4096;

// Walks the ID3v2 tags at the start of a stream: where the last whole one
// ends, whether the header after it was cut short, and whether a declared
// size ran past the end. Each step moves at least 10 bytes, so it ends.
// Done once per open file: the stream keeps what it found.
const TFileStream::PrefixMemo &walkID3v2Prefix(const TFileStream &stream)
{
    TFileStream::PrefixMemo &w = stream.prefixMemo();
    if (w.known) {
        return w;
    }
    w = TFileStream::PrefixMemo();
    w.known = true;
    const int64_t size = stream.size();
    while (w.end < size) {
        char head[10];
        if (!stream.readNear(w.end, 10, head, w.end > 0 ? kPaddingLead : 0)) {
            w.shortHeader = stream.readUpTo(w.end, 3) == "ID3";
            break;
        }
        if (QByteArrayView(head, 3) != "ID3") {
            break;
        }
        // The size bytes are taken whole, as the writers of such files did.
        const auto b = [&](int i) { return int64_t(uint8_t(head[i])); };
        int64_t next = w.end + 10 + (b(6) << 21 | b(7) << 14 | b(8) << 7 | b(9));
        if (uint8_t(head[5]) & 0x10) {
            next += 10;
        }
        if (next > size) {
            w.overrun = true;
            break;
        }
        w.end = next;
    }
    return w;
}

} // namespace

int64_t SkipID3v2Tags(const TFileStream &stream)
{
    const TFileStream::PrefixMemo &w = walkID3v2Prefix(stream);
    return w.overrun || w.end >= stream.size() ? 0 : w.end;
}

int64_t ID3v2PrefixEnd(const TFileStream &stream, bool *cut)
{
    const TFileStream::PrefixMemo &w = walkID3v2Prefix(stream);
    if (cut) {
        *cut = w.shortHeader || w.overrun;
    }
    return w.end;
}

bool RemoveID3v2Prefix(const QString &fileName)
{
    int64_t start = 0;
    int64_t size = 0;
    {
        TFileStream stream;
        if (!stream.open(fileName)) {
            return false;
        }
        size = stream.size();
        start = SkipID3v2Tags(stream);
        if (start == 0) {
            // Nothing to cut, unless a tag is there that runs past the end.
            QByteArray head;
            return !(stream.readAt(0, 3, head) && head == "ID3");
        }
    }
    SafeRewrite rewrite(fileName);
    return rewrite.open() && rewrite.copyFrom(fileName, start, size - start) && rewrite.commit();
}
