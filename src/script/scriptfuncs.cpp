/*
 * Evaluates the $name calls in script text and converts between that text and numbers.
 * EvaluateFunctions() replaces innermost calls pass by pass, for ten passes at most, then applies
 * the named function to what remains. TMarkedText flags each character as pattern or inserted
 * text, so a result that happens to hold a separator or marker is not taken for syntax later.
 * TScriptFunction looks its function up once in the same table and runs it on arguments already
 * split. Values are strings throughout: empty stands for false, and a missing argument reads as
 * empty.
 */
#include "script/scriptfuncs.h"

#include "metadata/toolkit/codepage.h"
#include "metadata/toolkit/text.h"
#include "script/settings.h"
#include "script/textutil.h"

#include <QHash>
#include <QLocale>

#include <cmath>
#include <limits>
#include <vector>

// Text and flags grow together, one flag for each UTF-16 unit, so an index means the same
// character in both. Every append has to keep the two at equal length.
void TMarkedText::appendPattern(QStringView s)
{
    text_.append(s);
    inserted_.append(s.size(), '\0');
}

void TMarkedText::appendInserted(QStringView s)
{
    text_.append(s);
    inserted_.append(s.size(), '\1');
}

// Copies a slice with its flags, so inserted text stays inserted when it moves to another buffer.
// The range must lie within other: mid() clips to the text, while the flags are copied by pointer
// and count.
void TMarkedText::append(const TMarkedText &other, qsizetype from, qsizetype count)
{
    text_.append(QStringView(other.text_).mid(from, count));
    inserted_.append(other.inserted_.constData() + from, count);
}

namespace {

// The static is created on first use, so the lookup can be set or read at any point of start-up.
TLanguageLookup &languageLookup()
{
    static TLanguageLookup lookup;
    return lookup;
}

const QString kTrue = QStringLiteral("true");

// False is the empty string because $if, $and, $or and $not test only whether their argument is
// empty; any other text counts as true.
QString boolText(bool b)
{
    return b ? kTrue : QString();
}

// Wrapping 32-bit arithmetic: computed in 64 bits, kept modulo 2^32.
int32_t wrap32(int64_t v)
{
    // The unsigned casts keep the low 32 bits: 2147483647 + 1 becomes -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// Rounds to the nearest integer, halves to even, and writes it in decimal.
// A value too large for any integer type is written from the double itself.
QString roundedText(double v)
{
    if (!std::isfinite(v)) {
        return QString();
    }
    // 2.5 gives 2 and 3.5 gives 4. Adding 0.0 turns a negative zero into a plain one.
    const double r = std::nearbyint(v) + 0.0;
    // A qint64 ends near 9.22e18, so below this bound the cast is always defined.
    if (std::fabs(r) < 9.0e18) {
        return QString::number(static_cast<qint64>(r));
    }
    return QString::number(r, 'f', 0);
}

// What a table function receives. The pointer leads either into items or to an array the caller
// owns, which saves copying the arguments. Pass it by reference: in a copy, the pointer would
// still lead into the original's items.
struct CallArgs {
    std::vector<QString> items; // when the call owns its arguments
    QString whole;
    // The arguments, wherever they lie.
    const QString *first = nullptr;
    size_t count = 0;

    // Reading past the last argument is allowed and gives an empty string, so the functions need
    // no count checks. The empty string is static because a reference to it is returned.
    const QString &operator[](size_t i) const
    {
        static const QString kEmpty;
        return i < count ? first[i] : kEmpty;
    }
    // The default stands in for a missing, an empty and an unreadable argument alike; the caller
    // cannot tell them apart.
    int32_t integer(size_t i, int32_t def) const
    {
        int32_t v = 0;
        return ReadScriptInt((*this)[i], v) ? v : def;
    }
    double number(size_t i, double def) const
    {
        double v = 0;
        return ReadScriptNumber((*this)[i], v) ? v : def;
    }
};

// Case-insensitive position of Sub in S for ASCII letters only; -1 when none.
qsizetype asciiIndexOf(const QString &s, const QString &sub)
{
    if (sub.isEmpty()) {
        return -1;
    }
    return AsciiLowerCase(s).indexOf(AsciiLowerCase(sub));
}

QString pad(const CallArgs &a, bool left)
{
    const QString &text = a[0];
    const int32_t width = a.integer(1, 0);
    if (width <= text.size()) {
        return text;
    }
    const QChar ch = a[2].isEmpty() ? QChar(u' ') : a[2][0];
    // "7" padded on the left to a width of 3 with "0" needs two characters and gives "007". The
    // cap limits how much text one call can create, whatever width the pattern asks for.
    const qsizetype count = std::min<qsizetype>(qsizetype(width) - text.size(), kMaxPadding);
    const QString padding(count, ch);
    return left ? padding + text : text + padding;
}

// "A " and "THE " prefixes, for sorting names of bands.
QString prefixed(const QString &text, bool swap)
{
    static const struct {
        const char *prefix;
        const char *suffix;
    } kPrefixes[] = {{"a ", ", A"}, {"the ", ", The"}};
    for (const auto &p : kPrefixes) {
        const QString prefix = QString::fromLatin1(p.prefix);
        // The prefixes are lower case and end in a blank, so "The Sound" matches and "Theory" does
        // not. With swap the result is "Sound, The", without it "Sound". Only one prefix is
        // removed.
        if (text.size() >= prefix.size() && AsciiLowerCase(QStringView(text).left(prefix.size())) == prefix) {
            QString rest = TrimBlanksAndControls(text.mid(prefix.size()));
            if (swap) {
                rest += QString::fromLatin1(p.suffix);
            }
            return rest;
        }
    }
    return text;
}

// Replaces text unless the result would exceed kMaxResultLength, in which case the text comes back
// unchanged. Only a replacement longer than what it replaces can make the text grow, so other
// cases skip the check.
QString replaceCapped(const QString &text, const QString &find, const QString &repl)
{
    if (text.isEmpty() || find.isEmpty()) {
        return text;
    }
    if (repl.size() > find.size()) {
        // A cheap upper bound that assumes matches from end to end: 10 characters, 2 to find and 5
        // to put in allow 5 matches adding 3 each, so 25. The matches are counted only when this
        // bound is over the limit.
        const qsizetype bound = text.size() + (text.size() / find.size()) * (repl.size() - find.size());
        if (bound > kMaxResultLength) {
            const QString hay = UpperCaseKeepLength(text);
            const QString needle = UpperCaseKeepLength(find);
            qsizetype count = 0;
            // Moving on by the needle's length counts matches that do not overlap.
            for (qsizetype at = hay.indexOf(needle); at >= 0; at = hay.indexOf(needle, at + needle.size())) {
                ++count;
            }
            if (text.size() + count * (repl.size() - find.size()) > kMaxResultLength) {
                return text;
            }
        }
    }
    return ReplaceString(text, find, repl, false, false);
}

using Fn = QString (*)(const CallArgs &);

// The table is built on the first call and not changed afterwards, so pointers to its values stay
// valid; TScriptFunction keeps one. Keys are lower case and include the "$", so a name must be
// lowered before it is looked up.
const QHash<QString, Fn> &functionTable()
{
    static const QHash<QString, Fn> kTable = {
        {QStringLiteral("$init"), [](const CallArgs &a) { return a.whole; }},
        {QStringLiteral("$left"),
         [](const CallArgs &a) {
             // QString::left() takes a negative length as the whole string, so zero and below are
             // caught first.
             const int32_t n = a.integer(1, 0);
             return n <= 0 ? QString() : a[0].left(n);
         }},
        {QStringLiteral("$right"),
         [](const CallArgs &a) {
             const int32_t n = a.integer(1, 0);
             return n <= 0 ? QString() : a[0].right(n);
         }},
        {QStringLiteral("$if"), [](const CallArgs &a) { return a[0].isEmpty() ? a[2] : a[1]; }},
        {QStringLiteral("$if2"),
         [](const CallArgs &a) {
             // Only the first ten arguments are tried; missing ones read as empty, so the loop
             // needs no count.
             for (size_t i = 0; i < 10; ++i) {
                 if (!a[i].isEmpty()) {
                     return a[i];
                 }
             }
             return QString();
         }},
        {QStringLiteral("$upper"), [](const CallArgs &a) { return a[0].toUpper(); }},
        {QStringLiteral("$lower"), [](const CallArgs &a) { return a[0].toLower(); }},
        {QStringLiteral("$replace"), [](const CallArgs &a) { return replaceCapped(a[0], a[1], a[2]); }},
        {QStringLiteral("$len"), [](const CallArgs &a) { return QString::number(a[0].size()); }},
        {QStringLiteral("$cut"),
         [](const CallArgs &a) {
             const int32_t n = a.integer(1, 0);
             // Cutting nothing returns the text whole, while cutting its full length or more
             // leaves it empty.
             if (n <= 0) {
                 return a[0];
             }
             return n >= a[0].size() ? QString() : a[0].left(a[0].size() - n);
         }},
        {QStringLiteral("$padright"), [](const CallArgs &a) { return pad(a, false); }},
        {QStringLiteral("$padleft"), [](const CallArgs &a) { return pad(a, true); }},
        {QStringLiteral("$trim"), [](const CallArgs &a) { return TrimBlanksAndControls(a[0]); }},
        {QStringLiteral("$equal"),
         [](const CallArgs &a) { return boolText(QString::compare(a[0], a[1], Qt::CaseInsensitive) == 0); }},
        {QStringLiteral("$nequal"),
         [](const CallArgs &a) { return boolText(QString::compare(a[0], a[1], Qt::CaseInsensitive) != 0); }},
        {QStringLiteral("$or"), [](const CallArgs &a) { return boolText(!a[0].isEmpty() || !a[1].isEmpty()); }},
        {QStringLiteral("$and"), [](const CallArgs &a) { return boolText(!a[0].isEmpty() && !a[1].isEmpty()); }},
        {QStringLiteral("$not"), [](const CallArgs &a) { return boolText(a[0].isEmpty()); }},
        {QStringLiteral("$has"), [](const CallArgs &a) { return boolText(!a[0].isEmpty()); }},
        {QStringLiteral("$num"),
         [](const CallArgs &a) {
             if (a[0].isEmpty()) {
                 return QString();
             }
             const int32_t n = a.integer(0, 0);
             const int32_t width = a.integer(1, 1);
             // Digits as "%.*d" would write them: the sign comes before the zeros.
             const QString digits = QString::number(std::abs(int64_t(n)));
             // For -5 and a width of 3, digits is "5" and two zeros are added, which gives "-005".
             // The width counts digits only and not the sign; a number already long enough gets no
             // zeros and is not shortened.
             const qsizetype zeros = std::clamp<qsizetype>(qsizetype(width) - digits.size(), 0, kMaxPadding);
             return (n < 0 ? QStringLiteral("-") : QString()) + QString(zeros, u'0') + digits;
         }},
        {QStringLiteral("$isnumber"), [](const CallArgs &a) { return boolText(a.integer(0, -1) >= 0); }},
        {QStringLiteral("$caps"),
         [](const CallArgs &a) {
             // CapitalizeWords() changes its argument in place, so it works on a copy.
             QString s = a[0];
             CapitalizeWords(s, true);
             return s;
         }},
        {QStringLiteral("$caps2"),
         [](const CallArgs &a) {
             QString s = a[0];
             CapitalizeWords(s, false);
             return s;
         }},
        {QStringLiteral("$add"),
         [](const CallArgs &a) {
             // A missing second number counts as 1, so with one argument $add counts up and $sub
             // counts down.
             return QString::number(wrap32(int64_t(a.integer(0, 0)) + int64_t(a.integer(1, 1))));
         }},
        {QStringLiteral("$sub"),
         [](const CallArgs &a) {
             return QString::number(wrap32(int64_t(a.integer(0, 0)) - int64_t(a.integer(1, 1))));
         }},
        {QStringLiteral("$mul"),
         [](const CallArgs &a) {
             // Here a missing factor counts as 0, and so the product is 0.
             return QString::number(wrap32(int64_t(a.integer(0, 0)) * int64_t(a.integer(1, 0))));
         }},
        {QStringLiteral("$div"),
         [](const CallArgs &a) {
             double b = a.number(1, 1);
             // A divisor of zero is replaced by 1, so the result is the rounded dividend.
             // Otherwise 7 / 2 = 3.5 gives 4 and 5 / 2 = 2.5 gives 2.
             if (b == 0) {
                 b = 1;
             }
             return roundedText(a.number(0, 1) / b);
         }},
        {QStringLiteral("$mod"),
         [](const CallArgs &a) {
             // The remainder takes the sign of the first number: -7 and 3 give -1.
             const int64_t x = a.integer(0, 1);
             int64_t y = a.integer(1, 1);
             if (y == 0) {
                 y = 1;
             }
             // In 64 bits the minimum divided by -1 cannot trap.
             return QString::number(wrap32(x % y));
         }},
        {QStringLiteral("$min"),
         [](const CallArgs &a) { return FormatScriptNumber(std::min(a.number(0, 1), a.number(1, 1))); }},
        {QStringLiteral("$max"),
         [](const CallArgs &a) { return FormatScriptNumber(std::max(a.number(0, 1), a.number(1, 1))); }},
        {QStringLiteral("$round"),
         [](const CallArgs &a) {
             double v = 0;
             // Text that is not a number comes back unchanged.
             return ReadScriptNumber(a[0], v) ? roundedText(v) : a[0];
         }},
        {QStringLiteral("$strpos"),
         [](const CallArgs &a) {
             const qsizetype at = asciiIndexOf(a[0], a[1]);
             // Positions count from 1. No match gives the empty string and not 0, so the result
             // also works as a condition.
             return at < 0 ? QString() : QString::number(at + 1);
         }},
        {QStringLiteral("$substr"),
         [](const CallArgs &a) {
             const QString &text = a[0];
             // Positions outside the text are clipped to it.
             const int64_t from = std::max<int64_t>(a.integer(1, 1), 1);
             // Both ends count from 1 and are included: "abcdef" with 2 and 4 takes mid(1, 3),
             // which is "bcd". A missing end means the end of the text.
             const int64_t to =
                 std::min<int64_t>(a.integer(2, int32_t(std::min<qsizetype>(text.size(), INT32_MAX))), text.size());
             return from > to ? QString() : text.mid(qsizetype(from - 1), qsizetype(to - from + 1));
         }},
        {QStringLiteral("$insert"),
         [](const CallArgs &a) {
             const QString &text = a[0];
             // The position is the number of characters kept in front: "abc" with "X" at 1 gives
             // "aXbc", and at 0 "Xabc".
             const qsizetype pos = std::clamp<qsizetype>(a.integer(2, 1), 0, text.size());
             return text.left(pos) + a[1] + text.mid(pos);
         }},
        {QStringLiteral("$in"), [](const CallArgs &a) { return boolText(asciiIndexOf(a[0], a[1]) >= 0); }},
        {QStringLiteral("$getword"),
         [](const CallArgs &a) {
             const int32_t n = a.integer(1, 0);
             return n >= 1 ? NthItem(n, a[0], QStringLiteral(" ")) : a[0];
         }},
        {QStringLiteral("$getpart"),
         [](const CallArgs &a) {
             const int32_t n = a.integer(1, 1);
             // A missing separator means a blank, and a part number below 1 returns the whole
             // text.
             return n >= 1 ? NthItem(n, a[0], a[2].isEmpty() ? QStringLiteral(" ") : a[2]) : a[0];
         }},
        {QStringLiteral("$cutmix"),
         [](const CallArgs &a) {
             const qsizetype at = a[0].indexOf(u'(');
             // "Song (Mix)" becomes "Song"; the blank before the bracket goes with the trim.
             return at < 0 ? a[0] : TrimBlanksAndControls(a[0].left(at));
         }},
        {QStringLiteral("$swapprefix"), [](const CallArgs &a) { return prefixed(a[0], true); }},
        {QStringLiteral("$stripprefix"), [](const CallArgs &a) { return prefixed(a[0], false); }},
        {QStringLiteral("$greater"), [](const CallArgs &a) { return boolText(a.integer(0, 0) > a.integer(1, 0)); }},
        {QStringLiteral("$longer"), [](const CallArgs &a) { return boolText(a[0].size() > a[1].size()); }},
        {QStringLiteral("$char"),
         [](const CallArgs &a) {
             // A UTF-16 code unit: only the low 16 bits of the number count.
             return QString(QChar(char16_t(uint32_t(a.integer(0, 0)) & 0xFFFF)));
         }},
        {QStringLiteral("$ansi"), [](const CallArgs &a) { return AnsiToUnicode(UnicodeToAnsi(a[0])); }},
        {QStringLiteral("$name"), [](const CallArgs &a) { return LanguageText(QStringLiteral("str_field_") + a[0]); }},
    };
    return kTable;
}

// Applies one function to its argument text, in which the pattern's own
// separators split the arguments.
QString applyFunction(const TMarkedText &args, const QString &name)
{
    if (name.isEmpty()) {
        return QChar(kOpenMarker) + args.text() + QChar(kCloseMarker);
    }
    const QString lname = AsciiLowerCase(name);
    const auto &table = functionTable();
    const auto it = table.constFind(lname);
    // An unknown name is no error: the call is written back as text with its name in lower case.
    if (it == table.constEnd()) {
        return lname + u'(' + args.text() + u')';
    }
    CallArgs a;
    a.whole = args.text();
    const QString &t = args.text();
    if (!t.isEmpty()) {
        qsizetype start = 0;
        for (qsizetype i = 0; i < t.size(); ++i) {
            // Only separators from the pattern split the text, so a value that contains the same
            // character stays in one argument. A separator at the very end yields a last, empty
            // argument.
            if (t[i] == kArgMarker && !args.isInserted(i)) {
                a.items.push_back(t.mid(start, i - start));
                start = i + 1;
            }
        }
        a.items.push_back(t.mid(start));
    }
    // The address is taken after the loop because push_back may move the items while they are
    // collected.
    a.first = a.items.data();
    a.count = a.items.size();
    return it.value()(a);
}

// One pass: every innermost call, left to right, is replaced by its result.
// Returns false when nothing was replaced (later passes would find the same).
bool evaluatePass(TMarkedText &args)
{
    const QString &t = args.text();
    const qsizetype n = t.size();
    // Next position at or after i of each syntax character (n for none), so
    // a pass stays linear however the markers are spread.
    std::vector<qsizetype> nextDollar(size_t(n) + 1, n), nextOpen(size_t(n) + 1, n), nextClose(size_t(n) + 1, n),
        nextInserted(size_t(n) + 1, n);
    // Filled from the right, so each entry starts from its neighbour's answer. The extra entry at
    // n lets the loop below look up position + 1 even for the last character and get n, meaning
    // none.
    for (qsizetype i = n - 1; i >= 0; --i) {
        const size_t k = size_t(i);
        nextDollar[k] = nextDollar[k + 1];
        nextOpen[k] = nextOpen[k + 1];
        nextClose[k] = nextClose[k + 1];
        nextInserted[k] = nextInserted[k + 1];
        // Inserted characters are recorded as such and skip the syntax test, so a "$" or marker in
        // a value does not start or end a call.
        if (args.isInserted(i)) {
            nextInserted[k] = i;
            continue;
        }
        const char16_t c = t[i].unicode();
        if (c == u'$') {
            nextDollar[k] = i;
        } else if (c == kOpenMarker) {
            nextOpen[k] = i;
        } else if (c == kCloseMarker) {
            nextClose[k] = i;
        }
    }

    TMarkedText out;
    qsizetype copied = 0;
    qsizetype p = 0;
    bool replaced = false;
    while (p < n) {
        const qsizetype dollar = nextDollar[size_t(p)];
        if (dollar >= n) {
            break;
        }
        const qsizetype open = nextOpen[size_t(dollar) + 1];
        // With no opening marker from here to the end, no later "$" can start a call either, so
        // the pass is over.
        if (open >= n) {
            break;
        }
        // A name that holds another "$", a closing marker or inserted text
        // starts no call.
        if (nextDollar[size_t(dollar) + 1] < open || nextClose[size_t(dollar) + 1] < open ||
            nextInserted[size_t(dollar) + 1] < open) {
            // The search resumes just after this "$", because a valid call may begin inside the
            // rejected name: in "$a$upper" followed by an argument, the second "$" starts one.
            p = dollar + 1;
            continue;
        }
        const qsizetype close = nextClose[size_t(open) + 1];
        if (close >= n) {
            break;
        }
        const qsizetype innerDollar = nextDollar[size_t(open) + 1];
        // Another call seems to open before the first closing marker, so this one is not
        // innermost. The search steps inside it, and the outer call waits for a later pass.
        if (innerDollar < close && nextOpen[size_t(innerDollar) + 1] < close) {
            p = open + 1;
            continue;
        }
        TMarkedText inner;
        // With the markers written as brackets, "$upper(ab)c" has its "$" at 0, open at 6 and
        // close at 9. The arguments are 2 characters from 7, the name is the first 6 characters
        // with the "$", and copying resumes at 10.
        inner.append(args, open + 1, close - open - 1);
        const QString result = applyFunction(inner, t.mid(dollar, open - dollar));
        out.append(args, copied, dollar - copied);
        // The result goes in as inserted text. A later pass may hand it to an outer function, but
        // does not evaluate it again.
        out.appendInserted(result);
        p = close + 1;
        copied = p;
        replaced = true;
    }
    if (!replaced) {
        return false;
    }
    out.append(args, copied, n - copied);
    // t refers to the text inside args, so args may be replaced only now that nothing reads t any
    // more.
    args = std::move(out);
    return true;
}

} // namespace

TScriptFunction::TScriptFunction(const QString &name) : lowerName_(AsciiLowerCase(name))
{
    const auto &table = functionTable();
    const auto it = table.constFind(lowerName_);
    if (it != table.constEnd()) {
        // Keeps the address of the table entry, which spares a lookup at each Apply(). A null
        // pointer there marks an unknown name.
        fn_ = &it.value();
        // $init is the one function that reads the unsplit argument text instead of single items.
        readsWhole_ = lowerName_ == QStringLiteral("$init");
    }
}

// Runs the function on items the caller has already split; calls inside them are not evaluated
// here. The items are borrowed and must stay alive until the function returns.
QString TScriptFunction::Apply(const QString *items, size_t count, const QString &whole) const
{
    if (fn_ == nullptr) {
        return lowerName_ + u'(' + whole + u')';
    }
    CallArgs a;
    // An empty argument text is split into no items at all; the functions
    // read a missing item as empty, so a lone empty one is the same.
    a.first = items;
    a.count = count;
    a.whole = whole;
    // The pointer leads to the table's entry and not to the function itself, so it is cast back
    // and dereferenced before the call.
    return (*static_cast<const Fn *>(fn_))(a);
}

QString EvaluateFunctions(TMarkedText args, const QString &name)
{
    if (args.size() > 0) {
        // Ten passes evaluate calls nested up to ten deep.
        for (int pass = 0; pass < 10; ++pass) {
            // A pass replaces innermost calls only, so a call within a call takes two. A pass that
            // changes nothing ends the loop, as the next would find the same text.
            if (!evaluatePass(args)) {
                break;
            }
        }
    }
    return applyFunction(args, name);
}

QString EvaluateFunctions(const QString &args, const QString &name)
{
    TMarkedText marked;
    // All of the text counts as pattern, so every marker and separator in it acts as syntax.
    // Callers that mix in values have to build a TMarkedText themselves.
    marked.appendPattern(args);
    return EvaluateFunctions(std::move(marked), name);
}

// Reads a whole string as a 32-bit integer and writes value only on success. Blanks are skipped in
// front but not behind: " 5" reads as 5, "5 " fails, and so does an empty string.
bool ReadScriptInt(QStringView s, int32_t &value)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && s[i] == u' ') {
        ++i;
    }
    bool negative = false;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    bool hex = false;
    // The hex prefix follows the sign, so "-$10" is -16. A prefix with no digits after it fails at
    // the length check below.
    if (i < n && (s[i] == u'$' || s[i] == u'x' || s[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    if (i >= n) {
        return false;
    }
    // Hex may fill all 32 bits, so $FFFFFFFF is accepted and reads as -1. Decimal numbers keep to
    // the signed range, which reaches one further below zero than above.
    const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    uint64_t magnitude = 0;
    for (; i < n; ++i) {
        const char16_t c = s[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (hex && c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (hex && c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        } else {
            return false;
        }
        magnitude = magnitude * (hex ? 16 : 10) + uint64_t(digit);
        // Testing after each digit keeps the 64-bit magnitude from wrapping, however long the text
        // is.
        if (magnitude > limit) {
            return false;
        }
    }
    const uint32_t bits = static_cast<uint32_t>(magnitude);
    // Negating as unsigned also covers the lowest value: 0x80000000 negated is itself and reads as
    // -2147483648, with no signed overflow.
    value = static_cast<int32_t>(negative ? 0u - bits : bits);
    return true;
}

bool ReadScriptNumber(QStringView s, double &value)
{
    QLocale locale = Settings().AppFormatSettings;
    // The option is set on a local copy, so the settings keep theirs. Where a comma groups digits,
    // "1,234" is then rejected and not read as 1234.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = locale.toDouble(s, &ok);
    if (!ok || !std::isfinite(v)) {
        return false;
    }
    value = v;
    return true;
}

QString FormatScriptNumber(double value)
{
    if (!std::isfinite(value)) {
        return QString();
    }
    if (value == 0) {
        return QStringLiteral("0");
    }
    // 15 significant digits, the exponent counted after rounding to them.
    const QString e = QString::number(std::fabs(value), 'e', 14);
    // QString::number() writes "." and "e" in any locale, so the parts can be cut by these
    // characters. 1234.5 arrives as "1.23450000000000e+03", which gives the digits "12345" and the
    // exponent 3.
    const qsizetype ePos = e.indexOf(u'e');
    QString digits = e.left(ePos);
    digits.remove(u'.');
    const int exponent = e.mid(ePos + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(u'0')) {
        digits.chop(1);
    }
    const QString point = Settings().AppFormatSettings.decimalPoint();
    QString out = value < 0 ? QStringLiteral("-") : QString();
    // Exponents from -5 to 14 are written out in full, others in scientific form. As the exponent
    // is that of the rounded number, 999999999999999.9 counts as 15 and gives "1E15".
    if (exponent >= -5 && exponent < 15) {
        if (exponent >= 0) {
            if (digits.size() <= exponent + 1) {
                // Whole numbers get back the zeros stripped above: 1500 has the digits "15" and
                // the exponent 3, so 4 - 2 = 2 zeros follow.
                out += digits + QString(exponent + 1 - digits.size(), u'0');
            } else {
                out += digits.left(exponent + 1) + point + digits.mid(exponent + 1);
            }
        } else {
            // 0.00012 has the digits "12" and the exponent -4, so three zeros stand between the
            // point and the digits.
            out += u'0' + point + QString(-exponent - 1, u'0') + digits;
        }
    } else {
        out += digits.left(1);
        if (digits.size() > 1) {
            out += point + digits.mid(1);
        }
        out += u'E' + QString::number(exponent);
    }
    return out;
}

// Replaces the current lookup. Setting an empty one makes LanguageText() use the strings from the
// settings again.
void SetLanguageLookup(TLanguageLookup lookup)
{
    languageLookup() = std::move(lookup);
}

QString LanguageText(const QString &key)
{
    // A lookup that is set answers alone: it gets the key as written, and the settings are not
    // asked even if it finds nothing.
    if (languageLookup()) {
        return languageLookup()(key);
    }
    const auto &strings = Settings().LanguageStrings;
    // The key is lowered before the search, so the strings must be stored under lower-case keys to
    // be found.
    const auto it = strings.constFind(key.toLower());
    return it == strings.constEnd() ? QStringLiteral("(n/a)") : it.value();
}
