/*
 * Computes new field values and writes them into a metadata record, with one routine that wraps
 * such a change in a file read and save. The typed field list is split first, and both the pattern
 * writer and the code page converter use the result to pick fields, passing over names that begin
 * with an underscore. Autonumbering goes in two stages: PlanAutonumbering works out the numbers
 * for the whole selection without touching a record, then ApplyAutonumber writes one planned value
 * into one record. RewriteTags saves when the fields differ afterwards and skips the write
 * otherwise.
 */
#include "tools/valuetools.h"

#include "metadata/bridge/bridge.h"
#include "metadata/toolkit/codepage.h"
#include "script/pattern.h"
#include "script/textutil.h"
#include "script/transform.h"

#include <QHash>

namespace {

const QString kAllTags = QStringLiteral("--TAG");

bool isComputed(const QString &name)
{
    return name.startsWith(u'_');
}

// Order counts as well as content: the same fields in another sequence compare as different.
// Pictures are not looked at.
bool sameFields(const TMetaData &a, const TMetaData &b)
{
    const auto &x = a.Fields();
    const auto &y = b.Fields();
    if (x.size() != y.size()) {
        return false;
    }
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i].id != y[i].id || x[i].value != y[i].value) {
            return false;
        }
    }
    return true;
}

} // namespace

QStringList SplitFieldList(const QString &text)
{
    QStringList out;
    qsizetype from = 0;
    // The loop runs one past the last character so that the end of the text closes the final entry
    // as a separator would: "title; ,artist" gives TITLE and ARTIST.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u',' || text[i] == u';') {
            const QString entry = text.mid(from, i - from).trimmed().toUpper();
            if (!entry.isEmpty()) {
                out << entry;
            }
            from = i + 1;
        }
    }
    return out;
}

bool FieldListHasAllTags(const QStringList &fields)
{
    return fields.contains(kAllTags, Qt::CaseInsensitive);
}

void FormatFieldValues(TMetaData &md, const QStringList &fields, const QString &pattern)
{
    if (FieldListHasAllTags(fields)) {
        QStringList excluded;
        for (const QString &f : fields) {
            // "--TAG" begins with a minus too and would otherwise be taken for an exclusion of
            // "-TAG".
            if (f.startsWith(u'-') && f.compare(kAllTags, Qt::CaseInsensitive) != 0) {
                excluded << f.mid(1);
            }
        }
        // An empty result removes the field, and the next one moves up into
        // its place.
        int i = 0;
        while (i < int(md.FieldsCount())) {
            const QString name = md.GetKey(i);
            if (isComputed(name) || excluded.contains(name, Qt::CaseInsensitive)) {
                ++i;
                continue;
            }
            const int before = md.FieldsCount();
            md.SetValueI(i, ExpandPattern(pattern, md));
            if (md.FieldsCount() == before) {
                ++i;
            }
        }
        return;
    }
    for (const QString &name : fields) {
        // Without "--TAG" an exclusion excludes nothing; it is no field name.
        if (name.startsWith(u'-') || isComputed(name)) {
            continue;
        }
        md.SetValue(name, ExpandPattern(pattern, md));
    }
}

QString RedecodeValue(const QString &value, int codePage)
{
    if (value.isEmpty()) {
        return value;
    }
    const QByteArray bytes = UnicodeToCodePage(value, 0);
    // A character missing from the ANSI code page does not survive the round trip, and decoding
    // its substitute would lose the original text.
    if (CodePageToUnicode(bytes, 0) != value) {
        return value; // not text the ANSI code page produced
    }
    const QString decoded = CodePageToUnicode(bytes, codePage);
    for (const QChar c : decoded) {
        // The converter's stand-ins for bytes it cannot decode.
        if ((c == QChar(0xFFFD) || c == QChar(0x1A)) && !value.contains(c)) {
            return value;
        }
    }
    return decoded;
}

void ConvertFieldsCodePage(TMetaData &md, const QStringList &fields, int codePage)
{
    const bool all = FieldListHasAllTags(fields);
    for (int i = 0; i < int(md.FieldsCount()); ++i) {
        const QString name = md.GetKey(i);
        if (isComputed(name) || !(all || fields.contains(name, Qt::CaseInsensitive))) {
            continue;
        }
        md.SetValueI(i, RedecodeValue(md.GetValueI(i), codePage));
    }
}

TToolStep RewriteTags(const QString &fileName, const std::function<void(TMetaData &)> &change, TMetaDataList &undo,
                      const TWriteOptions &options)
{
    auto md = ReadMetaData(fileName, true, options.Read);
    // Taken before the change runs, since the comparison below is on the end state: a field
    // altered and put back counts as no change.
    const TMetaData before(*md);
    change(*md);
    TToolStep step;
    if (sameFields(before, *md)) {
        step.result = TBatchResult::Unchanged;
        step.reread = false;
        return step;
    }
    step.result =
        SaveMetaData(fileName, *md, false, true, true, options, &undo) ? TBatchResult::Written : TBatchResult::Failed;
    return step;
}

std::vector<TAutonumValue> PlanAutonumbering(const std::vector<TAutonumRow> &rows, const TAutonumOptions &options)
{
    std::vector<TAutonumValue> out;
    out.reserve(rows.size());
    const QString start = options.start.trimmed();
    bool ok = false;
    const int startValue = start.toInt(&ok);
    // Text that is no number, or a negative one, starts at 1; "0" is accepted.
    const int first = ok && startValue >= 0 ? startValue : 1;
    // A start text with leading zeros gives the width: "001" numbers 001, 002.
    const QString format = start.startsWith(u'0') ? QStringLiteral("%.%1d").arg(start.size())
                           : options.disc         ? options.discFormat
                                                  : options.trackFormat;
    const char *builtIn = options.disc ? kDefaultDiscFormat : kDefaultTrackFormat;
    QHash<int, int> inGroup;
    for (const TAutonumRow &r : rows) {
        // Counted ahead, since a group's total is needed already at its first row.
        ++inGroup[r.group];
    }
    const bool byGroup = options.reset || options.disc;
    int track = first;
    int disc = first;
    int total = int(rows.size());
    bool any = false;
    int current = 0;
    for (const TAutonumRow &r : rows) {
        if (byGroup) {
            if (!any) {
                current = r.group;
                any = true;
            } else if (r.group != current) {
                // Later groups restart at 1, not at the start value: from 5, groups 7, 7, 9 give
                // tracks 5, 6, 1 or, in disc mode, discs 5, 5, 6. The comparison is with the row
                // before, so a group's rows must be adjacent to share one run.
                current = r.group;
                track = 1;
                ++disc;
            }
            total = inGroup.value(current);
        }
        TAutonumValue v;
        v.number = FormatIntPattern(format, options.disc ? disc : track, builtIn);
        if (!options.disc && options.total) {
            // The total shares the number's format: start "001" and 12 files give "012".
            v.total = FormatIntPattern(format, total, builtIn);
        }
        out.push_back(std::move(v));
        ++track;
    }
    return out;
}

void ApplyAutonumber(TMetaData &md, bool disc, const TAutonumValue &value)
{
    if (disc) {
        md.SetValue(QStringLiteral("DISC"), value.number);
        md.SetValue(QStringLiteral("TOTALDISCS"), QString());
    } else {
        md.SetValue(QStringLiteral("TRACK"), value.number);
        md.SetValue(QStringLiteral("TOTALTRACKS"), value.total);
    }
    // Comes last so that the scripts work on the new numbers.
    TransformRecord(md);
}
