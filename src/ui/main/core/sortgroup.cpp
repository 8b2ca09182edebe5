#include "ui/main/core/sortgroup.h"

#include "ui/main/core/collationranks.h"
#include "ui/main/core/mainsettings.h"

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
// appearance, so that each is hashed once per record and keyed once.
class TextSlots {
public:
    explicit TextSlots(size_t count) { slots_.reserve(qsizetype(count / 4 + 16)); }
    int64_t slotOf(const QString &text)
    {
        // Neighbours often share one text (implicitly shared copies); the
        // last one is held, so its buffer cannot be reused for another text.
        if (!distinct_.empty() && text.constData() == last_.constData() && text.size() == last_.size()) {
            return lastSlot_;
        }
        // A copy of a text already numbered (a memo's, a folder's) is found
        // by its buffer, which the distinct texts keep alive, unhashed.
        const auto shared = byBuffer_.constFind(text.constData());
        if (shared != byBuffer_.constEnd() && distinct_[shared.value()].size() == text.size()) {
            last_ = text;
            lastSlot_ = shared.value();
            return lastSlot_;
        }
        auto it = slots_.constFind(text);
        if (it == slots_.constEnd()) {
            it = slots_.insert(text, uint32_t(distinct_.size()));
            byBuffer_.insert(text.constData(), uint32_t(distinct_.size()));
            distinct_.push_back(text);
        }
        last_ = text;
        lastSlot_ = it.value();
        return lastSlot_;
    }
    size_t count() const { return distinct_.size(); }
    // Collation rank of every slot (see CollationRanker::Ranks).
    std::vector<int64_t> ranks(bool natural) const
    {
        CollationRanker ranker(distinct_.size());
        for (size_t k = 0; k < distinct_.size(); ++k) {
            ranker.AddText(uint32_t(k), distinct_[k], natural);
        }
        return ranker.Ranks(distinct_.size());
    }

private:
    QHash<QString, uint32_t> slots_;
    QHash<const QChar *, uint32_t> byBuffer_;
    std::vector<QString> distinct_;
    QString last_;
    int64_t lastSlot_ = 0;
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
            return sortPattern_.Expand(md, &sortMemo_);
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
            return groupPattern_.Expand(md, &groupMemo_);
        }
    }

private:
    const SortSettings &settings_;
    int mode_;
    TCompiledPattern sortPattern_;
    mutable TCompiledPattern::Memo sortMemo_;
    QString sortField_;
    TCompiledPattern groupPattern_;
    TCompiledPattern::Memo groupMemo_;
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
    KeyMaker keys(settings, mode);
    auto setKeys = [&](size_t i) {
        TMetaData &md = list.KeysOf(int(i));
        md._sort = keys.sortKey(md);
        md._grp = keys.groupKey(md);
    };
    if (settings.listSortOrder == 0) {
        for (int i = 0; i < list.Count(); ++i) {
            setKeys(size_t(i));
        }
        settings.listSortOrder = 1;
        return;
    }
    std::vector<const TMetaData *> records;
    records.reserve(size_t(list.Count()));
    for (int i = 0; i < list.Count(); ++i) {
        records.push_back(&list.Record(i));
    }
    std::vector<int64_t> nameRanks;
    if (comparesNames(settings.listSort)) {
        nameRanks = list.NameRanks(settings.natSorting);
    }
    // The keys are set in the same pass that reads the comparer's values, so
    // each record is visited once.
    const SortKeyTable table(records, settings, &nameRanks, setKeys);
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
                           const std::vector<int64_t> *nameRanks, const std::function<void(size_t)> &prepare)
    : count_(records.size())
{
    const int dir = directionOf(settings);
    const std::vector<KeyPart> parts = comparerParts(settings.listSort);
    const bool rankedNames = nameRanks && nameRanks->size() == count_;
    // One pass over the records takes every value the comparer needs, so
    // each record is brought into the cache once; texts are numbered by
    // their distinct values as they come.
    std::vector<std::vector<int64_t>> columns(parts.size(), std::vector<int64_t>(count_));
    std::vector<std::unique_ptr<TextSlots>> texts(parts.size());
    for (size_t p = 0; p < parts.size(); ++p) {
        if (textOrderOf(parts[p].key) != TextOrder::NotText && !(parts[p].key == Key::Name && rankedNames)) {
            texts[p] = std::make_unique<TextSlots>(count_);
        }
    }
    for (size_t i = 0; i < count_; ++i) {
        // The records lie all over the heap: ask for the ones a few steps
        // ahead, so their cache misses overlap with the work on this one.
        if (i + 16 < count_) {
            prefetchRecord(*records[i + 16]);
        }
        if (i + 8 < count_) {
            prefetchFields(*records[i + 8]);
        }
        if (prepare) {
            prepare(i);
        }
        const TMetaData &md = *records[i];
        for (size_t p = 0; p < parts.size(); ++p) {
            if (texts[p]) {
                columns[p][i] = texts[p]->slotOf(textKey(parts[p].key, md));
            } else if (parts[p].key == Key::Name) {
                columns[p][i] = (*nameRanks)[i];
            } else {
                columns[p][i] = intKey(parts[p].key, md);
            }
        }
    }
    std::vector<std::vector<int64_t>> kept;
    for (size_t p = 0; p < parts.size(); ++p) {
        std::vector<int64_t> &values = columns[p];
        if (texts[p]) {
            // A text the records all share decides nothing.
            if (texts[p]->count() <= 1) {
                continue;
            }
            const std::vector<int64_t> rankOfSlot =
                texts[p]->ranks(naturalFor(textOrderOf(parts[p].key), settings.natSorting));
            for (int64_t &v : values) {
                v = rankOfSlot[size_t(v)];
            }
            texts[p].reset();
        }
        // A key the records all share decides nothing.
        if (count_ > 0 && std::all_of(values.begin(), values.end(), [&](int64_t v) { return v == values[0]; })) {
            continue;
        }
        kept.push_back(std::move(values));
        directions_.push_back(parts[p].followsOrder ? dir : 1);
    }
    width_ = kept.size();
    keys_.resize(count_ * width_);
    for (size_t k = 0; k < width_; ++k) {
        for (size_t i = 0; i < count_; ++i) {
            keys_[i * width_ + k] = kept[k][i];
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
