/*
 * Decides which entries the list shows for a filter text, and builds their rows. The constructor
 * settles the mode, the validity and the set of fields once, so that testing an entry only reads
 * them. Matches then lets every entry pass, expands the script on the entry, or tries the file
 * name and the tag fields until one value matches. RenderRows runs that test over the entries in
 * the order given, and gives no tree at all for an invalid filter.
 */
#include "ui/main/core/filter.h"

#include "metadata/metadata.h"
#include "script/pattern.h"
#include "script/textutil.h"

#include <QRegularExpression>

namespace {

bool listHolds(const QStringList &list, const QString &name)
{
    for (const QString &item : list) {
        if (item.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

TFileFilter::TFileFilter(const TFilterOptions &options)
    : options_(options), finder_(options.text, options.caseSensitive, options.wholeWords)
{
    if (options_.text.isEmpty()) {
        return;
    }
    if (IsScriptExpression(options_.text)) {
        mode_ = TFilterMode::Script;
    } else {
        mode_ = TFilterMode::Text;
    }
    // The filter bar checks the expression before anything else, whatever
    // the text turns out to be.
    if (options_.regex && !IsValidRegex(options_.text)) {
        valid_ = false;
    }

    static const QRegularExpression separators(QStringLiteral("[,;]"));
    const QStringList items = options_.fields.toUpper().split(separators);
    for (const QString &raw : items) {
        const QString item = raw.trimmed();
        if (item.isEmpty()) {
            continue;
        }
        // The items are in upper case by now, so "--all" works too. The "--" words are tested
        // before the single dash, which they also start with; "-title" ends up as TITLE in the
        // excluded names.
        if (item == u"--ALL") {
            all_ = true;
        } else if (item == u"--TAG") {
            tags_ = true;
        } else if (item == u"--FILENAME") {
            fileName_ = true;
        } else if (item.startsWith(u'-')) {
            excluded_.append(item.mid(1));
        } else {
            named_.append(item);
        }
    }
    // Done after the loop, so the place of --ALL among the items does not matter.
    if (all_) {
        fileName_ = true;
    }
}

bool TFileFilter::IsScriptExpression(const QString &text)
{
    if (!text.contains(u'$') && !text.contains(u'%')) {
        return false;
    }
    static const TMetaData empty;
    const QString expanded = ExpandPattern(text, empty);
    return !expanded.contains(u'$') && !expanded.contains(u'%');
}

// A field asked for by name wins over its exclusion: "--ALL,-TITLE,TITLE" still searches TITLE.
// With names alone, as in "ARTIST", no other field is searched.
bool TFileFilter::fieldSearched(const QString &name) const
{
    if (!named_.isEmpty() && listHolds(named_, name)) {
        return true;
    }
    if (!all_ && !tags_) {
        return false;
    }
    return excluded_.isEmpty() || !listHolds(excluded_, name);
}

bool TFileFilter::valueMatches(const QString &value) const
{
    // A value of exactly 1024 UTF-16 units is still searched; the limit holds for file names too.
    if (value.size() > kFilterValueLimit) {
        return false;
    }
    if (options_.regex) {
        return RegexContains(options_.text, value, options_.caseSensitive);
    }
    return finder_.In(value);
}

bool TFileFilter::Matches(const TMetaData &md) const
{
    if (!valid_) {
        return false;
    }
    switch (mode_) {
    case TFilterMode::ShowAll:
        return true;
    case TFilterMode::Script:
        // The field choices play no part here.
        return !ExpandPattern(options_.text, md).isEmpty();
    case TFilterMode::Text:
        break;
    }
    if (fileName_ && valueMatches(md.ShortName())) {
        return true;
    }
    for (const TTagField &field : md.Fields()) {
        if (fieldSearched(field.id) && valueMatches(field.value)) {
            return true;
        }
    }
    return false;
}

std::optional<TRowTree> RenderRows(const TFileFilter &filter, const TEntryRecords &entries, bool grouped)
{
    if (!filter.IsValid()) {
        return std::nullopt;
    }
    TRowTree tree(grouped);
    for (const auto &[id, md] : entries) {
        // An entry without a record gets no row, even when there is no filter text.
        if (md != nullptr && filter.Matches(*md)) {
            tree.Append(id, md->_grp);
        }
    }
    return tree;
}
