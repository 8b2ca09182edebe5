/*
 * Rewrites field values by the enabled rule groups in the settings. TransformRecord first seeds
 * empty target fields, then passes each value through ApplyTransformRules and writes the result
 * back at once. There, groups run in their stored order, each starting from what the last one
 * left, and a group's target list, read by SplitRuleList and FieldInRuleList, decides whether it
 * applies. Within a group the order is fixed: format, letter case, then find-and-replace actions.
 */
#include "script/transform.h"

#include "metadata/metadata.h"
#include "metadata/toolkit/text.h"
#include "script/pattern.h"
#include "script/settings.h"
#include "script/textutil.h"

// Names that a "--tag" target passes over; "--all" or the name itself still reaches them, except
// that ApplyTransformRules returns early for names starting with an underscore.
const std::array<const char *, 30> TechnicalFieldNames{
    "_BITRATE",    "_BITRATE_TYPE",   "_BITSPERSAMPLE",  "_CHANNELS",      "_CODEC",
    "_COUNTER",    "_COVER_HEIGHT",   "_COVER_WIDTH",    "_COVER_SIZE",    "_FILEDATE",
    "_FILEDATE_ISO", "_FILEDATE_CREATE", "_FILEDATE_CREATE_ISO", "_FILESIZE", "_FILESIZE_BYTES",
    "_LENGTH",     "_LENGTH_SEC",     "_SAMPLERATE",     "_TAGTYPE",       "_TOOL",
    "FILENAME",    "FILEEXT",         "FILEPATH",        "FILENAMEEXT",    "FULLFILENAMEEXT",
    "FOLDERNAME",  "FOLDERNAME2",     "FOLDERNAME3",     "WORKPATH",       "SOURCESTRING"};

namespace {

constexpr qsizetype kMaxTransformLength = 4096;
// An action whose result would pass this length (an empty expression or find
// text repeated by a long replacement) is skipped, so one script cannot stall
// a batch for minutes.
constexpr qsizetype kMaxActionResult = qsizetype(1) << 20;

// The comparison is case-sensitive, so the caller must pass an upper-cased name.
bool isTechnical(const QString &upperField)
{
    if (upperField == u"--FILENAME" || upperField == u"--FILEEXT") {
        return true;
    }
    for (const char *name : TechnicalFieldNames) {
        if (upperField == QLatin1String(name)) {
            return true;
        }
    }
    return false;
}

bool listed(const QStringList &items, const QString &name)
{
    for (const QString &item : items) {
        if (item.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

// Leading spaces and empty items are dropped, while trailing spaces and quote marks stay in the
// item. A separator inside quotes does not split: A,, "B;C" gives A and "B;C" with its quotes. An
// unclosed quote runs to the end of the list.
QStringList SplitRuleList(const QString &list)
{
    QStringList items;
    const qsizetype n = list.size();
    qsizetype i = 0;
    auto isSeparator = [](QChar c) { return c == u',' || c == u';' || c == u'\r' || c == u'\n'; };
    while (i < n) {
        while (i < n && list[i] == u' ') {
            ++i;
        }
        const qsizetype head = i;
        QChar quote;
        while (i < n) {
            const QChar c = list[i];
            if (!quote.isNull()) {
                if (c == quote) {
                    quote = QChar();
                }
                ++i;
                continue;
            }
            if (c == u'"' || c == u'\'') {
                quote = c;
                ++i;
                continue;
            }
            if (isSeparator(c)) {
                break;
            }
            ++i;
        }
        if (i > head) {
            items.append(list.mid(head, i - head));
        }
        ++i; // past the separator
    }
    return items;
}

// With an empty token the field itself must be listed. Otherwise the token must be listed and the
// field not excluded by a leading minus: "--all,-TITLE" takes ARTIST but not TITLE.
bool FieldInRuleList(const QString &list, const QString &field, const QString &token)
{
    if (list.isEmpty()) {
        return false;
    }
    const QStringList items = SplitRuleList(list);
    if (token.isEmpty()) {
        return listed(items, field);
    }
    if (!listed(items, token)) {
        return false;
    }
    if (items.size() == 1) {
        return true;
    }
    return !listed(items, QLatin1Char('-') + field);
}

int CompareRuleGroups(const TActGrp &a, const TActGrp &b)
{
    return a.pos < b.pos ? -1 : (a.pos > b.pos ? 1 : 0);
}

// Empty values come back unchanged, so a format cannot fill them here. The length limit is tested
// on the incoming value only; later steps may grow it further.
QString ApplyTransformRules(const QString &value, const QString &field, TMetaData *metaData)
{
    if (value.isEmpty() || value.size() > kMaxTransformLength || field.startsWith(QLatin1Char('_'))) {
        return value;
    }
    const QString f = AsciiUpperCase(field);
    const bool technical = isTechnical(f);
    const bool fileExt = f == u"--FILEEXT";
    const TSettings &settings = Settings();

    QString w = value;
    for (const auto &group : settings.ActGroups) {
        if (!group->check) {
            continue;
        }
        const bool used = FieldInRuleList(group->target, f, QString()) ||
                          FieldInRuleList(group->target, f, QStringLiteral("--all")) ||
                          (FieldInRuleList(group->target, f, QStringLiteral("--tag")) && !technical);
        if (!used) {
            continue;
        }
        // The format reads the record, not w, so it replaces what earlier groups made of the
        // value. For field title, "%_field%" becomes "%TITLE%". Without a record, formats are
        // skipped but case and actions still run.
        if (metaData != nullptr && !group->fmt.isEmpty()) {
            const QString fmt = ReplaceString(group->fmt, QStringLiteral("%_field%"),
                                              QLatin1Char('%') + f + QLatin1Char('%'), false, false);
            w = ExpandPattern(fmt, *metaData);
        }
        // Case changes come before the actions, so a case-sensitive find must match the converted
        // text, and replacements keep their own case.
        switch (group->cc) {
        case 1:
            w = LowerCaseKeepLength(w);
            break;
        case 2:
            w = UpperCaseKeepLength(w);
            break;
        case 3:
            if (fileExt) {
                w = AsciiLowerCase(w);
            } else {
                CapitalizeWords(w, true);
            }
            break;
        case 4:
            if (fileExt) {
                w = AsciiLowerCase(w);
            } else {
                CapitalizeLines(w);
            }
            break;
        default:
            break;
        }
        for (const auto &item : settings.ActItems) {
            if (item->idx != group->id) {
                continue;
            }
            QString next;
            if (item->re) {
                next = RegexReplace(item->str1, w, item->str2, item->cs);
            } else if (item->str1.isEmpty()) {
                // An empty find text sets the value.
                next = item->str2;
            } else {
                next = ReplaceString(w, item->str1, item->str2, item->cs, item->ww);
            }
            // An oversized result is dropped and the next action continues from the previous
            // value.
            if (next.size() <= kMaxActionResult) {
                w = std::move(next);
            }
        }
    }
    return w;
}

// Puts "0" into empty targets so that ApplyTransformRules does not return before the group's
// format can run. A target holding any hyphen is skipped, which covers "--all", "--tag" and
// exclusions.
void SeedRuleTargetFields(TMetaData &metaData)
{
    for (const auto &group : Settings().ActGroups) {
        if (!group->check || group->target.contains(QLatin1Char('-')) || group->fmt.isEmpty()) {
            continue;
        }
        for (const QString &name : SplitRuleList(group->target)) {
            if (metaData.GetValue(name).isEmpty()) {
                metaData.SetValue(name, QStringLiteral("0"));
            }
        }
    }
}

void TransformRecord(TMetaData &metaData)
{
    SeedRuleTargetFields(metaData);
    for (int i = int(metaData.FieldsCount()) - 1; i >= 0; --i) {
        // The count is read again on each pass, since writing a value back may change the number
        // of fields.
        if (i >= int(metaData.FieldsCount())) {
            continue;
        }
        const QString name = metaData.GetKey(i);
        // Storing each result immediately means formats for lower indexes see the already
        // transformed values of higher ones.
        metaData.SetValueI(i, ApplyTransformRules(metaData.GetValueI(i), name, &metaData));
    }
}
