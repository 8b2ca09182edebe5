#pragma once

// The file list's filter: which entries the list shows for the text and the
// options of the filter bar. A filter text is either a script expression
// (kept when its expansion on the entry is not empty) or a text searched in
// the chosen fields, plainly or as a regular expression.

#include "script/textutil.h"
#include "ui/main/core/entryrecords.h"
#include "ui/main/core/rowtree.h"

#include <QString>
#include <QStringList>

#include <optional>

class TMetaData;

struct TFilterOptions {
    QString text;                             // what the user typed
    QString fields = QStringLiteral("--ALL"); // items separated by "," or ";"
    bool regex = false;
    bool caseSensitive = false;
    bool wholeWords = false; // plain text only
};

enum class TFilterMode {
    ShowAll, // no filter text
    Script,  // a pattern whose expansion decides
    Text,    // searched in the fields
};

// The filter text that stands for the duplicates view in the filter bar.
inline constexpr char16_t kDuplicatesFilterText[] = u"{duplicates}";

// Values longer than this (lyrics, long comments) are not searched.
inline constexpr int kFilterValueLimit = 1024;

class TFileFilter {
public:
    explicit TFileFilter(const TFilterOptions &options);

    TFilterMode Mode() const { return mode_; }
    // False for a regular expression that does not compile: the caller keeps
    // the rows it shows and marks the filter text as wrong.
    bool IsValid() const { return valid_; }
    // Whether the entry is shown. An invalid filter shows nothing.
    bool Matches(const TMetaData &md) const;

    // A text is a script expression when it holds "$" or "%" and expands on
    // an empty record into a text holding neither (so "100%" or an unknown
    // placeholder stays plain text).
    static bool IsScriptExpression(const QString &text);

private:
    bool valueMatches(const QString &value) const;
    bool fieldSearched(const QString &name) const;

    TFilterOptions options_;
    TTextFinder finder_;
    TFilterMode mode_ = TFilterMode::ShowAll;
    bool valid_ = true;
    bool all_ = false;      // --ALL
    bool tags_ = false;     // --TAG
    bool fileName_ = false; // --ALL or --FILENAME
    QStringList named_;     // field names asked for
    QStringList excluded_;  // "-NAME": taken out of --ALL and --TAG
};

// The rows of a rebuild: the entries that pass the filter, in view order,
// under one group row per run of equal group keys (the records' _grp) when
// Grouped. Nothing for an invalid filter: the view keeps the rows it has.
std::optional<TRowTree> RenderRows(const TFileFilter &filter, const TEntryRecords &entries, bool grouped);
