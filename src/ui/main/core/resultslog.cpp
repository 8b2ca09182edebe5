/*
 * Keeps the log's rows and columns and works out the text and colour of a cell when asked, so
 * nothing drawn is stored. A tool first sets the layout through UpdateLogView, then adds its rows.
 * A row with a record takes its cells from that record through the columns' field names; other
 * rows show their own texts. Changes are announced by signals, rows one at a time and layouts as a
 * whole, and the tab caption follows along.
 */
#include "ui/main/core/resultslog.h"

#include "ui/main/core/language.h"

namespace {

QString text(const char *key)
{
    return Language().Text(QString::fromLatin1(key));
}

QString orBlank(const QString &s)
{
    return s.isEmpty() ? QStringLiteral(" ") : s;
}

// Names starting with "@" or "_" get no column. Neither do the two totals, because CellText shows
// them behind the track and disc numbers.
bool isFieldColumnName(const QString &name)
{
    return !name.startsWith(QLatin1Char('@')) && !name.startsWith(QLatin1Char('_')) &&
           name.compare(QLatin1String("TOTALTRACKS"), Qt::CaseInsensitive) != 0 &&
           name.compare(QLatin1String("TOTALDISCS"), Qt::CaseInsensitive) != 0;
}

} // namespace

ResultsLog::ResultsLog(QObject *parent) : QObject(parent)
{
    // These two columns exist in every mode: clearForMode cuts back to them and setCaptions writes
    // to them unchecked. Their hints stay empty.
    columns_.push_back({QString(), QString(), 350, false});
    columns_.push_back({QString(), QString(), 84, true});
}

ResultsLog::~ResultsLog() = default;

void ResultsLog::clearForMode()
{
    // Sends no signal itself; UpdateLogView emits reset once the new captions are in place too.
    rows_.clear();
    columns_.resize(2);
    counted_ = false;
}

void ResultsLog::setCaptions(const QString &first, const QString &second)
{
    columns_[0].caption = first;
    columns_[1].caption = second;
}

void ResultsLog::UpdateLogView(int mode, const TMetaData *record)
{
    switch (mode) {
    case 1:
        clearForMode();
        columns_.push_back({text("dlg_ren_grid01_new"), QString(), 500, false});
        setCaptions(text("dlg_ren_grid01_old"), QString());
        break;
    case 2:
        // With a record the log is not cleared: the columns grow by the fields not seen before,
        // and rows and captions stay.
        if (record) {
            bool added = false;
            for (const TTagField &field : record->Fields()) {
                const QString &name = field.id;
                if (!isFieldColumnName(name)) {
                    continue;
                }
                bool known = false;
                // Starts behind the two fixed columns, which stand for no field. Case is ignored,
                // so "Artist" and "ARTIST" share one column.
                for (size_t c = 2; c < columns_.size() && !known; ++c) {
                    known = columns_[c].hint.compare(name, Qt::CaseInsensitive) == 0;
                }
                if (!known) {
                    columns_.push_back({name.toUpper(), name, 180, false});
                    added = true;
                }
            }
            // Rows already there gain cells when columns are added, so the whole view is reset;
            // without a new column nothing is sent.
            if (added) {
                Q_EMIT reset();
            }
            return;
        }
        clearForMode();
        setCaptions(text("str_field_Filename"), text("str_field__tagtype"));
        break;
    case 3:
        clearForMode();
        setCaptions(text("str_field_Filename"), QString());
        break;
    default:
        return;
    }
    Q_EMIT reset();
    Q_EMIT captionChanged(TabCaption());
}

int ResultsLog::AddRow(LogRow row)
{
    const int index = RowCount();
    // The two signals must enclose the push, as a list model has to announce an insertion before
    // the count changes. The push may move the rows in memory, so a reference taken from Row
    // earlier must not be used afterwards.
    Q_EMIT rowAboutToBeAdded(index);
    rows_.push_back(std::move(row));
    counted_ = true;
    Q_EMIT rowAdded(index);
    Q_EMIT captionChanged(TabCaption());
    return index;
}

int ResultsLog::AddNotice(const QString &text)
{
    LogRow row;
    // With t1 empty, CellText shows t2 alone in the first column, without a leading blank.
    row.t2 = text;
    return AddRow(std::move(row));
}

void ResultsLog::Clear()
{
    rows_.clear();
    // Unlike the clearing for a tool, this one leaves the count on, so the caption ends in "(0)".
    counted_ = true;
    Q_EMIT reset();
    Q_EMIT captionChanged(TabCaption());
}

QString ResultsLog::CellText(int row, int column) const
{
    const LogRow &r = Row(row);
    QString s;
    if (r.pt) {
        if (column == 0) {
            s = r.pt->ShortName();
        } else if (column == 1) {
            s = r.pt->Tagver;
        } else if (column < ColumnCount()) {
            const QString &field = Column(column).hint;
            s = r.pt->GetValue(field);
            // Puts the total behind its number: TRACK 3 with TOTALTRACKS 12 shows "3/12", and
            // without a total just "3".
            const auto total = [&](const char *name, const char *totalName) {
                if (field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                    const QString t = r.pt->GetValue(QString::fromLatin1(totalName));
                    if (!t.isEmpty()) {
                        s += QLatin1Char('/') + t;
                    }
                }
            };
            total("TRACK", "TOTALTRACKS");
            total("DISC", "TOTALDISCS");
        }
        // Done after the totals are added, since both parts may carry the mark.
        s.remove(kChangeMark);
        return orBlank(s);
    }
    if (column == 0) {
        s = r.t1.isEmpty() ? r.t2 : r.t1 + QLatin1Char(' ') + r.t2;
    } else if (column == 1) {
        s = r.t3;
    } else if (column == 2) {
        s = r.ctext.isEmpty() ? r.stext : r.ctext + QLatin1Char(' ') + r.stext;
    }
    return orBlank(s);
}

std::optional<uint32_t> ResultsLog::CellColour(int row, int column, bool dark) const
{
    const LogRow &r = Row(row);
    // The status is known only by its text, so it is compared with the texts of the current
    // language. If two keys share one text, the later entry of the table decides.
    if (column == 1) {
        // In the order the statuses were added; a later match wins.
        static const std::pair<const char *, uint32_t> statuses[] = {
            {"str_ren07", 0x0080FF}, {"str_ren01", 0x7F00FF}, {"str_ren02", 0x7F00FF}, {"str_ren03", 0xFF1500},
            {"str_ren04", 0x0080FF}, {"str_ren05", 0x7F00FF}, {"str_ren06", 0x0080FF}, {"str_ren09", 0xD04900},
            {"str_ren08", 0x0080FF}, {"str_ren10", 0x0080FF},
        };
        std::optional<uint32_t> colour;
        for (const auto &[key, rgb] : statuses) {
            if (r.t3 == text(key)) {
                colour = rgb;
            }
        }
        if (r.t3 == QLatin1String("OK")) {
            colour = 0x00A616;
        }
        return colour;
    }
    // Only a record's field columns can be coloured from here on; a column without a hint names no
    // field to look up.
    if (!r.pt || column >= ColumnCount() || Column(column).hint.isEmpty()) {
        return std::nullopt;
    }
    // Reads the raw value, as CellText has already taken the mark out: "∴Live" is shown as "Live"
    // in the change colour.
    const QString value = r.pt->GetValue(Column(column).hint);
    if (value.startsWith(kChangeMark)) {
        return dark ? LogColours::ChangeDark : LogColours::Change;
    }
    return std::nullopt;
}

QString ResultsLog::BoxText(int row, int column) const
{
    return column == 2 ? Row(row).ctext : QString();
}

QString ResultsLog::TabCaption() const
{
    const QString blanks = QStringLiteral("  ");
    QString caption = blanks + text("dlg_main_tab_log");
    if (counted_) {
        caption += QStringLiteral(" (%1)").arg(RowCount());
    }
    return caption + blanks;
}

QString ResultsLog::CopyText() const
{
    QString out;
    for (const LogRow &r : rows_) {
        // Prefix and name are joined without the blank that CellText puts between them, so "01"
        // and "a.mp3" give "01a.mp3".
        out += r.t1 + r.t2 + QStringLiteral(" | ") + r.ctext + r.stext + QStringLiteral("\r\n");
    }
    return out;
}
