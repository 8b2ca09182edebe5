#include "metadata/mp4.h"

#include "metadata/genres.h"
#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/filestream.h"
#include "metadata/toolkit/picturekind.h"
#include "metadata/toolkit/safefile.h"
#include "metadata/toolkit/text.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>

namespace {

// The moov atom is read whole; anything larger is not a music file's.
constexpr int64_t kMaxMoovSize = int64_t(256) << 20;
// Limits that keep a hostile tree from exhausting the stack or the memory.
constexpr int kMaxDepth = 24;
constexpr size_t kMaxAtoms = 50000;
// A moov smaller than this is read in one go even when covers are skipped.
constexpr int64_t kSparseMoovMin = 64 * 1024;

constexpr TAtomType kTypeFtyp = MakeAtomType("ftyp");
constexpr TAtomType kTypeMoov = MakeAtomType("moov");
constexpr TAtomType kTypeTrak = MakeAtomType("trak");
constexpr TAtomType kTypeMdia = MakeAtomType("mdia");
constexpr TAtomType kTypeMinf = MakeAtomType("minf");
constexpr TAtomType kTypeStbl = MakeAtomType("stbl");
constexpr TAtomType kTypeMvex = MakeAtomType("mvex");
constexpr TAtomType kTypeUdta = MakeAtomType("udta");
constexpr TAtomType kTypeMeta = MakeAtomType("meta");
constexpr TAtomType kTypeIlst = MakeAtomType("ilst");
constexpr TAtomType kTypeHdlr = MakeAtomType("hdlr");
constexpr TAtomType kTypeFree = MakeAtomType("free");
constexpr TAtomType kTypeData = MakeAtomType("data");
constexpr TAtomType kTypeMean = MakeAtomType("mean");
constexpr TAtomType kTypeName = MakeAtomType("name");
constexpr TAtomType kTypeCovr = MakeAtomType("covr");
constexpr TAtomType kTypeFreeform = MakeAtomType("----");
constexpr TAtomType kTypeTool = MakeAtomType("\xA9too");
constexpr TAtomType kTypeGnre = MakeAtomType("gnre");
constexpr TAtomType kTypeTrkn = MakeAtomType("trkn");
constexpr TAtomType kTypeDisk = MakeAtomType("disk");
constexpr TAtomType kTypeGen = MakeAtomType("\xA9gen");

struct ItemRow {
    TAtomType type;
    const char *field;
    Mp4ItemKind kind;
};

using K = Mp4ItemKind;
// Rows 0-58 map field names to atoms both ways; "covr" takes part in neither.
const ItemRow kItemTable[60] = {
    {MakeAtomType("\xA9nam"), "TITLE", K::Text},
    {MakeAtomType("\xA9" "ART"), "ARTIST", K::Text},
    {MakeAtomType("\xA9wrt"), "COMPOSER", K::Text},
    {MakeAtomType("\xA9" "alb"), "ALBUM", K::Text},
    {MakeAtomType("\xA9" "day"), "YEAR", K::Text},
    {MakeAtomType("\xA9" "cmt"), "COMMENT", K::Text},
    {MakeAtomType("\xA9gen"), "GENRE", K::Text},
    {MakeAtomType("gnre"), "_GENRE", K::Genre},
    {MakeAtomType("trkn"), "TRACK", K::Pair},
    {MakeAtomType("\xA9grp"), "CONTENTGROUP", K::Text},
    {MakeAtomType("disk"), "DISC", K::Pair},
    {MakeAtomType("cpil"), "COMPILATION", K::Int8},
    {MakeAtomType("\xA9lyr"), "LYRICS", K::Text},
    {MakeAtomType("tmpo"), "BPM", K::Int16},
    {MakeAtomType("cprt"), "COPYRIGHT", K::Text},
    {MakeAtomType("rtng"), "ITUNESADVISORY", K::Int8},
    {MakeAtomType("aART"), "ALBUMARTIST", K::Text},
    {MakeAtomType("\xA9" "con"), "CONDUCTOR", K::Text},
    {MakeAtomType("rate"), "RATING", K::Text},
    {MakeAtomType("\xA9" "dir"), "DIRECTOR", K::Text},
    {MakeAtomType("stik"), "MEDIATYPE", K::Int8},
    {MakeAtomType("desc"), "DESCRIPTION", K::Text},
    {MakeAtomType("ldes"), "LONGDESCRIPTION", K::Text},
    {MakeAtomType("tvnn"), "TVNETWORK", K::Text},
    {MakeAtomType("tvsh"), "TVSHOW", K::Text},
    {MakeAtomType("tven"), "TVEPISODE", K::Text},
    {MakeAtomType("tvsn"), "TVSEASON", K::Int32},
    {MakeAtomType("tves"), "TVEPISODENUM", K::Int32},
    {MakeAtomType("pcst"), "PODCAST", K::Int8},
    {MakeAtomType("keyw"), "PODCASTKEYWORDS", K::Text},
    {MakeAtomType("catg"), "PODCASTCATEGORY", K::Text},
    {MakeAtomType("purl"), "PODCASTURL", K::Text},
    {MakeAtomType("egid"), "PODCASTID", K::Text},
    {MakeAtomType("purd"), "PURCHASEDATE", K::Text},
    {MakeAtomType("pgap"), "GAPLESS", K::Int8},
    {MakeAtomType("sonm"), "TITLESORT", K::Text},
    {MakeAtomType("soal"), "ALBUMSORT", K::Text},
    {MakeAtomType("soar"), "ARTISTSORT", K::Text},
    {MakeAtomType("soaa"), "ALBUMARTISTSORT", K::Text},
    {MakeAtomType("soco"), "COMPOSERSORT", K::Text},
    {MakeAtomType("sosn"), "TVSHOWSORT", K::Text},
    {MakeAtomType("@wrk"), "WORK", K::Text},
    {MakeAtomType("\xA9mvn"), "MOVEMENTNAME", K::Text},
    {MakeAtomType("\xA9mvi"), "MOVEMENT", K::Int16},
    {MakeAtomType("\xA9mvc"), "MOVEMENTTOTAL", K::Int16},
    {MakeAtomType("shwm"), "SHOWMOVEMENT", K::Int8},
    {MakeAtomType("plID"), "ITUNESPLAYLISTID", K::Int64},
    {MakeAtomType("atID"), "ITUNESTRACKID", K::Int32},
    {MakeAtomType("cmID"), "ITUNESCOMPOSERID", K::Int32},
    {MakeAtomType("sfID"), "ITUNESCOUNTRYID", K::Int32},
    {MakeAtomType("geID"), "ITUNESGENREID", K::Int32},
    {MakeAtomType("xid "), "XID", K::Text},
    {MakeAtomType("hdvd"), "HDVIDEO", K::Int8},
    {MakeAtomType("apID"), "ITUNESACCOUNT", K::Text},
    {MakeAtomType("cnID"), "ITUNESCATALOGID", K::Int32},
    {MakeAtomType("ownr"), "ITUNESOWNER", K::Text},
    {MakeAtomType("\xA9pub"), "PUBLISHER", K::Text},
    {MakeAtomType("\xA9nrt"), "NARRATOR", K::Text},
    {MakeAtomType("\xA9too"), "_TOOL", K::Text},
    {MakeAtomType("covr"), "_COVER", K::Picture},
};
constexpr int kFieldRows = 59;

// Types that are descended: the structural containers, every item atom
// (whose "data", "mean" and "name" children are atoms too) and "----".
const TAtomType kContainerCodes[] = {
    MakeAtomType("moov"), MakeAtomType("trak"), MakeAtomType("tref"), MakeAtomType("edts"),
    MakeAtomType("mdia"), MakeAtomType("minf"), MakeAtomType("dinf"), MakeAtomType("stbl"),
    MakeAtomType("mvex"), MakeAtomType("moof"), MakeAtomType("traf"), MakeAtomType("mfra"),
    MakeAtomType("mdat"), MakeAtomType("meta"), MakeAtomType("ipro"), MakeAtomType("sinf"),
    MakeAtomType("xml "), MakeAtomType("bxml"), MakeAtomType("udta"), MakeAtomType("skip"),
    MakeAtomType("ilst"),
};

int ItemRowOf(const TAtomType &type)
{
    for (int i = 0; i < 60; ++i) {
        if (kItemTable[i].type == type) {
            return i;
        }
    }
    return -1;
}

bool IsContainerCode(const TAtomType &type)
{
    for (const auto &c : kContainerCodes) {
        if (c == type) {
            return true;
        }
    }
    return ItemRowOf(type) >= 0 || type == kTypeFreeform || type == kTypeFree;
}

const struct {
    const char *brand;
    const char *description;
} kBrandNames[] = {
    {"isom", "ISO 14496-1 Base Media"}, {"iso2", "ISO 14496-12 Base Media"},
    {"mp41", "ISO 14496-1 v.1"},        {"mp42", "ISO 14496-1 v.2"},
    {"qt  ", "Quicktime Movie"},        {"avc1", "JVT AVC"},
    {"3gp4", "3G MP4 profile"},         {"mmp4", "3G Mobile MP4"},
    {"M4A ", "Apple MPEG-4 audio"},     {"M4P ", "MPEG-4 protected audio"},
    {"M4B ", "Apple AudioBook"},        {"M4V ", "MPEG-4 protected video"},
    {"mp71", "ISO 14496-12 MPEG-7"},
};

const struct {
    uint8_t id;
    const char *name;
} kObjectTypeNames[] = {
    {0x40, "MPEG-4 audio"},
    {0xC0, "private audio"},
    {0xE0, "16-bit PCM Little Endian audio"},
    {0xE1, "vorbis audio"},
    {0xE2, "Dolby v3 (AC3) audio"},
    {0xE3, "aLaw audio"},
    {0xE4, "uLaw audio"},
    {0xE5, "G723 ADPCM audio"},
    {0xE6, "16-bit PCM Big Endian audio"},
    {0x66, "MPEG-4 ADTS main"},
    {0x67, "MPEG-4 ADTS Low Complexity"},
    {0x68, "MPEG-4 ADTS Scalable Sampling Rate"},
    {0x69, "MPEG-2 ADTS"},
    {0x6B, "MPEG-1 ADTS"},
    {0x20, "MPEG-4 video"},
    {0x60, "MPEG-2 simple video"},
    {0x61, "MPEG-2 main video"},
    {0x62, "MPEG-2 SNR video"},
    {0x63, "MPEG-2 spatial video"},
    {0x64, "MPEG-2 high video"},
    {0x65, "MPEG-2 4:2:2 video"},
    {0x6A, "MPEG-1 video"},
    {0x6C, "JPEG video"},
    {0xD0, "private video"},
    {0xF0, "Y''CbCr 4:2:0 (YV12) video"},
    {0xF1, "H264 video"},
    {0xF2, "H263 video"},
    {0xF3, "H261 video"},
    {0x21, "MPEG-4 AVC SPS"},
    {0x22, "MPEG-4 AVC PPS"},
    {0x01, "System v1"},
    {0x02, "System v2"},
};

const char *const kAudioObjectTypeNames[28] = {
    nullptr,         "AAC main",        "AAC LC",       "AAC SSR",       "AAC LTP",      "AAC HE",
    "AAC Scalable",  "TwinVQ",          "CELP",         "HVXC",          nullptr,        nullptr,
    "TTSI",          "Main Synthetic",  "Wavetable Syn", "General MIDI", "Algo Syn and Audio FX",
    "ER AAC LC",     nullptr,           "ER AAC LTP",   "ER AAC Scalable", "ER TwinVQ",  "ER BSAC",
    "ER AAC LD",     "ER CELP",         "ER HVXC",      "ER HILN",       "ER Parametric",
};

int32_t RoundDiv(double num, double den)
{
    if (den == 0) {
        return 0;
    }
    const double v = std::nearbyint(num / den); // the default mode rounds halves to even
    if (!(v > -2147483648.0 && v < 2147483647.0)) {
        return 0;
    }
    return int32_t(v);
}

// Text of a four-byte code up to its first zero byte.
QString BrandText(QByteArrayView b)
{
    const qsizetype z = b.indexOf('\0');
    return QString::fromLatin1(z < 0 ? b : b.first(z));
}

// The atom tree of one file: the atoms before and inside "moov", with the
// bytes of "ftyp" and "moov" held in memory.
class AtomTree {
public:
    // In the order read; owned by the tree.
    std::vector<TAtomMp4 *> atoms;
    int64_t fileSize = 0;
    int64_t moovOffset = -1;
    QByteArray moovBytes; // the whole moov atom, header included
    int64_t ftypOffset = -1;
    QByteArray ftypBytes; // its header and up to 64 body bytes
    bool moovTruncated = false;
    // Some level inside moov held an atom whose size leaves its parent, or
    // the atom count ran out: the atoms after it were not seen. Reading goes
    // on with what was found; a save must not, since the tag or the chunk
    // offset tables it has to change may be among the unseen atoms.
    bool levelCut = false;

    // With PictureHeadsOnly, the cover data atoms are read only as far as
    // kPictureHeadBytes of their picture: the rest of their bytes in moovBytes
    // is left unread (never to be looked at) and sparseCovers is set.
    bool Read(const TFileStream &stream, bool pictureHeadsOnly = false);
    bool sparseCovers = false;

    TAtomMp4 *Child(const TAtomMp4 *parent, const TAtomType &type) const
    {
        for (TAtomMp4 *a : KidsOf(parent)) {
            if (a->AtomType == type) {
                return a;
            }
        }
        return nullptr;
    }
    // The children of an atom (of the file when Parent is null), in order.
    class KidRange {
    public:
        class Iterator {
        public:
            Iterator(const AtomTree *tree, int32_t at) : tree_(tree), at_(at) {}
            TAtomMp4 *operator*() const { return tree_->atoms[size_t(at_)]; }
            Iterator &operator++()
            {
                at_ = tree_->links_[size_t(at_)].next;
                return *this;
            }
            bool operator!=(const Iterator &other) const { return at_ != other.at_; }

        private:
            const AtomTree *tree_;
            int32_t at_;
        };
        KidRange(const AtomTree *tree, int32_t first) : tree_(tree), first_(first) {}
        Iterator begin() const { return Iterator(tree_, first_); }
        Iterator end() const { return Iterator(tree_, -1); }

    private:
        const AtomTree *tree_;
        int32_t first_;
    };
    KidRange KidsOf(const TAtomMp4 *parent) const
    {
        if (!parent) {
            return KidRange(this, roots_.first);
        }
        const int32_t i = indexOf(parent);
        return KidRange(this, i < 0 ? -1 : links_[size_t(i)].first);
    }
    TAtomMp4 *Find(const TAtomMp4 *parent, std::initializer_list<TAtomType> path) const
    {
        const TAtomMp4 *cur = parent;
        TAtomMp4 *found = nullptr;
        for (const auto &t : path) {
            found = Child(cur, t);
            if (!found) {
                return nullptr;
            }
            cur = found;
        }
        return found;
    }
    std::vector<TAtomMp4 *> Children(const TAtomMp4 *parent, const TAtomType &type) const
    {
        std::vector<TAtomMp4 *> out;
        for (TAtomMp4 *a : KidsOf(parent)) {
            if (a->AtomType == type) {
                out.push_back(a);
            }
        }
        return out;
    }
    // The body of an atom held in memory; empty when it is not.
    QByteArrayView Body(const TAtomMp4 *a) const
    {
        if (!a) {
            return {};
        }
        const int64_t start = a->Position + a->HeaderLength;
        const int64_t end = a->Position + a->SizeExtended;
        for (const auto &[offset, bytes] : {std::pair<int64_t, const QByteArray &>(moovOffset, moovBytes),
                                            std::pair<int64_t, const QByteArray &>(ftypOffset, ftypBytes)}) {
            if (offset < 0) {
                continue;
            }
            if (start >= offset && start <= offset + bytes.size()) {
                const int64_t stop = std::min<int64_t>(end, offset + bytes.size());
                return QByteArrayView(bytes.constData() + (start - offset), qsizetype(std::max<int64_t>(0, stop - start)));
            }
        }
        return {};
    }

private:
    TAtomMp4 *Add(TAtomMp4 *parent, int64_t pos, uint32_t size32, const TAtomType &type, int64_t size, int hdr)
    {
        TAtomMp4 *a = newAtom();
        a->Parent = parent;
        a->Position = pos;
        a->Size = size32;
        a->AtomType = type;
        a->SizeExtended = size;
        a->HeaderLength = hdr;
        a->Skip = type == MakeAtomType("mdat") || type == MakeAtomType("skip") || type == kTypeFree;
        const int32_t index = int32_t(atoms.size());
        atoms.push_back(a);
        links_.push_back(Links());
        Links &siblings = parent ? links_[size_t(indexOf(parent))] : roots_;
        if (siblings.last < 0) {
            siblings.first = index;
        } else {
            links_[size_t(siblings.last)].next = index;
        }
        siblings.last = index;
        return a;
    }
    void ParseChildren(TAtomMp4 *parent, int64_t start, int64_t end, int depth);
    bool FillSparse(const TFileStream &stream, int64_t moovPos, int64_t &filled, int64_t start, int64_t end,
                    bool inCovr, int depth);

    // The atoms live in blocks, each twice the size of the one before: few
    // allocations for a tree of any size, and a pointer tells its index.
    static constexpr size_t kFirstBlock = 32;
    TAtomMp4 *newAtom()
    {
        const size_t n = atoms.size();
        size_t start = 0;
        size_t size = kFirstBlock;
        for (size_t b = 0; b < blocks_.size(); ++b) {
            if (n < start + size) {
                return &blocks_[b][n - start];
            }
            start += size;
            size *= 2;
        }
        blocks_.push_back(std::make_unique<TAtomMp4[]>(size));
        if (atoms.empty()) {
            atoms.reserve(kFirstBlock);
            links_.reserve(kFirstBlock);
        }
        return &blocks_.back()[0];
    }
    int32_t indexOf(const TAtomMp4 *a) const
    {
        size_t start = 0;
        size_t size = kFirstBlock;
        for (const auto &block : blocks_) {
            const TAtomMp4 *base = block.get();
            if (std::less_equal<>()(base, a) && std::less<>()(a, base + size)) {
                return int32_t(start + size_t(a - base));
            }
            start += size;
            size *= 2;
        }
        return -1;
    }

    // Each atom's first and last child and next sibling, by index.
    struct Links {
        int32_t first = -1;
        int32_t last = -1;
        int32_t next = -1;
    };
    std::vector<std::unique_ptr<TAtomMp4[]>> blocks_;
    std::vector<Links> links_;
    Links roots_;
};

bool AtomTree::Read(const TFileStream &stream, bool pictureHeadsOnly)
{
    fileSize = stream.size();
    int64_t pos = 0;
    while (pos + 8 <= fileSize && atoms.size() < kMaxAtoms) {
        const QByteArray head = stream.readUpTo(pos, 16);
        if (head.size() < 8) {
            return false;
        }
        ByteReader r(head);
        const uint32_t size32 = r.u32be();
        TAtomType type;
        std::memcpy(type.data(), r.bytes(4).data(), 4);
        int hdr = 8;
        int64_t size = size32;
        if (size32 == 1) {
            const uint64_t big = r.u64be();
            if (!r.ok() || big > uint64_t(std::numeric_limits<int64_t>::max())) {
                return false;
            }
            size = int64_t(big);
            hdr = 16;
        } else if (size32 == 0) {
            size = fileSize - pos;
        }
        if (size < hdr) {
            break; // the walk would not move on
        }
        bool truncated = false;
        if (size > fileSize - pos) {
            // A cut-off file: its last atom runs past the end.
            size = fileSize - pos;
            truncated = true;
        }
        TAtomMp4 *a = Add(nullptr, pos, size32, type, size, hdr);
        if (type == kTypeFtyp && ftypOffset < 0) {
            ftypOffset = pos;
            ftypBytes = stream.readUpTo(pos, hdr + std::min<int64_t>(size - hdr, 64));
        } else if (type == kTypeMoov && moovOffset < 0) {
            if (size > kMaxMoovSize) {
                return false;
            }
            if (pictureHeadsOnly && size > kSparseMoovMin) {
                moovBytes = QByteArray(qsizetype(size), Qt::Uninitialized);
                int64_t filled = hdr;
                if (!stream.readInto(pos, hdr, moovBytes.data()) ||
                    !FillSparse(stream, pos, filled, hdr, size, false, 1)) {
                    return false;
                }
                if (filled < size && !stream.readInto(pos + filled, size - filled, moovBytes.data() + filled)) {
                    return false;
                }
            } else if (!stream.readAt(pos, size, moovBytes)) {
                return false;
            }
            moovOffset = pos;
            moovTruncated = truncated;
            if (size >= 9 && size32 != 0) {
                ParseChildren(a, pos + hdr, pos + size, 1);
            } else {
                levelCut = true; // its atoms are not walked: nothing to save into
            }
            // Nothing after moov is needed: the media data is never read.
            return true;
        }
        if (size32 == 0) {
            break;
        }
        pos += size;
    }
    return true;
}

// Reads the atoms of moov between Start and End (relative to moov) into
// moovBytes, which holds the bytes up to Filled: the path to the cover item
// (udta, meta, ilst, covr) is walked, every other atom read whole, and the
// picture data of each cover beyond its head skipped. Anything the walk does
// not understand is read whole and left to ParseChildren.
bool AtomTree::FillSparse(const TFileStream &stream, int64_t moovPos, int64_t &filled, int64_t start, int64_t end,
                          bool inCovr, int depth)
{
    const auto ensure = [&](int64_t upTo) {
        upTo = std::min(upTo, end);
        if (upTo <= filled) {
            return true;
        }
        const int64_t from = std::max(filled, start);
        if (!stream.readInto(moovPos + from, upTo - from, moovBytes.data() + from)) {
            return false;
        }
        filled = upTo;
        return true;
    };
    static const TAtomType kCoverPath[] = {kTypeUdta, kTypeMeta, kTypeIlst, kTypeCovr};
    int64_t pos = start;
    while (pos + 8 <= end) {
        if (!ensure(pos + 16)) {
            return false;
        }
        const char *p = moovBytes.constData() + pos;
        const uint32_t size32 = getU32be(p);
        TAtomType type;
        std::memcpy(type.data(), p + 4, 4);
        int64_t size = size32;
        int hdr = 8;
        if (size32 == 1 && pos + 16 <= end) {
            const uint64_t big = getU64be(p + 8);
            size = big > uint64_t(end - pos) ? 0 : int64_t(big);
            hdr = 16;
        }
        if (size32 == 0 || size < hdr || size > end - pos) {
            return ensure(end);
        }
        const bool onPath =
            depth < 5 && std::find(std::begin(kCoverPath), std::end(kCoverPath), type) != std::end(kCoverPath);
        if (inCovr && type == kTypeData && size > hdr + 8 + kPictureHeadBytes) {
            if (!ensure(pos + hdr + 8 + kPictureHeadBytes)) {
                return false;
            }
            filled = pos + size; // the rest of the picture stays in the file
            sparseCovers = true;
        } else if (onPath) {
            if (!ensure(pos + hdr + 8)) {
                return false;
            }
            int64_t bodyAt = pos + hdr;
            if (type == kTypeMeta && size >= hdr + 8) {
                const char *body = moovBytes.constData() + bodyAt;
                if (!(std::memcmp(body + 4, "hdlr", 4) == 0 && getU32be(body) != 0)) {
                    bodyAt += 4;
                }
            }
            if (!FillSparse(stream, moovPos, filled, bodyAt, pos + size, type == kTypeCovr, depth + 1)) {
                return false;
            }
        } else if (!ensure(pos + size)) {
            return false;
        }
        pos += size;
    }
    return ensure(end);
}

void AtomTree::ParseChildren(TAtomMp4 *parent, int64_t start, int64_t end, int depth)
{
    // The levels a save walks to find the tag and the chunk offset tables;
    // elsewhere (item atoms, "xml ") a body that is not a list of atoms is
    // normal and harmless.
    static const TAtomType kStructural[] = {kTypeMoov,           MakeAtomType("trak"), MakeAtomType("mdia"),
                                           MakeAtomType("minf"), MakeAtomType("stbl"), kTypeUdta, kTypeMeta};
    const bool strict = parent && std::find(std::begin(kStructural), std::end(kStructural), parent->AtomType) !=
                                      std::end(kStructural);
    const auto cutHere = [&] { levelCut = levelCut || strict; };
    int64_t pos = start;
    while (pos + 8 <= end) {
        if (atoms.size() >= kMaxAtoms) {
            cutHere();
            return;
        }
        ByteReader r(moovBytes.constData() + (pos - moovOffset), qsizetype(end - pos));
        const uint32_t size32 = r.u32be();
        TAtomType type;
        std::memcpy(type.data(), r.bytes(4).data(), 4);
        int hdr = 8;
        int64_t size = size32;
        if (size32 == 1) {
            const uint64_t big = r.u64be();
            if (!r.ok() || big > uint64_t(end - pos)) {
                cutHere();
                return;
            }
            size = int64_t(big);
            hdr = 16;
        } else if (size32 == 0) {
            // Runs to the end of its parent: whatever a save added to the
            // parent would land inside this atom.
            size = end - pos;
            cutHere();
        }
        if (size < hdr || size > end - pos) {
            cutHere();
            return; // a size that leaves its parent: the rest of this level is not trusted
        }
        std::array<char, 16> uuid{};
        // A "uuid" too short for its extended type is kept as a plain atom;
        // its size is sound, so the walk goes on after it.
        if (type == MakeAtomType("uuid") && size >= hdr + 16) {
            std::memcpy(uuid.data(), r.bytes(16).data(), 16);
            hdr += 16;
        }
        if (type == kTypeMeta && size >= hdr + 8) {
            // A full box carries version and flags; the QuickTime form goes
            // straight to its first child (normally "hdlr").
            const char *body = moovBytes.constData() + (pos + hdr - moovOffset);
            if (!(std::memcmp(body + 4, "hdlr", 4) == 0 && getU32be(body) != 0)) {
                hdr += 4;
            }
        }
        TAtomMp4 *a = Add(parent, pos, size32, type, size, hdr);
        std::memcpy(a->AtomTypeExtended.data(), uuid.data(), 16);
        if (!a->Skip && size32 != 0 && size >= 9 && IsContainerCode(type) && depth < kMaxDepth) {
            ParseChildren(a, pos + hdr, pos + size, depth + 1);
        }
        if (size32 == 0) {
            return;
        }
        pos += size;
    }
}

// Descriptor length of the elementary stream descriptors: up to four bytes
// of seven bits, most significant first.
uint32_t ReadDescriptorLength(ByteReader &r)
{
    uint32_t len = 0;
    for (int i = 0; i < 4; ++i) {
        const uint8_t b = r.u8();
        len = (len << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            break;
        }
    }
    return len;
}

struct EsInfo {
    uint8_t objectType = 0;
    uint32_t avgBitRate = 0;
    int firstInfoByte = -1;
};

bool ParseEsDescriptor(QByteArrayView box, EsInfo &es)
{
    ByteReader r(box);
    r.skip(12);
    const uint8_t tag = r.u8();
    if (tag == 3) {
        const uint32_t len = ReadDescriptorLength(r);
        r.u16be();
        r.u8();
        if (len < 20) {
            return false;
        }
    } else {
        r.seek(15);
    }
    if (r.u8() != 4) {
        return false;
    }
    const uint32_t len = ReadDescriptorLength(r);
    es.objectType = r.u8();
    r.u8();
    r.u24be();
    r.u32be();
    es.avgBitRate = r.u32be();
    if (len <= 14 || !r.ok()) {
        return false;
    }
    if (r.u8() != 5) {
        return false;
    }
    const uint32_t infoLen = ReadDescriptorLength(r);
    if (infoLen > 1) {
        es.firstInfoByte = r.u8();
    }
    return r.ok();
}

// First offset o (from 44) where the four type bytes at o + 4 are Type.
qsizetype FindBox(QByteArrayView body, const char *type)
{
    for (qsizetype o = 44; o + 12 <= body.size(); ++o) {
        if (std::memcmp(body.data() + o + 4, type, 4) == 0) {
            return o;
        }
    }
    return -1;
}

QString PictureMime(const QByteArray &bytes)
{
    return PictureMimeOf(bytes);
}

QByteArray TrimmedName(QByteArrayView raw)
{
    return TrimBlanksAndControls(raw).toByteArray();
}

QByteArray FreeformName(const TAtomMp4 &item)
{
    const char *p = item.AtomTypeExtended.data();
    return TrimmedName(QByteArrayView(p, qsizetype(strnlen(p, 63))));
}

void StoreFreeformName(TAtomMp4 &item, QByteArrayView name)
{
    item.AtomTypeExtended.fill(0);
    qsizetype n = std::min<qsizetype>(name.size(), 63);
    // Never cut a UTF-8 sequence in two.
    if (n < name.size()) {
        while (n > 0 && (uint8_t(name[n]) & 0xC0) == 0x80) {
            --n;
        }
    }
    std::memcpy(item.AtomTypeExtended.data(), name.data(), size_t(n));
}

} // namespace

TMP4fmtInfo::TMP4fmtInfo()
{
    ResetData();
}

TMP4fmtInfo::~TMP4fmtInfo() = default;

void TMP4fmtInfo::ResetData()
{
    FValid = false;
    FValidMeta = false;
    FFileSize = 0;
    FChannels = 0;
    FSampleRate = 0;
    FDuration = 0;
    FBitRate = 0;
    ClearPictures();
    ClearTag(true);
    freeformMeans_.clear();
}

bool TMP4fmtInfo::LocateFile(const QString &fileName)
{
    TFileStream stream;
    if (!stream.open(fileName)) {
        ResetData();
        return false;
    }
    return Locate(stream);
}

bool TMP4fmtInfo::Locate(const TFileStream &source)
{
    ResetData();
    // The pictures about to be read are the file's own: a save that leaves
    // them alone writes the covers from the file.
    PictureUpdated = false;
    if (!source.isOpen()) {
        return false;
    }
    FFileSize = source.size();
    AtomTree tree;
    const bool treeOk = tree.Read(source, PictureHeadsOnly);
    // A cover's bytes beyond its head, when the tree left them in the file.
    const auto coverHead = [&](QByteArrayView b) {
        return tree.sparseCovers ? b.first(std::min<qsizetype>(b.size(), 8 + kPictureHeadBytes)) : b;
    };
    if (tree.atoms.empty() || tree.atoms.front()->AtomType != kTypeFtyp) {
        return false;
    }
    FValid = true;

    // Items and covers.
    if (TAtomMp4 *meta = tree.Find(nullptr, {kTypeMoov, kTypeUdta, kTypeMeta})) {
        const TAtomMp4 *ilst = tree.Child(meta, kTypeIlst);
        // One list for the data atoms of every item.
        std::vector<TAtomMp4 *> datas;
        if (ilst) {
            size_t items = 0;
            for ([[maybe_unused]] const TAtomMp4 *a : tree.KidsOf(ilst)) {
                ++items;
            }
            FTagList.reserve(FTagList.size() + items);
        }
        for (const TAtomMp4 *a : tree.KidsOf(ilst ? ilst : meta)) {
            if (!ilst) {
                break;
            }
            datas.clear();
            for (TAtomMp4 *d : tree.KidsOf(a)) {
                if (d->AtomType == kTypeData && tree.Body(d).size() >= 8) {
                    datas.push_back(d);
                }
            }
            const bool known = ItemRowOf(a->AtomType) >= 0;
            if (known || a->AtomType == kTypeFreeform) {
                if (a->AtomType == kTypeFreeform && a->SizeExtended <= 8) {
                    continue;
                }
                if (datas.empty()) {
                    continue;
                }
                auto item = std::make_unique<TAtomMp4>();
                item->AtomType = a->AtomType;
                const bool cover = a->AtomType == kTypeCovr;
                item->Data = (cover ? coverHead(tree.Body(datas[0])) : tree.Body(datas[0])).toByteArray();
                item->Size = uint32_t(item->Data.size());
                item->Flags = uint16_t(getU32be(item->Data.constData()) & 0xFFFF);
                for (size_t i = 1; i < datas.size(); ++i) {
                    item->MoreData.push_back(
                        (cover ? coverHead(tree.Body(datas[i])) : tree.Body(datas[i])).toByteArray());
                }
                if (a->AtomType == kTypeFreeform) {
                    if (const TAtomMp4 *name = tree.Child(a, kTypeName)) {
                        const QByteArrayView b = tree.Body(name);
                        if (b.size() > 4) {
                            StoreFreeformName(*item, b.sliced(4));
                        }
                    }
                    if (const TAtomMp4 *mean = tree.Child(a, kTypeMean)) {
                        const QByteArrayView b = tree.Body(mean);
                        if (b.size() > 4) {
                            item->Mean = b.sliced(4).toByteArray();
                            freeformMeans_.emplace_back(QString::fromUtf8(FreeformName(*item)).toLower(), item->Mean);
                        }
                    }
                    item->Skip = item->Flags == 0;
                }
                if (a->AtomType == kTypeCovr) {
                    for (const TAtomMp4 *d : datas) {
                        const QByteArrayView b = tree.Body(d);
                        if (b.size() <= 8) {
                            continue;
                        }
                        auto art = std::make_unique<TEmbeddedArt>();
                        const QByteArrayView head = coverHead(b);
                        art->PData = head.sliced(8).toByteArray();
                        art->Unread = b.size() - head.size();
                        art->MIME = PictureMime(art->PData);
                        Pictures.push_back(std::move(art));
                    }
                }
                FTagList.push_back(std::move(item));
            } else {
                // Kept whole and written back as it was.
                auto item = std::make_unique<TAtomMp4>();
                item->AtomType = a->AtomType;
                item->Data = tree.Body(a).toByteArray();
                item->Size = uint32_t(item->Data.size());
                item->Flags = 0xFFFF;
                item->Skip = true;
                FTagList.push_back(std::move(item));
            }
        }
    }
    FValidMeta = FTagList.size() >= 2 || (FTagList.size() == 1 && TagExByNameString(kTypeTool).isEmpty());

    // Brand.
    if (const TAtomMp4 *ftyp = tree.atoms.front(); ftyp->AtomType == kTypeFtyp) {
        const QByteArrayView body = tree.Body(ftyp);
        if (body.size() >= 4) {
            const QString major = BrandText(body.first(4));
            FVersion = major;
            if (body.size() > 8) {
                const QByteArrayView compat = body.sliced(8, std::min<qsizetype>(4, body.size() - 8));
                const QString c = BrandText(compat);
                for (const auto &b : kBrandNames) {
                    if (c == QLatin1String(b.brand)) {
                        FVersion = major + QStringLiteral(" (") + QLatin1String(b.description) + QLatin1Char(')');
                        break;
                    }
                }
            }
        }
    }

    // Sound tracks; each one overrides the values of the previous.
    const TAtomMp4 *moov = tree.Child(nullptr, kTypeMoov);
    if (!moov) {
        return treeOk;
    }
    for (const TAtomMp4 *trak : tree.KidsOf(moov)) {
        if (trak->AtomType != kTypeTrak) {
            continue;
        }
        const QByteArrayView hdlr = tree.Body(tree.Find(trak, {kTypeMdia, kTypeHdlr}));
        if (hdlr.size() < 12 || hdlr.sliced(8, 4) != QByteArrayView("soun")) {
            continue;
        }
        const TAtomMp4 *stsdAtom = tree.Find(trak, {kTypeMdia, kTypeMinf, kTypeStbl, MakeAtomType("stsd")});
        const QByteArrayView stsd = tree.Body(stsdAtom);
        if (!stsdAtom || stsd.size() < 8 || getU32be(stsd.data() + 4) != 1) {
            FValid = false;
            return false;
        }
        ByteReader e(stsd);
        e.seek(12);
        const QByteArrayView format = e.bytes(4);
        e.seek(32);
        FChannels = e.u16be();
        FBits = e.u16be();
        e.seek(40);
        FSampleRate = int32_t(e.u32be() >> 16);
        // The format code itself names a codec not known here.
        QString codec;
        if (format == "samr") {
            codec = QStringLiteral("AMR");
        } else if (format == "sawb") {
            codec = QStringLiteral("AMR-WB");
        } else if (format == "drms") {
            codec = QStringLiteral("MPEG-4 DRM");
        } else if (format == "mp4a") {
            const qsizetype o = FindBox(stsd, "esds");
            if (o < 0) {
                codec = QString::fromLatin1(format);
            } else {
                codec = QStringLiteral("QT embedded AAC");
                EsInfo es;
                if (!ParseEsDescriptor(stsd.sliced(o), es)) {
                    for (const auto &t : kObjectTypeNames) {
                        if (t.id == es.objectType) {
                            codec = QLatin1String(t.name);
                            break;
                        }
                    }
                } else if (es.objectType == 0x40) {
                    FBitRate = RoundDiv(es.avgBitRate, 1000);
                    const int aot = es.firstInfoByte < 0 ? 0 : es.firstInfoByte >> 3;
                    if (aot >= 1 && aot <= 27 && kAudioObjectTypeNames[aot]) {
                        codec = QStringLiteral("MPEG-4 ") + QLatin1String(kAudioObjectTypeNames[aot]);
                    } else {
                        codec = QStringLiteral("MPEG-4 Unknown Profile");
                    }
                } else {
                    codec = QStringLiteral("MPEG-4 (no GAConfig)");
                }
            }
        } else if (format == "alac") {
            codec = QStringLiteral("ALAC");
            const qsizetype o = FindBox(stsd, "alac");
            if (o >= 0 && o + 4 + 32 <= stsd.size()) {
                const char *x = stsd.data() + o + 4;
                FBits = uint8_t(x[13]);
                FChannels = uint8_t(x[17]);
                FSampleRate = int32_t(getU32be(x + 28) & 0x7FFFFFFF);
            }
        } else {
            codec = QString::fromLatin1(format);
        }
        FVType = codec;

        // The media time scale gives the duration; the sample entry's rate is
        // 16.16 fixed point and reads 0 above 65535 Hz.
        const QByteArrayView mdhd = tree.Body(tree.Find(trak, {kTypeMdia, MakeAtomType("mdhd")}));
        ByteReader m(mdhd);
        const uint8_t version = m.u8();
        uint64_t timeScale = 0;
        uint64_t duration = 0;
        if (version == 1) {
            m.seek(20);
            timeScale = m.u32be();
            duration = m.u64be();
        } else {
            m.seek(12);
            timeScale = m.u32be();
            duration = m.u32be();
        }
        if (!m.ok()) {
            timeScale = 0;
            duration = 0;
        }
        if (FSampleRate == 0 && timeScale <= 0x7FFFFFFF) {
            FSampleRate = int32_t(timeScale);
        }
        FDuration = RoundDiv(double(duration) * 1000.0, double(timeScale));

        const QByteArrayView stsz = tree.Body(tree.Find(trak, {kTypeMdia, kTypeMinf, kTypeStbl, MakeAtomType("stsz")}));
        double totalBytes = 0;
        if (stsz.size() >= 12) {
            const uint32_t constant = getU32be(stsz.data() + 4);
            const uint32_t count = getU32be(stsz.data() + 8);
            FSamples = int32_t(count & 0x7FFFFFFF);
            if (constant != 0) {
                totalBytes = double(constant) * count;
            } else if (FBitRate == 0 && uint64_t(count) * 4 <= uint64_t(stsz.size() - 12)) {
                const char *p = stsz.data() + 12;
                for (uint32_t i = 0; i < count; ++i) {
                    totalBytes += getU32be(p + 4 * qsizetype(i));
                }
            }
        }
        if (FBitRate == 0) {
            FBitRate = RoundDiv(totalBytes * 8, FDuration);
        }
        if (FBitRate == 0) {
            FBitRate = RoundDiv(double(FFileSize) * 100, double(FSampleRate) * FChannels * FBits);
        }
    }
    return treeOk;
}

PAtomMp4 TMP4fmtInfo::TagEx(int index) const
{
    return index >= 0 && index < TagExCount() ? FTagList[size_t(index)].get() : nullptr;
}

Mp4ItemKind TMP4fmtInfo::KindOf(const TAtomType &type)
{
    const int row = ItemRowOf(type);
    return row < 0 ? Mp4ItemKind::Text : kItemTable[row].kind;
}

namespace {

QString OneDataText(const TAtomType &type, const QByteArray &data)
{
    if (data.size() < 8) {
        return {};
    }
    const uint32_t flags = getU32be(data.constData()) & 0xFFFF;
    const QByteArrayView payload = QByteArrayView(data).sliced(8);
    switch (flags) {
    case 0:
        if ((type == kTypeTrkn || type == kTypeDisk) && payload.size() >= 6) {
            const uint16_t n = getU16be(payload.data() + 2);
            const uint16_t m = getU16be(payload.data() + 4);
            if (m == 0) {
                return QString::number(n);
            }
            // Number 0 with a total is a total without a number ("/12").
            return (n == 0 ? QString() : QString::number(n)) + QLatin1Char('/') + QString::number(m);
        }
        if (type == kTypeGnre && payload.size() >= 2) {
            return QString::number(getU16be(payload.data()));
        }
        return {};
    case 1:
        return QString::fromUtf8(payload);
    case 21: {
        const Mp4ItemKind kind = TMP4fmtInfo::KindOf(type);
        if (ItemRowOf(type) < 0 || kind == Mp4ItemKind::Text || kind == Mp4ItemKind::Genre ||
            kind == Mp4ItemKind::Pair || kind == Mp4ItemKind::Picture) {
            return {};
        }
        // Writers differ in width: take the integer the payload holds.
        const qsizetype n = payload.size();
        if (n < 1 || n > 8 || n == 5 || n == 6 || n == 7) {
            return {};
        }
        uint64_t v = 0;
        for (qsizetype i = 0; i < n; ++i) {
            v = (v << 8) | uint8_t(payload[i]);
        }
        if (kind == Mp4ItemKind::Int64 && n == 8) {
            return QString::number(qint64(v));
        }
        return QString::number(v);
    }
    default:
        return {};
    }
}

} // namespace

QString TMP4fmtInfo::AtomText(const TAtomMp4 &item)
{
    if (item.Flags == 0xFFFF) {
        return {};
    }
    QString text = OneDataText(item.AtomType, item.Data);
    // Several values of one item are joined as repeated values are elsewhere.
    for (const QByteArray &more : item.MoreData) {
        const QString t = OneDataText(item.AtomType, more);
        if (t.isEmpty()) {
            continue;
        }
        text = text.isEmpty() ? t : text + QStringLiteral("; ") + t;
    }
    return text;
}

QString TMP4fmtInfo::TagExString(int index) const
{
    const PAtomMp4 item = TagEx(index);
    return item ? AtomText(*item) : QString();
}

QString TMP4fmtInfo::NameExString(int index) const
{
    const PAtomMp4 item = TagEx(index);
    if (!item) {
        return {};
    }
    // Made once: every item of every file read asks.
    static const std::vector<QString> kFields = [] {
        std::vector<QString> fields;
        for (int row = 0; row < kFieldRows; ++row) {
            fields.push_back(QLatin1String(kItemTable[row].field));
        }
        return fields;
    }();
    const int row = ItemRowOf(item->AtomType);
    if (row >= 0 && row < kFieldRows) {
        return kFields[size_t(row)];
    }
    return QString::fromUtf8(FreeformName(*item)).trimmed();
}

QString TMP4fmtInfo::KindName(int index) const
{
    const PAtomMp4 item = TagEx(index);
    if (!item) {
        return {};
    }
    if (item->Flags == 0xFFFF) {
        return QStringLiteral("raw");
    }
    if (item->AtomType == kTypeFreeform) {
        return item->Flags == 0 ? QStringLiteral("binary") : QStringLiteral("text");
    }
    static const char *const kNames[] = {"text", "int8", "int16", "int32", "int64", "genre", "pair", "picture"};
    return QLatin1String(kNames[int(KindOf(item->AtomType))]);
}

PAtomMp4 TMP4fmtInfo::TagExByName(const TAtomType &type) const
{
    for (const auto &item : FTagList) {
        if (item->AtomType == type) {
            return item.get();
        }
    }
    return nullptr;
}

QString TMP4fmtInfo::TagExByNameString(const TAtomType &type) const
{
    const PAtomMp4 item = TagExByName(type);
    return item ? AtomText(*item) : QString();
}

int TMP4fmtInfo::GenreID() const
{
    const PAtomMp4 item = TagExByName(kTypeGnre);
    if (!item || item->Data.size() < 10) {
        return 0;
    }
    return getU16be(item->Data.constData() + 8);
}

void TMP4fmtInfo::DeleteTag(int index)
{
    if (index >= 0 && index < TagExCount()) {
        FTagList.erase(FTagList.begin() + index);
    }
}

void TMP4fmtInfo::ClearTag(bool delAll)
{
    for (int i = TagExCount() - 1; i >= 0; --i) {
        const TAtomMp4 &item = *FTagList[size_t(i)];
        if (!delAll && (item.Skip || item.AtomType == kTypeTool)) {
            continue;
        }
        DeleteTag(i);
    }
}

void TMP4fmtInfo::ClearPictures()
{
    Pictures.clear();
    PictureCount = 0;
    PictureUpdated = true;
}

int TMP4fmtInfo::NewAtom(const TAtomType &type, uint16_t flags)
{
    auto item = std::make_unique<TAtomMp4>();
    item->AtomType = type;
    item->Flags = flags;
    FTagList.push_back(std::move(item));
    return TagExCount() - 1;
}

// ---------------------------------------------------------------------------
// Item writing

namespace {

// Index of a genre name (0-based), compared without regard to case; -1 for
// a text that is no genre name.
int GenreIndexOf(const QString &text)
{
    for (int i = 0; i < kGenreCount; ++i) {
        if (text.compare(QLatin1String(GenreNames[i]), Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

int64_t ParseInt(const QString &text, int64_t fallback)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    return ok ? int64_t(v) : fallback;
}

} // namespace

int TMP4fmtInfo::FindFreeformAtom(const QString &name) const
{
    for (int i = 0; i < TagExCount(); ++i) {
        const TAtomMp4 &item = *FTagList[size_t(i)];
        if (item.AtomType == kTypeFreeform &&
            QString::fromUtf8(FreeformName(item)).compare(name, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

void TMP4fmtInfo::SetAtomData(TAtomMp4 &item, const QString &name, const QString &value)
{
    const int row = ItemRowOf(item.AtomType);
    const Mp4ItemKind kind = row < 0 ? Mp4ItemKind::Text : kItemTable[row].kind;
    QByteArray payload;
    ByteWriter w(payload);
    uint32_t indicator = 21;
    switch (kind) {
    case Mp4ItemKind::Text:
        indicator = 1;
        payload = value.toUtf8();
        break;
    case Mp4ItemKind::Int8:
        w.u8(uint8_t(ParseInt(value, 1)));
        break;
    case Mp4ItemKind::Int16:
        w.u16be(uint16_t(ParseInt(value, 0)));
        break;
    case Mp4ItemKind::Int32:
        w.u32be(uint32_t(ParseInt(value, 1)));
        break;
    case Mp4ItemKind::Int64:
        w.u64be(uint64_t(ParseInt(value, 1)));
        break;
    case Mp4ItemKind::Genre:
        indicator = 0;
        w.u16be(uint16_t(ParseInt(value, 0)));
        break;
    case Mp4ItemKind::Pair: {
        indicator = 0;
        // "n/m": the number before the slash, the total after it; "/m" is
        // a total without a number.
        const QStringList words = value.split(QLatin1Char('/'));
        int64_t n = 0;
        int64_t m = 0;
        if (words.size() > 1) {
            n = words[0].trimmed().isEmpty() ? 0 : ParseInt(words[0], 0);
            m = ParseInt(words[1], 0);
        } else {
            n = ParseInt(value, 0);
        }
        w.u16be(0);
        w.u16be(uint16_t(n));
        w.u16be(uint16_t(m));
        w.u16be(0);
        break;
    }
    case Mp4ItemKind::Picture:
        indicator = 13;
        payload = value.toUtf8();
        break;
    }
    QByteArray data;
    ByteWriter d(data);
    d.u32be(indicator);
    d.u32be(0);
    d.bytes(payload);
    item.Data = data;
    item.Size = uint32_t(data.size());
    item.Flags = uint16_t(indicator);
    item.MoreData.clear();
    if (item.AtomType == kTypeFreeform && !name.isEmpty()) {
        StoreFreeformName(item, name.toUtf8());
        if (item.Mean.isEmpty()) {
            const QString key = QString::fromUtf8(FreeformName(item)).toLower();
            for (const auto &[n, mean] : freeformMeans_) {
                if (n == key) {
                    item.Mean = mean;
                    break;
                }
            }
        }
    }
}

void TMP4fmtInfo::SetTagsByNameString(const TAtomType &type, const QString &name, const QString &value)
{
    int index = -1;
    if (!name.isEmpty()) {
        index = FindFreeformAtom(name);
    } else {
        for (int i = 0; i < TagExCount(); ++i) {
            if (FTagList[size_t(i)]->AtomType == type) {
                index = i;
                break;
            }
        }
    }
    if (index >= 0) {
        if (value.isEmpty()) {
            DeleteTag(index);
        } else {
            SetAtomData(*FTagList[size_t(index)], name, value);
        }
    } else if (!value.isEmpty()) {
        SetAtomData(*FTagList[size_t(NewAtom(type, 0))], name, value);
    }
}

void TMP4fmtInfo::SetValue(const QString &name, const QString &text)
{
    if (name.compare(QLatin1String("GENRE"), Qt::CaseInsensitive) == 0) {
        const int genre = GenreIndexOf(text);
        if (genre >= 0) {
            SetTagsByNameString(kTypeGnre, QString(), QString::number(genre + 1));
            SetTagsByNameString(kTypeGen, QString(), QString());
        } else {
            SetTagsByNameString(kTypeGnre, QString(), QString());
            SetTagsByNameString(kTypeGen, QString(), text);
        }
        return;
    }
    for (int row = 0; row < kFieldRows; ++row) {
        if (name.compare(QLatin1String(kItemTable[row].field), Qt::CaseInsensitive) == 0) {
            SetTagsByNameString(kItemTable[row].type, QString(), text);
            return;
        }
    }
    SetTagsByNameString(kTypeFreeform, name, text);
}

void TMP4fmtInfo::BuildCoverAtoms()
{
    for (int i = TagExCount() - 1; i >= 0; --i) {
        if (FTagList[size_t(i)]->AtomType == kTypeCovr) {
            DeleteTag(i);
        }
    }
    for (const auto &pic : Pictures) {
        TAtomMp4 &item = *FTagList[size_t(NewAtom(kTypeCovr, 13))];
        QByteArray data;
        ByteWriter w(data);
        w.u32be(pic->MIME.compare(QLatin1String("image/png"), Qt::CaseInsensitive) == 0 ? 14 : 13);
        w.u32be(0);
        w.bytes(pic->PData);
        item.Data = data;
        item.Size = uint32_t(data.size());
    }
}

// ---------------------------------------------------------------------------
// The rewrite

// Where the new file goes: the temporary file of a safe rewrite, or memory.
struct TMP4fmtInfo::Sink {
    virtual ~Sink() = default;
    virtual bool write(QByteArrayView data) = 0;
    // Copies Length bytes of the source from Offset.
    virtual bool copy(int64_t offset, int64_t length) = 0;
    // Writes Pieces one after the other; those made with fromRawData view
    // Owner's bytes (a sink that keeps them keeps Owner too).
    virtual bool writePieces(const std::vector<QByteArray> &pieces, const QByteArray &owner)
    {
        (void)owner;
        for (const QByteArray &piece : pieces) {
            if (!write(piece)) {
                return false;
            }
        }
        return true;
    }
    // Writes Now (pieces, as above, viewing Before) in the place of Before,
    // the source's bytes of the same length that the new file leaves out.
    virtual bool replacePieces(const std::vector<QByteArray> &now, const QByteArray &before)
    {
        return writePieces(now, before);
    }
};

namespace {

void PutAtomHeader(ByteWriter &w, uint32_t size, const TAtomType &type)
{
    w.u32be(size);
    w.bytes(QByteArrayView(type.data(), 4));
}

bool AppendDataAtom(ByteWriter &w, const QByteArray &data)
{
    if (data.size() > 0x7FFFFFF0) {
        return false;
    }
    PutAtomHeader(w, uint32_t(data.size() + 8), kTypeData);
    w.bytes(data);
    return true;
}

// Patches a size field in place: 32-bit, or the 64-bit field of a header
// whose size field is 1. A size field of 0 ("to the end") stays as it is.
bool PatchSize(QByteArray &buf, qsizetype at, int64_t newSize)
{
    if (at < 0 || at + 8 > buf.size() || newSize < 8) {
        return false;
    }
    const uint32_t field = getU32be(buf.constData() + at);
    if (field == 0) {
        return true;
    }
    if (field == 1) {
        if (at + 16 > buf.size()) {
            return false;
        }
        putU64be(buf.data() + at + 8, uint64_t(newSize));
        return true;
    }
    if (newSize > 0xFFFFFFFFLL) {
        return false;
    }
    putU32be(buf.data() + at, uint32_t(newSize));
    return true;
}

} // namespace

bool TMP4fmtInfo::Save(const TFileStream &source, Sink &sink)
{
    AtomTree tree;
    if (!tree.Read(source) || tree.atoms.empty() || tree.atoms.front()->AtomType != kTypeFtyp) {
        return false;
    }
    const QByteArrayView ftypBody = tree.Body(tree.atoms.front());
    if (ftypBody.size() >= 4 && ftypBody.first(4) == QByteArrayView("qt  ")) {
        return false;
    }
    const TAtomMp4 *moov = tree.Child(nullptr, kTypeMoov);
    if (!moov || tree.moovTruncated || tree.moovBytes.size() != moov->SizeExtended || tree.levelCut) {
        return false;
    }
    FValid = true;

    const int64_t moovPos = moov->Position;
    const TAtomMp4 *udta = tree.Child(moov, kTypeUdta);
    const TAtomMp4 *meta = udta ? tree.Child(udta, kTypeMeta) : nullptr;

    // Covers: rebuilt from the pictures when these were changed; otherwise
    // the same atoms are written with the picture bytes taken from the moov
    // just read, so that an unchanged cover is not copied around (the items
    // and pictures of a read that kept the pictures in the file hold only
    // their heads).
    struct KeptCover {
        uint32_t indicator = 13;
        QByteArrayView bytes;
    };
    std::vector<KeptCover> keptCovers;
    if (PictureUpdated) {
        BuildCoverAtoms();
    } else if (const TAtomMp4 *ilst = meta ? tree.Child(meta, kTypeIlst) : nullptr) {
        for (const TAtomMp4 *covr : tree.Children(ilst, kTypeCovr)) {
            for (const TAtomMp4 *d : tree.Children(covr, kTypeData)) {
                const QByteArrayView b = tree.Body(d);
                if (b.size() <= 8) {
                    continue;
                }
                const QByteArrayView picture = b.sliced(8);
                const bool png = PictureMimeOf(picture.first(std::min<qsizetype>(picture.size(), kPictureHeadBytes)))
                                     .compare(QLatin1String("image/png"), Qt::CaseInsensitive) == 0;
                keptCovers.push_back({png ? 14u : 13u, picture});
            }
        }
    }
    // The kept covers' bytes are not copied into the new moov: they are
    // handed to the sink as views into the old one (a copy of a large cover
    // costs as much as writing it). Moved counts them.
    const qsizetype keptBytes = qsizetype(32 * keptCovers.size());
    InsertedBytes holes; // (where in spliced, the bytes)
    qsizetype moved = 0;
    // Where udta and the old meta stand (the new meta's place when there is
    // none), the old meta's size, and the header of a udta made for it.
    int64_t udtaPos = 0;
    int64_t metaPos = 0;
    int64_t oldMetaSize = 0;
    int udtaHeaderSize = 0;
    // A new atom goes right after the last child its parent's walk finds,
    // before any bytes too few for an atom (such as the four zero bytes that
    // end a QuickTime udta): placed after those, no walk would reach it.
    const auto childrenEnd = [&](const TAtomMp4 *parent) {
        int64_t end = parent->Position + parent->HeaderLength;
        for (const TAtomMp4 *kid : tree.KidsOf(parent)) {
            end = std::max(end, kid->Position + kid->SizeExtended);
        }
        return end;
    };
    if (udta) {
        udtaPos = udta->Position;
        if (meta) {
            metaPos = meta->Position;
            oldMetaSize = meta->SizeExtended;
        } else {
            metaPos = childrenEnd(udta);
        }
    } else {
        udtaPos = metaPos = childrenEnd(moov);
        udtaHeaderSize = 8;
    }

    // The new moov is built in one buffer: the old moov up to the meta's
    // place, a udta header when there was none, the new meta, the rest of the
    // old moov; then the chunk offsets and the size fields are patched.
    const qsizetype prefix = qsizetype(metaPos - moovPos);
    const qsizetype suffixAt = qsizetype(metaPos + oldMetaSize - moovPos);
    // Room for the moov less its old item list, plus the new one and the
    // padding: asked for once, and no more (a cover counted twice would
    // double a cover-sized buffer).
    const TAtomMp4 *oldIlst = meta ? tree.Child(meta, kTypeIlst) : nullptr;
    QByteArray spliced;
    spliced.reserve(tree.moovBytes.size() - qsizetype(oldIlst ? oldIlst->SizeExtended : 0) + udtaHeaderSize + 4096 +
                    2048 + keptBytes +
                    std::accumulate(FTagList.begin(), FTagList.end(), qsizetype(0), [&](qsizetype n, const auto &item) {
                        if (!PictureUpdated && item->AtomType == kTypeCovr) {
                            return n;
                        }
                        return n + 64 + item->Mean.size() + item->Data.size() +
                               std::accumulate(item->MoreData.begin(), item->MoreData.end(), qsizetype(0),
                                               [](qsizetype m, const QByteArray &d) { return m + 16 + d.size(); });
                    }));
    spliced.append(tree.moovBytes.constData(), prefix);
    if (udtaHeaderSize == 8) {
        ByteWriter uw(spliced);
        PutAtomHeader(uw, 0, kTypeUdta); // its size is patched below
    }
    // The new meta: full box, handler, the other children of the old meta
    // (keys, ID32, xml and the like), the item list, padding.
    const qsizetype metaStart = spliced.size();
    ByteWriter w(spliced);
    PutAtomHeader(w, 0, kTypeMeta);
    w.u32be(0);
    PutAtomHeader(w, 0x22, kTypeHdlr);
    w.u32be(0);
    w.u32be(0);
    w.bytes("mdir");
    w.bytes("appl");
    w.zeros(10);
    if (meta) {
        for (const TAtomMp4 *a : tree.KidsOf(meta)) {
            if (a->AtomType != kTypeHdlr && a->AtomType != kTypeIlst && a->AtomType != kTypeFree) {
                const int64_t at = a->Position - moovPos;
                w.bytes(QByteArrayView(tree.moovBytes.constData() + at, qsizetype(a->SizeExtended)));
            }
        }
    }
    const qsizetype ilstAt = spliced.size();
    PutAtomHeader(w, 0, kTypeIlst);
    for (const auto &up : FTagList) {
        const TAtomMp4 &item = *up;
        if (!PictureUpdated && item.AtomType == kTypeCovr) {
            continue; // written from the file below
        }
        const qsizetype itemAt = spliced.size();
        PutAtomHeader(w, 0, item.AtomType);
        if (item.Flags == 0xFFFF) {
            w.bytes(item.Data);
        } else {
            if (item.AtomType == kTypeFreeform) {
                const QByteArray mean = item.Mean.isEmpty() ? QByteArray("com.apple.iTunes") : item.Mean;
                PutAtomHeader(w, uint32_t(12 + mean.size()), kTypeMean);
                w.u32be(0);
                w.bytes(mean);
                const QByteArray name = FreeformName(item);
                PutAtomHeader(w, uint32_t(12 + name.size()), kTypeName);
                w.u32be(0);
                w.bytes(name);
            }
            if (!AppendDataAtom(w, item.Data)) {
                return false;
            }
            for (const QByteArray &more : item.MoreData) {
                if (!AppendDataAtom(w, more)) {
                    return false;
                }
            }
        }
        if (spliced.size() - itemAt > 0x7FFFFFFF) {
            return false;
        }
        putU32be(spliced.data() + itemAt, uint32_t(spliced.size() - itemAt));
    }
    for (const KeptCover &c : keptCovers) {
        if (c.bytes.size() > 0x7FFFFFF0 - 24) {
            return false;
        }
        PutAtomHeader(w, uint32_t(c.bytes.size() + 24), kTypeCovr);
        PutAtomHeader(w, uint32_t(c.bytes.size() + 16), kTypeData);
        w.u32be(c.indicator);
        w.u32be(0);
        const char *old = tree.moovBytes.constData();
        if (c.bytes.data() >= old && c.bytes.data() + c.bytes.size() <= old + tree.moovBytes.size()) {
            holes.emplace_back(spliced.size(), QByteArray::fromRawData(c.bytes.data(), c.bytes.size()));
            moved += c.bytes.size();
        } else {
            w.bytes(c.bytes);
        }
    }
    const qsizetype ilstSize = spliced.size() + moved - ilstAt;
    if (meta && tree.Child(meta, kTypeFree)) {
        const int64_t diff = oldMetaSize - (spliced.size() + moved - metaStart);
        if (diff > 8) {
            const int64_t pad = std::min<int64_t>(diff, 2048);
            PutAtomHeader(w, uint32_t(pad), kTypeFree);
            w.zeros(qsizetype(pad - 8));
        }
    }
    const int64_t newMetaSize = spliced.size() + moved - metaStart;
    if (newMetaSize > 0x7FFFFFFF) {
        return false;
    }
    putU32be(spliced.data() + metaStart, uint32_t(newMetaSize));
    putU32be(spliced.data() + ilstAt, uint32_t(ilstSize));
    if (udtaHeaderSize == 8) {
        putU32be(spliced.data() + prefix, uint32_t(newMetaSize + udtaHeaderSize));
    }
    spliced.append(tree.moovBytes.constData() + suffixAt, tree.moovBytes.size() - suffixAt);
    const int64_t shift = newMetaSize + udtaHeaderSize - oldMetaSize;
    // Where a byte of the old moov stands in the new one; null inside the
    // old meta, which the new one replaced.
    const auto newPlace = [&](const char *old) -> char * {
        const qsizetype at = qsizetype(old - tree.moovBytes.constData());
        if (at >= prefix && at < suffixAt) {
            return nullptr;
        }
        return spliced.data() + (at < prefix ? at : at + qsizetype(shift) - moved);
    };

    if (shift != 0) {
        // Fragments carry absolute offsets of their own (tfhd, tfra).
        if (tree.Child(moov, kTypeMvex)) {
            return false;
        }
        // Offsets that point into data after the old meta move with it.
        const int64_t threshold = metaPos + oldMetaSize;
        for (const TAtomMp4 *trak : tree.Children(moov, kTypeTrak)) {
            const TAtomMp4 *stbl = tree.Find(trak, {kTypeMdia, kTypeMinf, kTypeStbl});
            if (!stbl) {
                continue;
            }
            for (const TAtomMp4 *table : tree.Children(stbl, MakeAtomType("stco"))) {
                const QByteArrayView body = tree.Body(table);
                if (body.size() < 8) {
                    return false;
                }
                const uint32_t count = getU32be(body.data() + 4);
                if (uint64_t(count) * 4 > uint64_t(body.size() - 8)) {
                    return false;
                }
                char *entry = newPlace(body.data() + 8);
                if (!entry) {
                    return false;
                }
                for (uint32_t i = 0; i < count; ++i, entry += 4) {
                    const int64_t stored = getU32be(entry);
                    if (stored >= threshold) {
                        const int64_t moved = stored + shift;
                        if (moved < 0 || moved > 0xFFFFFFFFLL) {
                            return false; // a 32-bit table cannot hold the moved offset
                        }
                        putU32be(entry, uint32_t(moved));
                    }
                }
            }
            for (const TAtomMp4 *table : tree.Children(stbl, MakeAtomType("co64"))) {
                const QByteArrayView body = tree.Body(table);
                if (body.size() < 8) {
                    return false;
                }
                const uint32_t count = getU32be(body.data() + 4);
                if (uint64_t(count) * 8 > uint64_t(body.size() - 8)) {
                    return false;
                }
                char *entry = newPlace(body.data() + 8);
                if (!entry) {
                    return false;
                }
                for (uint32_t i = 0; i < count; ++i, entry += 8) {
                    const uint64_t stored = getU64be(entry);
                    if (stored >= uint64_t(threshold)) {
                        // An offset no file can reach, or one the shift would
                        // push past either end, marks a broken index: refuse.
                        if (stored > uint64_t(std::numeric_limits<int64_t>::max()) ||
                            (shift > 0 && stored > uint64_t(std::numeric_limits<int64_t>::max() - shift)) ||
                            (shift < 0 && int64_t(stored) < -shift)) {
                            return false;
                        }
                        putU64be(entry, uint64_t(int64_t(stored) + shift));
                    }
                }
            }
        }
    }
    if (udta && !PatchSize(spliced, qsizetype(udtaPos - moovPos), udta->SizeExtended + shift)) {
        return false;
    }
    if (!PatchSize(spliced, 0, moov->SizeExtended + shift)) {
        return false;
    }
    const int64_t moovEnd = moovPos + moov->SizeExtended;
    const bool sameLength = spliced.size() + moved == tree.moovBytes.size();
    const std::vector<QByteArray> pieces = SplicePieces(spliced, holes);
    return sink.copy(0, moovPos) &&
           (sameLength ? sink.replacePieces(pieces, tree.moovBytes) : sink.writePieces(pieces, tree.moovBytes)) &&
           sink.copy(moovEnd, tree.fileSize - moovEnd);
}

bool TMP4fmtInfo::SaveToBuffer(const QByteArray &in, QByteArray &out)
{
    TFileStream source;
    source.openBytes(in);
    struct BufferSink : Sink {
        const QByteArray &in;
        QByteArray &out;
        BufferSink(const QByteArray &i, QByteArray &o) : in(i), out(o) {}
        bool write(QByteArrayView data) override
        {
            out.append(data.data(), data.size());
            return true;
        }
        bool copy(int64_t offset, int64_t length) override
        {
            if (offset < 0 || length < 0 || offset + length > in.size()) {
                return false;
            }
            out.append(in.constData() + offset, qsizetype(length));
            return true;
        }
    } sink(in, out);
    out.clear();
    if (!Save(source, sink)) {
        out.clear();
        return false;
    }
    return true;
}

bool TMP4fmtInfo::SaveToFile(const QString &fileName)
{
    TFileStream file;
    if (!QFileInfo(fileName).isWritable() || !file.open(fileName)) {
        return false;
    }
    // The new file is planned first: pieces of the old one and new bytes.
    // When every old piece stays where it was and the length is kept (the
    // meta's padding took up the change), the planned file differs from the
    // old one only where a new piece differs from the bytes it replaces:
    // those bytes are written in place. Otherwise the plan becomes a rewrite.
    struct PlanSink : Sink {
        struct Piece {
            int64_t offset = -1; // a piece of the old file, or Bytes when -1
            int64_t length = 0;
            QByteArray bytes;
        };
        struct Change {
            int64_t offset = 0;
            std::vector<QByteArray> now;
            QByteArray before;
        };
        std::vector<Piece> pieces;
        std::vector<Change> changes;
        std::vector<QByteArray> owners; // what pieces view without owning it
        int64_t pos = 0;
        bool inPlace = true;
        bool write(QByteArrayView data) override
        {
            inPlace = false;
            pieces.push_back({-1, data.size(), data.toByteArray()});
            pos += data.size();
            return true;
        }
        bool copy(int64_t offset, int64_t length) override
        {
            if (length > 0) {
                inPlace = inPlace && offset == pos;
                pieces.push_back({offset, length, {}});
                pos += length;
            }
            return true;
        }
        bool writePieces(const std::vector<QByteArray> &now, const QByteArray &owner) override
        {
            inPlace = false;
            owners.push_back(owner);
            for (const QByteArray &piece : now) {
                pieces.push_back({-1, piece.size(), piece});
                pos += piece.size();
            }
            return true;
        }
        bool replacePieces(const std::vector<QByteArray> &now, const QByteArray &before) override
        {
            if (inPlace) {
                changes.push_back({pos, now, before});
            }
            owners.push_back(before);
            for (const QByteArray &piece : now) {
                pieces.push_back({-1, piece.size(), piece});
                pos += piece.size();
            }
            return true;
        }
    } plan;
    const int64_t sizeBefore = file.size();
    if (!Save(file, plan)) {
        return false;
    }
    file.close();
    // The file must not have changed under us between reading and writing.
    if (FileSizeOf(fileName) != sizeBefore || plan.pos == 0) {
        return false;
    }
    if (plan.inPlace && plan.pos == sizeBefore) {
        // The save compares the new bytes with the old ones read here and
        // writes only those that differ.
        SaveTransaction save(fileName);
        for (const auto &c : plan.changes) {
            if (!WriteChangedInPlace(fileName, c.offset, c.now, c.before)) {
                return false;
            }
        }
        return save.commit();
    }
    SafeRewrite rewrite(fileName);
    if (!rewrite.open()) {
        return false;
    }
    for (const auto &piece : plan.pieces) {
        const bool ok =
            piece.offset < 0 ? rewrite.write(piece.bytes) : rewrite.copyFrom(fileName, piece.offset, piece.length);
        if (!ok) {
            rewrite.rollback();
            return false;
        }
    }
    return rewrite.commit();
}

bool TMP4fmtInfo::RemoveFromFile(const QString &fileName)
{
    const QString tool = TagExByNameString(kTypeTool);
    ResetData();
    if (!tool.isEmpty()) {
        SetTagsByNameString(kTypeTool, QString(), tool);
    }
    return SaveToFile(fileName);
}
