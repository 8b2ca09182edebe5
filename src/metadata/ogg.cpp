#include "metadata/ogg.h"

#include "metadata/id3v2prefix.h"
#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/codepage.h"
#include "metadata/toolkit/filestream.h"
#include "metadata/toolkit/safefile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

// Halves go to the even neighbour (the default rounding mode).
int64_t roundHalfEven(double v)
{
    return std::llrint(v);
}

constexpr int kPageHeader = 27;
constexpr uint8_t kContinued = 0x01;
constexpr uint8_t kFirstPage = 0x02;
constexpr uint8_t kLastPage = 0x04;
constexpr uint64_t kNoGranule = ~uint64_t(0);
// Header packets beyond this are not read (a packet that never ends would
// otherwise pull a whole damaged file into memory during a folder scan).
constexpr qsizetype kMaxHeaderBytes = qsizetype(64) << 20;

const std::array<uint32_t, 256> &crcTable()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) {
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : (r << 1);
            }
            t[i] = r;
        }
        return t;
    }();
    return table;
}

enum class OggKind { Vorbis, Speex, Opus };

struct OggPage {
    int64_t offset = 0;
    uint8_t type = 0;
    uint64_t granule = 0;
    uint32_t serial = 0;
    uint32_t seq = 0;
    QByteArray lacing;
    QByteArray body;
    int64_t size() const { return kPageHeader + lacing.size() + body.size(); }
};

bool readPage(const TFileStream &dev, int64_t offset, OggPage &p)
{
    const QByteArray head = dev.readUpTo(offset, kPageHeader + 255);
    if (head.size() < kPageHeader || std::memcmp(head.constData(), "OggS", 4) != 0) {
        return false;
    }
    const char *h = head.constData();
    p.offset = offset;
    p.type = uint8_t(h[5]);
    p.granule = getU64le(h + 6);
    p.serial = getU32le(h + 14);
    p.seq = getU32le(h + 18);
    const int n = uint8_t(h[26]);
    if (head.size() < kPageHeader + n) {
        return false;
    }
    p.lacing = head.mid(kPageHeader, n);
    int sum = 0;
    for (char c : std::as_const(p.lacing)) {
        sum += uint8_t(c);
    }
    return dev.readAt(offset + kPageHeader + n, sum, p.body);
}

// What one read of the header pages finds; a save needs all of it.
struct OggHeaders {
    int64_t fileSize = 0;
    int64_t id3Size = 0;
    OggKind kind = OggKind::Vorbis;
    QByteArray ident;
    uint32_t serial = 0;
    // The identification packet fills the first page alone.
    bool identAlone = false;
    // Offset of the first page after the identification page.
    int64_t commentStart = 0;
    // Offset after the page on which the last header packet ends.
    int64_t headerEnd = 0;
    bool complete = false;
    // Pages of another logical stream among the header pages.
    bool foreign = false;
    QByteArray comment;
    QByteArray setup; // Vorbis only
    uint32_t firstSeq = 0;
    uint8_t lastType = 0;
    uint64_t lastGranule = 0;
    // Segments that followed the header packets on their last page.
    QByteArray trailLacing;
    QByteArray trailBody;
};

bool readHeaders(const TFileStream &dev, OggHeaders &h)
{
    h.fileSize = dev.size();
    h.id3Size = SkipID3v2Tags(dev);
    OggPage p;
    if (!readPage(dev, h.id3Size, p)) {
        return false;
    }
    // The identification packet: the segments up to the first one below 255.
    int used = 0;
    int len = 0;
    bool ended = false;
    while (used < p.lacing.size()) {
        const int v = uint8_t(p.lacing.at(used++));
        len += v;
        if (v < 255) {
            ended = true;
            break;
        }
    }
    h.ident = p.body.left(len);
    h.identAlone = ended && used == p.lacing.size();
    h.serial = p.serial;
    if (h.ident.startsWith("\x01vorbis") && h.ident.size() >= 30) {
        h.kind = OggKind::Vorbis;
    } else if (h.ident.startsWith("Speex   ") && h.ident.size() >= 80) {
        h.kind = OggKind::Speex;
    } else if (h.ident.startsWith("OpusHead") && h.ident.size() >= 19) {
        h.kind = OggKind::Opus;
    } else {
        return false;
    }
    h.commentStart = p.offset + p.size();

    const int headerPackets = h.kind == OggKind::Vorbis ? 2 : 1;
    int packet = 1;
    int64_t offset = h.commentStart;
    bool first = true;
    int foreignPages = 0;
    while (!h.complete && h.comment.size() + h.setup.size() <= kMaxHeaderBytes && readPage(dev, offset, p)) {
        offset += p.size();
        if (p.serial != h.serial) {
            // Other streams' headers come first in a multiplexed file; a long
            // run of them means ours never completes.
            h.foreign = true;
            if (++foreignPages > 1000) {
                break;
            }
            continue;
        }
        if (first) {
            h.firstSeq = p.seq;
            first = false;
        }
        qsizetype at = 0;
        for (int i = 0; i < p.lacing.size(); ++i) {
            const int v = uint8_t(p.lacing.at(i));
            if (packet > headerPackets) {
                h.trailLacing = p.lacing.mid(i);
                h.trailBody = p.body.mid(at);
                break;
            }
            QByteArray &target = packet == 1 ? h.comment : h.setup;
            target.append(p.body.constData() + at, v);
            at += v;
            if (v < 255) {
                ++packet;
            }
        }
        if (packet > headerPackets) {
            h.complete = true;
            h.headerEnd = offset;
            h.lastType = p.type;
            h.lastGranule = p.granule;
        }
    }
    return true;
}

// The comment block inside the comment packet of each kind.
QByteArrayView commentBlockOf(const OggHeaders &h)
{
    const QByteArrayView packet(h.comment);
    switch (h.kind) {
    case OggKind::Vorbis:
        return packet.startsWith("\x03vorbis") ? packet.sliced(7) : QByteArrayView();
    case OggKind::Opus:
        return packet.startsWith("OpusTags") ? packet.sliced(8) : QByteArrayView();
    case OggKind::Speex:
        return packet;
    }
    return {};
}

void appendPage(QByteArray &out, uint8_t type, uint64_t granule, uint32_t serial, uint32_t seq, QByteArrayView lacing,
                QByteArrayView body)
{
    const qsizetype start = out.size();
    ByteWriter w(out);
    w.bytes("OggS");
    w.u8(0);
    w.u8(type);
    w.u64le(granule);
    w.u32le(serial);
    w.u32le(seq);
    w.u32le(0);
    w.u8(uint8_t(lacing.size()));
    w.bytes(lacing);
    w.bytes(body);
    putU32le(out.data() + start + 22, OggCrc32(out.constData() + start, out.size() - start));
}

// Copies the pages after the header pages, renumbering them to follow the
// new header pages. Anything that is not a page (a tag at the end of the file)
// is copied as it is. False when another logical stream shows up.
bool copyPagesRenumbered(const TFileStream &dev, const OggHeaders &h, uint32_t nextSeq, SafeRewrite &out)
{
    constexpr qsizetype kChunk = 1 << 20;
    int64_t readPos = h.headerEnd;
    QByteArray buf;
    qsizetype at = 0;
    for (;;) {
        const qsizetype have = buf.size() - at;
        const bool eof = readPos >= h.fileSize;
        qsizetype need = kPageHeader;
        bool isPage = have >= 4 && std::memcmp(buf.constData() + at, "OggS", 4) == 0;
        if (have >= kPageHeader && isPage) {
            const int n = uint8_t(buf.at(at + 26));
            need = kPageHeader + n;
            if (have >= need) {
                for (int i = 0; i < n; ++i) {
                    need += uint8_t(buf.at(at + kPageHeader + i));
                }
            }
        }
        if (have < need && !eof) {
            buf.remove(0, at);
            at = 0;
            const QByteArray more = dev.readUpTo(readPos, kChunk);
            if (more.isEmpty()) {
                return false;
            }
            readPos += more.size();
            buf.append(more);
            continue;
        }
        if (have == 0) {
            return true;
        }
        if (!isPage || have < need) {
            // Not an Ogg page: the rest of the file goes over unchanged.
            if (!out.write(QByteArrayView(buf).sliced(at))) {
                return false;
            }
            return readPos >= h.fileSize || out.copyFrom(out.targetPath(), readPos, h.fileSize - readPos);
        }
        char *page = buf.data() + at;
        if (getU32le(page + 14) != h.serial || (uint8_t(page[5]) & kFirstPage)) {
            return false;
        }
        if (getU32le(page + 18) != nextSeq) {
            putU32le(page + 18, nextSeq);
            putU32le(page + 22, 0);
            putU32le(page + 22, OggCrc32(page, need));
        }
        ++nextSeq;
        if (!out.write(QByteArrayView(page, need))) {
            return false;
        }
        at += need;
    }
}

// Whether the page after the header pages (if any) already carries sequence
// number NextSeq and belongs to this stream, as the rewrite would leave it.
bool followsOn(const TFileStream &dev, const OggHeaders &h, uint32_t nextSeq)
{
    if (h.headerEnd >= h.fileSize) {
        return true;
    }
    const QByteArray page = dev.readUpTo(h.headerEnd, kPageHeader);
    if (page.size() < kPageHeader || !page.startsWith("OggS")) {
        return true; // not a page: the rewrite copies it as it is
    }
    return getU32le(page.constData() + 14) == h.serial && !(uint8_t(page[5]) & kFirstPage) &&
           getU32le(page.constData() + 18) == nextSeq;
}

int64_t lastGranuleOf(const TFileStream &dev, const OggHeaders &h)
{
    // The last page lies within the last ~60 KB unless a long tag trails it.
    constexpr int64_t kWindow = 241 * 250 + 10 + kPageHeader;
    const int64_t start = qMax(h.commentStart, h.fileSize - kWindow);
    if (start >= h.fileSize) {
        return 0;
    }
    const QByteArray tail = dev.readUpTo(start, h.fileSize - start);
    for (qsizetype i = tail.size() - kPageHeader; i >= 0; --i) {
        const char *p = tail.constData() + i;
        if (std::memcmp(p, "OggS", 4) != 0 || p[4] != 0) {
            continue;
        }
        // Pages of other streams and pages on which no packet ends carry no
        // sample count of ours.
        const uint64_t granule = getU64le(p + 6);
        if (getU32le(p + 14) == h.serial && granule != kNoGranule && int64_t(granule) >= 0) {
            return int64_t(granule);
        }
    }
    return 0;
}

} // namespace

uint32_t OggCrc32(const char *data, qsizetype size, uint32_t crc)
{
    const auto &t = crcTable();
    for (qsizetype i = 0; i < size; ++i) {
        crc = (crc << 8) ^ t[((crc >> 24) ^ uint8_t(data[i])) & 0xFF];
    }
    return crc;
}

void TOGGfmtInfo::Reset()
{
    FFileSize = 0;
    FChannels = 0;
    FSampleRate = 0;
    FBitRateNominal = 0;
    FSamples = 0;
    FID3v2Size = 0;
    FVorbis = TVorbisTag();
    FVendor.clear();
    FValidMeta = false;
    FHasCommentBlock = false;
    FIsSpeex = false;
    FIsOpus = false;
}

bool TOGGfmtInfo::Locate(const TFileStream &stream)
{
    Reset();
    OggHeaders h;
    if (!readHeaders(stream, h)) {
        return false;
    }
    FFileSize = h.fileSize;
    FID3v2Size = h.id3Size;
    ByteReader id(h.ident);
    switch (h.kind) {
    case OggKind::Vorbis: {
        id.seek(11);
        FChannels = id.u8();
        FSampleRate = int32_t(id.u32le());
        id.seek(20);
        const int32_t nominal = int32_t(id.u32le());
        FBitRateNominal = uint16_t(std::clamp<int64_t>(roundHalfEven(nominal / 1000.0), 0, 65535));
        break;
    }
    case OggKind::Speex:
        id.seek(36);
        FSampleRate = int32_t(id.u32le());
        id.seek(48);
        FChannels = uint8_t(id.u32le() & 0xFF);
        FIsSpeex = true;
        break;
    case OggKind::Opus:
        id.seek(9);
        FChannels = id.u8();
        FSampleRate = 48000;
        FIsOpus = true;
        break;
    }
    const QByteArrayView block = commentBlockOf(h);
    FHasCommentBlock = !block.isNull();
    FVorbis.LoadFromBytes(block);
    FVendor = AnsiToUnicode(FVorbis.Vendor());
    FValidMeta = FVorbis.Valid();
    FSamples = lastGranuleOf(stream, h);
    return true;
}

bool TOGGfmtInfo::LocateFile(const QString &fileName)
{
    TFileStream f(fileName);
    if (!f.isOpen()) {
        Reset();
        return false;
    }
    return Locate(f);
}

bool TOGGfmtInfo::SaveToFile(const QString &fileName)
{
    TFileStream f(fileName);
    if (!f.isOpen()) {
        return false;
    }
    OggHeaders h;
    // A file we cannot cut into its header and audio pages exactly, or one
    // holding other streams, would not survive being rewritten as one stream.
    if (!readHeaders(f, h) || !h.complete || h.foreign || !h.identAlone) {
        return false;
    }
    const QByteArrayView oldBlock = commentBlockOf(h);
    if (h.kind != OggKind::Speex && oldBlock.isNull()) {
        return false;
    }

    QByteArray packet;
    switch (h.kind) {
    case OggKind::Vorbis:
        packet = QByteArrayLiteral("\x03vorbis") + FVorbis.SaveToBytes() + QByteArrayLiteral("\x01");
        break;
    case OggKind::Opus: {
        packet = QByteArrayLiteral("OpusTags") + FVorbis.SaveToBytes();
        // Binary data after the comments (first bit set) is to be kept.
        ByteReader r(oldBlock);
        TVorbisTag scratch;
        if (scratch.LoadFromStream(r) && r.remaining() > 0 && (uint8_t(*r.current()) & 1)) {
            packet += r.rest().toByteArray();
        }
        break;
    }
    case OggKind::Speex:
        packet = FVorbis.SaveToBytes();
        break;
    }

    QByteArray lacing;
    QByteArray data = packet;
    auto lace = [&lacing](qsizetype len) {
        lacing.append(len / 255, char(255));
        lacing.append(char(len % 255));
    };
    lace(packet.size());
    if (h.kind == OggKind::Vorbis) {
        lace(h.setup.size());
        data += h.setup;
    }

    QByteArray pages;
    uint32_t seq = h.firstSeq;
    qsizetype lacingAt = 0;
    qsizetype dataAt = 0;
    bool continued = false;
    while (lacingAt < lacing.size()) {
        const qsizetype n = qMin<qsizetype>(255, lacing.size() - lacingAt);
        const QByteArrayView pageLacing = QByteArrayView(lacing).sliced(lacingAt, n);
        qsizetype bodyLen = 0;
        bool packetEnds = false;
        for (char c : pageLacing) {
            bodyLen += uint8_t(c);
            packetEnds = packetEnds || uint8_t(c) < 255;
        }
        lacingAt += n;
        const bool last = lacingAt == lacing.size();
        uint8_t type = continued ? kContinued : 0;
        uint64_t granule = packetEnds ? 0 : kNoGranule;
        if (last && h.trailLacing.isEmpty()) {
            type |= h.lastType & kLastPage;
            granule = h.lastGranule;
        }
        appendPage(pages, type, granule, h.serial, seq++, pageLacing, QByteArrayView(data).sliced(dataAt, bodyLen));
        dataAt += bodyLen;
        continued = uint8_t(pageLacing.back()) == 255;
    }
    // Audio packets that shared the last header page start a page of their
    // own, so that the header pages hold nothing but headers.
    if (!h.trailLacing.isEmpty()) {
        appendPage(pages, h.lastType & kLastPage, h.lastGranule, h.serial, seq++, h.trailLacing, h.trailBody);
    }

    // Header pages that take exactly the room of the old ones, numbered so
    // that the next page follows on: the rewrite would copy everything else
    // as it is, so only the header pages are written, in place.
    if (pages.size() == h.headerEnd - h.commentStart && followsOn(f, h, seq)) {
        QByteArray before;
        if (!f.readAt(h.commentStart, pages.size(), before)) {
            return false;
        }
        f.close();
        return WriteChangedInPlace(fileName, h.commentStart, pages, before);
    }

    SafeRewrite out(fileName);
    if (!out.open() || !out.copyFrom(fileName, 0, h.commentStart) || !out.write(pages) ||
        !copyPagesRenumbered(f, h, seq, out)) {
        out.rollback();
        return false;
    }
    f.close();
    return out.commit();
}

bool TOGGfmtInfo::RemoveFromFile(const QString &fileName)
{
    FVorbis.Clear();
    return SaveToFile(fileName);
}

QString TOGGfmtInfo::ChannelMode() const
{
    switch (FChannels) {
    case 1:
        return QStringLiteral("Mono");
    case 2:
        return QStringLiteral("Stereo");
    default:
        return QStringLiteral("Unknown");
    }
}

int64_t TOGGfmtInfo::Duration() const
{
    if (FSamples > 0) {
        if (FSampleRate <= 0) {
            return 0;
        }
        return roundHalfEven(double(FSamples) / FSampleRate * 1000.0);
    }
    if (FBitRateNominal != 0 && FChannels != 0) {
        return ((FFileSize - FID3v2Size) / FBitRateNominal / FChannels / 125) * 2000;
    }
    return 0;
}

uint16_t TOGGfmtInfo::BitRate() const
{
    const int64_t d = Duration();
    if (d <= 0) {
        return 0;
    }
    const double kbps = double(FFileSize - FID3v2Size - FVorbis.Size()) / double(d) / 125.0 * 1000.0;
    return uint16_t(std::clamp<int64_t>(roundHalfEven(kbps), 0, 65535));
}

bool TOGGfmtInfo::Valid() const
{
    return FSampleRate > 0 && Duration() > 1 && BitRate() != 0;
}
