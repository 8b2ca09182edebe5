/*
 * Supplies text tools: day-count dates, plain and regular-expression search, name ordering,
 * splitting, case changes, form encoding and number patterns. Plain replacement searches
 * case-folded copies that keep their length, so an offset found in a copy is also valid in the
 * source. Regular expressions pass through a per-thread cache and a match context with limits;
 * when one cannot be compiled or run to its end, RegexReplace returns the subject unchanged and
 * RegexContains says false. The cache, match context and collators are kept per thread and need no
 * locks. The track and disc formatters read the shared settings, so they belong on the main
 * thread.
 */
#include "script/textutil.h"

#include "metadata/toolkit/text.h"
#include "script/settings.h"

#include <QCollator>
#include <QLocale>

#include <unicode/ucol.h>

#include <pcre2.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Day 0 of the day-count date-times.
const QDate kDayZero(1899, 12, 30);
// 24 × 60 × 60 × 1000. A day fraction is a time on the clock, so 0.5 is 12:00 even on a day when
// the clocks change.
constexpr int64_t kMsPerDay = 86400000;

// printf's "%.<prec>lld" for fixed, internal formats only.
// The separator the user's locale puts between hours and minutes.
QString localeTimeSeparator()
{
    // Returns what stands between the first run of hour letters and the minutes: "HH:mm" gives ":"
    // and "h.mm" gives ".". If a letter other than "m" or a quoted text follows the hours, the
    // search stops and ":" is used.
    const QString fmt = QLocale::system().timeFormat(QLocale::ShortFormat);
    for (qsizetype i = 0; i + 1 < fmt.size(); ++i) {
        if (fmt[i] == QLatin1Char('h') || fmt[i] == QLatin1Char('H')) {
            qsizetype j = i;
            while (j < fmt.size() && (fmt[j] == QLatin1Char('h') || fmt[j] == QLatin1Char('H'))) {
                ++j;
            }
            qsizetype k = j;
            while (k < fmt.size() && !fmt[k].isLetter() && fmt[k] != QLatin1Char('\'')) {
                ++k;
            }
            if (k > j && k < fmt.size() && fmt[k] == QLatin1Char('m')) {
                return fmt.mid(j, k - j);
            }
            break;
        }
    }
    return QStringLiteral(":");
}

// Maps each code point through `map`, keeping a character whose mapping
// would need a different number of UTF-16 units.
template <typename Map> QString mapKeepLength(QStringView s, Map map)
{
    // The buffer starts uninitialised, so each branch below must write as many units as it steps
    // over. Writing at the index being read is what keeps offsets equal in both texts.
    QString out(s.size(), Qt::Uninitialized);
    QChar *d = out.data();
    qsizetype i = 0;
    while (i < s.size()) {
        const char16_t c = s[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
            const char32_t cp = QChar::surrogateToUcs4(c, s[i + 1].unicode());
            const char32_t m = map(cp);
            if (QChar::requiresSurrogates(m)) {
                d[i] = QChar(QChar::highSurrogate(m));
                d[i + 1] = QChar(QChar::lowSurrogate(m));
            } else {
                // The mapping of this pair would fit in one unit, which would shift the rest of
                // the text, so the pair stays as it is.
                d[i] = s[i];
                d[i + 1] = s[i + 1];
            }
            i += 2;
            continue;
        }
        // Half of a surrogate pair standing alone is not passed to the mapping, so malformed
        // UTF-16 comes out as it went in.
        const char32_t m = QChar::isSurrogate(c) ? char32_t(c) : map(char32_t(c));
        d[i] = QChar::requiresSurrogates(m) ? s[i] : QChar(char16_t(m));
        ++i;
    }
    return out;
}

// QChar leaves a character unchanged when its full case mapping is longer
// than one character. These have a one-for-one mapping all the same (the
// simple mapping of the Unicode data), which keeps offsets aligned.
char32_t upperOf(char32_t c)
{
    // Greek letters with ypogegrammeni: their capitals with prosgegrammeni.
    if ((c >= 0x1F80 && c <= 0x1F87) || (c >= 0x1F90 && c <= 0x1F97) || (c >= 0x1FA0 && c <= 0x1FA7)) {
        return c + 8;
    }
    // These capitals lie nine places on, U+1FB3 giving U+1FBC, whereas in the ranges above they
    // lie eight on, U+1F80 giving U+1F88.
    if (c == 0x1FB3 || c == 0x1FC3 || c == 0x1FF3) {
        return c + 9;
    }
    return QChar::toUpper(c);
}

char32_t lowerOf(char32_t c)
{
    // The dotted capital I (Turkish): its full lower case adds a combining dot.
    if (c == 0x0130) {
        return u'i';
    }
    return QChar::toLower(c);
}

// Upper-cases the character (a whole code point) at i in place.
void upperAt(QString &s, qsizetype i)
{
    if (i < 0 || i >= s.size()) {
        return;
    }
    // A surrogate pair is handled as one character of two units. UpperCaseKeepLength returns as
    // many units as it is given, so the loop can overwrite in place without moving the text
    // behind.
    const qsizetype n =
        (QChar::isHighSurrogate(s[i].unicode()) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) ? 2
                                                                                                                  : 1;
    const QString mapped = UpperCaseKeepLength(QStringView(s).mid(i, n));
    for (qsizetype k = 0; k < n; ++k) {
        s[i + k] = mapped[k];
    }
}

// Decides what bounds a whole word. Underscores and apostrophes are not word characters, so "don"
// counts as a whole word in "don't". The test sees one UTF-16 unit at a time, and half of a
// surrogate pair is no letter.
bool isWordChar(QChar c)
{
    return c.isLetter() || c.isDigit();
}

// ---- regular expressions ----

// Bounds that make a pathological expression fail quickly instead of
// running for hours on a long text. The step count is what stops nested
// repeats; the depth is left to the memory bound, since a plain repeat over a
// long lyrics text legitimately nests once per character.
constexpr uint32_t kMatchLimit = 1000000;
constexpr uint32_t kDepthLimit = 10000000;
// PCRE2 takes this limit in KiB, so the value allows 128 MiB.
constexpr uint32_t kHeapLimitKiB = 128 * 1024;

// The deleters let unique_ptr release PCRE2 objects with the library's own free functions on each
// way out.
struct CodeDeleter {
    void operator()(pcre2_code *c) const { pcre2_code_free(c); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data *m) const { pcre2_match_data_free(m); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context *m) const { pcre2_match_context_free(m); }
};
using CodePtr = std::unique_ptr<pcre2_code, CodeDeleter>;

// The case flag is compiled into the code, so it is part of the key along with the pattern.
struct CompiledEntry {
    QString pattern;
    bool caseless = false;
    CodePtr code;
};

// Returns null for an expression PCRE2 rejects; the error number and offset are dropped.
CodePtr compileRegex(const QString &pattern, bool caseless)
{
    // UTF makes a surrogate pair one character, and UCP makes \w, \d and \b follow Unicode
    // properties. With MATCH_INVALID_UTF a subject containing a lone surrogate is still searched
    // instead of ending in an error.
    uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    if (caseless) {
        options |= PCRE2_CASELESS;
    }
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code *code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), PCRE2_SIZE(pattern.size()), options,
                                     &errorCode, &errorOffset, nullptr);
    return CodePtr(code);
}

// Recently used expressions of this thread: filters and rule scripts run the
// same few expressions over every file.
pcre2_code *cachedRegex(const QString &pattern, bool caseless)
{
    // Kept with the latest used entry in front. The pointer handed out is borrowed: it lasts until
    // 16 other expressions have pushed the entry out on this thread, so it should be used within
    // the call that fetched it.
    thread_local std::list<CompiledEntry> cache;
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->caseless == caseless && it->pattern == pattern) {
            // splice relinks the node without copying it, so the compiled code stays where it is.
            cache.splice(cache.begin(), cache, it);
            return cache.front().code.get();
        }
    }
    CodePtr code = compileRegex(pattern, caseless);
    // A failed compilation is not remembered; the same bad pattern is compiled again on the next
    // call.
    if (!code) {
        return nullptr;
    }
    cache.push_front(CompiledEntry{pattern, caseless, std::move(code)});
    if (cache.size() > 16) {
        cache.pop_back();
    }
    return cache.front().code.get();
}

qint64 threadCpuMs()
{
    // The clock belongs to the calling thread, so two readings can be compared only if the same
    // thread took both.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

pcre2_match_context *limitedMatchContext()
{
    // Made once per thread. If the allocation fails the pointer stays null for the life of the
    // thread, and callers must check for that.
    thread_local std::unique_ptr<pcre2_match_context, MatchContextDeleter> ctx = [] {
        pcre2_match_context *c = pcre2_match_context_create(nullptr);
        if (c != nullptr) {
            pcre2_set_match_limit(c, kMatchLimit);
            pcre2_set_depth_limit(c, kDepthLimit);
            pcre2_set_heap_limit(c, kHeapLimitKiB);
        }
        return std::unique_ptr<pcre2_match_context, MatchContextDeleter>(c);
    }();
    return ctx.get();
}

// One piece of a parsed replacement: literal text, or a group reference.
struct ReplacementPart {
    QString text;
    // -1 marks literal text, since 0 is a valid reference to the whole match.
    int group = -1;
};

std::vector<ReplacementPart> parseReplacement(const QString &r, uint32_t groupCount)
{
    // With three groups, "$1-$12" becomes group 1, "-", group 1 and the text "2"; with twelve
    // groups the last reference is group 12. "\1" means the same as "$1", and a doubled or escaped
    // sign gives the sign itself. A "$" before anything else, or at the end, stays literal.
    std::vector<ReplacementPart> parts;
    QString lit;
    auto flush = [&] {
        if (!lit.isEmpty()) {
            parts.push_back({lit, -1});
            lit.clear();
        }
    };
    qsizetype i = 0;
    while (i < r.size()) {
        const QChar c = r[i];
        if ((c == QLatin1Char('$') || c == QLatin1Char('\\')) && i + 1 < r.size()) {
            const QChar n = r[i + 1];
            if (n == QLatin1Char('$') || n == QLatin1Char('\\')) {
                lit += n;
                i += 2;
                continue;
            }
            // isDigit also accepts digits of other scripts, for which subtracting '0' would give a
            // wrong number; the second test keeps to ASCII.
            if (n.isDigit() && n.unicode() < 128) {
                int g = n.unicode() - '0';
                qsizetype used = 2;
                // A second digit joins when it names an existing group.
                if (i + 2 < r.size() && r[i + 2].unicode() >= '0' && r[i + 2].unicode() <= '9') {
                    const int g2 = g * 10 + (r[i + 2].unicode() - '0');
                    if (uint32_t(g2) <= groupCount) {
                        g = g2;
                        used = 3;
                    }
                }
                // Text collected so far has to go out before the reference, or the parts would
                // change order.
                flush();
                parts.push_back({QString(), g});
                i += used;
                continue;
            }
        }
        lit += c;
        ++i;
    }
    flush();
    return parts;
}

// Length of the character (one or two UTF-16 units) at i.
qsizetype charLengthAt(const QString &s, qsizetype i)
{
    if (i + 1 < s.size() && QChar::isHighSurrogate(s[i].unicode()) && QChar::isLowSurrogate(s[i + 1].unicode())) {
        return 2;
    }
    return 1;
}

// ---- integer patterns ----

struct IntDirective {
    bool leftAlign = false;
    bool zeroPad = false;
    int width = 0;
    // -1 means that no "." was written. A "." without digits gives 0, which applyIntDirective
    // treats differently.
    int precision = -1;
    char conv = 'd';
};

// Upper bound for both width and precision, so a pattern cannot ask for a huge amount of padding.
constexpr int kMaxPatternField = 64;

// Reads the digits at i and moves i past them. No digits at all count as 0 and succeed. The bound
// is tested after each digit, so v is at most 64 before the next one and cannot overflow.
bool readBoundedNumber(const QString &p, qsizetype &i, int &out)
{
    int v = 0;
    while (i < p.size() && p[i].unicode() >= '0' && p[i].unicode() <= '9') {
        v = v * 10 + (p[i].unicode() - '0');
        if (v > kMaxPatternField) {
            return false;
        }
        ++i;
    }
    out = v;
    return true;
}

// Parses literal text with exactly one integer directive; false for
// anything else.
bool parseIntPattern(const QString &p, QString &prefix, IntDirective &dir, QString &suffix)
{
    // "Disc %.2d%%" gives the prefix "Disc ", precision 2 and the suffix "%". The outputs may be
    // partly written when the result is false, so they mean something only after true.
    bool seen = false;
    QString lit;
    qsizetype i = 0;
    while (i < p.size()) {
        const QChar c = p[i];
        if (c != QLatin1Char('%')) {
            lit += c;
            ++i;
            continue;
        }
        ++i;
        if (i < p.size() && p[i] == QLatin1Char('%')) {
            lit += QLatin1Char('%');
            ++i;
            continue;
        }
        if (seen) {
            return false;
        }
        seen = true;
        prefix = lit;
        lit.clear();
        IntDirective d;
        // Flags may come in any order and may repeat. A leading zero is taken here and not as part
        // of the width, so "%05d" is zero padding with width 5.
        while (i < p.size() && (p[i] == QLatin1Char('0') || p[i] == QLatin1Char('-'))) {
            if (p[i] == QLatin1Char('0')) {
                d.zeroPad = true;
            } else {
                d.leftAlign = true;
            }
            ++i;
        }
        if (!readBoundedNumber(p, i, d.width)) {
            return false;
        }
        if (i < p.size() && p[i] == QLatin1Char('.')) {
            ++i;
            if (!readBoundedNumber(p, i, d.precision)) {
                return false;
            }
        }
        // The pattern ended inside the directive, as "100%" does.
        if (i >= p.size()) {
            return false;
        }
        const char16_t conv = p[i].unicode();
        // Length modifiers and other conversions are refused, so "%ld" or "%s" makes the whole
        // pattern invalid.
        if (conv != 'd' && conv != 'i' && conv != 'u' && conv != 'x' && conv != 'X') {
            return false;
        }
        d.conv = char(conv);
        ++i;
        dir = d;
    }
    if (!seen) {
        return false;
    }
    suffix = lit;
    return true;
}

QString applyIntDirective(const IntDirective &d, int64_t value)
{
    bool negative = false;
    uint64_t magnitude = 0;
    if (d.conv == 'd' || d.conv == 'i') {
        negative = value < 0;
        // Negating after the conversion to unsigned also works for the smallest 64-bit value,
        // whose positive counterpart does not fit in int64_t.
        magnitude = negative ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    } else if (value < 0 && value >= std::numeric_limits<int32_t>::min()) {
        // An int argument reinterpreted as unsigned, as printf sees it.
        magnitude = uint64_t(uint32_t(int32_t(value)));
    } else {
        // Negative values below the 32-bit range keep all 64 bits. In the branch above, -1 with
        // "%x" becomes ffffffff.
        magnitude = uint64_t(value);
    }
    // A 64-bit value needs at most 20 decimal digits, so to_chars cannot run out of room.
    char buf[32];
    const int base = (d.conv == 'x' || d.conv == 'X') ? 16 : 10;
    auto res = std::to_chars(buf, buf + sizeof buf, magnitude, base);
    std::string digits(buf, res.ptr);
    if (d.conv == 'X') {
        std::transform(digits.begin(), digits.end(), digits.begin(),
                       [](char ch) { return char(std::toupper(static_cast<unsigned char>(ch))); });
    }
    // As in printf, a precision of 0 prints the value 0 with no digits.
    if (d.precision == 0 && magnitude == 0) {
        digits.clear();
    }
    if (d.precision > 0 && int(digits.size()) < d.precision) {
        digits.insert(0, size_t(d.precision) - digits.size(), '0');
    }
    std::string sign = negative ? "-" : "";
    std::string body;
    const int len = int(sign.size() + digits.size());
    // The branch order sets the precedence: left alignment beats zero padding, and a precision
    // switches zero padding off. "%05d" turns -42 into "-0042", with the zeros after the sign;
    // "%5.3d" turns 7 into "  007".
    if (len >= d.width) {
        body = sign + digits;
    } else if (d.leftAlign) {
        body = sign + digits + std::string(size_t(d.width - len), ' ');
    } else if (d.zeroPad && d.precision < 0) {
        body = sign + std::string(size_t(d.width - len), '0') + digits;
    } else {
        body = std::string(size_t(d.width - len), ' ') + sign + digits;
    }
    return QString::fromLatin1(body.data(), qsizetype(body.size()));
}

} // namespace

// ---- dates and numbers ----

QDateTime DateTimeToQDateTime(double dt)
{
    // About 8,200 years either side of day zero. The bound also keeps the conversions to integers
    // below in range.
    if (!std::isfinite(dt) || std::fabs(dt) > 3.0e6) {
        return {};
    }
    // The fraction is a time of day counted forward even for negative values: -1.25 is day -1 at
    // 06:00, which is 29 December 1899, 06:00.
    const double whole = std::trunc(dt);
    int64_t ms = RoundHalfEven(std::fabs(dt - whole) * double(kMsPerDay));
    int64_t days = int64_t(whole);
    // Rounding can reach a full day. 1.9999999999 gives 86400000 ms, which becomes midnight of day
    // 2; for a negative value the carry goes to the day before.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        days += dt < 0 ? -1 : 1;
    }
    return QDateTime(kDayZero.addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

double QDateTimeToDateTime(const QDateTime &t)
{
    // An invalid time gives 0.0, the same value as midnight of day zero, so callers that need the
    // difference must check first.
    if (!t.isValid()) {
        return 0.0;
    }
    const QDateTime local = t.toLocalTime();
    const double days = double(kDayZero.daysTo(local.date()));
    const double frac = double(local.time().msecsSinceStartOfDay()) / double(kMsPerDay);
    // Mirrors DateTimeToQDateTime: before day zero the fraction is subtracted, so day -1 at 06:00
    // becomes -1.25.
    return days >= 0 ? days + frac : days - frac;
}

double UnixMsToLocalDateTime(int64_t ms)
{
    // Rounds down for negative times too, so that rest stays between 0 and 999: -1 ms gives second
    // -1 and rest 999.
    const int64_t secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    const int64_t rest = ms - secs * 1000;
    const time_t t = time_t(secs);
    struct tm lt {};
    if (!localtime_r(&t, &lt)) {
        return 0.0;
    }
    // Days from 1899-12-30 to the local date (civil-from-days arithmetic).
    int64_t y = int64_t(lt.tm_year) + 1900;
    const int64_t m = lt.tm_mon + 1;
    // The calculation starts its years in March, which puts the leap day last; January and
    // February therefore count with the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + lt.tm_mday - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1 January 1970, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 × 146097 + 135080 -
    // 719468 is 0, as it must be.
    const int64_t unixDays = era * 146097 + doe - 719468;
    const double days = double(unixDays + 25569); // 1970-01-01 is day 25569
    const double frac = double((int64_t(lt.tm_hour) * 3600 + lt.tm_min * 60 + lt.tm_sec) * 1000 + rest) /
                        double(kMsPerDay);
    return days >= 0 ? days + frac : days - frac;
}

QString FormatRfcDate(double dateTime)
{
    // The names are fixed English while the time separator follows the locale: with ":" the value
    // 2.5 reads "Mon, 1 Jan 1900 12:00:00". No time zone is written, and a value out of range
    // gives an empty string.
    static const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime t = DateTimeToQDateTime(dateTime);
    if (!t.isValid()) {
        return {};
    }
    const QDate d = t.date();
    const QTime tm = t.time();
    const QString sep = localeTimeSeparator();
    // Qt numbers the days 1 (Monday) to 7 (Sunday).
    const QString day = QLatin1String(kDays[d.dayOfWeek() % 7]);
    const QString month = QLatin1String(kMonths[d.month() - 1]);
    return day + QLatin1String(", ") + QString::number(d.day()) + QLatin1Char(' ') + month + QLatin1Char(' ') +
           PaddedNumber(d.year(), 4) + QLatin1Char(' ') + PaddedNumber(tm.hour(), 2) + sep +
           PaddedNumber(tm.minute(), 2) + sep + PaddedNumber(tm.second(), 2);
}

// ---- search, replace, compare ----

QString UpperCaseKeepLength(QStringView s)
{
    return mapKeepLength(s, upperOf);
}

QString LowerCaseKeepLength(QStringView s)
{
    return mapKeepLength(s, lowerOf);
}

QString ReplaceString(const QString &source, const QString &find, const QString &replace, bool caseSensitive,
                      bool wholeWord)
{
    if (source.isEmpty()) {
        return {};
    }
    // An empty search text would be found at every position without moving pos, and the loop would
    // not end.
    if (find.isEmpty()) {
        return source;
    }
    // The search runs on these copies and the output is cut from source. That works because
    // upper-casing here does not change the length.
    const QString hay = caseSensitive ? source : UpperCaseKeepLength(source);
    const QString needle = caseSensitive ? find : UpperCaseKeepLength(find);
    QString result;
    result.reserve(source.size());
    qsizetype pos = 0; // start of the rest in both copies
    while (pos < hay.size()) {
        const qsizetype at = hay.indexOf(needle, pos);
        if (at < 0) {
            break;
        }
        const qsizetype end = at + needle.size();
        if (wholeWord) {
            bool bounded = true;
            // When the match starts right at pos, the character before it is the last one written
            // to result, so the test looks there. Searching "aa" for the whole word "a" therefore
            // changes nothing: the first is stopped by its right neighbour, the second by its left
            // one.
            if (at > pos) {
                bounded = !isWordChar(source[at - 1]);
            } else if (!result.isEmpty()) {
                bounded = !isWordChar(result.back());
            }
            if (bounded && end < source.size()) {
                bounded = !isWordChar(source[end]);
            }
            if (!bounded) {
                result += QStringView(source).mid(pos, end - pos);
                pos = end;
                continue;
            }
        }
        result += QStringView(source).mid(pos, at - pos);
        result += replace;
        pos = end;
    }
    result += QStringView(source).mid(pos);
    return result;
}

QString RegexReplace(const QString &pattern, const QString &subject, const QString &replacement, bool caseSensitive)
{
    // The cache is keyed by "caseless", the opposite of this parameter.
    pcre2_code *code = cachedRegex(pattern, !caseSensitive);
    pcre2_match_context *mctx = limitedMatchContext();
    if (code == nullptr || mctx == nullptr) {
        return subject;
    }
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> md(pcre2_match_data_create_from_pattern(code, nullptr));
    if (!md) {
        return subject;
    }
    uint32_t groupCount = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groupCount);
    // Parsed once before the loop. For the pattern "(\w+) (\w+)" and the replacement "$2 $1", the
    // parts are group 2, a space and group 1, and "one two" becomes "two one".
    const std::vector<ReplacementPart> parts = parseReplacement(replacement, groupCount);

    const auto *subj = reinterpret_cast<PCRE2_SPTR>(subject.utf16());
    const PCRE2_SIZE len = PCRE2_SIZE(subject.size());
    QString out;
    qsizetype copied = 0;
    PCRE2_SIZE offset = 0;
    // The match limit bounds each search; a long text with many expensive
    // matches is bounded by time as well, and then left unchanged. The time
    // is this thread's processor time, so a busy machine does not change
    // the result.
    constexpr qint64 kBudgetMs = 500;
    const qint64 started = threadCpuMs();
    // offset may equal len, so an empty match at the very end is still found: replacing "$" by "!"
    // turns "ab" into "ab!".
    while (offset <= len) {
        if (threadCpuMs() - started > kBudgetMs) {
            return subject;
        }
        const int rc = pcre2_match(code, subj, len, offset, 0, md.get(), mctx);
        if (rc == PCRE2_ERROR_NOMATCH) {
            break;
        }
        // Reached when a limit was hit or another error occurred. The replacements made so far are
        // dropped, so the caller gets a full result or the original text.
        if (rc <= 0) {
            return subject;
        }
        const PCRE2_SIZE *ov = pcre2_get_ovector_pointer(md.get());
        const uint32_t pairs = pcre2_get_ovector_count(md.get());
        const PCRE2_SIZE start = ov[0];
        const PCRE2_SIZE end = ov[1];
        if (start > len || end > len || end < start || start < PCRE2_SIZE(copied)) {
            // \K can put the start after the end; such a result is not
            // a replaceable span.
            return subject;
        }
        out += QStringView(subject).mid(copied, qsizetype(start) - copied);
        for (const ReplacementPart &p : parts) {
            if (p.group < 0) {
                out += p.text;
                continue;
            }
            const uint32_t g = uint32_t(p.group);
            // rc is one more than the highest group that matched, and a lower group that took no
            // part is marked PCRE2_UNSET. In both cases, and for a group number the pattern lacks,
            // nothing is inserted.
            if (g < pairs && g < uint32_t(rc) && ov[2 * g] != PCRE2_UNSET) {
                out += QStringView(subject).mid(qsizetype(ov[2 * g]), qsizetype(ov[2 * g + 1] - ov[2 * g]));
            }
        }
        copied = qsizetype(end);
        // Replacing "a*" by "-" in "aab" gives "--b-": one for "aa", one for the empty match
        // before "b" and one for the empty match at the end. Without the extra step an empty match
        // would be found again at the same offset.
        if (start == end) {
            // An empty match: keep the next character and search after it.
            if (end >= len) {
                break;
            }
            const qsizetype n = charLengthAt(subject, qsizetype(end));
            out += QStringView(subject).mid(qsizetype(end), n);
            copied = qsizetype(end) + n;
            offset = PCRE2_SIZE(copied);
        } else {
            offset = end;
        }
    }
    if (copied < subject.size()) {
        out += QStringView(subject).mid(copied);
    }
    return out;
}

bool IsValidRegex(const QString &pattern)
{
    // Compiles outside the cache, so a check does not push out an expression in use.
    return static_cast<bool>(compileRegex(pattern, false));
}

// The matcher is prepared once, so one finder can be used on many texts. length_ is kept to find
// where a match ends.
TTextFinder::TTextFinder(const QString &find, bool caseSensitive, bool wholeWord)
    : matcher_(find, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive), length_(find.size()),
      wholeWord_(wholeWord)
{
}

bool TTextFinder::In(QStringView source) const
{
    if (length_ == 0) {
        return false;
    }
    qsizetype from = 0;
    // Sizes are signed: for a source shorter than the search text the bound is negative and the
    // loop does not run.
    while (from <= source.size() - length_) {
        const qsizetype at = matcher_.indexIn(source, from);
        if (at < 0) {
            return false;
        }
        if (!wholeWord_) {
            return true;
        }
        const qsizetype end = at + length_;
        const bool boundedLeft = at == 0 || !isWordChar(source[at - 1]);
        const bool boundedRight = end >= source.size() || !isWordChar(source[end]);
        if (boundedLeft && boundedRight) {
            return true;
        }
        // Moves on by one character so that an overlapping match gets its turn. Looking for "a a"
        // as whole words in "xa a a", the match at 1 fails because of the "x", and the one at 3
        // succeeds.
        from = at + 1;
    }
    return false;
}

bool ContainsText(QStringView source, QStringView find, bool caseSensitive, bool wholeWord)
{
    // Builds a matcher on each call; for many texts and one search text, a TTextFinder kept by the
    // caller saves that work.
    return TTextFinder(find.toString(), caseSensitive, wholeWord).In(source);
}

bool RegexContains(const QString &pattern, const QString &subject, bool caseSensitive)
{
    pcre2_code *code = cachedRegex(pattern, !caseSensitive);
    pcre2_match_context *mctx = limitedMatchContext();
    if (code == nullptr || mctx == nullptr) {
        return false;
    }
    // One pair is enough because the group positions are not read, and that makes the block usable
    // for any pattern.
    thread_local std::unique_ptr<pcre2_match_data, MatchDataDeleter> md(pcre2_match_data_create(1, nullptr));
    if (!md) {
        return false;
    }
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.utf16()), PCRE2_SIZE(subject.size()), 0, 0,
                               md.get(), mctx);
    // 0 means a match whose groups did not fit in the block, so it counts as found. Negative
    // values cover both no match and an exceeded limit.
    return rc >= 0;
}

namespace {

// The two collators behind CompareNames, one set per thread (QCollator is
// not safe to share).
struct NameCollators {
    QCollator plain;
    QCollator numeric;
    NameCollators()
    {
        QLocale loc = QLocale::system();
        // Numeric collation does nothing in the C locale.
        if (loc.language() == QLocale::C) {
            loc = QLocale(QLocale::English, QLocale::UnitedStates);
        }
        plain = QCollator(loc);
        plain.setCaseSensitivity(Qt::CaseInsensitive);
        numeric = QCollator(loc);
        numeric.setCaseSensitivity(Qt::CaseInsensitive);
        numeric.setNumericMode(true);
    }
};

const QCollator &nameCollator(bool natural)
{
    // The reference belongs to the calling thread and must not be passed to another one.
    thread_local NameCollators collators;
    return natural ? collators.numeric : collators.plain;
}

} // namespace

int CompareNames(const QString &s1, const QString &s2, bool natural)
{
    const int r = nameCollator(natural).compare(s1, s2);
    // Reduced to -1, 0 or 1. Names that differ only in case give 0; with natural set, "Track 2"
    // sorts before "Track 10".
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

namespace {

// ICU collators set up as QCollator sets up the two above (same locale name,
// normalisation on, case ignored, digit runs by value when natural, no
// punctuation skipped), for keys laid out in the caller's own buffer.
struct NameKeyCollators {
    UCollator *plain = nullptr;
    UCollator *numeric = nullptr;
    NameKeyCollators()
    {
        QLocale loc = QLocale::system();
        if (loc.language() == QLocale::C) {
            loc = QLocale(QLocale::English, QLocale::UnitedStates);
        }
        // ICU locale names use underscores, so "en-US" becomes "en_US".
        const QByteArray name = loc.bcp47Name().replace(u'-', u'_').toLatin1();
        plain = open(name, false);
        numeric = open(name, true);
    }
    ~NameKeyCollators()
    {
        ucol_close(plain);
        ucol_close(numeric);
    }
    NameKeyCollators(const NameKeyCollators &) = delete;
    NameKeyCollators &operator=(const NameKeyCollators &) = delete;

    static UCollator *open(const QByteArray &name, bool natural)
    {
        UErrorCode status = U_ZERO_ERROR;
        UCollator *c = ucol_open(name.constData(), &status);
        if (U_FAILURE(status)) {
            return nullptr;
        }
        // ICU functions do nothing when handed a status that already holds an error, so it is
        // cleared before each call to keep one refused attribute from blocking the rest.
        status = U_ZERO_ERROR;
        ucol_setAttribute(c, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        status = U_ZERO_ERROR;
        // Secondary strength compares letters and accents and leaves case out.
        ucol_setAttribute(c, UCOL_STRENGTH, UCOL_SECONDARY, &status);
        status = U_ZERO_ERROR;
        ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, natural ? UCOL_ON : UCOL_OFF, &status);
        status = U_ZERO_ERROR;
        ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
        return c;
    }
};

} // namespace

void AppendNameSortKey(QStringView s, bool natural, std::string &out)
{
    // The key is added behind what out already holds, and comparing two keys byte by byte orders
    // the names. Keys made with different values of natural come from different collators and must
    // not be mixed.
    thread_local NameKeyCollators collators;
    const UCollator *c = natural ? collators.numeric : collators.plain;
    if (!c) {
        // No collator at all: fall back to the text's own code units, which
        // CompareNames would then compare too.
        for (const QChar ch : s) {
            const char16_t u = ch.toCaseFolded().unicode();
            // High byte first, so that comparing bytes gives the order of the code units.
            out.push_back(char(u >> 8));
            out.push_back(char(u & 0xFF));
        }
        return;
    }
    const size_t start = out.size();
    // A first guess: 10 characters get 46 bytes. If that is too little, ucol_getSortKey returns
    // the size it needs and the loop runs again with it.
    int32_t room = int32_t(s.size()) * 3 + 16;
    for (;;) {
        out.resize(start + size_t(room));
        const int32_t need = ucol_getSortKey(c, reinterpret_cast<const UChar *>(s.data()), int32_t(s.size()),
                                             reinterpret_cast<uint8_t *>(out.data() + start), room);
        if (need <= 0) {
            // Takes the reserved room away again, leaving out as the caller passed it.
            out.resize(start);
            return;
        }
        if (need <= room) {
            // The key ends in a zero byte and holds no other: drop it.
            out.resize(start + size_t(need) - 1);
            return;
        }
        room = need;
    }
}

int CountOccurrences(const QString &sub, const QString &s)
{
    if (sub.isEmpty()) {
        return 0;
    }
    int count = 0;
    qsizetype pos = s.indexOf(sub);
    while (pos >= 0) {
        ++count;
        // Continues behind the match, so overlaps are not counted: "aa" occurs twice in "aaaa". An
        // empty sub would not move the position, hence the early return.
        pos = s.indexOf(sub, pos + sub.size());
    }
    return count;
}

int CountChar(const QString &s, QChar ch)
{
    return int(s.count(ch));
}

QChar LastChar(const QString &s)
{
    // An empty string gives the null character, which spares callers a separate test before
    // comparing.
    return s.isEmpty() ? QChar(0) : s.back();
}

void W_ReplaceChars(QString &s, const QString &fromChars, const QString &toChars)
{
    // The two texts are paired by position, so unequal lengths throw before s is touched.
    if (fromChars.size() != toChars.size()) {
        throw std::invalid_argument("W_ReplaceChars error!");
    }
    for (qsizetype i = 0; i < fromChars.size(); ++i) {
        // The pairs are applied one after another, so a later pair also sees the results of
        // earlier ones: from "ab" to "bc" turns "a" into "c".
        s.replace(fromChars[i], toChars[i]);
    }
}

// ---- splitting and words ----

QStringList SplitString(const QString &s, const QString &delimiter, int maxCount, bool keepEmpty)
{
    QStringList items;
    if (s.isEmpty()) {
        return items;
    }
    if (delimiter.isEmpty()) {
        items << s;
        return items;
    }
    qsizetype pos = 0;
    for (;;) {
        const qsizetype at = s.indexOf(delimiter, pos);
        // Without keepEmpty, a delimiter at the start of an item is skipped, so "a,,b" gives "a"
        // and "b".
        if (at == pos && !keepEmpty) {
            pos += delimiter.size();
            continue;
        }
        // The last permitted item takes the whole rest: "a,b,c" with maxCount 2 gives "a" and
        // "b,c". Zero or less means no limit.
        if (at < 0 || (maxCount > 0 && items.size() + 1 >= maxCount)) {
            break;
        }
        items << s.mid(pos, at - pos);
        pos = at + delimiter.size();
    }
    items << s.mid(pos);
    return items;
}

QString NthItem(int n, const QString &s, const QString &delimiter)
{
    const QStringList items = SplitString(s, delimiter, -1, true);
    // Counts from 1 and keeps empty items, so item 2 of "a,,c" is empty. A number out of range
    // gives an empty string as well.
    if (n < 1 || n > items.size()) {
        return {};
    }
    return items[n - 1];
}

bool IsDelimiterChar(QChar ch, QStringView delims)
{
    return delims.contains(ch);
}

QString NthWord(int n, const QString &s, QStringView delims)
{
    if (n < 1) {
        return {};
    }
    // Unlike NthItem, a run of delimiters counts as one gap: word 2 of "a  b" is "b".
    int word = 0;
    bool inWord = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (IsDelimiterChar(s[i], delims)) {
            inWord = false;
            continue;
        }
        if (!inWord) {
            inWord = true;
            if (++word == n) {
                qsizetype j = i;
                while (j < s.size() && !IsDelimiterChar(s[j], delims)) {
                    ++j;
                }
                return s.mid(i, j - i);
            }
        }
    }
    return {};
}

void SplitToList(QChar delimiter, const QString &text, QStringList &list)
{
    // The list is emptied before text is read, so text must not refer to one of its elements.
    list.clear();
    const QChar quote = QLatin1Char('"');
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        QString item;
        if (text[i] == quote && delimiter != quote) {
            // A quoted item: a doubled quote stands for one quote; an
            // unclosed one runs to the end.
            ++i;
            while (i < n) {
                if (text[i] == quote) {
                    if (i + 1 < n && text[i + 1] == quote) {
                        item += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i];
                ++i;
            }
        } else {
            const qsizetype start = i;
            while (i < n && text[i] != delimiter) {
                ++i;
            }
            item = text.mid(start, i - start);
        }
        list << item;
        if (i < n && text[i] == delimiter) {
            ++i;
            // A delimiter at the very end is followed by one more, empty item: a,"b,c", gives
            // three items, a then b,c then an empty one.
            if (i == n) {
                list << QString();
            }
        }
    }
}

// ---- case, encoding, types ----

void CapitalizeWords(QString &s, bool lowerFirst)
{
    if (s.isEmpty()) {
        return;
    }
    if (lowerFirst) {
        // Without this step existing capitals survive: "DJ mix" becomes "DJ Mix", with it "Dj
        // Mix".
        s = LowerCaseKeepLength(s);
    }
    // The apostrophe is not in the list, so "don't stop" becomes "Don't Stop".
    static const QString kDelims = QStringLiteral(" _+-.,?!()\\/\"|[]#\u00A6&;\n\r");
    upperAt(s, 0);
    for (qsizetype i = 0; i + 1 < s.size(); ++i) {
        if (kDelims.contains(s[i])) {
            upperAt(s, i + 1);
        }
    }
}

void CapitalizeLines(QString &s)
{
    if (s.isEmpty()) {
        return;
    }
    // Unlike CapitalizeWords, lower-casing is not optional here: "ONE\nTWO" becomes "One\nTwo".
    s = LowerCaseKeepLength(s);
    upperAt(s, 0);
    for (qsizetype i = 0; i + 1 < s.size(); ++i) {
        if (s[i] == QLatin1Char('\n') && s[i + 1] != QLatin1Char('\n')) {
            upperAt(s, i + 1);
        }
    }
}

QString UrlEncodeForm(const QString &s)
{
    static const char kHex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(s.size() * 3);
    auto percent = [&](unsigned b) {
        out += QLatin1Char('%');
        out += QLatin1Char(kHex[(b >> 4) & 0xF]);
        out += QLatin1Char(kHex[b & 0xF]);
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c == ' ') {
            out += QLatin1Char('+');
        } else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            // Only ASCII letters and digits pass unchanged; "-" and "." are escaped too.
            out += QChar(c);
        } else if (c <= 0xFF) {
            // A Latin-1 character becomes a single byte: "é" gives %E9, while "€" takes the branch
            // below and gives %E2%82%AC.
            percent(c);
        } else {
            // Beyond Latin-1 the form takes the UTF-8 bytes.
            const qsizetype n = charLengthAt(s, i);
            const QByteArray utf8 = QStringView(s).mid(i, n).toUtf8();
            for (char b : utf8) {
                percent(static_cast<unsigned char>(b));
            }
            // Steps over the second half of a surrogate pair; the loop's own ++i covers the first.
            i += n - 1;
        }
    }
    return out;
}

QString MimeTypeFromExt(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A slash behind the last dot means that the dot belongs to a folder name, as in "/a.b/cover",
    // and the file has no extension.
    if (dot < 0 || fileName.indexOf(QLatin1Char('/'), dot) >= 0) {
        return {};
    }
    const QString ext = AsciiLowerCase(QStringView(fileName).mid(dot));
    if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg")) {
        return QStringLiteral("image/jpeg");
    }
    if (ext == QLatin1String(".gif")) {
        return QStringLiteral("image/gif");
    }
    if (ext == QLatin1String(".png")) {
        return QStringLiteral("image/png");
    }
    if (ext == QLatin1String(".bmp")) {
        return QStringLiteral("image/bmp");
    }
    return {};
}

QString ExtFromMimeType(const QString &mime)
{
    if (mime == QLatin1String("image/gif")) {
        return QStringLiteral(".gif");
    }
    if (mime == QLatin1String("image/bmp")) {
        return QStringLiteral(".bmp");
    }
    if (mime == QLatin1String("image/png")) {
        return QStringLiteral(".png");
    }
    // Anything not listed above, an empty type included, gets ".jpg". The way back is not exact:
    // ".jpeg" becomes "image/jpeg" and then ".jpg".
    return QStringLiteral(".jpg");
}

// ---- integer patterns ----

QString FormatIntPattern(const QString &pattern, int64_t value, const char *builtIn)
{
    // Tries the given pattern, then builtIn, then the bare number. With "%d/%d" the first parse
    // fails on its second directive, so 7 with the built-in "%.2d" gives "07". The failed parse
    // may have filled prefix, but a successful one overwrites it.
    QString prefix;
    QString suffix;
    IntDirective dir;
    if (parseIntPattern(pattern, prefix, dir, suffix)) {
        return prefix + applyIntDirective(dir, value) + suffix;
    }
    if (builtIn != nullptr && parseIntPattern(QString::fromLatin1(builtIn), prefix, dir, suffix)) {
        return prefix + applyIntDirective(dir, value) + suffix;
    }
    return QString::number(value);
}

QString FormatTrackNumber(int64_t value)
{
    // The default pattern sets a minimum of two digits and does not cut: 7 gives "07" and 123
    // stays "123".
    return FormatIntPattern(Settings().TrackFormat, value, kDefaultTrackFormat);
}

QString FormatDiscNumber(int64_t value)
{
    return FormatIntPattern(Settings().DiscFormat, value, kDefaultDiscFormat);
}
