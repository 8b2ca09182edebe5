#include "metadata/id3v2prefix.h"

#include "metadata/mpeg.h"
#include "metadata/toolkit/filestream.h"
#include "metadata/toolkit/safefile.h"

#include <algorithm>
#include <cstring>

namespace {

// The first bytes of what may follow a leading tag: another tag, the end
// tags of a file that is nothing but tags, or a stream of a format that may
// carry a leading tag.
constexpr const char *kNextBlocks[] = {"ID3", "TAG", "APETAGEX", "fLaC", "OggS", "RIFF", "RF64", "FORM", "MAC ",
                                       "wvpk", "TTA1", "MPCK", "MP+", "OFR ", "DSD ", "FRM8", "ADIF"};

// Whether Bytes (the first bytes at a place, up to 8) begin a tag or a
// stream; At End, the place is the end of the stream.
bool beginsNextBlock(QByteArrayView bytes, bool atEnd)
{
    if (atEnd) {
        return true;
    }
    const auto *b = reinterpret_cast<const uint8_t *>(bytes.data());
    // An MPEG audio frame header, or an ADTS one (twelve bits of sync, layer 0).
    if (bytes.size() >= 4 && (TMpgfmtInfo::IsMpegFrameHeader(b) || (b[0] == 0xFF && (b[1] & 0xF6) == 0xF0))) {
        return true;
    }
    for (const char *sig : kNextBlocks) {
        if (bytes.startsWith(QByteArrayView(sig))) {
            return true;
        }
    }
    return false;
}

// The body size of the header Head, asking Peek(position, out) for the first
// bytes (up to 8) at a position relative to the tag's start; Available is the
// room from the tag's start to the end of the stream.
template <typename Peek>
int64_t bodySizeOf(const char *head, int64_t available, const Peek &peek)
{
    const auto b = [&](int i) { return uint32_t(uint8_t(head[i])); };
    const int64_t syncsafe = int64_t((b(6) & 0x7F) << 21 | (b(7) & 0x7F) << 14 | (b(8) & 0x7F) << 7 | (b(9) & 0x7F));
    if (((b(6) | b(7) | b(8) | b(9)) & 0x80) == 0) {
        return syncsafe;
    }
    const int64_t readings[] = {
        syncsafe,
        int64_t(b(6) << 24 | b(7) << 16 | b(8) << 8 | b(9)),
        int64_t(b(6) << 21 | b(7) << 14 | b(8) << 7 | b(9)),
    };
    const int64_t extra = (b(5) & 0x10) ? 20 : 10; // the header, and the footer when flagged
    for (const int64_t size : readings) {
        const int64_t end = size + extra;
        if (end > available) {
            continue;
        }
        char next[8];
        const qsizetype n = peek(end, next);
        if (beginsNextBlock(QByteArrayView(next, n), end == available)) {
            return size;
        }
    }
    return syncsafe;
}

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
        int64_t next = w.end + 10 + ID3v2BodySize(stream, w.end, head);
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

int64_t ID3v2BodySize(const TFileStream &stream, int64_t offset, const char *head)
{
    return bodySizeOf(head, stream.size() - offset, [&](int64_t pos, char *out) {
        const QByteArray bytes = stream.readUpTo(offset + pos, 8);
        std::memcpy(out, bytes.constData(), size_t(bytes.size()));
        return bytes.size();
    });
}

int64_t ID3v2BodySize(QByteArrayView bytes)
{
    if (bytes.size() < 10) {
        return 0;
    }
    return bodySizeOf(bytes.data(), bytes.size(), [&](int64_t pos, char *out) {
        const QByteArrayView next = bytes.sliced(qsizetype(pos)).first(std::min<qsizetype>(8, bytes.size() - pos));
        std::memcpy(out, next.data(), size_t(next.size()));
        return next.size();
    });
}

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
