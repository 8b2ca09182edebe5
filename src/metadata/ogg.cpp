#include "metadata/ogg.h"

#include "metadata/id3v2prefix.h"
#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/codepage.h"
#include "metadata/toolkit/filestream.h"
#include "metadata/toolkit/safefile.h"
#include "metadata/toolkit/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

enum class OggKind { Vorbis, Speex, Opus };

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

// Eight tables: the CRC taken eight bytes a step (a rewrite renumbers, and so
// checksums, every page of the file). Table K advances a byte's remainder
// through K further zero bytes.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

const CrcTables &crcTables()
{
    static const CrcTables kTables = [] {
        CrcTables t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) {
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : (r << 1);
            }
            t[0][i] = r;
        }
        for (size_t k = 1; k < t.size(); ++k) {
            for (uint32_t i = 0; i < 256; ++i) {
                const uint32_t prev = t[k - 1][i];
                t[k][i] = (prev << 8) ^ t[0][prev >> 24];
            }
        }
        return t;
    }();
    return kTables;
}

// The head of a page: its fixed part and its segment table.
struct PageHead {
    std::array<char, kPageHeader> fixed{};
    std::array<uint8_t, 255> lacing{};
    int segments = 0;
    int64_t bodyAt = 0;
    int64_t bodyLen = 0;

    uint8_t type() const { return uint8_t(fixed[5]); }
    uint64_t granule() const { return getU64le(fixed.data() + 6); }
    uint32_t serial() const { return getU32le(fixed.data() + 14); }
    uint32_t seq() const { return getU32le(fixed.data() + 18); }
    int64_t end() const { return bodyAt + bodyLen; }
    QByteArrayView lacingView() const
    {
        return QByteArrayView(reinterpret_cast<const char *>(lacing.data()), segments);
    }
};

// Pages of other streams passed over in a search for one of ours: other
// streams' headers come first in a multiplexed file, but a long run of them
// means ours never goes on.
constexpr int kMaxForeignPages = 1000;

using StreamRead = bool (TFileStream::*)(int64_t offset, int64_t length, char *out) const;

// Reads the head of the page at Offset with Read (the stream's read that
// suits the caller's pattern of reads). False where no whole page lies there:
// no capture pattern, or a segment table or body cut short by the end of the
// file.
bool readPageHead(const TFileStream &dev, int64_t offset, PageHead &p, StreamRead read)
{
    if (offset > dev.size() - kPageHeader || !(dev.*read)(offset, kPageHeader, p.fixed.data()) ||
        std::memcmp(p.fixed.data(), "OggS", 4) != 0) {
        return false;
    }
    p.segments = uint8_t(p.fixed[26]);
    if (!(dev.*read)(offset + kPageHeader, p.segments, reinterpret_cast<char *>(p.lacing.data()))) {
        return false;
    }
    p.bodyLen = 0;
    for (int i = 0; i < p.segments; ++i) {
        p.bodyLen += p.lacing[size_t(i)];
    }
    p.bodyAt = offset + kPageHeader + p.segments;
    return p.bodyLen <= dev.size() - p.bodyAt;
}

// Reads the head of the next page of stream Serial at Offset or after it and
// moves Offset past that page; Foreign counts the pages of other streams
// passed over, across calls. False where no whole page of the stream follows,
// or after more foreign pages than allowed.
bool nextPageOfStream(const TFileStream &dev, uint32_t serial, int64_t &offset, int &foreign, PageHead &p,
                      StreamRead read)
{
    for (;;) {
        if (!readPageHead(dev, offset, p, read)) {
            return false;
        }
        offset = p.end();
        if (p.serial() == serial) {
            return true;
        }
        if (++foreign > kMaxForeignPages) {
            return false;
        }
    }
}

// The identification page: the stream's kind, serial number and where the
// pages after it begin.
bool readIdentification(const TFileStream &dev, OggHeaders &h)
{
    h.fileSize = dev.size();
    h.id3Size = SkipID3v2Tags(dev);
    PageHead p;
    QByteArray body;
    if (!readPageHead(dev, h.id3Size, p, &TFileStream::readInto) || !dev.readAt(p.bodyAt, p.bodyLen, body)) {
        return false;
    }
    // The identification packet: the segments up to the first one below 255.
    int used = 0;
    int len = 0;
    bool ended = false;
    while (used < p.segments) {
        const int v = p.lacing[size_t(used++)];
        len += v;
        if (v < 255) {
            ended = true;
            break;
        }
    }
    h.ident = body.left(len);
    h.identAlone = ended && used == p.segments;
    h.serial = p.serial();
    if (h.ident.startsWith("\x01vorbis") && h.ident.size() >= 30) {
        h.kind = OggKind::Vorbis;
    } else if (h.ident.startsWith("Speex   ") && h.ident.size() >= 80) {
        h.kind = OggKind::Speex;
    } else if (h.ident.startsWith("OpusHead") && h.ident.size() >= 19) {
        h.kind = OggKind::Opus;
    } else {
        return false;
    }
    h.commentStart = p.end();
    return true;
}

bool readHeaders(const TFileStream &dev, OggHeaders &h)
{
    if (!readIdentification(dev, h)) {
        return false;
    }
    const int headerPackets = h.kind == OggKind::Vorbis ? 2 : 1;
    int packet = 1;
    int64_t offset = h.commentStart;
    bool first = true;
    int foreignPages = 0;
    PageHead page;
    // Only the page heads are read on their own: the packets' bytes go from
    // the file straight into the packets, a run of segments at a time.
    while (!h.complete && h.comment.size() + h.setup.size() <= kMaxHeaderBytes) {
        const bool found = nextPageOfStream(dev, h.serial, offset, foreignPages, page, &TFileStream::readInto);
        h.foreign = h.foreign || foreignPages > 0;
        if (!found) {
            break;
        }
        const int n = page.segments;
        const QByteArrayView lacing = page.lacingView();
        if (first) {
            h.firstSeq = page.seq();
            first = false;
        }
        int64_t at = page.bodyAt;
        int i = 0;
        bool ok = true;
        while (i < n && packet <= headerPackets) {
            // The segments of one packet on this page.
            int64_t run = 0;
            bool ends = false;
            while (i < n && !ends) {
                const int v = uint8_t(lacing[i++]);
                run += v;
                ends = v < 255;
            }
            QByteArray &target = packet == 1 ? h.comment : h.setup;
            const qsizetype was = target.size();
            target.resize(was + qsizetype(run));
            if (!dev.readInto(at, run, target.data() + was)) {
                target.truncate(was);
                ok = false;
                break;
            }
            at += run;
            if (ends) {
                ++packet;
            }
        }
        if (!ok) {
            break;
        }
        if (packet > headerPackets) {
            if (i < n) {
                h.trailLacing = lacing.sliced(i).toByteArray();
                h.trailBody.resize(qsizetype(offset - at));
                if (!dev.readInto(at, offset - at, h.trailBody.data())) {
                    h.trailLacing.clear();
                    h.trailBody.clear();
                    break;
                }
            }
            h.complete = true;
            h.headerEnd = offset;
            h.lastType = page.type();
            h.lastGranule = page.granule();
        }
    }
    return true;
}

// The bytes of the packet that begins on the first page of the stream at a
// given offset, fetched only as asked: bytes passed over are skipped by the
// lengths in their pages' segment tables, never read. Ends where the packet
// ends or where the pages stop being readable, as the whole-packet read does.
// A copy marks a place to come back to.
class PacketCursor {
public:
    PacketCursor(const TFileStream &dev, uint32_t serial, int64_t pageOffset)
        : dev_(&dev), serial_(serial), nextPage_(pageOffset)
    {
    }

    // Appends the next N bytes of the packet to Out; false when the packet
    // ends first (Out then holds what there was).
    bool read(int64_t n, QByteArray &out)
    {
        while (n > 0) {
            if (runLeft_ == 0 && !nextRun()) {
                return false;
            }
            const int64_t k = std::min(n, runLeft_);
            const qsizetype at = out.size();
            out.resize(at + qsizetype(k));
            if (!dev_->readInto(runAt_, k, out.data() + at)) {
                out.truncate(at);
                ended_ = true;
                runLeft_ = 0;
                return false;
            }
            advance(k);
            n -= k;
        }
        return true;
    }

    bool skip(int64_t n)
    {
        while (n > 0) {
            if (runLeft_ == 0 && !nextRun()) {
                return false;
            }
            const int64_t k = std::min(n, runLeft_);
            advance(k);
            n -= k;
        }
        return true;
    }

    // Bytes of the packet passed so far.
    int64_t pos() const { return pos_; }

private:
    void advance(int64_t k)
    {
        runAt_ += k;
        runLeft_ -= k;
        pos_ += k;
    }

    // The packet's bytes on the current page, or on the next page of the
    // stream when the current one holds no more of them.
    bool nextRun()
    {
        if (ended_) {
            return false;
        }
        while (seg_ >= segs_) {
            if (!nextPage()) {
                ended_ = true;
                return false;
            }
        }
        int64_t len = 0;
        while (seg_ < segs_) {
            const int v = page_.lacing[size_t(seg_++)];
            len += v;
            if (v < 255) {
                ended_ = true;
                break;
            }
        }
        runAt_ = segAt_;
        runLeft_ = len;
        segAt_ += len;
        if (len == 0 && ended_) {
            return false;
        }
        return true;
    }

    bool nextPage()
    {
        // The whole-packet read gives up at the same size.
        if (pos_ > kMaxHeaderBytes) {
            return false;
        }
        int foreign = 0;
        if (!nextPageOfStream(*dev_, serial_, nextPage_, foreign, page_, &TFileStream::readDirect)) {
            return false;
        }
        segs_ = page_.segments;
        seg_ = 0;
        segAt_ = page_.bodyAt;
        return true;
    }

    const TFileStream *dev_;
    uint32_t serial_;
    int64_t nextPage_;
    PageHead page_;
    int segs_ = 0;
    int seg_ = 0;
    // File offset of segment seg_ of the current page.
    int64_t segAt_ = 0;
    int64_t runAt_ = 0;
    int64_t runLeft_ = 0;
    // The current run is the packet's last.
    bool ended_ = false;
    int64_t pos_ = 0;
};

// The key of a comment from its first bytes, as the whole-comment read
// finds it: leading blanks trimmed, letters in upper case. Empty when the
// bytes hold no "=".
QString commentKey(QByteArrayView text)
{
    const qsizetype eq = text.indexOf('=');
    if (eq < 0) {
        return {};
    }
    return TrimBlanksAndControls(QString::fromUtf8(text.first(eq + 1))).chopped(1).toUpper();
}

// The bytes a comment of Length bytes, starting with Text, adds to the size
// of the block the whole read keeps: its key trimmed as that read trims it.
int64_t commentBytes(QByteArrayView text, int64_t length)
{
    const qsizetype eq = text.indexOf('=');
    const QByteArray key = TrimBlanksAndControls(QString::fromUtf8(text.first(eq + 1))).toUtf8();
    return 4 + key.size() + (length - eq - 1);
}

// The comment packet for a folder scan: every comment as the whole-packet
// read has it, but the first METADATA_BLOCK_PICTURE value (a cover in base64,
// often most of the file's first megabyte) is decoded from its two ends. The
// bytes of the comments left out of Tag are added to PassedOver. False when
// the packet is no comment packet of the kind.
bool scanCommentPacket(const TFileStream &dev, const OggHeaders &h, TVorbisTag &tag,
                       std::vector<std::unique_ptr<TEmbeddedArt>> &pictures, int64_t &passedOver)
{
    PacketCursor c(dev, h.serial, h.commentStart);
    QByteArray bytes;
    const QByteArrayView magic = h.kind == OggKind::Vorbis ? QByteArrayView("\x03vorbis", 7)
                                 : h.kind == OggKind::Opus ? QByteArrayView("OpusTags", 8)
                                                           : QByteArrayView();
    if (!magic.isEmpty() && (!c.read(magic.size(), bytes) || bytes != magic)) {
        return false;
    }
    bytes.resize(0);
    const bool readLength = c.read(4, bytes);
    if (h.kind == OggKind::Speex && bytes.isEmpty()) {
        return false; // no packet at all
    }
    if (!readLength) {
        return true;
    }
    const uint32_t vendorLen = getU32le(bytes.constData());
    QByteArray vendor;
    if (vendorLen > uint32_t(kMaxHeaderBytes) || !c.read(vendorLen, vendor)) {
        return true;
    }
    tag.SetVendor(vendor);
    bytes.resize(0);
    if (!c.read(4, bytes)) {
        return true;
    }
    const uint32_t count = getU32le(bytes.constData());
    tag.Reserve(qsizetype(count));
    // The part of a comment read to tell its key.
    constexpr int64_t kKeyBytes = 64;
    bool pictureSeen = false;
    // One buffer for every comment's bytes (resize(0) keeps its room).
    QByteArray text;
    for (uint32_t i = 0; i < count; ++i) {
        bytes.resize(0);
        if (!c.read(4, bytes)) {
            return true;
        }
        const int64_t len = getU32le(bytes.constData());
        if (len > kMaxHeaderBytes) {
            return true;
        }
        text.resize(0);
        if (!c.read(std::min(len, kKeyBytes), text)) {
            return true;
        }
        // 22 characters: the length of the key.
        const bool picture = text.indexOf('=') >= 22 && commentKey(text) == u"METADATA_BLOCK_PICTURE";
        if (picture && pictureSeen) {
            // Only the first picture comment is ever shown.
            if (!c.skip(len - text.size())) {
                return true;
            }
            passedOver += commentBytes(text, len);
            continue;
        }
        pictureSeen = pictureSeen || picture;
        const qsizetype valueAt = text.indexOf('=') + 1;
        const int64_t valueLen = len - valueAt;
        if (picture && valueLen > PictureCommentHeadChars() + 4) {
            const PacketCursor mark = c;
            QByteArray head = text.sliced(valueAt);
            QByteArray tail;
            auto art = std::make_unique<TEmbeddedArt>();
            if (c.read(PictureCommentHeadChars() - head.size(), head) &&
                c.skip(valueLen - PictureCommentHeadChars() - 4) && c.read(4, tail) &&
                ParsePictureCommentEnds(head, tail, valueLen, *art)) {
                pictures.push_back(std::move(art));
                passedOver += commentBytes(text, len);
                continue;
            }
            c = mark;
        }
        if (!c.read(len - text.size(), text)) {
            return true;
        }
        tag.AddComment(TrimBlanksAndControls(QString::fromUtf8(text)));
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

// Cuts header packets into pages, given their lacing values beforehand,
// as their bytes are handed over: each page's header goes out first, its
// checksum is filled in when its body is complete.
class PageCutter {
public:
    // With Sink, each page is written to it when complete and Out holds
    // one page at a time.
    PageCutter(QByteArray &out, const QByteArray &lacing, const OggHeaders &h, uint32_t firstSeq,
               SafeRewrite *sink = nullptr)
        : out_(out), lacing_(lacing), h_(h), sink_(sink), seq_(firstSeq)
    {
        openNext();
    }

    void put(QByteArrayView bytes)
    {
        while (!bytes.isEmpty()) {
            if (pageStart_ < 0 || failed_) {
                overrun_ = overrun_ || pageStart_ < 0; // more bytes than the lacing told
                return;
            }
            const qsizetype k = std::min(bytes.size(), bodyLeft_);
            out_.append(bytes.data(), k);
            bytes = bytes.sliced(k);
            bodyLeft_ -= k;
            settle();
        }
    }

    // Every page written, with no byte missing or left over. The pages
    // are then the lacing's, 255 values a page, each numbered once.
    bool finished() const { return !overrun_ && !failed_ && pageStart_ < 0 && lacingAt_ == lacing_.size(); }

private:
    void openNext()
    {
        pageStart_ = -1;
        if (lacingAt_ >= lacing_.size()) {
            return;
        }
        const qsizetype n = qMin<qsizetype>(255, lacing_.size() - lacingAt_);
        const QByteArrayView pageLacing = QByteArrayView(lacing_).sliced(lacingAt_, n);
        qsizetype bodyLen = 0;
        bool packetEnds = false;
        for (char c : pageLacing) {
            bodyLen += uint8_t(c);
            packetEnds = packetEnds || uint8_t(c) < 255;
        }
        lacingAt_ += n;
        const bool last = lacingAt_ == lacing_.size();
        uint8_t type = continued_ ? kContinued : 0;
        uint64_t granule = packetEnds ? 0 : kNoGranule;
        if (last && h_.trailLacing.isEmpty()) {
            type |= h_.lastType & kLastPage;
            granule = h_.lastGranule;
        }
        continued_ = uint8_t(pageLacing.back()) == 255;
        pageStart_ = out_.size();
        ByteWriter w(out_);
        w.bytes("OggS");
        w.u8(0);
        w.u8(type);
        w.u64le(granule);
        w.u32le(h_.serial);
        w.u32le(seq_++);
        w.u32le(0);
        w.u8(uint8_t(n));
        w.bytes(pageLacing);
        bodyLeft_ = bodyLen;
        settle();
    }

    // Closes the page when its body is complete and opens the next.
    void settle()
    {
        if (pageStart_ >= 0 && bodyLeft_ == 0) {
            char *page = out_.data() + pageStart_;
            putU32le(page + 22, OggCrc32(page, out_.size() - pageStart_));
            if (sink_) {
                failed_ = failed_ || !sink_->write(out_);
                out_.resize(0);
            }
            openNext();
        }
    }

    QByteArray &out_;
    const QByteArray &lacing_;
    const OggHeaders &h_;
    SafeRewrite *sink_;
    uint32_t seq_;
    qsizetype lacingAt_ = 0;
    qsizetype pageStart_ = -1; // the open page, -1 when none is
    qsizetype bodyLeft_ = 0;
    bool continued_ = false;
    bool overrun_ = false;
    bool failed_ = false;
};

// Copies the pages after the header pages, renumbering them to follow the
// new header pages. Anything that is not a page (a tag at the end of the file)
// is copied as it is. False when another logical stream shows up.
//
// The pages are checked and renumbered inside one buffer, read into and
// written out a run of whole pages at a time: a few large system calls per
// file rather than one write per page, and no buffer per read.
bool copyPagesRenumbered(const TFileStream &dev, const OggHeaders &h, uint32_t nextSeq, SafeRewrite &out)
{
    // Larger than the largest page (27 + 255 + 255 * 255 bytes).
    constexpr qsizetype kChunk = qsizetype(256) << 10;
    QByteArray buf(kChunk, Qt::Uninitialized);
    char *const base = buf.data();
    int64_t readPos = h.headerEnd;
    qsizetype at = 0;   // the next page in the buffer
    qsizetype fill = 0; // bytes in the buffer
    for (;;) {
        const qsizetype have = fill - at;
        const bool eof = readPos >= h.fileSize;
        qsizetype need = kPageHeader;
        const bool isPage = have >= 4 && std::memcmp(base + at, "OggS", 4) == 0;
        if (have >= kPageHeader && isPage) {
            const int n = uint8_t(base[at + 26]);
            need = kPageHeader + n;
            if (have >= need) {
                for (int i = 0; i < n; ++i) {
                    need += uint8_t(base[at + kPageHeader + i]);
                }
            }
        }
        if (have < need && !eof) {
            // The pages checked so far go out; the part of a page left over
            // moves to the front and the buffer is filled up behind it.
            if (at > 0 && !out.write(QByteArrayView(base, at))) {
                return false;
            }
            std::memmove(base, base + at, size_t(have));
            at = 0;
            fill = have;
            const int64_t more = std::min<int64_t>(kChunk - fill, h.fileSize - readPos);
            if (!dev.readInto(readPos, more, base + fill)) {
                return false;
            }
            readPos += more;
            fill += qsizetype(more);
            continue;
        }
        if (have == 0) {
            return out.write(QByteArrayView(base, at));
        }
        if (!isPage || have < need) {
            // Not an Ogg page: the rest of the file goes over unchanged.
            if (!out.write(QByteArrayView(base, fill))) {
                return false;
            }
            return readPos >= h.fileSize || out.copyFrom(out.targetPath(), readPos, h.fileSize - readPos);
        }
        char *page = base + at;
        if (getU32le(page + 14) != h.serial || (uint8_t(page[5]) & kFirstPage)) {
            return false;
        }
        if (getU32le(page + 18) != nextSeq) {
            putU32le(page + 18, nextSeq);
            putU32le(page + 22, 0);
            putU32le(page + 22, OggCrc32(page, need));
        }
        ++nextSeq;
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
    // The last page lies within the last ~60 KB unless a long tag trails it;
    // mostly within the last few KB, which the readers of the end tags have
    // fetched already. The search runs backwards, so a find in the smaller
    // window is the find of the larger one.
    constexpr int64_t kNear = 16 * 1024 - 1;
    constexpr int64_t kFar = 241 * 250 + 10 + kPageHeader;
    for (const int64_t window : {kNear, kFar}) {
        const int64_t start = qMax(h.commentStart, h.fileSize - window);
        if (start >= h.fileSize) {
            return 0;
        }
        const QByteArray tail = dev.readUpTo(start, h.fileSize - start);
        for (qsizetype i = tail.size() - kPageHeader; i >= 0; --i) {
            const char *p = tail.constData() + i;
            if (std::memcmp(p, "OggS", 4) != 0 || p[4] != 0) {
                continue;
            }
            // Pages of other streams and pages on which no packet ends carry
            // no sample count of ours.
            const uint64_t granule = getU64le(p + 6);
            if (getU32le(p + 14) == h.serial && granule != kNoGranule && int64_t(granule) >= 0) {
                return int64_t(granule);
            }
        }
        if (start == h.commentStart) {
            break;
        }
    }
    return 0;
}

} // namespace

uint32_t OggCrc32(const char *data, qsizetype size, uint32_t crc)
{
    const CrcTables &t = crcTables();
    const auto *p = reinterpret_cast<const uint8_t *>(data);
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        const uint32_t a = crc ^ getU32be(reinterpret_cast<const char *>(p + i));
        const uint32_t b = getU32be(reinterpret_cast<const char *>(p + i + 4));
        crc = t[7][a >> 24] ^ t[6][(a >> 16) & 0xFF] ^ t[5][(a >> 8) & 0xFF] ^ t[4][a & 0xFF] ^ t[3][b >> 24] ^
              t[2][(b >> 16) & 0xFF] ^ t[1][(b >> 8) & 0xFF] ^ t[0][b & 0xFF];
    }
    for (; i < size; ++i) {
        crc = (crc << 8) ^ t[0][((crc >> 24) ^ p[i]) & 0xFF];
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
    commentsPassedOver_ = 0;
    headers_.reset();
    headersFile_.clear();
    headersModifiedMs_ = INT64_MIN;
    Pictures.clear();
    FVorbis = TVorbisTag();
    FVendor.clear();
    FValidMeta = false;
    hasCommentBlock_ = false;
    isSpeex_ = false;
    isOpus_ = false;
}

bool TOGGfmtInfo::Locate(const TFileStream &stream)
{
    Reset();
    auto read = std::make_shared<OggHeaders>();
    OggHeaders &h = *read;
    if (!(PictureHeadsOnly ? readIdentification(stream, h) : readHeaders(stream, h))) {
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
        isSpeex_ = true;
        break;
    case OggKind::Opus:
        id.seek(9);
        FChannels = id.u8();
        FSampleRate = 48000;
        isOpus_ = true;
        break;
    }
    if (PictureHeadsOnly) {
        hasCommentBlock_ = scanCommentPacket(stream, h, FVorbis, Pictures, commentsPassedOver_);
    } else {
        const QByteArrayView block = commentBlockOf(h);
        hasCommentBlock_ = !block.isNull();
        FVorbis.LoadFromBytes(h.comment, block);
    }
    FVendor = AnsiToUnicode(FVorbis.Vendor());
    FValidMeta = FVorbis.Valid();
    FSamples = lastGranuleOf(stream, h);
    if (!PictureHeadsOnly && stream.handle() >= 0 && stream.modifiedMs() != INT64_MIN) {
        headers_ = std::move(read);
        headersFile_ = stream.fileName();
        headersModifiedMs_ = stream.modifiedMs();
    }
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
    // The header pages as the read of this file found them, when the file
    // is still the one read (a save reads the file and writes it at once):
    // a second read would fetch the same packets again.
    // Used once: the file this save writes is no longer the one read.
    std::shared_ptr<const OggHeaders> kept = std::move(headers_);
    headers_.reset();
    if (!kept || f.handle() < 0 || f.fileName() != headersFile_ || f.size() != kept->fileSize ||
        f.modifiedMs() != headersModifiedMs_ || f.modifiedMs() == INT64_MIN) {
        auto read = std::make_shared<OggHeaders>();
        if (!readHeaders(f, *read)) {
            return false;
        }
        kept = std::move(read);
    }
    const OggHeaders &h = *kept;
    // A file we cannot cut into its header and audio pages exactly, or one
    // holding other streams, would not survive being rewritten as one stream.
    if (!h.complete || h.foreign || !h.identAlone) {
        return false;
    }
    const QByteArrayView oldBlock = commentBlockOf(h);
    if (h.kind != OggKind::Speex && oldBlock.isNull()) {
        return false;
    }

    // The comment packet, and for Vorbis the setup packet after it, cut into
    // pages as their bytes come: no buffer holds them whole before the pages
    // do (a picture comment makes them big).
    qsizetype keptTail = 0; // Opus: binary data after the comments
    if (h.kind == OggKind::Opus) {
        // Binary data after the comments (first bit set) is to be kept.
        const qsizetype end = VorbisCommentsEnd(oldBlock);
        if (end >= 0 && end < oldBlock.size() && (uint8_t(oldBlock.at(end)) & 1)) {
            keptTail = oldBlock.size() - end;
        }
    }
    const int64_t blockSize = FVorbis.Size();
    const int64_t packetSize = blockSize + (h.kind == OggKind::Vorbis ? 8 : h.kind == OggKind::Opus ? 8 + keptTail : 0);
    QByteArray lacing;
    auto lace = [&lacing](qsizetype len) {
        lacing.append(len / 255, char(255));
        lacing.append(char(len % 255));
    };
    lace(qsizetype(packetSize));
    if (h.kind == OggKind::Vorbis) {
        lace(h.setup.size());
    }

    // The header pages' size and the sequence number after them, known
    // before a byte is cut: they decide between the two ways of writing.
    const qsizetype pageCount = (lacing.size() + 254) / 255;
    const bool trailPage = !h.trailLacing.isEmpty();
    const int64_t headerSize = int64_t(pageCount) * kPageHeader + lacing.size() + packetSize +
                               (h.kind == OggKind::Vorbis ? h.setup.size() : 0) +
                               (trailPage ? kPageHeader + h.trailLacing.size() + h.trailBody.size() : 0);
    const uint32_t seqAfter = h.firstSeq + uint32_t(pageCount) + (trailPage ? 1 : 0);

    // Hands the packets' bytes to a cutter of pages.
    const auto cutPackets = [&](PageCutter &cut) {
        const auto put = [&cut](QByteArrayView bytes) { cut.put(bytes); };
        switch (h.kind) {
        case OggKind::Vorbis:
            put(QByteArrayView("\x03vorbis", 7));
            FVorbis.WriteTo(put);
            put(QByteArrayView("\x01", 1));
            put(h.setup);
            break;
        case OggKind::Opus:
            put(QByteArrayView("OpusTags", 8));
            FVorbis.WriteTo(put);
            put(oldBlock.last(keptTail));
            break;
        case OggKind::Speex:
            FVorbis.WriteTo(put);
            break;
        }
        // False when the bytes and the sizes told beforehand disagree. The
        // pages cut are then the PageCount the lacing makes, so the pages
        // after them start at SeqAfter.
        return cut.finished();
    };
    // Audio packets that shared the last header page start a page of their
    // own, so that the header pages hold nothing but headers.
    const auto appendTrailPage = [&](QByteArray &out) {
        if (trailPage) {
            appendPage(out, h.lastType & kLastPage, h.lastGranule, h.serial, seqAfter - 1, h.trailLacing, h.trailBody);
        }
    };

    // Header pages that take exactly the room of the old ones, numbered so
    // that the next page follows on: the rewrite would copy everything else
    // as it is, so only the header pages are written, in place.
    if (headerSize == h.headerEnd - h.commentStart && followsOn(f, h, seqAfter)) {
        QByteArray pages;
        pages.reserve(qsizetype(headerSize));
        PageCutter cut(pages, lacing, h, h.firstSeq);
        if (!cutPackets(cut)) {
            return false;
        }
        appendTrailPage(pages);
        if (pages.size() != headerSize) {
            return false;
        }
        f.close();
        return WriteInPlace(fileName, h.commentStart, pages);
    }

    // The rewrite: each header page goes out as soon as it is complete.
    SafeRewrite out(fileName);
    if (!out.open() || !out.copyFrom(fileName, 0, h.commentStart)) {
        out.rollback();
        return false;
    }
    QByteArray page;
    page.reserve(kPageHeader + 255 + 255 * 255);
    PageCutter cut(page, lacing, h, h.firstSeq, &out);
    bool ok = cutPackets(cut);
    if (ok && trailPage) {
        page.resize(0);
        appendTrailPage(page);
        ok = out.write(page);
    }
    if (!ok || !copyPagesRenumbered(f, h, seqAfter, out)) {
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
    const double kbps = double(FFileSize - FID3v2Size - FVorbis.Size() - commentsPassedOver_) / double(d) / 125.0 * 1000.0;
    return uint16_t(std::clamp<int64_t>(roundHalfEven(kbps), 0, 65535));
}

bool TOGGfmtInfo::Valid() const
{
    return FSampleRate > 0 && Duration() > 1 && BitRate() != 0;
}
