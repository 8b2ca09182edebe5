/*
 * Keeps the file list's columns in two tables: columns_, by column index, and order_, which lists
 * those indices by header position. Adding, moving or deleting a column must leave order_ holding
 * each index exactly once. Built-in columns come from kBuiltIn and get their cell text and edit
 * rules largely by index; the user's own follow them and work from their tab-separated text.
 * Stored user columns have to be added before the settings text is applied, because that text
 * addresses columns by number and skips numbers that have no column yet.
 */
#include "ui/main/core/columns.h"

#include "metadata/metadata.h"
#include "script/filefunc.h"
#include "script/pattern.h"
#include "script/textutil.h"

#include <QDateTime>

#include <algorithm>

namespace {

struct BuiltInColumn {
    const char *text;
    TColumnAlign align;
    int width;
    // The positions must run from 0 to BuiltInCount - 1 without repeats: the constructor uses them
    // as indices into order_, and a repeated one would leave a column out of the header.
    int position;
    bool visible;
};

constexpr TColumnAlign L = TColumnAlign::Left;
constexpr TColumnAlign R = TColumnAlign::Right;

// Design widths, positions and visibility equal the default settings text.
constexpr BuiltInColumn kBuiltIn[TListColumns::BuiltInCount] = {
    {"", L, 28, 0, true},
    {"FILENAME", L, 296, 1, true},
    {"FILEPATH", L, 400, 25, true},
    {"Artist", L, 170, 2, true},
    {"Title", L, 186, 3, true},
    {"Track", R, 46, 5, true},
    {"Album", L, 181, 4, true},
    {"year", R, 45, 7, true},
    {"Genre", L, 104, 8, true},
    {"Comment", L, 187, 11, false},
    {"_TAGTYPE", L, 98, 33, true},
    {"_Cover", L, 113, 26, true},
    {"_Length", R, 52, 27, true},
    {"_Bitrate", R, 70, 29, true},
    {"_filesize", R, 67, 28, true},
    {"_channels", R, 83, 30, true},
    {"_Samplerate", R, 73, 31, true},
    {"_codec", L, 97, 32, true},
    {"albumartist", L, 117, 6, true},
    {"_filedate", L, 118, 34, true},
    {"BPM", R, 55, 16, true},
    {"Composer", L, 120, 9, true},
    {"Disc", R, 50, 10, true},
    {"Publisher", L, 120, 21, false},
    {"encodedby", L, 120, 24, false},
    {"copyright", L, 120, 22, false},
    {"origartist", L, 120, 12, false},
    {"contentgroup", L, 120, 18, false},
    {"lyricist", L, 120, 15, false},
    {"remixedby", L, 120, 13, true},
    {"conductor", L, 120, 14, false},
    {"subtitle", L, 120, 19, false},
    {"isrc", L, 120, 20, false},
    {"www", L, 120, 23, false},
    {"initialkey", L, 57, 17, true},
};

constexpr int kFirstColumnMaxWidth = 100;

// Each value is a row number in kBuiltIn, so moving a row there means changing it here, and the
// bare numbers in IsEditable as well.
enum Special {
    Cover = 0,
    FileName = 1,
    FilePath = 2,
    Track = 5,
    TagType = 10,
    CoverInfo = 11,
    Length = 12,
    Bitrate = 13,
    FileSize = 14,
    Channels = 15,
    Samplerate = 16,
    Codec = 17,
    FileDate = 19,
    Disc = 22,
};

// "n" or "n/m" from a number field and its total.
QString pairText(const TMetaData &md, QStringView number, QStringView total)
{
    const QString n = md.GetValue(number);
    const QString t = md.GetValue(total);
    // Number 3 with total 12 gives "3/12"; a total without a number gives "/12".
    return t.isEmpty() ? n : n + u'/' + t;
}

// The locale's long time format without the time zone, which a file's date
// does not carry.
QString timeFormatWithoutZone(const QLocale &locale)
{
    QString fmt = locale.timeFormat(QLocale::LongFormat);
    // In Qt's time formats "t" stands for the zone: "HH:mm:ss t" loses the letter here and the
    // blank before it in the trim.
    fmt.remove(u't');
    return fmt.trimmed();
}

QString dateText(double date, const QLocale &locale)
{
    // Zero counts as no date; CellText turns the empty result into a blank.
    if (date == 0) {
        return {};
    }
    const QDateTime dt = DateTimeToQDateTime(date);
    if (!dt.isValid()) {
        return {};
    }
    return locale.toString(dt.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(dt.time(), timeFormatWithoutZone(locale));
}

// Items of a settings text item "width:position:visible" as integers.
int intOr(const QString &s, int fallback)
{
    // toInt clears ok for empty, non-numeric and overflowing text alike, so all three yield the
    // fallback.
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

} // namespace

const QString TListColumns::DefaultSettingsText = QStringLiteral(
    "296:1:1,400:25:1,170:2:1,186:3:1,46:5:1,181:4:1,45:7:1,104:8:1,187:11:0,98:33:1,113:26:1,52:27:1,70:29:1,"
    "67:28:1,83:30:1,73:31:1,97:32:1,117:6:1,118:34:1,55:16:1,120:9:1,50:10:1,120:21:0,120:24:0,120:22:0,"
    "120:12:0,120:18:0,120:15:0,120:13:1,120:14:0,120:19:0,120:20:0,120:23:0,57:17:1,");

TListColumns::TListColumns()
{
    columns_.reserve(BuiltInCount);
    for (const BuiltInColumn &b : kBuiltIn) {
        TListColumn c;
        c.text = QString::fromLatin1(b.text);
        c.align = b.align;
        c.width = b.width;
        c.visible = b.visible;
        columns_.push_back(c);
    }
    columns_[Cover].hint = QStringLiteral("Shuffle");
    order_.assign(BuiltInCount, 0);
    for (int i = 0; i < BuiltInCount; ++i) {
        // Inverts the table: Album is row 6 with position 4, so order_[4] becomes 6.
        order_[size_t(kBuiltIn[i].position)] = i;
    }
}

QString TListColumns::FieldOf(const QString &text)
{
    const qsizetype tab = text.indexOf(u'\t');
    return tab < 0 ? text : text.left(tab);
}

QString TListColumns::CaptionNameOf(const QString &text)
{
    const qsizetype tab = text.indexOf(u'\t');
    if (tab < 0) {
        return text;
    }
    // With two tabs the name ends before the second, which keeps the alignment number out of the
    // caption: "%bpm%", "Tempo" and "1" give "Tempo".
    const qsizetype next = text.indexOf(u'\t', tab + 1);
    return next < 0 ? text.mid(tab + 1) : text.mid(tab + 1, next - tab - 1);
}

bool TListColumns::IsPattern(int index) const
{
    const QString field = Field(index);
    return field.contains(u'%') || field.contains(u'$');
}

QString TListColumns::CellText(int index, const TMetaData &md, const QLocale &locale) const
{
    QString out;
    switch (index) {
    case Cover:
        break;
    case FileName:
        out = md.ShortName();
        break;
    case FilePath:
        out = StripLongPathPrefix(md.Path());
        break;
    case Track:
        out = pairText(md, u"TRACK", u"TOTALTRACKS");
        break;
    case Disc:
        out = pairText(md, u"DISC", u"TOTALDISCS");
        break;
    case TagType:
        out = md.Tagver;
        break;
    case CoverInfo:
        out = md.PicParam;
        break;
    case Length:
        out = FormatDuration(md.Time);
        break;
    case Bitrate:
        out = md.Vbr + QString::number(md.Bitrate) + QStringLiteral(" kbps");
        break;
    case FileSize:
        out = FormatFileSize(md.Size);
        break;
    case Channels:
        out = md.Mode;
        break;
    case Samplerate:
        out = QString::number(md.Samplerate) + QStringLiteral(" Hz");
        break;
    case Codec:
        out = md.Codec;
        break;
    case FileDate:
        out = dateText(md.Date, locale);
        break;
    default:
        if (index < 0 || index >= Count()) {
            break;
        }
        // Built-in columns without a case of their own arrive here too, such as Artist, whose text
        // is itself the field name to look up.
        out = IsPattern(index) ? ExpandPattern(Field(index), md) : md.GetValue(Field(index));
        break;
    }
    return out.isEmpty() ? QStringLiteral(" ") : out;
}

QString TListColumns::GroupCountText(int fileRows)
{
    return QStringLiteral("\u25AA ") + QString::number(fileRows) + QStringLiteral(" \u25AA");
}

QString TListColumns::HeaderCaption(int index, const std::function<QString(const QString &key)> &lookup) const
{
    const QString name = CaptionName(index);
    if (name.isEmpty() || !lookup) {
        return name;
    }
    // The name forms the key, so "Artist" asks for "str_field_Artist"; a user column's name is
    // looked up in the same way.
    const QString text = lookup(QStringLiteral("str_field_") + name);
    return text == u"(n/a)" ? name : text;
}

bool TListColumns::IsEditable(int index) const
{
    switch (index) {
    case FileName:
    case 3:
    case 4:
    case Track:
    case 6:
    case 7:
    case 8:
    case 9:
    case 18:
        return true;
    default:
        break;
    }
    // Below 20 only the columns listed above take an edit. From 20 on, Disc and the user columns
    // included, the field text decides.
    if (index < 20 || index >= Count()) {
        return false;
    }
    const QString field = Field(index);
    return !field.isEmpty() && !IsPattern(index) && !field.startsWith(u'_');
}

TCellEdit TListColumns::EditOf(int index) const
{
    TCellEdit edit;
    if (!IsEditable(index)) {
        return edit;
    }
    if (index == FileName) {
        edit.rename = true;
    } else if (index == Track) {
        // The cell shows number and total as one text, so an edit of it concerns both fields.
        edit.field = QStringLiteral("TRACK");
        edit.cleared = QStringLiteral("TOTALTRACKS");
    } else if (index == Disc) {
        edit.field = QStringLiteral("DISC");
        edit.cleared = QStringLiteral("TOTALDISCS");
    } else {
        edit.field = Field(index).toUpper();
    }
    return edit;
}

int TListColumns::Position(int index) const
{
    const auto it = std::find(order_.begin(), order_.end(), index);
    return it == order_.end() ? -1 : int(it - order_.begin());
}

void TListColumns::SetPosition(int index, int position)
{
    if (index <= 0 || index >= Count()) {
        return;
    }
    // The column is taken out first, so the position counts among the others: moving 1 to position
    // 3 in 0, 1, 2, 3 leaves 0, 2, 3 and then gives 0, 2, 3, 1.
    const auto it = std::find(order_.begin(), order_.end(), index);
    if (it != order_.end()) {
        order_.erase(it);
    }
    // Column 0 is still in order_, so the size is at least 1 and the range is valid. The lower
    // bound keeps column 0 first; a position past the end means last.
    position = std::clamp(position, 1, int(order_.size()));
    order_.insert(order_.begin() + position, index);
}

void TListColumns::SetWidth(int index, int width)
{
    if (index < 0 || index >= Count()) {
        return;
    }
    width = std::max(width, 0);
    if (index == Cover) {
        width = std::min(width, kFirstColumnMaxWidth);
    }
    columns_[size_t(index)].width = width;
}

void TListColumns::SetVisible(int index, bool visible)
{
    // The file name column is the one a file can always be found by.
    if (index < 0 || index >= Count() || (index == FileName && !visible)) {
        return;
    }
    columns_[size_t(index)].visible = visible;
}

TColumnAlign TListColumns::alignOf(const QString &item)
{
    // The numbers are those of TColumnAlign, as AddColumn and EditColumn write them; a missing or
    // unreadable item means left.
    switch (intOr(item, 0)) {
    case 1:
        return TColumnAlign::Right;
    case 2:
        return TColumnAlign::Center;
    default:
        return TColumnAlign::Left;
    }
}

bool TListColumns::fieldTaken(const QString &value, int except) const
{
    for (int i = 0; i < Count(); ++i) {
        // Built-in fields count as well, so a user column "artist" is refused beside the built-in
        // "Artist".
        if (i != except && Field(i).compare(value, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool TListColumns::acceptable(const QString &value, const QString &name)
{
    // The definition is one line of tab-separated items in the settings file.
    const auto clean = [](const QString &s) {
        return !s.isEmpty() && !s.contains(u'\t') && !s.contains(u'\r') && !s.contains(u'\n');
    };
    return clean(value) && clean(name);
}

int TListColumns::AddColumn(const QString &value, const QString &name, TColumnAlign align, int afterColumn)
{
    if (!acceptable(value, name) || fieldTaken(value, -1)) {
        return -1;
    }
    TListColumn c;
    c.text = value + u'\t' + name + u'\t' + QString::number(int(align));
    c.align = align;
    c.width = UserColumnWidth;
    columns_.push_back(c);
    const int index = Count() - 1;
    order_.push_back(index);
    // The new column stands last at this point, so taking it out in SetPosition does not shift the
    // column it is to follow.
    if (afterColumn > 0 && afterColumn < index) {
        SetPosition(index, Position(afterColumn) + 1);
    }
    return index;
}

bool TListColumns::EditColumn(int index, const QString &value, const QString &name, TColumnAlign align)
{
    // Passing its own index lets a column keep its field while only the name or alignment changes.
    if (!IsUserColumn(index) || !acceptable(value, name) || fieldTaken(value, index)) {
        return false;
    }
    TListColumn &c = columns_[size_t(index)];
    c.text = value + u'\t' + name + u'\t' + QString::number(int(align));
    c.align = align;
    return true;
}

bool TListColumns::DeleteColumn(int index)
{
    if (!IsUserColumn(index)) {
        return false;
    }
    columns_.erase(columns_.begin() + index);
    // The deleted index must go before the others are renumbered. With 36 deleted, 37 becomes 36,
    // and a later erase would remove that column too.
    std::erase(order_, index);
    for (int &i : order_) {
        if (i > index) {
            --i;
        }
    }
    return true;
}

void TListColumns::Reset()
{
    // Deleting from the end leaves no higher index to renumber.
    while (Count() > BuiltInCount) {
        DeleteColumn(Count() - 1);
    }
    ApplySettingsText(DefaultSettingsText);
}

void TListColumns::ApplySettingsText(const QString &text)
{
    // An item's place among the non-empty ones gives its column, the first being column 1; an
    // empty item is dropped and those after it move up one column.
    const QStringList items = text.split(u',', Qt::SkipEmptyParts);
    struct Item {
        int width;
        int position;
        bool hidden;
    };
    std::vector<Item> parsed;
    parsed.reserve(size_t(items.size()));
    for (const QString &item : items) {
        const QStringList f = item.split(u':');
        Item it;
        it.width = intOr(f.value(0), 10);
        it.position = intOr(f.value(1), 1);
        // Only an exact "0" hides; a missing third part does not.
        it.hidden = f.value(2) == u"0";
        parsed.push_back(it);
    }
    const int n = std::max(int(text.count(u',')) - 1, Count() - 1);
    // Positions are applied in ascending order, so each move shifts only the
    // columns not yet placed.
    for (int p = 1; p <= n; ++p) {
        for (int k = 1; k <= n && k <= int(parsed.size()); ++k) {
            const Item &it = parsed[size_t(k - 1)];
            // The first item with position p wins. A later one with the same position, or one
            // whose position lies outside 1 to n, is ignored together with its width and
            // visibility.
            if (it.position != p) {
                continue;
            }
            if (k < Count()) {
                SetPosition(k, p);
                SetWidth(k, it.width < 0 ? 10 : it.width);
                // Visibility is only ever taken away here: a "1" does not show a column that is
                // already hidden.
                if (it.hidden) {
                    SetVisible(k, false);
                }
            }
            break;
        }
    }
    // Column 0 is always first; SetPosition never moves another before it.
}

QString TListColumns::SettingsText() const
{
    QString out;
    for (int i = 1; i < Count(); ++i) {
        const TListColumn &c = columns_[size_t(i)];
        // Items follow the column index, not the header order, which is carried by the second
        // number; ApplySettingsText relies on this.
        out += QString::number(c.width) + u':' + QString::number(Position(i)) + u':' +
               (c.visible ? QStringLiteral("1,") : QStringLiteral("0,"));
    }
    return out;
}

std::vector<std::pair<QString, QString>> TListColumns::UserColumnLines() const
{
    std::vector<std::pair<QString, QString>> out;
    for (int i = BuiltInCount; i < Count(); ++i) {
        // The first user column, index 35, becomes "Line2". The numbers have no gaps, since
        // DeleteColumn closes up the indices.
        out.emplace_back(QStringLiteral("Line") + QString::number(i - 33), columns_[size_t(i)].text);
    }
    return out;
}

void TListColumns::AddStoredColumn(const QString &text)
{
    // Only an empty field is turned down; unlike AddColumn, this does not compare the field with
    // those of other columns.
    if (FieldOf(text).isEmpty()) {
        return;
    }
    TListColumn c;
    c.text = text;
    c.align = alignOf(text.section(u'\t', 2, 2));
    c.width = UserColumnWidth;
    columns_.push_back(c);
    // Last place is provisional: the settings text applied afterwards can move the column.
    order_.push_back(Count() - 1);
}
