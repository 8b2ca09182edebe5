#pragma once

// The value tools: a pattern written into chosen fields ("format value"),
// text re-decoded from a legacy code page, and track or disc numbers counted
// over the selection. Each has a pure part that changes a record (what the
// tests and the probe check cell by cell) and a step for the batch frame
// that reads a file, changes its record and writes it back with an undo
// copy (tools/toolrun.h). Main thread only, like every save.

#include "metadata/metadata.h"
#include "script/settings.h"
#include "tools/toolrun.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// A field list as typed: cut at "," and ";", blanks around each entry
// dropped, empty entries dropped, names in upper case. "--TAG" stands for
// every field of the file; "-NAME" leaves NAME out of "--TAG".
QStringList SplitFieldList(const QString &text);
// True when the list holds "--TAG".
bool FieldListHasAllTags(const QStringList &fields);

// Format value: with "--TAG" every field of the record not left out by a
// "-NAME" entry gets the pattern, expanded anew for each field on the record
// as changed so far; otherwise each listed name does, created when missing
// ("-NAME" entries then name nothing). An empty result removes the field.
// Names beginning with "_" are computed values, not tags: never touched.
void FormatFieldValues(TMetaData &md, const QStringList &fields, const QString &pattern);

// Text that was stored in CodePage and read as ANSI text, decoded again:
// its characters turned back into the ANSI code page's bytes and those
// decoded with CodePage. A value the ANSI code page cannot hold (already
// real Cyrillic, CJK, ...) or whose bytes CodePage cannot decode whole is
// returned unchanged, never as "?" or replacement characters.
QString RedecodeValue(const QString &value, int codePage);
// RedecodeValue on the listed fields of the record ("--TAG": all of them).
void ConvertFieldsCodePage(TMetaData &md, const QStringList &fields, int codePage);

// The batch frame's step for a command that changes a record: the file read
// without pictures, Change applied, and written back with an undo copy on
// Undo when a field changed (Unchanged, and the file untouched, otherwise).
TToolStep RewriteTags(const QString &fileName, const std::function<void(TMetaData &)> &change, TMetaDataList &undo,
                      const TWriteOptions &options);

// Autonumbering. One selected file row and the group row it sits under (any
// number that is the same for the files of one group; the rows outside
// groups share one).
struct TAutonumRow {
    QString fileName;
    int group = 0;
};

struct TAutonumOptions {
    bool disc = false;                   // number DISC, else TRACK
    bool reset = true;                   // the track count starts at 1 again in each group
    bool total = true;                   // TOTALTRACKS written, else removed (track mode)
    QString start = QStringLiteral("1"); // as typed: "01" numbers 01, 02, ...
    QString trackFormat = QString::fromLatin1(kDefaultTrackFormat);
    QString discFormat = QString::fromLatin1(kDefaultDiscFormat);
};

// What one file gets: its number and, in track mode, its total (empty:
// TOTALTRACKS removed; disc mode always removes TOTALDISCS).
struct TAutonumValue {
    QString number;
    QString total;
};

// The numbers of the rows in order. Track mode counts from the start value
// and, with Reset, from 1 again whenever the group changes; disc mode gives
// each group one number, the start value first. The total is the number of
// selected files of the row's group (with Reset or in disc mode), else of
// the whole selection; group rows are never counted.
std::vector<TAutonumValue> PlanAutonumbering(const std::vector<TAutonumRow> &rows, const TAutonumOptions &options);
// Sets DISC (removing TOTALDISCS) or TRACK and TOTALTRACKS, then runs the
// user's transformation scripts over the record.
void ApplyAutonumber(TMetaData &md, bool disc, const TAutonumValue &value);
