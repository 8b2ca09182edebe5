#pragma once

// The user's text transformation scripts: each enabled script that selects
// a field may rebuild its value from a pattern, change its case and run its
// replacement actions in order (Settings().ActGroups / ActItems).

#include <QString>
#include <QStringList>

#include <array>

class TMetaData;
struct TActGrp;

// Names that never count as tag fields.
extern const std::array<const char *, 30> TechnicalFieldNames;

// The transformed value of one field. "--filename", "--fileext" and
// "sourcestring" stand for the new file name, its extension and the tag
// generator's source text. MetaData may be null: then no value pattern runs.
QString ApplyTransformRules(const QString &value, const QString &field, TMetaData *metaData);

// Gives every empty field that an enabled script with a value pattern names
// in its target the value "0", so that the script runs on it.
void SeedRuleTargetFields(TMetaData &metaData);

// Whether a script's target list selects Field (Token "--all" or "--tag", or
// empty for a plain listing).
bool FieldInRuleList(const QString &list, const QString &field, const QString &token);

// The items of a target list: split at ",", ";" and line breaks, leading
// blanks skipped, empty items dropped, quoted items kept whole.
QStringList SplitRuleList(const QString &list);

// List order of scripts: by position, ascending.
int CompareRuleGroups(const TActGrp &a, const TActGrp &b);

// Runs SeedRuleTargetFields, then transforms every field from the last to the
// first, as every caller that transforms a whole record does.
void TransformRecord(TMetaData &metaData);
