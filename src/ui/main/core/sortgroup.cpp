#include "ui/main/core/sortgroup.h"

#include "metadata/metadata.h"
#include "script/filefunc.h"
#include "script/pattern.h"
#include "script/settings.h"
#include "script/textutil.h"
#include "script/transform.h"

#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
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

// Collation keys of a set of texts, laid out in one buffer with their first
// bytes beside the index, so sorting them runs mostly in cache.
class KeyArena {
public:
    explicit KeyArena(size_t count)
    {
        bytes_.reserve(count * 48);
        keyed_.reserve(count);
    }
    void addText(uint32_t slot, const QString &text, bool natural)
    {
        const size_t offset = bytes_.size();
        if (!text.isEmpty()) {
            AppendNameSortKey(text, natural, bytes_);
        }
        push(slot, offset);
    }
    void addKey(uint32_t slot, std::string_view key)
    {
        const size_t offset = bytes_.size();
        bytes_.append(key);
        push(slot, offset);
    }
    // Rank of every slot: equal keys share a rank; an empty key (an empty
    // text, which the collator puts before every other) ranks lowest.
    std::vector<int64_t> ranks(size_t slots)
    {
        const char *base = bytes_.data();
        auto compare = [base](const Keyed &a, const Keyed &b) {
            if (a.head != b.head) {
                return a.head < b.head ? -1 : 1;
            }
            const uint32_t common = std::min(a.length, b.length);
            if (common > 8) {
                const int c = std::memcmp(base + a.offset + 8, base + b.offset + 8, common - 8);
                if (c != 0) {
                    return c;
                }
            }
            return a.length < b.length ? -1 : (a.length > b.length ? 1 : 0);
        };
        std::sort(keyed_.begin(), keyed_.end(), [&](const Keyed &a, const Keyed &b) { return compare(a, b) < 0; });
        std::vector<int64_t> out(slots, -1);
        int64_t rank = 0;
        for (size_t k = 0; k < keyed_.size(); ++k) {
            if (k > 0 && compare(keyed_[k - 1], keyed_[k]) != 0) {
                ++rank;
            }
            out[keyed_[k].slot] = keyed_[k].length == 0 ? -1 : rank;
        }
        return out;
    }

private:
    struct Keyed {
        uint64_t head; // the key's first eight bytes, big-endian, zero-padded
        uint32_t offset;
        uint32_t length;
        uint32_t slot;
    };
    void push(uint32_t slot, size_t offset)
    {
        const uint32_t length = uint32_t(bytes_.size() - offset);
        uint64_t head = 0;
        for (uint32_t k = 0; k < 8; ++k) {
            head = (head << 8) | (k < length ? uint8_t(bytes_[offset + k]) : 0u);
        }
        keyed_.push_back({head, uint32_t(offset), length, slot});
    }

    std::string bytes_;
    std::vector<Keyed> keyed_;
};

// Ranks of the texts by collation; each distinct text is keyed once.
std::vector<int64_t> collationRanks(const std::vector<QString> &texts, bool natural)
{
    // Texts all alike (no grouping: every group key empty) need no keys.
    if (std::all_of(texts.begin(), texts.end(), [&](const QString &t) { return t == texts.front(); })) {
        return std::vector<int64_t>(texts.size(), 0);
    }
    QHash<QString, uint32_t> distinct;
    distinct.reserve(qsizetype(texts.size()));
    std::vector<uint32_t> slotOf(texts.size());
    KeyArena arena(texts.size());
    uint32_t slots = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        auto it = distinct.constFind(texts[i]);
        if (it == distinct.constEnd()) {
            it = distinct.insert(texts[i], slots);
            arena.addText(slots, texts[i], natural);
            ++slots;
        }
        slotOf[i] = it.value();
    }
    const std::vector<int64_t> rankOfSlot = arena.ranks(slots);
    std::vector<int64_t> ranks(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        ranks[i] = rankOfSlot[slotOf[i]];
    }
    return ranks;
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

QString GroupKeyOf(const TMetaData &entry, int mode, const SortSettings &settings)
{
    switch (mode) {
    case GroupMode::None:
        return {};
    case GroupMode::Folder:
        return relativeFolder(entry, settings.workPath);
    case GroupMode::ArtistYearAlbum: {
        static const QString pattern = QStringLiteral("$if2(%albumartist%,%artist%)[ - %year%][ - %album%]");
        return ExpandPattern(pattern, entry);
    }
    case GroupMode::AlbumArtist: {
        static const QString pattern = QStringLiteral("%albumartist%");
        return ExpandPattern(pattern, entry);
    }
    case GroupMode::Automatic:
        return AutoGroupKey(settings.listSort, entry, settings.workPath);
    default:
        return ExpandPattern(settings.groupingPattern, entry);
    }
}

namespace {

// What the sort key is made from: a pattern, a field, or nothing.
struct SortSource {
    QString text;
    bool pattern = false;
};

SortSource sortSourceOf(const SortSettings &settings)
{
    if (settings.listSort == ListColumn::CustomPattern) {
        return {settings.listSortPattern, true};
    }
    const QString field = ColumnField(settings, settings.listSort);
    return {field, isPattern(field)};
}

QString sortKeyFrom(const SortSource &source, const TMetaData &entry)
{
    if (source.text.isEmpty()) {
        return {};
    }
    return source.pattern ? ExpandPattern(source.text, entry) : entry.GetValue(source.text);
}

} // namespace

QString SortKeyOf(const TMetaData &entry, const SortSettings &settings)
{
    return sortKeyFrom(sortSourceOf(settings), entry);
}

void GroupFileList(FileList &list, SortSettings &settings, int mode)
{
    const SortSource source = sortSourceOf(settings);
    auto setKeys = [&](size_t i) {
        TMetaData &md = list.KeysOf(int(i));
        md._sort = sortKeyFrom(source, md);
        md._grp = GroupKeyOf(md, mode, settings);
    };
    if (settings.listSortOrder == 0) {
        for (int i = 0; i < list.Count(); ++i) {
            setKeys(size_t(i));
        }
        settings.listSortOrder = 1;
        return;
    }
    std::vector<const TMetaData *> records;
    std::vector<std::string_view> nameKeys;
    records.reserve(size_t(list.Count()));
    nameKeys.reserve(size_t(list.Count()));
    for (int i = 0; i < list.Count(); ++i) {
        records.push_back(&list.Record(i));
        nameKeys.push_back(list.NameSortKey(i, settings.natSorting));
    }
    // The keys are set in the same pass that reads the comparer's values, so
    // each record is visited once.
    const SortKeyTable table(records, settings, &nameKeys, setKeys);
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

SortKeyTable::SortKeyTable(const std::vector<const TMetaData *> &records, const SortSettings &settings,
                           const std::vector<std::string_view> *nameKeys, const std::function<void(size_t)> &prepare)
    : count_(records.size())
{
    const int dir = directionOf(settings);
    const std::vector<KeyPart> parts = comparerParts(settings.listSort);
    const bool cachedNames = nameKeys && nameKeys->size() == count_;
    // One pass over the records takes every value the comparer needs, so
    // each record is brought into the cache once.
    std::vector<std::vector<int64_t>> ints(parts.size());
    std::vector<std::vector<QString>> texts(parts.size());
    for (size_t p = 0; p < parts.size(); ++p) {
        if (textOrderOf(parts[p].key) == TextOrder::NotText) {
            ints[p].resize(count_);
        } else if (!(parts[p].key == Key::Name && cachedNames)) {
            texts[p].resize(count_);
        }
    }
    for (size_t i = 0; i < count_; ++i) {
        if (prepare) {
            prepare(i);
        }
        for (size_t p = 0; p < parts.size(); ++p) {
            if (!ints[p].empty()) {
                ints[p][i] = intKey(parts[p].key, *records[i]);
            } else if (!texts[p].empty()) {
                texts[p][i] = textKey(parts[p].key, *records[i]);
            }
        }
    }
    std::vector<std::vector<int64_t>> columns;
    for (size_t p = 0; p < parts.size(); ++p) {
        const KeyPart &part = parts[p];
        std::vector<int64_t> values;
        if (!ints[p].empty()) {
            values = std::move(ints[p]);
        } else if (!texts[p].empty()) {
            values = collationRanks(texts[p], naturalFor(textOrderOf(part.key), settings.natSorting));
            texts[p] = {};
        } else if (count_ > 0) {
            KeyArena arena(count_);
            for (size_t i = 0; i < count_; ++i) {
                arena.addKey(uint32_t(i), (*nameKeys)[i]);
            }
            values = arena.ranks(count_);
        }
        // A key the records all share decides nothing.
        if (count_ > 0 && std::all_of(values.begin(), values.end(), [&](int64_t v) { return v == values[0]; })) {
            continue;
        }
        columns.push_back(std::move(values));
        directions_.push_back(part.followsOrder ? dir : 1);
    }
    width_ = columns.size();
    keys_.resize(count_ * width_);
    for (size_t k = 0; k < width_; ++k) {
        for (size_t i = 0; i < count_; ++i) {
            keys_[i * width_ + k] = columns[k][i];
        }
    }
}

int SortKeyTable::Compare(size_t a, size_t b) const
{
    const int64_t *ka = keys_.data() + a * width_;
    const int64_t *kb = keys_.data() + b * width_;
    for (size_t k = 0; k < width_; ++k) {
        if (ka[k] != kb[k]) {
            return (ka[k] < kb[k] ? -1 : 1) * directions_[k];
        }
    }
    return 0;
}

std::vector<uint32_t> SortKeyTable::StableOrder() const
{
    std::vector<uint32_t> order(count_);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) { return Compare(a, b) < 0; });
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
