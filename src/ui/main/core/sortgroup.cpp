#include "ui/main/core/sortgroup.h"

#include "ui/main/core/collationranks.h"
#include "ui/main/core/mainsettings.h"
#include "ui/main/core/slicedsort.h"

#include "metadata/metadata.h"
#include "script/filefunc.h"
#include "script/pattern.h"
#include "script/settings.h"
#include "script/textutil.h"
#include "script/transform.h"

#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>

namespace {

// One key of a comparer. Texts are compared case-insensitively by the user's
// locale: by name order (natural when the list asks for it), always naturally,
// or plainly.
enum class Key {
    Group,
    Name,
    Folder,
    SortText,
    Track,
    TrackText,
    Disc,
    DiscText,
    Album,
    TagType,
    Cover,
    Length,
    Bitrate,
    Size,
    Channels,
    Samplerate,
    Codec,
    AlbumArtist,
    Year,
    Date,
    Bpm,
};

enum class TextOrder { NotText, Plain, Natural, NameOrder };

struct KeyPart {
    Key key;
    bool followsOrder; // reversed in a descending sort
};

TextOrder textOrderOf(Key key)
{
    switch (key) {
    case Key::Name:
    case Key::Folder:
    case Key::SortText:
        return TextOrder::NameOrder;
    case Key::TrackText:
    case Key::DiscText:
    case Key::Cover:
        return TextOrder::Natural;
    case Key::Group:
    case Key::Album:
    case Key::TagType:
    case Key::Channels:
    case Key::Codec:
    case Key::AlbumArtist:
    case Key::Year:
        return TextOrder::Plain;
    default:
        return TextOrder::NotText;
    }
}

// A text as an integer the way a tag's number is read: blanks before it and
// a sign allowed, nothing after it, within 32 bits; otherwise Fallback.
int64_t numberOf(QStringView s, int64_t fallback)
{
    qsizetype i = 0;
    while (i < s.size() && s[i] == u' ') {
        ++i;
    }
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
        negative = s[i] == u'-';
        ++i;
    }
    if (i >= s.size()) {
        return fallback;
    }
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9') {
            return fallback;
        }
        v = v * 10 + (c - u'0');
        if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1) {
            return fallback;
        }
    }
    v = negative ? -v : v;
    if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min()) {
        return fallback;
    }
    return v;
}

// Dates are days; two modification times count as the same when they fall
// into the same 1/100000 of a day (0.864 s).
int64_t quantisedDate(double days)
{
    const double scaled = days * 100000.0;
    if (!std::isfinite(scaled) || std::fabs(scaled) > 9.0e18) {
        return 0;
    }
    return std::llround(scaled);
}

// The first word of BPM (words split at blanks and "."), 10000 when empty or
// not a number, so entries without a tempo sort after those with one.
int64_t bpmOf(const TMetaData &md)
{
    return numberOf(NthWord(1, md.GetValue(u"BPM"), u" ."), 10000);
}

int64_t intKey(Key key, const TMetaData &md)
{
    switch (key) {
    case Key::Track:
        return numberOf(md.GetValue(u"TRACK"), 0);
    case Key::Disc:
        return numberOf(md.GetValue(u"DISC"), 0);
    case Key::Length:
        return md.Time;
    case Key::Bitrate:
        return md.Bitrate;
    case Key::Size:
        return md.Size;
    case Key::Samplerate:
        return md.Samplerate;
    case Key::Date:
        return quantisedDate(md.Date);
    case Key::Bpm:
        return bpmOf(md);
    default:
        return 0;
    }
}

QString textKey(Key key, const TMetaData &md)
{
    switch (key) {
    case Key::Group:
        return md._grp;
    case Key::Name:
        return md.ShortName();
    case Key::Folder:
        return StripLongPathPrefix(md.Path());
    case Key::SortText:
        return md._sort;
    case Key::TrackText: {
        // Only numbers that read as 0 (or not at all) are told apart by text.
        const QString track = md.GetValue(u"TRACK");
        return numberOf(track, 0) == 0 ? track : QString();
    }
    case Key::DiscText: {
        const QString disc = md.GetValue(u"DISC");
        return numberOf(disc, 0) == 0 ? disc : QString();
    }
    case Key::Album:
        return md.GetValue(u"ALBUM");
    case Key::TagType:
        return md.Tagver;
    case Key::Cover:
        return md.PicParam;
    case Key::Channels:
        return md.Mode;
    case Key::Codec:
        return md.Codec;
    case Key::AlbumArtist:
        return md.GetValue(u"ALBUMARTIST");
    case Key::Year:
        return md.GetValue(u"YEAR");
    default:
        return {};
    }
}

void appendAlbumChain(std::vector<KeyPart> &parts)
{
    // Inside one album, disc, track and name run ascending whatever the direction.
    parts.push_back({Key::Album, true});
    parts.push_back({Key::Disc, false});
    parts.push_back({Key::Track, false});
    parts.push_back({Key::TrackText, false});
    parts.push_back({Key::Name, false});
}

// The keys the list is ordered by, most significant first.
std::vector<KeyPart> comparerParts(int listSort)
{
    std::vector<KeyPart> parts{{Key::Group, false}};
    auto byNumber = [&](Key k) {
        parts.push_back({k, true});
        parts.push_back({Key::Name, true});
    };
    switch (listSort) {
    case ListColumn::FileName:
        parts.push_back({Key::Name, true});
        break;
    case ListColumn::FilePath:
        parts.push_back({Key::Folder, true});
        parts.push_back({Key::Name, true});
        break;
    case ListColumn::Track:
        parts.push_back({Key::Track, true});
        parts.push_back({Key::TrackText, true});
        parts.push_back({Key::Album, true});
        parts.push_back({Key::Name, true});
        break;
    case ListColumn::Album:
        appendAlbumChain(parts);
        break;
    case ListColumn::TagType:
        byNumber(Key::TagType);
        break;
    case ListColumn::Cover:
        parts.push_back({Key::Cover, true});
        appendAlbumChain(parts);
        break;
    case ListColumn::Length:
        byNumber(Key::Length);
        break;
    case ListColumn::Bitrate:
        byNumber(Key::Bitrate);
        break;
    case ListColumn::FileSize:
        byNumber(Key::Size);
        break;
    case ListColumn::Channels:
        byNumber(Key::Channels);
        break;
    case ListColumn::Samplerate:
        byNumber(Key::Samplerate);
        break;
    case ListColumn::Codec:
        byNumber(Key::Codec);
        break;
    case ListColumn::AlbumArtist:
        parts.push_back({Key::AlbumArtist, true});
        parts.push_back({Key::Year, false});
        appendAlbumChain(parts);
        break;
    case ListColumn::FileDate:
        // Equal dates keep their order: no further tie-break.
        parts.push_back({Key::Date, true});
        break;
    case ListColumn::Bpm:
        byNumber(Key::Bpm);
        break;
    case ListColumn::Disc:
        parts.push_back({Key::Disc, true});
        parts.push_back({Key::DiscText, true});
        parts.push_back({Key::Album, true});
        parts.push_back({Key::Name, true});
        break;
    default:
        byNumber(Key::SortText);
        break;
    }
    return parts;
}

bool naturalFor(TextOrder order, bool natSorting)
{
    return order == TextOrder::Natural || (order == TextOrder::NameOrder && natSorting);
}

// The distinct texts of one key column, each numbered by its first
// appearance, so that each is hashed once per record and keyed once. An open
// table of numbers over the distinct texts: no allocation per text beyond
// the table's growth, and the table is kept for the next sort.
// A text's characters as they lie (utf16() would copy a literal's).
const char16_t *charsOf(const QString &text)
{
    return reinterpret_cast<const char16_t *>(text.constData());
}

class TextSlots {
public:
    void reset()
    {
        distinct_.clear();
        hashes_.clear();
        starts_.clear();
        chars_.clear();
        std::fill(table_.begin(), table_.end(), 0u);
        std::fill(buffers_.begin(), buffers_.end(), std::pair<const char16_t *, uint32_t>(nullptr, 0u));
        bufferCount_ = 0;
        bufferHits_ = 0;
        bufferMisses_ = 0;
        last_ = QString();
        lastSlot_ = -1;
        if (table_.empty()) {
            table_.assign(1024, 0u);
            buffers_.assign(1024, {nullptr, 0u});
        }
    }
    // Asks into the cache the places SlotOf will look Text up in; gives the
    // text's hash for SlotOf, or kNoHash for a shared text while shared
    // texts are mostly found by their address (a folder's name), so that
    // those are hashed only when they are not.
    static constexpr size_t kNoHash = ~size_t(0);
    size_t prepare(const QString &text) const
    {
        if (!text.isDetached()) {
            __builtin_prefetch(buffers_.data() + bufferPlace(charsOf(text), buffers_.size() - 1));
            if (bufferHits_ >= bufferMisses_) {
                return kNoHash;
            }
        }
        const size_t hash = qHash(QStringView(text));
        __builtin_prefetch(table_.data() + (hash & (table_.size() - 1)));
        return hash;
    }
    int64_t slotOf(const QString &text, size_t hash = kNoHash)
    {
        // Neighbours often share one text (implicitly shared copies); the
        // last one is held, so its buffer cannot be reused for another text.
        if (lastSlot_ >= 0 && text.constData() == last_.constData() && text.size() == last_.size()) {
            return lastSlot_;
        }
        // A buffer many records share (a folder's name, a pattern's memo) is
        // known by its address; the distinct texts keep such buffers alive.
        // A text nothing else holds (a key made for this record alone) was
        // never seen by address: it skips that table, whose look-ups miss
        // the cache.
        const char16_t *buffer = charsOf(text);
        const bool shared = !text.isDetached();
        const size_t bufferMask = buffers_.size() - 1;
        size_t place = bufferPlace(buffer, bufferMask);
        for (; shared && buffers_[place].first != nullptr; place = (place + 1) & bufferMask) {
            if (buffers_[place].first == buffer && distinct_[buffers_[place].second].size() == text.size()) {
                last_ = text;
                lastSlot_ = buffers_[place].second;
                ++bufferHits_;
                return lastSlot_;
            }
        }
        bufferMisses_ += shared ? 1 : 0;
        if (hash == kNoHash) {
            hash = qHash(QStringView(text));
        }
        const size_t mask = table_.size() - 1;
        size_t at = hash & mask;
        for (;;) {
            const uint64_t cell = table_[at];
            const auto entry = uint32_t(cell);
            if (entry == 0) {
                break;
            }
            // The hash's high half lies beside the slot: a look-up that
            // misses reads no other memory.
            if (cell >> 32 == tagOf(hash) && sameText(entry - 1, text)) {
                last_ = text;
                lastSlot_ = int64_t(entry - 1);
                if (shared && charsOf(distinct_[entry - 1]) == buffer) {
                    rememberBuffer(place, buffer, entry - 1);
                }
                return lastSlot_;
            }
            at = (at + 1) & mask;
        }
        if (shared) {
            rememberBuffer(place, buffer, uint32_t(distinct_.size()));
        }
        distinct_.push_back(text);
        hashes_.push_back(hash);
        starts_.push_back(chars_.size());
        chars_.insert(chars_.end(), charsOf(text), charsOf(text) + text.size());
        table_[at] = tagOf(hash) << 32 | uint64_t(distinct_.size());
        if (distinct_.size() * 2 > table_.size()) {
            grow();
        }
        last_ = text;
        lastSlot_ = int64_t(distinct_.size() - 1);
        return lastSlot_;
    }
    size_t count() const { return distinct_.size(); }
    // Collation rank of every slot (see CollationRanker::Ranks).
    std::vector<int64_t> ranks(bool natural) const
    {
        CollationRanker ranker(distinct_.size(), natural);
        for (size_t k = 0; k < distinct_.size(); ++k) {
            ranker.AddText(uint32_t(k), distinct_[k]);
        }
        return ranker.Ranks(distinct_.size());
    }

private:
    // The distinct texts' characters are kept side by side, so telling a
    // text from one already numbered reads memory that stays in the cache.
    bool sameText(size_t slot, const QString &text) const
    {
        const size_t start = starts_[slot];
        const size_t end = slot + 1 < starts_.size() ? starts_[slot + 1] : chars_.size();
        return end - start == size_t(text.size()) &&
               std::memcmp(chars_.data() + start, charsOf(text), size_t(text.size()) * sizeof(char16_t)) == 0;
    }
    void rememberBuffer(size_t place, const char16_t *buffer, uint32_t slot)
    {
        buffers_[place] = {buffer, slot};
        if (++bufferCount_ * 2 > buffers_.size()) {
            std::vector<std::pair<const char16_t *, uint32_t>> old(buffers_.size() * 4, {nullptr, 0u});
            old.swap(buffers_);
            const size_t mask = buffers_.size() - 1;
            for (const auto &b : old) {
                if (b.first == nullptr) {
                    continue;
                }
                size_t at = bufferPlace(b.first, mask);
                while (buffers_[at].first != nullptr) {
                    at = (at + 1) & mask;
                }
                buffers_[at] = b;
            }
        }
    }
    static uint64_t tagOf(size_t hash) { return uint64_t(hash) >> 32; }
    static size_t bufferPlace(const char16_t *buffer, size_t mask)
    {
        return (reinterpret_cast<uintptr_t>(buffer) >> 4) * 0x9E3779B97F4A7C15ull >> 20 & mask;
    }
    void grow()
    {
        table_.assign(table_.size() * 4, 0u);
        const size_t mask = table_.size() - 1;
        for (size_t k = 0; k < hashes_.size(); ++k) {
            size_t at = hashes_[k] & mask;
            while (table_[at] != 0) {
                at = (at + 1) & mask;
            }
            table_[at] = tagOf(hashes_[k]) << 32 | uint64_t(k + 1);
        }
    }

    std::vector<uint64_t> table_; // the hash's high half, then slot + 1; 0 for a free place
    std::vector<QString> distinct_;
    std::vector<size_t> hashes_;
    std::vector<size_t> starts_;
    std::vector<char16_t> chars_;
    std::vector<std::pair<const char16_t *, uint32_t>> buffers_; // address, slot
    size_t bufferCount_ = 0;
    size_t bufferHits_ = 0;
    size_t bufferMisses_ = 0;
    QString last_;
    int64_t lastSlot_ = -1;
};

// The fields the comparers read, found in one pass over a record's fields
// (the first field of each name, as GetValue finds it).
struct FieldRefs {
    const QString *track = nullptr;
    const QString *disc = nullptr;
    const QString *album = nullptr;
    const QString *albumArtist = nullptr;
    const QString *year = nullptr;
    const QString *bpm = nullptr;

    FieldRefs() = default;
    explicit FieldRefs(const TMetaData &md)
    {
        for (const TTagField &f : md.Fields()) {
            const QString &id = f.id;
            const QString **slot = nullptr;
            switch (id.size()) {
            case 3:
                slot = &bpm;
                break;
            case 4:
                slot = FieldNamesEqual(id, u"DISC") ? &disc : &year;
                break;
            case 5:
                slot = FieldNamesEqual(id, u"TRACK") ? &track : &album;
                break;
            case 11:
                slot = &albumArtist;
                break;
            default:
                continue;
            }
            if (*slot == nullptr && FieldNamesEqual(id, nameOf(slot))) {
                *slot = &f.value;
            }
        }
    }
    static const QString &text(const QString *field)
    {
        static const QString none;
        return field ? *field : none;
    }

private:
    QStringView nameOf(const QString **slot) const
    {
        if (slot == &track) {
            return u"TRACK";
        }
        if (slot == &disc) {
            return u"DISC";
        }
        if (slot == &album) {
            return u"ALBUM";
        }
        if (slot == &albumArtist) {
            return u"ALBUMARTIST";
        }
        if (slot == &year) {
            return u"YEAR";
        }
        return u"BPM";
    }
};

void prefetchRecord(const TMetaData &md)
{
    __builtin_prefetch(&md);
    __builtin_prefetch(&md.Fields());
    __builtin_prefetch(&md._sort);
    __builtin_prefetch(&md._grp);
}

// Needs the record itself in the cache: reads where its fields lie.
void prefetchFields(const TMetaData &md)
{
    const auto *fields = reinterpret_cast<const char *>(md.Fields().data());
    const size_t bytes = std::min<size_t>(md.Fields().size() * sizeof(TTagField), 1024);
    for (size_t offset = 0; offset < bytes; offset += 64) {
        __builtin_prefetch(fields + offset);
    }
    __builtin_prefetch(md._sort.constData());
    __builtin_prefetch(md.Path().constData());
}

// Needs the record's fields in the cache: reads where their values lie.
void prefetchValues(const TMetaData &md)
{
    for (const TTagField &f : md.Fields()) {
        __builtin_prefetch(f.value.constData());
    }
}

int threeWay(int64_t a, int64_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

int directionOf(const SortSettings &settings)
{
    return settings.listSortOrder < 0 ? -1 : 1;
}

QString firstCharacterKey(const QString &text)
{
    if (text.isEmpty()) {
        return {};
    }
    const QChar c = text.at(0);
    if (c >= u'0' && c <= u'9') {
        return QStringLiteral("0-9");
    }
    // A character outside the basic plane is kept whole.
    const qsizetype len = (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate()) ? 2 : 1;
    return text.left(len).toUpper();
}

QString relativeFolder(const TMetaData &md, const QString &workPath)
{
    const QString folder = StripLongPathPrefix(md.Path());
    if (workPath.isEmpty()) {
        return folder;
    }
    return ReplaceString(folder, workPath, QString(), false, false);
}

bool isPattern(const QString &s)
{
    return s.contains(u'%') || s.contains(u'$');
}

} // namespace

const QStringList &BuiltInColumnTexts()
{
    static const QStringList texts{QString(),
                                   QStringLiteral("FILENAME"),
                                   QStringLiteral("FILEPATH"),
                                   QStringLiteral("Artist"),
                                   QStringLiteral("Title"),
                                   QStringLiteral("Track"),
                                   QStringLiteral("Album"),
                                   QStringLiteral("year"),
                                   QStringLiteral("Genre"),
                                   QStringLiteral("Comment"),
                                   QStringLiteral("_TAGTYPE"),
                                   QStringLiteral("_Cover"),
                                   QStringLiteral("_Length"),
                                   QStringLiteral("_Bitrate"),
                                   QStringLiteral("_filesize"),
                                   QStringLiteral("_channels"),
                                   QStringLiteral("_Samplerate"),
                                   QStringLiteral("_codec"),
                                   QStringLiteral("albumartist"),
                                   QStringLiteral("_filedate"),
                                   QStringLiteral("BPM"),
                                   QStringLiteral("Composer"),
                                   QStringLiteral("Disc"),
                                   QStringLiteral("Publisher"),
                                   QStringLiteral("encodedby"),
                                   QStringLiteral("copyright"),
                                   QStringLiteral("origartist"),
                                   QStringLiteral("contentgroup"),
                                   QStringLiteral("lyricist"),
                                   QStringLiteral("remixedby"),
                                   QStringLiteral("conductor"),
                                   QStringLiteral("subtitle"),
                                   QStringLiteral("isrc"),
                                   QStringLiteral("www"),
                                   QStringLiteral("initialkey")};
    return texts;
}

SortSettings SortSettingsFrom(const TMainSettings &main, const QString &workPath)
{
    SortSettings s;
    s.listSort = main.ListSort;
    s.listSortOrder = main.ListSortOrder;
    s.listSortPattern = main.ListSortPattern;
    s.grouping = main.Grouping;
    s.groupingPattern = main.GroupingPattern;
    s.natSorting = main.NatSorting;
    s.workPath = workPath;
    s.columns = BuiltInColumnTexts();
    s.columns.append(main.UserColumns);
    return s;
}

void StoreSortSettings(const SortSettings &settings, TMainSettings &main)
{
    main.ListSort = settings.listSort;
    main.ListSortOrder = settings.listSortOrder;
    main.ListSortPattern = settings.listSortPattern;
    main.Grouping = settings.grouping;
    main.GroupingPattern = settings.groupingPattern;
}

QString ColumnField(const SortSettings &settings, int column)
{
    if (column == ListColumn::CustomPattern || column < 0 || column >= settings.columns.size()) {
        return {};
    }
    const QString &text = settings.columns.at(column);
    const qsizetype tab = text.indexOf(u'\t');
    return tab < 0 ? text : text.left(tab);
}

QString AutoGroupKey(int column, const TMetaData &entry, const QString &workPath)
{
    switch (column) {
    case ListColumn::FileName:
        return firstCharacterKey(entry.ShortName());
    case ListColumn::FilePath:
        return relativeFolder(entry, workPath);
    case ListColumn::Title:
        return firstCharacterKey(entry.GetValue(u"TITLE"));
    case ListColumn::Track:
    case ListColumn::Disc:
        return {};
    case ListColumn::TagType:
        return entry.Tagver;
    case ListColumn::Length:
        if (entry.Time < 60000) {
            return QStringLiteral("Short (< 1 min)");
        }
        if (entry.Time < 300000) {
            return QStringLiteral("Medium (1 - 5 min)");
        }
        if (entry.Time <= 600000) {
            return QStringLiteral("Long (5 - 10 min)");
        }
        return QStringLiteral("Very long (> 10 min)");
    case ListColumn::Bitrate:
        if (entry.Bitrate < 128) {
            return QStringLiteral("Low (< 128kbps)");
        }
        if (entry.Bitrate <= 192) {
            return QStringLiteral("Medium (128 - 192 kbps)");
        }
        if (entry.Bitrate <= 384) {
            return QStringLiteral("High (> 192 kbps)");
        }
        return QStringLiteral("LossLess");
    case ListColumn::FileSize:
        if (entry.Size < 1048576) {
            return QStringLiteral("Small (< 1 MB)");
        }
        if (entry.Size <= 10485760) {
            return QStringLiteral("Medium (1 - 10 MB)");
        }
        return QStringLiteral("Large (> 10 MB)");
    case ListColumn::Channels:
        return entry.Mode;
    case ListColumn::Samplerate:
        return QString::number(entry.Samplerate) + QStringLiteral(" Hz");
    case ListColumn::Codec:
        return entry.Codec;
    case ListColumn::AlbumArtist:
        return entry.GetValue(u"ALBUMARTIST");
    default:
        return entry._sort;
    }
}

namespace {

// What a pattern with functions made of each set of inserted values: many
// records insert the same values (one album's tracks), and the functions
// then run once per set. Keyed by the values themselves, so a record that
// finds its set costs no expansion at all.
class ValueMemo {
public:
    QString expand(const TCompiledPattern &pattern, const TMetaData &md)
    {
        pattern.InsertedValues(md, values_);
        size_t hash = values_.size();
        for (const QString &v : values_) {
            hash = qHash(QStringView(v), hash * 31 + 7);
        }
        const size_t width = values_.size();
        if (!table_.empty()) {
            const size_t mask = table_.size() - 1;
            for (size_t at = hash & mask; table_[at] != 0; at = (at + 1) & mask) {
                const size_t e = table_[at] - 1;
                if (hashes_[e] == hash && sameValues(e, width)) {
                    return results_[e];
                }
            }
        }
        QString result = pattern.Expand(md);
        // A memo is bounded: a list of distinct values gains nothing from it.
        if (results_.size() < (1u << 18)) {
            if ((results_.size() + 1) * 2 > table_.size()) {
                grow();
            }
            const size_t mask = table_.size() - 1;
            size_t at = hash & mask;
            while (table_[at] != 0) {
                at = (at + 1) & mask;
            }
            starts_.push_back(chars_.size());
            for (const QString &v : values_) {
                lengths_.push_back(size_t(v.size()));
                chars_.insert(chars_.end(), charsOf(v), charsOf(v) + v.size());
            }
            hashes_.push_back(hash);
            results_.push_back(result);
            table_[at] = uint32_t(results_.size());
        }
        return result;
    }

private:
    // The values of every entry are kept side by side, so comparing reads
    // memory that stays in the cache.
    bool sameValues(size_t e, size_t width) const
    {
        size_t at = starts_[e];
        for (size_t k = 0; k < width; ++k) {
            const size_t length = lengths_[e * width + k];
            if (length != size_t(values_[k].size()) ||
                std::memcmp(chars_.data() + at, charsOf(values_[k]), length * sizeof(char16_t)) != 0) {
                return false;
            }
            at += length;
        }
        return true;
    }
    void grow()
    {
        table_.assign(std::max<size_t>(256, table_.size() * 4), 0u);
        const size_t mask = table_.size() - 1;
        for (size_t e = 0; e < hashes_.size(); ++e) {
            size_t at = hashes_[e] & mask;
            while (table_[at] != 0) {
                at = (at + 1) & mask;
            }
            table_[at] = uint32_t(e + 1);
        }
    }

    std::vector<QString> values_;
    std::vector<uint32_t> table_; // entry + 1, 0 for a free place
    std::vector<size_t> hashes_;
    std::vector<size_t> starts_;
    std::vector<size_t> lengths_;
    std::vector<char16_t> chars_;
    std::vector<QString> results_;
};

// The sort and group keys of records under one set of settings, with every
// pattern read once for the whole list.
class KeyMaker {
public:
    KeyMaker(const SortSettings &settings, int mode) : settings_(settings), mode_(mode)
    {
        if (settings.listSort == ListColumn::CustomPattern) {
            sortPattern_ = TCompiledPattern(settings.listSortPattern);
        } else {
            const QString field = ColumnField(settings, settings.listSort);
            if (isPattern(field)) {
                sortPattern_ = TCompiledPattern(field);
            } else {
                sortField_ = field;
            }
        }
        switch (mode) {
        case GroupMode::None:
        case GroupMode::Folder:
        case GroupMode::Automatic:
            break;
        case GroupMode::ArtistYearAlbum:
            groupPattern_ = TCompiledPattern(QStringLiteral("$if2(%albumartist%,%artist%)[ - %year%][ - %album%]"));
            break;
        case GroupMode::AlbumArtist:
            groupPattern_ = TCompiledPattern(QStringLiteral("%albumartist%"));
            break;
        default:
            groupPattern_ = TCompiledPattern(settings.groupingPattern);
            break;
        }
        folderGroups_ =
            mode == GroupMode::Folder || (mode == GroupMode::Automatic && settings.listSort == ListColumn::FilePath);
    }

    QString sortKey(const TMetaData &md) const
    {
        if (!sortPattern_.IsEmpty()) {
            return expand(sortPattern_, sortMemo_, md);
        }
        return sortField_.isEmpty() ? QString() : md.GetValue(sortField_);
    }

    // The automatic mode reads the record's _sort, so that is set first.
    QString groupKey(const TMetaData &md)
    {
        if (folderGroups_) {
            // Many entries share a folder: its relative name is made once.
            const QString &path = md.Path();
            auto it = folders_.constFind(path);
            if (it == folders_.constEnd()) {
                it = folders_.insert(path, relativeFolder(md, settings_.workPath));
            }
            return it.value();
        }
        switch (mode_) {
        case GroupMode::None:
            return {};
        case GroupMode::Automatic:
            return AutoGroupKey(settings_.listSort, md, settings_.workPath);
        default:
            return expand(groupPattern_, groupMemo_, md);
        }
    }

private:
    // Calls read into a tree cost little more than the memo's own look-up,
    // and a memo of values seen once only costs: only calls read from the
    // text each time are remembered.
    static QString expand(const TCompiledPattern &pattern, ValueMemo &memo, const TMetaData &md)
    {
        return pattern.HasFunctions() && !pattern.Compiled() ? memo.expand(pattern, md) : pattern.Expand(md);
    }

    const SortSettings &settings_;
    int mode_;
    TCompiledPattern sortPattern_;
    mutable ValueMemo sortMemo_;
    QString sortField_;
    TCompiledPattern groupPattern_;
    ValueMemo groupMemo_;
    bool folderGroups_ = false;
    QHash<QString, QString> folders_;
};

bool comparesNames(int listSort)
{
    for (const KeyPart &part : comparerParts(listSort)) {
        if (part.key == Key::Name) {
            return true;
        }
    }
    return false;
}

// What the keys KeyMaker sets depend on: keys set under one signature hold
// for any settings of the same signature.
QString keysSignature(const SortSettings &settings, int mode)
{
    const QString sort =
        settings.listSort == ListColumn::CustomPattern ? settings.listSortPattern : ColumnField(settings, settings.listSort);
    return QStringList{QString::number(settings.listSort), sort, QString::number(mode), settings.groupingPattern,
                       settings.workPath}
        .join(u'\x1f');
}

} // namespace

QString GroupKeyOf(const TMetaData &entry, int mode, const SortSettings &settings)
{
    return KeyMaker(settings, mode).groupKey(entry);
}

QString SortKeyOf(const TMetaData &entry, const SortSettings &settings)
{
    return KeyMaker(settings, settings.grouping).sortKey(entry);
}

void GroupFileList(FileList &list, SortSettings &settings, int mode)
{
    list.ForgetKeys();
    KeyMaker keys(settings, mode);
    auto setKeys = [&](TMetaData &md) {
        md._sort = keys.sortKey(md);
        md._grp = keys.groupKey(md);
    };
    if (settings.listSortOrder == 0) {
        for (int i = 0; i < list.Count(); ++i) {
            setKeys(list.KeysOf(i));
        }
        settings.listSortOrder = 1;
        return;
    }
    // The keys are set in the same pass that reads the comparer's values, so
    // each record is visited once.
    const SortKeyTable table(list, settings, setKeys);
    list.Reorder(table.StableOrder());
}

int CompareFileEntries(const TMetaData &a, const TMetaData &b, const SortSettings &settings)
{
    const int dir = directionOf(settings);
    for (const KeyPart &part : comparerParts(settings.listSort)) {
        const TextOrder order = textOrderOf(part.key);
        const int c = order == TextOrder::NotText ? threeWay(intKey(part.key, a), intKey(part.key, b))
                                                  : CompareNames(textKey(part.key, a), textKey(part.key, b),
                                                                 naturalFor(order, settings.natSorting));
        if (c != 0) {
            return part.followsOrder ? c * dir : c;
        }
    }
    return 0;
}

namespace {

// What one sort needs for a while and the next one needs again: kept by the
// thread (the main thread sorts), so a list of 100,000 entries is not
// handed fresh pages on every sort.
struct KeyWorkspace {
    std::vector<int64_t> values;   // column-major: one column per comparer key
    std::vector<TextSlots> texts;  // one per text key
    std::vector<uint64_t> spareKeys;
    std::vector<std::pair<uintptr_t, uint32_t>> visit;
    std::vector<std::pair<uintptr_t, uint32_t>> visitSpare;
    std::vector<uint64_t> visitKeys;
    std::vector<uint64_t> visitScratch;
};

KeyWorkspace &workspace()
{
    thread_local KeyWorkspace w;
    return w;
}

int bitsFor(uint64_t range)
{
    return range == 0 ? 0 : 64 - __builtin_clzll(range);
}

// A text key of a record, by reference where the record holds it.
const QString &textOf(Key key, const TMetaData &md, const FieldRefs &refs, QString &held)
{
    switch (key) {
    case Key::Group:
        return md._grp;
    case Key::Name:
        return md.ShortName();
    case Key::Folder:
        held = StripLongPathPrefix(md.Path());
        return held;
    case Key::SortText:
        return md._sort;
    case Key::TrackText:
    case Key::DiscText: {
        // Only numbers that read as 0 (or not at all) are told apart by text.
        const QString &value = FieldRefs::text(key == Key::TrackText ? refs.track : refs.disc);
        if (numberOf(value, 0) == 0) {
            return value;
        }
        held.clear();
        return held;
    }
    case Key::Album:
        return FieldRefs::text(refs.album);
    case Key::TagType:
        return md.Tagver;
    case Key::Cover:
        return md.PicParam;
    case Key::Channels:
        return md.Mode;
    case Key::Codec:
        return md.Codec;
    case Key::AlbumArtist:
        return FieldRefs::text(refs.albumArtist);
    case Key::Year:
        return FieldRefs::text(refs.year);
    default:
        held.clear();
        return held;
    }
}

int64_t numberAt(Key key, const TMetaData &md, const FieldRefs &refs)
{
    switch (key) {
    case Key::Track:
        return numberOf(FieldRefs::text(refs.track), 0);
    case Key::Disc:
        return numberOf(FieldRefs::text(refs.disc), 0);
    case Key::Bpm:
        return refs.bpm ? numberOf(NthWord(1, *refs.bpm, u" ."), 10000) : 10000;
    default:
        return intKey(key, md);
    }
}

bool readsFields(Key key)
{
    switch (key) {
    case Key::Track:
    case Key::TrackText:
    case Key::Disc:
    case Key::DiscText:
    case Key::Album:
    case Key::AlbumArtist:
    case Key::Year:
    case Key::Bpm:
        return true;
    default:
        return false;
    }
}

// Whether a comparer key is compared as text; names are not where their
// ranks among all names are at hand.
bool isTextPart(Key key, bool rankedNames)
{
    return textOrderOf(key) != TextOrder::NotText && !(key == Key::Name && rankedNames);
}

// The values a regroup's key table reads from each record (what
// SortKeyBuilder::takeRecords takes), taken while the scan runs, a record at
// a time just after its keys are set, while it is still in the cache. At the
// end the regroup copies them for every entry whose keys still hold instead
// of visiting 100,000 records again. Texts are numbered in tables the
// regroup goes on numbering in, so numbers taken ahead and numbers taken at
// the end mean the same texts.
class ValuesAhead final : public SortValuesAhead {
public:
    ValuesAhead(int listSort, bool rankedNames) : parts_(comparerParts(listSort)), rankedNames_(rankedNames)
    {
        isText_.resize(parts_.size());
        texts_.resize(parts_.size());
        for (size_t p = 0; p < parts_.size(); ++p) {
            isText_[p] = isTextPart(parts_[p].key, rankedNames);
            fields_ = fields_ || readsFields(parts_[p].key);
            if (isText_[p]) {
                texts_[p].reset();
            }
        }
    }

    // Whether the values were taken for this comparer.
    bool fits(const std::vector<KeyPart> &parts, bool rankedNames) const
    {
        return rankedNames == rankedNames_ && parts.size() == parts_.size() &&
               std::equal(parts.begin(), parts.end(), parts_.begin(),
                          [](const KeyPart &a, const KeyPart &b) { return a.key == b.key; });
    }
    TextSlots &texts(size_t part) { return texts_[part]; }

    void take(size_t position, size_t count, const TMetaData &md)
    {
        const size_t width = parts_.size();
        if (values_.size() < count * width) {
            values_.resize(count * width);
        }
        const FieldRefs refs = fields_ ? FieldRefs(md) : FieldRefs();
        int64_t *out = values_.data() + position * width;
        for (size_t p = 0; p < width; ++p) {
            if (isText_[p]) {
                out[p] = texts_[p].slotOf(textOf(parts_[p].key, md, refs, scratch_));
            } else if (parts_[p].key != Key::Name) {
                out[p] = numberAt(parts_[p].key, md, refs);
            } else {
                out[p] = 0; // the name's rank comes from the list
            }
        }
    }

    // The values taken for the entry at Position, or null when none were.
    const int64_t *valuesAt(size_t position) const
    {
        const size_t width = parts_.size();
        return (position + 1) * width <= values_.size() ? values_.data() + position * width : nullptr;
    }

private:
    std::vector<KeyPart> parts_;
    bool rankedNames_;
    std::vector<bool> isText_;
    bool fields_ = false;
    std::vector<TextSlots> texts_;
    std::vector<int64_t> values_; // by position, a row of one value per key
    QString scratch_; // a key's text made for one record
};

} // namespace

struct SortKeyTableAccess {
    static std::unique_ptr<SortKeyTable> create() { return std::unique_ptr<SortKeyTable>(new SortKeyTable()); }
    static size_t &count(SortKeyTable &t) { return t.count_; }
    static size_t &width(SortKeyTable &t) { return t.width_; }
    static uint64_t &indexMask(SortKeyTable &t) { return t.indexMask_; }
    static int &indexShift(SortKeyTable &t) { return t.indexShift_; }
    static std::vector<uint64_t> &keys(SortKeyTable &t) { return t.keys_; }
};

namespace {

using Clock = std::chrono::steady_clock;
using Access = SortKeyTableAccess;

// Fills a SortKeyTable a piece at a time: Run works until its deadline
// (checked every few hundred records) and can be called again; a table
// built at once is the same table.
class SortKeyBuilder {
public:
    using RecordAt = std::function<const TMetaData &(size_t)>;
    using Prepare = std::function<void(size_t, const TMetaData &)>;

    SortKeyBuilder(size_t count, const SortSettings &settings, RecordAt recordAt,
                   std::function<int64_t(size_t)> nameRank, Prepare prepare, KeyWorkspace &w)
        : count_(count), dir_(directionOf(settings)), natSorting_(settings.natSorting),
          parts_(comparerParts(settings.listSort)), recordAt_(std::move(recordAt)), nameRank_(std::move(nameRank)),
          prepare_(std::move(prepare)), w_(w)
    {
    }

    // Values taken ahead (ValuesAhead) are copied for the records Held says
    // they still hold for, and the texts numbered in its tables.
    void UseValuesAhead(std::shared_ptr<ValuesAhead> ahead, std::function<bool(size_t)> held)
    {
        if (ahead && ahead->fits(parts_, bool(nameRank_)) && stage_ == Stage::Start) {
            ahead_ = std::move(ahead);
            held_ = std::move(held);
        }
    }

    // True when Table holds every record's keys.
    bool Run(SortKeyTable &table, Clock::time_point deadline)
    {
        // Each call does some work before it looks at the clock.
        bool worked = false;
        const auto late = [&worked, deadline] { return worked && Clock::now() >= deadline; };
        if (stage_ == Stage::Start) {
            start();
            stage_ = Stage::Records;
            worked = true;
        }
        if (stage_ == Stage::Records) {
            if (!takeRecords(deadline)) {
                return false;
            }
            stage_ = Stage::Texts;
            worked = true;
        }
        if (stage_ == Stage::Texts) {
            // Each text key's ranking runs whole.
            while (part_ < parts_.size()) {
                if (isText_[part_] && late()) {
                    return false;
                }
                worked = worked || isText_[part_];
                rankTexts(part_++);
            }
            stage_ = Stage::Pack;
            if (late()) {
                return false;
            }
        }
        pack(table);
        stage_ = Stage::Done;
        return true;
    }

private:
    enum class Stage { Start, Records, Texts, Pack, Done };

    void start()
    {
        const size_t width = parts_.size();
        w_.values.resize(width * count_);
        if (w_.texts.size() < width) {
            w_.texts.resize(width);
        }
        isText_.assign(width, false);
        for (size_t p = 0; p < width; ++p) {
            isText_[p] = isTextPart(parts_[p].key, bool(nameRank_));
            if (isText_[p] && !ahead_) {
                w_.texts[p].reset();
            }
            fields_ = fields_ || readsFields(parts_[p].key);
        }
        // The records are visited in the order they lie in memory (the order
        // they were read in, whatever the list's order is now): each one's
        // fields lie near it, and the next one's near those.
        std::vector<std::pair<uintptr_t, uint32_t>> &visit = w_.visit;
        visit.resize(count_);
        for (size_t i = 0; i < count_; ++i) {
            visit[i] = {reinterpret_cast<uintptr_t>(&recordAt_(i)), uint32_t(i)};
        }
        sortByAddress(visit);
        // The names' ranks are read in list order, where they lie.
        for (size_t p = 0; p < width; ++p) {
            if (parts_[p].key == Key::Name && !isText_[p]) {
                for (size_t i = 0; i < count_; ++i) {
                    w_.values[p * count_ + i] = nameRank_(i);
                }
            }
        }
    }

    // The records by address, equal ones (the same record listed twice) by
    // position: address and position packed into one number and sorted by
    // its digits, a few passes over the list instead of a comparison sort.
    void sortByAddress(std::vector<std::pair<uintptr_t, uint32_t>> &visit)
    {
        if (visit.empty()) {
            return;
        }
        const auto [lo, hi] = std::minmax_element(visit.begin(), visit.end());
        const uintptr_t base = lo->first;
        const int indexBits = std::max(1, bitsFor(uint64_t(visit.size() - 1)));
        const int addressBits = bitsFor(uint64_t(hi->first - base));
        if (addressBits + indexBits > 64) {
            std::sort(visit.begin(), visit.end());
            return;
        }
        std::vector<uint64_t> &keys = w_.visitKeys;
        std::vector<uint64_t> &scratch = w_.visitScratch;
        keys.resize(visit.size());
        scratch.resize(visit.size());
        for (size_t i = 0; i < visit.size(); ++i) {
            keys[i] = uint64_t(visit[i].first - base) << indexBits | uint64_t(i);
        }
        constexpr int kDigit = 11;
        std::vector<size_t> counts(size_t(1) << kDigit);
        for (int shift = 0; shift < addressBits + indexBits; shift += kDigit) {
            std::fill(counts.begin(), counts.end(), 0);
            for (const uint64_t k : keys) {
                ++counts[(k >> shift) & ((1u << kDigit) - 1)];
            }
            size_t sum = 0;
            for (size_t &c : counts) {
                sum += std::exchange(c, sum);
            }
            for (const uint64_t k : keys) {
                scratch[counts[(k >> shift) & ((1u << kDigit) - 1)]++] = k;
            }
            keys.swap(scratch);
        }
        std::vector<std::pair<uintptr_t, uint32_t>> &sorted = w_.visitSpare;
        sorted.resize(visit.size());
        const uint64_t indexMask = (uint64_t(1) << indexBits) - 1;
        for (size_t k = 0; k < keys.size(); ++k) {
            sorted[k] = visit[size_t(keys[k] & indexMask)];
        }
        visit.swap(sorted);
    }

    // One pass over the records takes every value the comparer needs, so
    // each record is brought into the cache once; texts are numbered by
    // their distinct values as they come.
    bool takeRecords(Clock::time_point deadline)
    {
        const size_t width = parts_.size();
        const std::vector<std::pair<uintptr_t, uint32_t>> &visit = w_.visit;
        const auto recordOf = [&](size_t k) -> const TMetaData & {
            return *reinterpret_cast<const TMetaData *>(visit[k].first);
        };
        // Records go in small blocks: first each one's keys are made and the
        // places its texts will be looked up in asked into the cache, then
        // the texts are numbered, their places by then at hand.
        constexpr size_t kBlock = 32;
        std::vector<QString> held(kBlock * width);
        std::vector<const QString *> texts(kBlock * width, nullptr);
        std::vector<size_t> hashes(kBlock * width, 0);
        // The clock is read every few hundred records, after work done.
        const size_t first = next_;
        for (size_t k = first; k < count_; k += kBlock) {
            if ((k & 255) == 0 && k != first && Clock::now() >= deadline) {
                next_ = k;
                return false;
            }
            const size_t end = std::min(count_, k + kBlock);
            for (size_t r = k; r < end; ++r) {
                const size_t i = visit[r].second;
                const size_t b = (r - k) * width;
                if (ahead_ && held_(i)) {
                    if (const int64_t *taken = ahead_->valuesAt(i)) {
                        for (size_t p = 0; p < width; ++p) {
                            texts[b + p] = nullptr;
                            if (isText_[p] || parts_[p].key != Key::Name) {
                                w_.values[p * count_ + i] = taken[p];
                            }
                        }
                        continue;
                    }
                }
                // Ask for the records a few steps ahead, so their cache misses
                // overlap with the work on this one.
                const auto visited = [&](size_t ahead) {
                    return r + ahead < count_ && !(ahead_ && held_(visit[r + ahead].second));
                };
                if (visited(16)) {
                    prefetchRecord(recordOf(r + 16));
                }
                if (visited(8)) {
                    prefetchFields(recordOf(r + 8));
                }
                if (visited(4)) {
                    prefetchValues(recordOf(r + 4));
                }

                if (prepare_) {
                    prepare_(i, recordOf(r));
                }
                const TMetaData &md = recordOf(r);
                const FieldRefs refs = fields_ ? FieldRefs(md) : FieldRefs();
                for (size_t p = 0; p < width; ++p) {
                    if (isText_[p]) {
                        const QString &text = textOf(parts_[p].key, md, refs, held[b + p]);
                        texts[b + p] = &text;
                        hashes[b + p] = textsOf(p).prepare(text);
                    } else if (parts_[p].key != Key::Name) {
                        w_.values[p * count_ + i] = numberAt(parts_[p].key, md, refs);
                    }
                }
            }
            for (size_t r = k; r < end; ++r) {
                const size_t i = visit[r].second;
                const size_t b = (r - k) * width;
                for (size_t p = 0; p < width; ++p) {
                    if (isText_[p] && texts[b + p]) {
                        w_.values[p * count_ + i] = textsOf(p).slotOf(*texts[b + p], hashes[b + p]);
                    }
                }
            }
        }
        return true;
    }

    void rankTexts(size_t p)
    {
        if (!isText_[p]) {
            return;
        }
        // A text the records all share decides nothing (texts numbered ahead
        // may belong to records replaced since: they only leave gaps).
        if (textsOf(p).count() > 1) {
            int64_t *values = w_.values.data() + p * count_;
            const std::vector<int64_t> rankOfSlot =
                textsOf(p).ranks(naturalFor(textOrderOf(parts_[p].key), natSorting_));
            for (size_t i = 0; i < count_; ++i) {
                values[i] = rankOfSlot[size_t(values[i])];
            }
        } else {
            std::fill_n(w_.values.data() + p * count_, count_, int64_t(0));
        }
        // The tables taken ahead stay as they are: a regroup started over
        // numbers in them again.
        if (!ahead_) {
            w_.texts[p].reset();
        }
    }

    TextSlots &textsOf(size_t p) { return ahead_ ? ahead_->texts(p) : w_.texts[p]; }

    // Each key that tells records apart becomes a run of bits, most
    // significant first, its values counted from the smallest (from the
    // largest when the key runs against the direction); the record's
    // position comes last, so equal records keep their order.
    void pack(SortKeyTable &table)
    {
        struct Column {
            size_t part;
            uint64_t base;
            bool reversed;
            int bits;
        };
        std::vector<Column> columns;
        for (size_t p = 0; p < parts_.size() && count_ > 0; ++p) {
            const int64_t *values = w_.values.data() + p * count_;
            const auto [lo, hi] = std::minmax_element(values, values + count_);
            const uint64_t range = uint64_t(*hi) - uint64_t(*lo);
            // A key the records all share decides nothing.
            if (range == 0) {
                continue;
            }
            const bool reversed = parts_[p].followsOrder && dir_ < 0;
            columns.push_back({p, reversed ? uint64_t(*hi) : uint64_t(*lo), reversed, bitsFor(range)});
        }
        const int indexBits = std::max(1, bitsFor(count_ > 0 ? uint64_t(count_ - 1) : 0));
        // Lay the columns into 64-bit words; a column never straddles two.
        std::vector<std::pair<size_t, int>> place(columns.size()); // word, shift
        size_t word = 0;
        int room = 64;
        for (size_t c = 0; c < columns.size(); ++c) {
            if (columns[c].bits > room) {
                ++word;
                room = 64;
            }
            room -= columns[c].bits;
            place[c] = {word, room};
        }
        if (indexBits > room) {
            ++word;
            room = 64;
        }
        room -= indexBits;
        Access::count(table) = count_;
        Access::indexShift(table) = room;
        Access::width(table) = count_ > 0 ? word + 1 : 0;
        Access::indexMask(table) = (indexBits == 64 ? ~uint64_t(0) : ((uint64_t(1) << indexBits) - 1)) << room;
        std::vector<uint64_t> &keys = Access::keys(table);
        keys.swap(w_.spareKeys);
        const size_t width = Access::width(table);
        keys.assign(count_ * width, 0);
        for (size_t c = 0; c < columns.size(); ++c) {
            const Column &col = columns[c];
            const int64_t *values = w_.values.data() + col.part * count_;
            const auto [at, shift] = place[c];
            for (size_t i = 0; i < count_; ++i) {
                const uint64_t v = col.reversed ? col.base - uint64_t(values[i]) : uint64_t(values[i]) - col.base;
                keys[i * width + at] |= v << shift;
            }
        }
        for (size_t i = 0; i < count_; ++i) {
            keys[i * width + width - 1] |= uint64_t(i) << room;
        }
    }

    size_t count_;
    int dir_;
    bool natSorting_;
    std::vector<KeyPart> parts_;
    RecordAt recordAt_;
    std::function<int64_t(size_t)> nameRank_;
    Prepare prepare_;
    KeyWorkspace &w_;
    std::vector<bool> isText_;
    bool fields_ = false;
    std::shared_ptr<ValuesAhead> ahead_;
    std::function<bool(size_t)> held_;
    Stage stage_ = Stage::Start;
    size_t next_ = 0; // the next record to visit
    size_t part_ = 0; // the next text key to rank
};

} // namespace

SortKeyTable::SortKeyTable() = default;

SortKeyTable::SortKeyTable(const std::vector<const TMetaData *> &records, const SortSettings &settings,
                           const std::vector<int64_t> *nameRanks, const std::function<void(size_t)> &prepare)
{
    const bool rankedNames = nameRanks && nameRanks->size() == records.size();
    SortKeyBuilder::Prepare prepareAt;
    if (prepare) {
        prepareAt = [&](size_t i, const TMetaData &) { prepare(i); };
    }
    SortKeyBuilder builder(
        records.size(), settings, [&](size_t i) -> const TMetaData & { return *records[i]; },
        rankedNames ? std::function<int64_t(size_t)>([&](size_t i) { return (*nameRanks)[i]; }) : nullptr, prepareAt,
        workspace());
    builder.Run(*this, Clock::time_point::max());
}

SortKeyTable::SortKeyTable(FileList &list, const SortSettings &settings, const std::function<void(TMetaData &)> &prepare)
{
    std::function<int64_t(size_t)> nameRank;
    if (comparesNames(settings.listSort)) {
        list.RankNames(settings.natSorting);
        nameRank = [&](size_t i) { return int64_t(list.NameRank(int(i))); };
    }
    SortKeyBuilder::Prepare prepareAt;
    if (prepare) {
        // The record is the list's own (KeysOf): it may take its keys.
        prepareAt = [&](size_t, const TMetaData &md) { prepare(const_cast<TMetaData &>(md)); };
    }
    SortKeyBuilder builder(
        size_t(list.Count()), settings, [&](size_t i) -> const TMetaData & { return list.KeysOf(int(i)); }, nameRank,
        prepareAt, workspace());
    builder.Run(*this, Clock::time_point::max());
}

SortKeyTable::~SortKeyTable()
{
    std::vector<uint64_t> &spare = workspace().spareKeys;
    if (keys_.capacity() > spare.capacity()) {
        spare.swap(keys_);
    }
}

int SortKeyTable::Compare(size_t a, size_t b) const
{
    const uint64_t *ka = keys_.data() + a * width_;
    const uint64_t *kb = keys_.data() + b * width_;
    for (size_t k = 0; k < width_; ++k) {
        // The record's own position is no key.
        const uint64_t mask = k + 1 == width_ ? ~indexMask_ : ~uint64_t(0);
        const uint64_t x = ka[k] & mask;
        const uint64_t y = kb[k] & mask;
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

namespace {

// Sorts rows of W packed words; each row ends in its record's position, so
// no two rows are equal.
template <size_t W>
void sortRows(const std::vector<uint64_t> &keys, size_t count, uint64_t indexMask, int indexShift,
              std::vector<uint32_t> &order)
{
    // Kept by the thread for the next sort (see KeyWorkspace).
    thread_local std::vector<std::array<uint64_t, W>> rows;
    rows.resize(count);
    std::memcpy(rows.data(), keys.data(), count * W * sizeof(uint64_t));
    std::stable_sort(rows.begin(), rows.end());
    for (size_t i = 0; i < count; ++i) {
        order[i] = uint32_t((rows[i][W - 1] & indexMask) >> indexShift);
    }
}

} // namespace

std::vector<uint32_t> SortKeyTable::StableOrder() const
{
    std::vector<uint32_t> order(count_);
    switch (width_) {
    case 0:
        break;
    case 1:
        sortRows<1>(keys_, count_, indexMask_, indexShift_, order);
        break;
    case 2:
        sortRows<2>(keys_, count_, indexMask_, indexShift_, order);
        break;
    case 3:
        sortRows<3>(keys_, count_, indexMask_, indexShift_, order);
        break;
    case 4:
        sortRows<4>(keys_, count_, indexMask_, indexShift_, order);
        break;
    default:
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) { return Compare(a, b) < 0; });
        break;
    }
    return order;
}

int CompareSortKeys(const TMetaData &a, const TMetaData &b, bool natural)
{
    return CompareNames(a._sort, b._sort, natural);
}

int CompareShuffleNumbers(const TMetaData &a, const TMetaData &b)
{
    return threeWay(a._idx, b._idx);
}

QString BuildCustomSortPattern(const QStringList &fields)
{
    QString pattern;
    for (qsizetype i = 0; i < fields.size() && i < 3; ++i) {
        if (fields[i].isEmpty()) {
            continue;
        }
        pattern += (i == 0 ? QStringLiteral("%") : QStringLiteral("|%")) + fields[i] + QStringLiteral("%");
    }
    return pattern;
}

QString BuildCustomGroupPattern(const QStringList &fields)
{
    QString pattern;
    for (qsizetype i = 0; i < fields.size() && i < 3; ++i) {
        if (fields[i].isEmpty()) {
            continue;
        }
        if (i == 0) {
            pattern += QStringLiteral("%") + fields[i] + QStringLiteral("%");
        } else {
            pattern += QStringLiteral("[ - %") + fields[i] + QStringLiteral("%]");
        }
    }
    return pattern;
}

std::vector<std::pair<QString, QString>> CustomOrderChoices(const std::function<QString(const QString &)> &langText)
{
    // The standard fields, then the technical ones up to FILEPATH.
    QStringList names;
    for (const char *name : StandardFieldNames) {
        names.append(QString::fromLatin1(name));
    }
    for (size_t i = 0; i < 23 && i < TechnicalFieldNames.size(); ++i) {
        names.append(QString::fromLatin1(TechnicalFieldNames[i]));
    }
    QHash<QString, QString> fieldOf;
    QStringList captions;
    for (const QString &name : names) {
        QString caption = langText ? langText(QStringLiteral("str_field_") + name) : QStringLiteral("(n/a)");
        if (caption == QStringLiteral("(n/a)")) {
            caption = name;
        }
        if (caption.indexOf(u'_', 1) >= 0 || caption == QStringLiteral("IGNORE")) {
            continue;
        }
        if (!fieldOf.contains(caption)) {
            captions.append(caption);
        }
        fieldOf.insert(caption, name);
    }
    std::stable_sort(captions.begin(), captions.end(),
                     [](const QString &a, const QString &b) { return CompareNames(a, b, false) < 0; });
    std::vector<std::pair<QString, QString>> choices;
    choices.reserve(size_t(captions.size()));
    for (const QString &caption : captions) {
        choices.emplace_back(caption, fieldOf.value(caption));
    }
    return choices;
}

ListOrder::ListOrder(const SortSettings &settings) : ListOrder(settings, QRandomGenerator::global()->generate64()) {}

ListOrder::ListOrder(const SortSettings &settings, uint64_t seed) : settings_(settings), random_(seed) {}

void ListOrder::HeaderClick(FileList &list, int column, const std::vector<EntryId> &onView)
{
    if (column < 0) {
        return;
    }
    if (column == settings_.listSort) {
        // A list still in a playlist's own order shows as ascending; the
        // click turns it descending.
        settings_.listSortOrder = settings_.listSortOrder == 0 ? -1 : -settings_.listSortOrder;
    } else {
        settings_.listSortOrder = 1;
    }
    if (column >= 1) {
        settings_.listSort = column;
        GroupFileList(list, settings_, settings_.grouping);
    } else {
        Shuffle(list, onView);
    }
}

void ListOrder::SortByField(FileList &list, const QString &field, const std::vector<EntryId> &onView)
{
    int column = ListColumn::Shuffle;
    for (int c = 0; c < settings_.columns.size(); ++c) {
        if (ColumnField(settings_, c).compare(field, Qt::CaseInsensitive) == 0 && !field.isEmpty()) {
            column = c;
        }
    }
    HeaderClick(list, column, onView);
}

void ListOrder::Reverse(FileList &list)
{
    settings_.listSortOrder = -settings_.listSortOrder;
    GroupFileList(list, settings_, settings_.grouping);
}

void ListOrder::SetGrouping(FileList &list, int mode)
{
    settings_.grouping = mode;
    GroupFileList(list, settings_, mode);
}

void ListOrder::ApplyCustomSort(FileList &list, const QString &pattern)
{
    settings_.listSortPattern = pattern;
    settings_.listSort = ListColumn::CustomPattern;
    GroupFileList(list, settings_, settings_.grouping);
}

void ListOrder::ApplyCustomGrouping(FileList &list, const QString &pattern)
{
    settings_.groupingPattern = pattern;
    settings_.grouping = GroupMode::Custom;
    GroupFileList(list, settings_, GroupMode::Custom);
}

void ListOrder::Shuffle(FileList &list, const std::vector<EntryId> &onView)
{
    // Shuffle numbers run from 0 to 99 (patterns show them as "%_index%").
    // With so few numbers, many entries share one: a random tie-break keeps
    // those from staying in their old order.
    list.ForgetKeys();
    std::uniform_int_distribution<int32_t> draw(0, 99);
    for (EntryId id : onView) {
        const int position = list.PositionOf(id);
        if (position < 0) {
            continue;
        }
        TMetaData &md = list.KeysOf(position);
        md._grp.clear();
        md._idx = draw(random_);
    }
    const size_t n = size_t(list.Count());
    std::vector<std::pair<int64_t, uint64_t>> keys(n);
    for (size_t i = 0; i < n; ++i) {
        keys[i] = {list.Record(int(i))._idx, random_()};
    }
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    list.Reorder(order);
}

std::unique_ptr<RegroupJob> ListOrder::StartRegroup(FileList &list)
{
    auto job = std::make_unique<RegroupJob>(list, settings_, settings_.grouping);
    if (settings_.listSortOrder == 0) {
        settings_.listSortOrder = 1;
    }
    return job;
}

namespace {

// The final order of a sort key table, found a piece at a time; the
// same order StableOrder gives.
class SlicedOrder {
public:
    virtual ~SlicedOrder() = default;
    // True once Order holds the whole order.
    virtual bool Run(const std::function<bool()> &late) = 0;
    std::vector<uint32_t> order;
};

// Rows of W packed words, copied out of the table (each ends in its
// record's position, so no two are equal).
template <size_t W> class SlicedRowOrder : public SlicedOrder {
public:
    explicit SlicedRowOrder(SortKeyTable &table)
        : count_(Access::count(table)), indexMask_(Access::indexMask(table)),
          indexShift_(Access::indexShift(table)), sort_(rows_, std::less<>())
    {
        rows_.resize(count_);
        std::memcpy(rows_.data(), Access::keys(table).data(), count_ * W * sizeof(uint64_t));
    }
    bool Run(const std::function<bool()> &late) override
    {
        if (!sort_.Run(late)) {
            return false;
        }
        order.resize(count_);
        for (size_t i = 0; i < count_; ++i) {
            order[i] = uint32_t((rows_[i][W - 1] & indexMask_) >> indexShift_);
        }
        rows_ = {};
        return true;
    }

private:
    using Row = std::array<uint64_t, W>;
    size_t count_;
    uint64_t indexMask_;
    int indexShift_;
    std::vector<Row> rows_;
    SlicedSort<Row, std::less<>> sort_;
};

// Wider rows: positions sorted through the table's comparer.
class SlicedIndexOrder : public SlicedOrder {
public:
    explicit SlicedIndexOrder(SortKeyTable &table)
        : sort_(order, [&table](uint32_t a, uint32_t b) {
              const int c = table.Compare(a, b);
              return c != 0 ? c < 0 : a < b;
          })
    {
        order.resize(Access::count(table));
        std::iota(order.begin(), order.end(), 0u);
    }
    bool Run(const std::function<bool()> &late) override { return sort_.Run(late); }

private:
    SlicedSort<uint32_t, std::function<bool(uint32_t, uint32_t)>> sort_;
};

std::unique_ptr<SlicedOrder> slicedOrderOf(SortKeyTable &table)
{
    switch (Access::width(table)) {
    case 1:
        return std::make_unique<SlicedRowOrder<1>>(table);
    case 2:
        return std::make_unique<SlicedRowOrder<2>>(table);
    case 3:
        return std::make_unique<SlicedRowOrder<3>>(table);
    case 4:
        return std::make_unique<SlicedRowOrder<4>>(table);
    default:
        return std::make_unique<SlicedIndexOrder>(table);
    }
}

} // namespace

namespace {

// Ranks the list's short names a piece at a time, then gives the ranks to
// the list. With Hold, each name's text is kept here, so that the ranker's
// views stay valid while a scan replaces the records that hold them.
struct NameRanking {
    explicit NameRanking(bool hold) : hold(hold) {}
    bool hold;
    std::vector<QString> held;
    std::unique_ptr<CollationRanker> ranker;
    size_t added = 0;
    bool sorted = false;

    void reset()
    {
        held = {};
        ranker.reset();
        added = 0;
        sorted = false;
    }

    // True once the list has the ranks; false when Late said so first.
    bool step(FileList &list, bool natural, const std::function<bool()> &late)
    {
        const size_t count = size_t(list.Count());
        if (!ranker) {
            ranker = std::make_unique<CollationRanker>(count, natural);
            if (hold) {
                held.reserve(count);
            }
        }
        for (const size_t first = added; added < count; ++added) {
            if ((added & 1023) == 0 && added != first && late()) {
                return false;
            }
            if (hold) {
                held.push_back(list.Record(int(added)).ShortName());
                ranker->AddText(uint32_t(added), held.back());
            } else {
                ranker->AddText(uint32_t(added), list.Record(int(added)).ShortName());
            }
        }
        if (!sorted) {
            if (!ranker->SortStep(late)) {
                return false;
            }
            // The ranks are numbered in a step of their own.
            sorted = true;
            if (late()) {
                return false;
            }
        }
        list.SetNameRanks(natural, ranker->Ranks(count));
        reset();
        return true;
    }
};

} // namespace

struct RegroupJob::Work {
    Work(FileList &list, const SortSettings &settings, int mode)
        : revision(list.Revision()), keys(settings, mode), signature(keysSignature(settings, mode)),
          names(comparesNames(settings.listSort))
    {
        // The thread's buffers are borrowed for the job's life: a sort made
        // meanwhile finds them empty and makes its own.
        std::swap(workspace, ::workspace());
    }
    ~Work() { std::swap(workspace, ::workspace()); }
    Work(const Work &) = delete;
    Work &operator=(const Work &) = delete;

    uint64_t revision;
    KeyMaker keys;
    QString signature;
    bool prepared = false;
    bool names;
    KeyWorkspace workspace;
    NameRanking nameRanking{false};
    size_t next = 0;
    std::unique_ptr<SortKeyBuilder> builder;
    std::unique_ptr<SortKeyTable> table;
    bool built = false;
    std::unique_ptr<SlicedOrder> order;
};

RegroupJob::RegroupJob(FileList &list, const SortSettings &settings, int mode)
    : list_(list), settings_(settings), mode_(mode)
{
}

RegroupJob::~RegroupJob() = default;

bool RegroupJob::Step(std::chrono::nanoseconds budget)
{
    if (done_) {
        return true;
    }
    const Clock::time_point deadline = Clock::now() + budget;
    const std::function<bool()> late = [deadline] { return Clock::now() >= deadline; };
    if (!work_ || work_->revision != list_.Revision()) {
        work_.reset();
        work_ = std::make_unique<Work>(list_, settings_, mode_);
    }
    Work &w = *work_;
    const size_t count = size_t(list_.Count());
    // Keys set while the scan ran hold where the entry is unchanged since.
    w.prepared = list_.KeysPreparedFor(w.signature);
    auto setKeys = [&w, this](size_t position, TMetaData &md) {
        if (w.prepared && list_.KeysHoldAt(int(position))) {
            return;
        }
        md._sort = w.keys.sortKey(md);
        md._grp = w.keys.groupKey(md);
    };
    auto finished = [this] {
        work_.reset();
        list_.ForgetKeys();
        done_ = true;
        return true;
    };
    if (settings_.listSortOrder == 0) {
        // The present order is kept: only the keys are set.
        for (const size_t first = w.next; w.next < count; ++w.next) {
            if ((w.next & 255) == 0 && w.next != first && Clock::now() >= deadline) {
                return false;
            }
            setKeys(w.next, list_.KeysOf(int(w.next)));
        }
        return finished();
    }
    const bool natural = settings_.natSorting;
    if (w.names && !list_.NameRanksHold(natural)) {
        if (!w.nameRanking.step(list_, natural, late) || late()) {
            return false;
        }
    }
    if (!w.builder) {
        std::function<int64_t(size_t)> nameRank;
        if (w.names) {
            nameRank = [this](size_t i) { return int64_t(list_.NameRank(int(i))); };
        }
        w.table = Access::create();
        w.builder = std::make_unique<SortKeyBuilder>(
            count, settings_, [this](size_t i) -> const TMetaData & { return list_.KeysOf(int(i)); }, nameRank,
            [setKeys](size_t i, const TMetaData &md) { setKeys(i, const_cast<TMetaData &>(md)); }, w.workspace);
        if (w.prepared) {
            auto ahead = std::dynamic_pointer_cast<ValuesAhead>(list_.KeysAhead());
            const SortValuesAhead *mine = ahead.get();
            // What was taken ahead holds where the keys do, and only while it
            // is still the list's (a preparation started over attaches anew).
            w.builder->UseValuesAhead(std::move(ahead), [this, mine](size_t i) {
                return list_.KeysAhead().get() == mine && list_.KeysHoldAt(int(i));
            });
        }
    }
    if (!w.built) {
        w.built = w.builder->Run(*w.table, deadline);
        if (!w.built || Clock::now() >= deadline) {
            return false;
        }
    }
    // The order is found in slices; the list takes it in one step.
    if (!w.order) {
        w.order = slicedOrderOf(*w.table);
    }
    if (!w.order->Run(late)) {
        return false;
    }
    list_.Reorder(w.order->order);
    return finished();
}

struct RegroupPrep::Work {
    Work(const SortSettings &s) : settings(s), keys(settings, settings.grouping) {}
    // An order that keeps the list as it is reads no values.
    void attachAhead(FileList &list) const
    {
        if (settings.listSortOrder != 0) {
            list.AttachKeysAhead(std::make_shared<ValuesAhead>(settings.listSort, comparesNames(settings.listSort)));
        }
    }
    SortSettings settings;
    QString signature;
    KeyMaker keys;
    bool names = false; // the names are to be ranked
    uint64_t namesRevision = 0;
    NameRanking ranking{true};
    // The entries whose records changed since their keys were set.
    std::vector<EntryId> changed;
    QMetaObject::Connection watch;
};

RegroupPrep::RegroupPrep(FileList &list, const SortSettings &settings)
    : list_(list), work_(std::make_unique<Work>(settings))
{
    Work &w = *work_;
    w.signature = keysSignature(settings, settings.grouping);
    w.names = settings.listSortOrder != 0 && comparesNames(settings.listSort);
    w.namesRevision = list.NamesRevision();
    list.PrepareKeys(w.signature);
    w.attachAhead(list);
    w.watch = QObject::connect(&list, &FileList::entryChanged, [&w](EntryId id) { w.changed.push_back(id); });
}

RegroupPrep::~RegroupPrep()
{
    QObject::disconnect(work_->watch);
}

bool RegroupPrep::Step(std::chrono::nanoseconds budget)
{
    Work &w = *work_;
    const Clock::time_point deadline = Clock::now() + budget;
    const std::function<bool()> late = [deadline] { return Clock::now() >= deadline; };
    const bool natural = w.settings.natSorting;
    if (w.names && list_.NameRanksHold(natural)) {
        w.names = false;
        w.ranking.reset();
    }
    if (w.names) {
        if (w.namesRevision != list_.NamesRevision()) {
            w.namesRevision = list_.NamesRevision();
            w.ranking.reset();
        }
        if (!w.ranking.step(list_, natural, late)) {
            return false;
        }
        w.names = false;
        if (late()) {
            return false;
        }
    }
    if (w.changed.empty()) {
        return true;
    }
    if (!list_.KeysPreparedFor(w.signature)) {
        // Keys were set under other settings meanwhile (a sort).
        list_.PrepareKeys(w.signature);
        w.attachAhead(list_);
    }
    ValuesAhead *ahead = static_cast<ValuesAhead *>(list_.KeysAhead().get());
    for (size_t k = 0; !w.changed.empty(); ++k) {
        if ((k & 63) == 63 && late()) {
            return false;
        }
        const int position = list_.PositionOf(w.changed.back());
        w.changed.pop_back();
        if (position >= 0 && !list_.KeysHoldAt(position)) {
            TMetaData &md = list_.KeysOf(position);
            md._sort = w.keys.sortKey(md);
            md._grp = w.keys.groupKey(md);
            list_.KeysSetAt(position);
            if (ahead) {
                ahead->take(size_t(position), size_t(list_.Count()), md);
            }
        }
    }
    return true;
}

std::unique_ptr<RegroupPrep> PrepareRegroup(FileList &list, const SortSettings &settings)
{
    return std::make_unique<RegroupPrep>(list, settings);
}

std::function<bool(std::chrono::nanoseconds)> RegroupPrepSteps(FileList &list, const SortSettings &settings)
{
    std::shared_ptr<RegroupPrep> prep = PrepareRegroup(list, settings);
    return [prep](std::chrono::nanoseconds budget) { return prep->Step(budget); };
}
