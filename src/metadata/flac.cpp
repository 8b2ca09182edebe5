#include "metadata/flac.h"

#include "metadata/id3v2prefix.h"
#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/codepage.h"
#include "metadata/toolkit/filestream.h"
#include "metadata/toolkit/safefile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

enum BlockType : uint8_t { StreamInfo = 0, Padding = 1, VorbisComment = 4, Picture = 6 };

constexpr uint32_t kMaxBlockLength = 0xFFFFFF;
constexpr int64_t kNewPadding = 2048;
// Each block takes at least its 4 header bytes; the cap only bounds the work
// a damaged file can cause.
constexpr int kMaxBlocks = 100000;

struct FlacBlock {
    uint8_t type = 0;
    int64_t offset = 0; // of the block header
    uint32_t length = 0;
    int64_t end() const { return offset + 4 + length; }
};

struct FlacLayout {
    int64_t fileSize = 0;
    int64_t sigPos = 0; // where "fLaC" stands
    std::vector<FlacBlock> blocks;
    // Offset after the last block read; the audio start when complete.
    int64_t audioStart = 0;
    // The blocks end with the last-block flag (or audio right after them)
    // and every one of them lies inside the file.
    bool complete = false;
};

bool readAt(const TFileStream &dev, int64_t offset, int64_t n, QByteArray &out)
{
    return dev.readAt(offset, n, out);
}

// Whether a block header (or, after the last block, a frame sync) can stand
// at Offset.
bool headerFitsAt(const TFileStream &dev, int64_t offset, bool afterLast, int64_t fileSize)
{
    char h[4];
    if (!dev.readInto(offset, afterLast ? 2 : 4, h)) {
        return false;
    }
    if (afterLast || uint8_t(h[0]) == 0xFF) {
        return uint8_t(h[0]) == 0xFF && (uint8_t(h[1]) & 0xFE) == 0xF8;
    }
    const uint8_t type = uint8_t(h[0]) & 0x7F;
    return type <= Picture && offset + 4 + int64_t(getU32be(h) & 0xFFFFFF) <= fileSize;
}

// The fixed fields of a comment block (vendor length, count) or a picture
// block (type, two lengths, four sizes, data length): a block declared
// shorter cannot be whole, whatever seems to follow it.
int64_t fixedFieldsLength(uint8_t type)
{
    return type == Picture ? 32 : type == VorbisComment ? 8 : 0;
}

// The length that a comment or picture block's own fields describe, -1 when
// they do not fit in the file. Some old writers put a length into the block
// header that is shorter than the data.
int64_t describedLength(const TFileStream &dev, const FlacBlock &b, int64_t fileSize)
{
    const int64_t start = b.offset + 4;
    const int64_t room = std::min<int64_t>(fileSize - start, kMaxBlockLength);
    if (room <= 0) {
        return -1;
    }
    const QByteArray body = dev.readUpTo(start, room);
    if (b.type == VorbisComment) {
        return VorbisCommentsEnd(body);
    }
    ByteReader r(body);
    r.skip(4);         // picture type
    r.skip(r.u32be()); // MIME type
    r.skip(r.u32be()); // description
    r.skip(16);        // width, height, depth, colours
    r.skip(r.u32be()); // picture data
    return r.ok() ? int64_t(body.size() - r.remaining()) : -1;
}

// Finds "fLaC" (behind ID3v2 tags if need be) and the metadata blocks.
bool readLayout(const TFileStream &dev, FlacLayout &l)
{
    l.fileSize = dev.size();
    // Headers are read into buffers on the stack: a folder scan reads many.
    char sig[4];
    if (!dev.readInto(0, 4, sig)) {
        return false;
    }
    if (std::memcmp(sig, "fLaC", 4) != 0) {
        l.sigPos = SkipID3v2Tags(dev);
        if (l.sigPos == 0 || !dev.readInto(l.sigPos, 4, sig) || std::memcmp(sig, "fLaC", 4) != 0) {
            return false;
        }
    }
    int64_t offset = l.sigPos + 4;
    l.audioStart = offset;
    l.blocks.reserve(8);
    char h[4];
    while (int(l.blocks.size()) < kMaxBlocks && dev.readInto(offset, 4, h)) {
        const uint8_t first = uint8_t(h[0]);
        if (first == 0xFF) {
            // Frame sync: the audio follows a last block without its flag.
            l.complete = !l.blocks.empty();
            break;
        }
        FlacBlock b;
        b.type = first & 0x7F;
        b.offset = offset;
        b.length = getU32be(h) & 0xFFFFFF;
        const bool last = first & 0x80;
        if ((b.type == VorbisComment || b.type == Picture) &&
            (int64_t(b.length) < fixedFieldsLength(b.type) || b.end() > l.fileSize ||
             !headerFitsAt(dev, b.end(), last, l.fileSize))) {
            // A declared length shorter than the data (0, as some writers
            // leave it, too): the data's own lengths hold when the next
            // header then lies where it must.
            const int64_t described = describedLength(dev, b, l.fileSize);
            if (described > int64_t(b.length) && offset + 4 + described <= l.fileSize &&
                headerFitsAt(dev, offset + 4 + described, last, l.fileSize)) {
                b.length = uint32_t(described);
            }
        }
        if (b.end() > l.fileSize) {
            break;
        }
        l.blocks.push_back(b);
        offset = b.end();
        l.audioStart = offset;
        if (first & 0x80) {
            l.complete = true;
            break;
        }
    }
    return true;
}

void appendBlock(QByteArray &out, uint8_t type, QByteArrayView body)
{
    ByteWriter w(out);
    w.u8(type);
    w.u24be(uint32_t(body.size()));
    w.bytes(body);
}

} // namespace

void TFLACfmtInfo::Reset()
{
    FChannels = 0;
    FSampleRate = 0;
    FBitsPerSample = 0;
    FFileLength = 0;
    FSamples = 0;
    FVorbisTag = TVorbisTag();
    FBitRate = 0;
    FVendor.clear();
    FValidMeta = false;
    hasCommentBlock_ = false;
    FHasID3v2 = false;
    FMD5Audio.clear();
    Pictures.clear();
    PictureCount = 0;
}

namespace {

// A PICTURE block of Length bytes at Offset: its header read first, the
// picture's bytes then straight into the picture (or, with HeadsOnly, only
// their first kPictureHeadBytes).
bool readPicture(const TFileStream &source, int64_t offset, int64_t length, bool headsOnly, TEmbeddedArt &art)
{
    constexpr int64_t kHead = kPictureHeadBytes + 1024;
    if (length <= kHead) {
        QByteArray body;
        return readAt(source, offset, length, body) && ParsePictureBlock(body, art);
    }
    QByteArray head;
    qsizetype start = 0;
    uint32_t dataLen = 0;
    if (!readAt(source, offset, kHead, head) || !ParsePictureBlockHeader(head, art, start, dataLen)) {
        QByteArray body;
        return readAt(source, offset, length, body) && ParsePictureBlock(body, art);
    }
    // As in the whole block: no more than the block really holds.
    const int64_t n = std::min<int64_t>(dataLen, length - start);
    if (headsOnly) {
        const qsizetype kept = qsizetype(std::min<int64_t>({n, kPictureHeadBytes, head.size() - start}));
        art.PData = head.sliced(start, kept);
        art.Unread = n - kept;
        return true;
    }
    art.PData.resize(qsizetype(n));
    const qsizetype inHead = qsizetype(std::min<int64_t>(n, head.size() - start));
    std::memcpy(art.PData.data(), head.constData() + start, size_t(inHead));
    if (!source.readInto(offset + start + inHead, n - inHead, art.PData.data() + inHead)) {
        art.PData.clear();
        return false;
    }
    return true;
}

} // namespace

bool TFLACfmtInfo::Locate(const TFileStream &source, int64_t /*tagSize*/)
{
    Reset();
    FlacLayout l;
    if (!readLayout(source, l)) {
        FFileLength = l.fileSize;
        return false;
    }
    FFileLength = l.fileSize;
    FHasID3v2 = l.sigPos > 0;
    bool result = false;
    QByteArray body;
    for (const FlacBlock &b : l.blocks) {
        switch (b.type) {
        case StreamInfo: {
            char info[34];
            if (b.length < 34 || !source.readInto(b.offset + 4, 34, info)) {
                break;
            }
            const auto *p = reinterpret_cast<const uint8_t *>(info);
            FSampleRate = int32_t(p[10]) << 12 | int32_t(p[11]) << 4 | p[12] >> 4;
            FChannels = uint8_t(((p[12] >> 1) & 7) + 1);
            FBitsPerSample = uint8_t((((p[12] & 1) << 4) | (p[13] >> 4)) + 1);
            // 36-bit count: hours of high-rate audio exceed 32 bits.
            FSamples = int64_t(p[13] & 0x0F) << 32 | int64_t(getU32be(info + 14));
            // The MD5 in upper-case hex, made in place.
            static constexpr char kHex[] = "0123456789ABCDEF";
            FMD5Audio = QString(32, Qt::Uninitialized);
            QChar *hex = FMD5Audio.data();
            for (int i = 0; i < 16; ++i) {
                hex[2 * i] = QLatin1Char(kHex[p[18 + i] >> 4]);
                hex[2 * i + 1] = QLatin1Char(kHex[p[18 + i] & 0x0F]);
            }
            result = true;
            break;
        }
        case VorbisComment:
            if (readAt(source, b.offset + 4, b.length, body)) {
                hasCommentBlock_ = true;
                FVorbisTag.Clear();
                FVorbisTag.LoadFromBytes(body);
                FValidMeta = FVorbisTag.Valid();
                FVendor = AnsiToUnicode(FVorbisTag.Vendor());
            }
            break;
        case Picture: {
            ++PictureCount;
            auto art = std::make_unique<TEmbeddedArt>();
            if (readPicture(source, b.offset + 4, b.length, PictureHeadsOnly, *art)) {
                Pictures.push_back(std::move(art));
            }
            FValidMeta = true;
            break;
        }
        default:
            break;
        }
    }
    const int64_t d = Duration();
    if (d > 0) {
        FBitRate = int32_t(std::llrint((double(FFileLength - l.audioStart + 4) * 8.0 / double(d))));
    }
    return result;
}

bool TFLACfmtInfo::LocateFile(const QString &fileName)
{
    TFileStream f(fileName);
    if (!f.isOpen()) {
        Reset();
        return false;
    }
    return Locate(f);
}

namespace {

// A piece of a new metadata area: new bytes, or the body of a block kept as
// the file holds it (read only when it has to move).
struct AreaPiece {
    QByteArray bytes;
    int64_t from = -1;
    int64_t length = 0;
    int64_t size() const { return from >= 0 ? length : bytes.size(); }
};

void appendHeader(std::vector<AreaPiece> &area, uint8_t type, int64_t length)
{
    QByteArray h;
    ByteWriter w(h);
    w.u8(type);
    w.u24be(uint32_t(length));
    area.push_back({h});
}

// Writes the new area over the old one of the same size, from Offset: kept
// blocks that stay where they are are neither read nor written, and of the
// rest only the bytes that change are written. Every byte that moves is read
// before anything is written.
bool writeAreaInPlace(TFileStream &f, const QString &fileName, int64_t offset, const std::vector<AreaPiece> &area)
{
    std::vector<std::pair<int64_t, QByteArray>> runs;
    int64_t at = offset;
    for (const AreaPiece &p : area) {
        if (p.from == at) {
            at += p.length;
            continue;
        }
        if (runs.empty() || runs.back().first + runs.back().second.size() != at) {
            runs.emplace_back(at, QByteArray());
        }
        QByteArray &run = runs.back().second;
        if (p.from >= 0) {
            const qsizetype old = run.size();
            run.resize(old + qsizetype(p.length));
            if (!f.readInto(p.from, p.length, run.data() + old)) {
                return false;
            }
        } else {
            run.append(p.bytes);
        }
        at += p.size();
    }
    f.close();
    // The runs of one save change the file together or not at all; the save
    // compares them with the file and writes only the bytes that differ.
    SaveTransaction save(fileName);
    for (const auto &[offset, run] : runs) {
        if (!WriteInPlace(fileName, offset, run)) {
            return false;
        }
    }
    return save.commit();
}

} // namespace

bool TFLACfmtInfo::SaveToFile(const QString &fileName, bool reducePadding)
{
    TFileStream f(fileName);
    if (!f.isOpen()) {
        return false;
    }
    FlacLayout l;
    // Without the exact end of the metadata the audio cannot be kept whole.
    if (!readLayout(f, l) || !l.complete || l.blocks.empty() || l.blocks.front().type != StreamInfo) {
        return false;
    }

    std::vector<AreaPiece> area;
    QByteArray head = QByteArrayLiteral("fLaC");
    QByteArray body;
    const FlacBlock &si = l.blocks.front();
    if (!readAt(f, si.offset + 4, si.length, body)) {
        return false;
    }
    appendBlock(head, StreamInfo, body);
    area.push_back({head});

    const QByteArray comments = FVorbisTag.SaveToBytes();
    if (comments.size() > qsizetype(kMaxBlockLength)) {
        return false;
    }
    appendHeader(area, VorbisComment, comments.size());
    area.push_back({comments});

    if (PictureUpdated) {
        for (const auto &art : Pictures) {
            const QByteArray pic = BuildPictureBlock(*art);
            if (pic.size() > qsizetype(kMaxBlockLength)) {
                return false;
            }
            appendHeader(area, Picture, pic.size());
            area.push_back({pic});
        }
    }
    for (size_t i = 1; i < l.blocks.size(); ++i) {
        const FlacBlock &b = l.blocks[i];
        if (b.type == StreamInfo || b.type == VorbisComment || b.type == Padding ||
            (b.type == Picture && PictureUpdated)) {
            continue;
        }
        appendHeader(area, b.type, b.length);
        area.push_back({QByteArray(), b.offset + 4, b.length});
    }

    int64_t needed = 4; // the padding block's header
    for (const AreaPiece &p : area) {
        needed += p.size();
    }
    const int64_t oldArea = l.audioStart - l.sigPos;
    const int64_t spare = oldArea - needed;
    const bool inPlace = spare >= 0 && spare <= kMaxBlockLength && !(reducePadding && spare > kNewPadding);
    const int64_t padding = inPlace ? spare : kNewPadding;
    appendHeader(area, 0x80 | Padding, padding);
    area.push_back({QByteArray(qsizetype(padding), '\0')});

    if (inPlace) {
        return writeAreaInPlace(f, fileName, l.sigPos, area);
    }
    SafeRewrite out(fileName);
    bool ok = out.open() && out.copyFrom(fileName, 0, l.sigPos);
    for (size_t i = 0; ok && i < area.size(); ++i) {
        const AreaPiece &p = area[i];
        ok = p.from >= 0 ? out.copyFrom(fileName, p.from, p.length) : out.write(p.bytes);
    }
    if (!ok || !out.copyFrom(fileName, l.audioStart, l.fileSize - l.audioStart)) {
        out.rollback();
        return false;
    }
    f.close();
    return out.commit();
}

bool TFLACfmtInfo::RemoveFromFile(const QString &fileName)
{
    FVorbisTag.Clear();
    Pictures.clear();
    PictureUpdated = true;
    return SaveToFile(fileName, false);
}

bool TFLACfmtInfo::Valid() const
{
    return FChannels > 0 && FSampleRate > 0 && FBitsPerSample > 0 && FSamples > 0;
}

int64_t TFLACfmtInfo::Duration() const
{
    if (!Valid()) {
        return 0;
    }
    return std::llrint((double(FSamples) / FSampleRate * 1000.0));
}

double TFLACfmtInfo::Ratio() const
{
    if (!Valid()) {
        return 0;
    }
    return double(FFileLength) / (double(FChannels) * double(FSamples) * FBitsPerSample / 8.0) * 100.0;
}
