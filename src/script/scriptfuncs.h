#pragma once

// The "$"-functions of naming patterns. They work on plain text: every
// argument and result is a string, numbers are decimal, "true" is true and
// the empty text false.
//
// Syntax inside the text handed to EvaluateFunctions is carried by private
// marker characters (the pattern engine makes them from the pattern's own
// parentheses and commas): U+255A opens a call's arguments, U+255D closes
// them, U+256C separates them.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>

inline constexpr char16_t kOpenMarker = u'\u255A';
inline constexpr char16_t kCloseMarker = u'\u255D';
inline constexpr char16_t kArgMarker = u'\u256C';

// Text whose characters each remember where they came from: the pattern
// itself (syntax may be read there) or an insertion (a field value, a
// setting, a function's result), which is only ever copied.
class TMarkedText {
public:
    void appendPattern(QStringView s);
    void appendInserted(QStringView s);
    void append(const TMarkedText &other, qsizetype from, qsizetype count);

    const QString &text() const { return text_; }
    qsizetype size() const { return text_.size(); }
    bool isInserted(qsizetype i) const { return inserted_[i] != 0; }

private:
    QString text_;
    QByteArray inserted_;
};

// Evaluates every call in Args (innermost first, up to ten levels deep) and
// then applies the function Name (with its "$", e.g. "$upper") to the
// result. Every character of Args may be syntax.
QString EvaluateFunctions(const QString &args, const QString &name);
// The same over text that knows which characters were inserted: only the
// pattern's own "$" and markers make calls, so inserted text is never read
// as syntax.
QString EvaluateFunctions(TMarkedText args, const QString &name);

// One "$"-function found once by its name as written (with its "$", any
// case), for a caller that applies the same call to many argument lists:
// Apply gives what EvaluateFunctions gives for a call of that name whose
// arguments are the Count texts at Items (already evaluated) and whose
// argument text, the items joined by kArgMarker, is Whole. Only the functions that read the
// argument text whole (NeedsWhole) are given it; the others get an empty one.
class TScriptFunction {
public:
    explicit TScriptFunction(const QString &name);
    bool NeedsWhole() const { return fn_ == nullptr || readsWhole_; }
    QString Apply(const QString *items, size_t count, const QString &whole) const;

private:
    QString lowerName_;
    const void *fn_ = nullptr; // the table's function, null for a name it lacks
    bool readsWhole_ = false;
};

// The integer reading of an argument: optional leading blanks, an optional
// sign, then decimal digits, or hexadecimal ones after "$", "x", "X", "0x"
// or "0X"; nothing may follow. Decimal values must lie in the 32-bit signed
// range; hexadecimal ones may use all 32 bits (FFFFFFFF is -1).
bool ReadScriptInt(QStringView s, int32_t &value);
// A decimal number written with the decimal separator of the user's locale
// (the AppFormatSettings setting); finite values only.
bool ReadScriptNumber(QStringView s, double &value);
// A decimal result in the locale's general number format: up to 15
// significant digits, exponent form ("1.5E20") only for very large or very
// small values.
QString FormatScriptNumber(double value);

// The language lookup behind "$name": gets the key ("str_field_" and the
// argument) and gives its text. Without one set, the lower-cased key is
// looked up in Settings().LanguageStrings, a missing key giving "(n/a)".
using TLanguageLookup = std::function<QString(const QString &key)>;
void SetLanguageLookup(TLanguageLookup lookup);
QString LanguageText(const QString &key);

// Limits on what one call may produce, so that a count or a replacement
// taken from a tag cannot make the engine allocate without bound.
inline constexpr int kMaxPadding = 4096;
inline constexpr qsizetype kMaxResultLength = 1 << 20;
