/*
 * Cuts a text into tag fields by a mask, and derives that text from a file's path. TagsFromMask
 * lists the placeholders, notes the fixed text of the "<...>" groups, reduces the mask to
 * placeholders and plain literals, then walks source and mask together from left to right. These
 * steps share tables indexed by a placeholder's place in the mask, which CountMaskFields works out
 * for a group. Fields are written only after the cutting is done.
 */
#include "script/mask.h"

#include "metadata/metadata.h"
#include "metadata/toolkit/text.h"
#include "script/textutil.h"
#include "script/transform.h"

#include <array>

namespace {

constexpr int kMaxPlaceholders = 32;
constexpr int kMaxCutFields = 31;
// A placeholder that begins at this position of the reduced mask or later
// (counted from 1) counts as not found.
constexpr qsizetype kNotFound = 5000;

// Combining accents count, so a name typed as letter plus accent stays in one piece.
bool isPlaceholderChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c.isSpace() || c.category() == QChar::Mark_NonSpacing;
}

// Placeholders in order of appearance: "%" word characters or blanks "%".
QStringList collectPlaceholders(const QString &mask)
{
    QStringList found;
    const qsizetype n = mask.size();
    qsizetype i = 0;
    while (i < n && found.size() < kMaxPlaceholders) {
        if (mask[i] != u'%') {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && isPlaceholderChar(mask[j])) {
            ++j;
        }
        if (j < n && mask[j] == u'%' && j > i + 1) {
            found.append(mask.mid(i, j - i + 1));
            i = j + 1;
        } else {
            // Only this "%" is passed, because the next one may open a real placeholder:
            // "%%title%" still yields "%title%".
            ++i;
        }
    }
    return found;
}

qsizetype findPlaceholder(const QString &m, const QString &p)
{
    const qsizetype at = m.indexOf(p);
    // Index 4998 is the last that counts as found, since 4998 + 1 is still below 5000.
    return (at < 0 || at + 1 >= kNotFound) ? -1 : at;
}

QString fieldName(const QString &placeholder)
{
    return AsciiUpperCase(placeholder.mid(1, placeholder.size() - 2));
}

} // namespace

int CountMaskFields(const QString &rest, const QString &mask)
{
    const QString reduced = ReplaceString(mask, rest, QString(), false, false);
    return CountChar(reduced, QLatin1Char('%')) / 2;
}

void TagsFromMask(const QString &source, const QString &mask, TMetaData &metaData, bool append)
{
    const QString separator = append ? QStringLiteral(" ") : QString();
    const QStringList placeholders = collectPlaceholders(mask);
    if (placeholders.isEmpty()) {
        return;
    }
    // Indexed from 1 like the placeholders; a group's number may run past
    // them, so the tables hold one more than the most placeholders.
    std::array<QString, kMaxPlaceholders + 2> prefix;
    std::array<QString, kMaxPlaceholders + 2> suffix;
    std::array<QString, kMaxPlaceholders + 2> values;

    // Texts around a placeholder inside "<...>".
    QString r = mask;
    for (;;) {
        const qsizetype lt = r.indexOf(QLatin1Char('<'));
        if (lt < 0) {
            break;
        }
        r = r.mid(lt + 1);
        const qsizetype gt = r.indexOf(QLatin1Char('>'));
        if (gt < 0) {
            break;
        }
        const QString group = r.left(gt);
        r = r.mid(gt + 1);
        if (group.isEmpty()) {
            continue;
        }
        for (const QString &p : placeholders) {
            if (!group.contains(p)) {
                continue;
            }
            // The mask without the part behind the group ends at the group, so its count is the
            // placeholder's number. In "%artist%<Disc %disc%> - %title%" the part behind is " -
            // %title%"; four percent signs remain, giving 2, and prefix[2] becomes "Disc ".
            const int a = CountMaskFields(r, mask);
            if (a < 1 || a > kMaxPlaceholders + 1) {
                continue;
            }
            const qsizetype percent = group.indexOf(QLatin1Char('%'));
            prefix[size_t(a)] = group.left(percent);
            suffix[size_t(a)] = group.mid(percent + p.size());
        }
    }

    // The mask with every group reduced to its placeholder.
    QString m;
    QString rest = mask;
    for (;;) {
        const qsizetype lt = rest.indexOf(QLatin1Char('<'));
        if (lt < 0) {
            break;
        }
        m += rest.left(lt);
        rest = rest.mid(lt + 1);
        const qsizetype gt = rest.indexOf(QLatin1Char('>'));
        if (gt < 0) {
            break;
        }
        const QString groupText = rest.left(gt + 1);
        // A group without a placeholder leaves nothing in the reduced mask, so its text is not
        // looked for in the source.
        for (const QString &p : placeholders) {
            if (groupText.contains(p)) {
                m += p;
                break;
            }
        }
        rest = rest.mid(gt + 1);
    }
    m += rest;

    // Cut the source.
    QString s = source;
    // With "%artist% - %title%" and "A - B", round 1 ends its value at " - " and stores "A" but
    // leaves the source whole. Round 2 finds " - " as its leading literal, cuts through it and
    // stores the remaining "B".
    for (int k = 1; !s.isEmpty() && !m.isEmpty() && k <= kMaxCutFields && k <= placeholders.size(); ++k) {
        const QString &pk = placeholders[k - 1];
        const qsizetype at = findPlaceholder(m, pk);
        if (at < 0) {
            break;
        }
        const QString literal = m.left(at);
        m = m.mid(at + pk.size());
        if (!literal.isEmpty()) {
            const qsizetype li = s.indexOf(literal);
            // A missing literal leaves the source uncut, and the cutting goes on from the same
            // point.
            if (li >= 0) {
                s = s.mid(li + literal.size());
            }
        }
        if (m.isEmpty()) {
            values[size_t(k)] = TrimBlanksAndControls(s);
        } else {
            QString next = m;
            if (k < placeholders.size()) {
                const qsizetype nextAt = findPlaceholder(m, placeholders[k]);
                if (nextAt >= 0) {
                    next = m.left(nextAt);
                }
            }
            // Placeholders with no literal between them cannot be told apart: for
            // "%artist%%title%" the first value stays empty and the second takes the whole text.
            const qsizetype ni = next.isEmpty() ? -1 : s.indexOf(next);
            values[size_t(k)] = ni < 0 ? QString() : TrimBlanksAndControls(s.left(ni));
        }
    }

    for (int k = 1; k <= placeholders.size(); ++k) {
        const QString value = prefix[size_t(k)] + values[size_t(k)] + suffix[size_t(k)];
        if (value.isEmpty()) {
            continue;
        }
        const QString name = fieldName(placeholders[k - 1]);
        // The old value is kept in front in both modes, so a caller that wants to replace a field
        // must empty it beforehand. Trimming also removes the blank that append puts before a
        // first part.
        metaData.SetValue(name, TrimBlanksAndControls(QString(metaData.GetValue(name) + separator + value)));
    }
}

QString SourceTextForMask(const QString &fileName, const QString &mask)
{
    int levels = int(CountChar(mask, QLatin1Char('/')));
    QString name = fileName;
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot before the last "/" belongs to a folder, as in "/v1.0/song", and is not an extension.
    if (dot > slash) {
        name.truncate(dot);
    }
    // Walks back over one "/" per level: with one level, "/m/A/B" gives "A/B". A path with too few
    // folders is used whole.
    qsizetype start = name.size();
    while (start > 0) {
        const QChar c = name[start - 1];
        if (c == u'/') {
            if (levels == 0) {
                break;
            }
            --levels;
        }
        --start;
    }
    return ApplyTransformRules(name.mid(start), QStringLiteral("sourcestring"), nullptr);
}
