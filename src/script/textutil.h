#pragma once

// Free text helpers used throughout the program: durations, sizes and dates,
// search and replace, regular expressions, splitting, capitalisation, URL
// form encoding, MIME types and list comparers.

#include "metadata/toolkit/text.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringMatcher>
#include <QStringView>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

struct TActGrp;
struct TExpItem;

// Date-times are days since 1899-12-30 with the time as the fraction.
QDateTime DateTimeToQDateTime(double dt);
double QDateTimeToDateTime(const QDateTime &t);
// A moment in milliseconds since the Unix epoch as a local day count; 0 when
// the system cannot convert it. Cheaper than going through QDateTime.
double UnixMsToLocalDateTime(int64_t ms);

QString FormatRfcDate(double dateTime);

QString ReplaceString(const QString &source, const QString &find, const QString &replace,
                      bool caseSensitive, bool wholeWord);
// Replaces every match of Pattern; the replacement refers to groups with
// "$n" or "\n" and takes "$$", "\$" and "\\" as literal characters. A pattern
// that does not compile, or a match that runs past the match limit, leaves
// Subject unchanged.
QString RegexReplace(const QString &pattern, const QString &subject, const QString &replacement,
                     bool caseSensitive);
bool IsValidRegex(const QString &pattern);

// Match tests for searches, where a value is only asked whether it holds the
// text. ContainsText: Find occurs in Source, as a whole word when asked (no
// letter or digit on either side); an empty Find occurs nowhere.
bool ContainsText(QStringView source, QStringView find, bool caseSensitive, bool wholeWord);
// The same test prepared once for many values.
class TTextFinder {
public:
    TTextFinder(const QString &find, bool caseSensitive, bool wholeWord);
    bool In(QStringView source) const;

private:
    QStringMatcher matcher_;
    qsizetype length_;
    bool wholeWord_;
};
// Pattern matches somewhere in Subject, under RegexReplace's limits. A pattern
// that does not compile, or a search that runs past the limits, matches
// nothing.
bool RegexContains(const QString &pattern, const QString &subject, bool caseSensitive);

// Case-insensitive comparison by the user's locale; natural (numeric) order
// of digit runs when asked. -1, 0 or 1.
int CompareNames(const QString &s1, const QString &s2, bool natural);
// Appends to Out the collation key of S in CompareNames' order: two
// non-empty texts compare as their keys do, byte by byte (on a common prefix
// the shorter key first). One key per text lets a big list be sorted without
// a collator call per comparison. An empty text comes before every other one
// in CompareNames, whatever its key.
void AppendNameSortKey(QStringView s, bool natural, std::string &out);
int CountOccurrences(const QString &sub, const QString &s);
int CountChar(const QString &s, QChar ch);
QChar LastChar(const QString &s);
// Throws std::invalid_argument("W_ReplaceChars error!") when the two texts
// differ in length.
void W_ReplaceChars(QString &s, const QString &fromChars, const QString &toChars);

QStringList SplitString(const QString &s, const QString &delimiter, int maxCount, bool keepEmpty);
QString NthItem(int n, const QString &s, const QString &delimiter);
bool IsDelimiterChar(QChar ch, QStringView delims);
QString NthWord(int n, const QString &s, QStringView delims);
void SplitToList(QChar delimiter, const QString &text, QStringList &list);

// Case mappings that keep the text's length (one character for one), so
// offsets found in a mapped copy hold in the original.
QString UpperCaseKeepLength(QStringView s);
QString LowerCaseKeepLength(QStringView s);
void CapitalizeWords(QString &s, bool lowerFirst);
void CapitalizeLines(QString &s);

QString UrlEncodeForm(const QString &s);
QString MimeTypeFromExt(const QString &fileName);
QString ExtFromMimeType(const QString &mime);

// Formats one integer with a user-editable pattern such as "%.2d" or "%3d":
// literal text plus one integer directive (flags "0" and "-", a width and a
// precision of at most 64, conversions d, i, u, x and X). Anything else makes
// the built-in pattern apply instead. Always the C locale.
QString FormatIntPattern(const QString &pattern, int64_t value, const char *builtIn);
// TRACK/TOTALTRACKS and DISC/TOTALDISCS through the settings' patterns.
QString FormatTrackNumber(int64_t value);
QString FormatDiscNumber(int64_t value);
