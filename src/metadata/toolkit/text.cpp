/*
 * Folds, compares, trims, rounds and formats short texts. The free functions for durations and
 * file sizes run a temporary TextBuilder, whose add calls append to one buffer that toString turns
 * into a QString. Numbers are written as plain ASCII digits; the file size alone consults the
 * user's locale, for its separator and sign. Trims of byte views return a narrower view of the
 * caller's bytes, so those bytes must outlive the result.
 */
#include "metadata/toolkit/text.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

QString AsciiUpperCase(QStringView s)
{
    QString out = s.toString();
    for (QChar &c : out) {
        c = QChar(AsciiUpper(c.unicode()));
    }
    return out;
}

QString AsciiLowerCase(QStringView s)
{
    QString out = s.toString();
    for (QChar &c : out) {
        c = QChar(AsciiLower(c.unicode()));
    }
    return out;
}

bool AsciiEqualsIgnoreCase(QStringView a, QStringView b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i].unicode()) != AsciiUpper(b[i].unicode())) {
            return false;
        }
    }
    return true;
}

bool AsciiEqualsIgnoreCase(QStringView a, QLatin1StringView b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiUpper(a[i].unicode()) != AsciiUpper(char16_t(b[i].unicode()))) {
            return false;
        }
    }
    return true;
}

namespace {

// Where a text is left once blanks and controls at either end are dropped.
void trimmedBounds(QStringView s, qsizetype &b, qsizetype &e)
{
    b = 0;
    e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20) {
        ++b;
    }
    while (e > b && s.at(e - 1).unicode() <= 0x20) {
        --e;
    }
}

} // namespace

QString TrimBlanksAndControls(const QString &s)
{
    qsizetype b = 0;
    qsizetype e = 0;
    trimmedBounds(s, b, e);
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

QString TrimBlanksAndControls(QString &&s)
{
    qsizetype b = 0;
    qsizetype e = 0;
    trimmedBounds(s, b, e);
    if (b == 0 && e == s.size()) {
        return std::move(s);
    }
    // Editing a shared text would first copy all of it, so just the kept part is copied here.
    if (!s.isDetached()) {
        return s.mid(b, e - b);
    }
    // The end goes first: e counts from the original start and would be wrong once the front is
    // removed.
    s.truncate(e);
    s.remove(0, b);
    return std::move(s);
}

QByteArrayView TrimBlanksAndControls(QByteArrayView bytes)
{
    // The cast matters where char is signed: a byte such as 0xE9 would compare as negative and be
    // trimmed like a control.
    while (!bytes.isEmpty() && uint8_t(bytes.front()) <= 0x20) {
        bytes = bytes.sliced(1);
    }
    while (!bytes.isEmpty() && uint8_t(bytes.back()) <= 0x20) {
        bytes.chop(1);
    }
    return bytes;
}

QByteArrayView TrimTrailingBlanksAndControls(QByteArrayView bytes)
{
    while (!bytes.isEmpty() && uint8_t(bytes.back()) <= 0x20) {
        bytes.chop(1);
    }
    return bytes;
}

QString TrimBlanksAndAnyControls(const QString &s)
{
    const auto trimmed = [](QChar c) { return c.unicode() <= 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F); };
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && trimmed(s.at(b))) {
        ++b;
    }
    while (e > b && trimmed(s.at(e - 1))) {
        --e;
    }
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

QByteArrayView ChopTrailing(QByteArrayView bytes, char c)
{
    while (!bytes.isEmpty() && bytes.back() == c) {
        bytes.chop(1);
    }
    return bytes;
}

int64_t RoundHalfEven(double v)
{
    if (std::isnan(v)) {
        return 0;
    }
    // The limit is 2^63, one past the largest int64_t. Converting a double that large is
    // undefined, so such values saturate.
    if (v >= 9.2233720368547758e18) {
        return std::numeric_limits<int64_t>::max();
    }
    if (v <= -9.2233720368547758e18) {
        return std::numeric_limits<int64_t>::min();
    }
    const double f = std::floor(v);
    const double diff = v - f;
    int64_t r = int64_t(f);
    // Halves go to the even neighbour: 2.5 has floor 2 and stays 2, 3.5 becomes 4, -2.5 has floor
    // -3 and becomes -2. The odd test is != 0 because -3 % 2 is -1.
    if (diff > 0.5 || (diff == 0.5 && (r % 2) != 0)) {
        ++r;
    }
    return r;
}

QString NumberText(int64_t v)
{
    // Built once, on the first call; a copy handed out shares its characters with the table.
    static const std::array<QString, 100> kSmall = [] {
        std::array<QString, 100> all;
        for (size_t i = 0; i < all.size(); ++i) {
            all[i] = QString::number(i);
        }
        return all;
    }();
    return v >= 0 && v < int64_t(kSmall.size()) ? kSmall[size_t(v)] : QString::number(v);
}

QString PaddedNumber(int64_t v, int prec)
{
    char buf[96];
    // The precision counts digits, not the sign: with prec 2, 7 gives 07 and -7 gives -07. Output
    // beyond 95 characters is cut.
    std::snprintf(buf, sizeof buf, "%.*lld", prec, static_cast<long long>(v));
    return QString::fromLatin1(buf);
}

void TextBuilder::addLatin1(const char *s, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        buf_.append(QChar(uchar(s[i])));
    }
}

TextBuilder &TextBuilder::addNumber(int64_t v)
{
    char buf[24];
    // to_chars writes no terminator, so the length comes from res.ptr. The longest int64_t takes
    // 20 characters.
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    addLatin1(buf, res.ptr - buf);
    return *this;
}

TextBuilder &TextBuilder::addHex(uint64_t v)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, 16);
    addLatin1(buf, res.ptr - buf);
    return *this;
}

TextBuilder &TextBuilder::addDuration(int64_t ms)
{
    // 3725000 ms splits into 1, 2 and 5 and gives 1:02:05. A remainder below one second is
    // dropped, so 59999 gives 00:59.
    const long long h = ms / 3600000;
    const long long m = (ms % 3600000) / 60000;
    const long long s = (ms % 3600000 % 60000) / 1000;
    char buf[96];
    const int n = h <= 0 ? std::snprintf(buf, sizeof buf, "%.2lld:%.2lld", m, s)
                         : std::snprintf(buf, sizeof buf, "%lld:%.2lld:%.2lld", h, m, s);
    // snprintf returns the length it wanted, or a negative value on failure; the clamp keeps the
    // copy within buf.
    addLatin1(buf, std::clamp<qsizetype>(n, 0, qsizetype(sizeof buf) - 1));
    return *this;
}

TextBuilder &TextBuilder::addFileSize(int64_t bytes)
{
    constexpr int64_t kGB = int64_t(1) << 30;
    constexpr int64_t kMB = int64_t(1) << 20;
    double v = 0;
    int digits = 0;
    const char *unit = nullptr;
    // Whole division picks the unit before any rounding: 1048575 bytes is still under one MB and
    // prints as 1024 KB. A negative size passes none of these tests and is written as plain bytes.
    if (bytes / kGB > 0) {
        v = double(bytes) / double(kGB);
        digits = 1;
        unit = " GB";
    } else if (bytes / kMB > 0) {
        v = double(bytes) / double(kMB);
        digits = 2;
        unit = " MB";
    } else if (bytes / 1024 > 0) {
        v = double(bytes) / 1024.0;
        unit = " KB";
    } else {
        addNumber(bytes);
        addLatin1(" b", 2);
        return *this;
    }
    // A decimal with a fixed number of fraction digits, correctly rounded
    // from the binary value, with the user locale's decimal separator and no
    // grouping.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
    if (res.ec != std::errc()) {
        add(QString::number(v, 'f', digits));
    } else {
        const QLocale loc = QLocale::system();
        for (const char *p = buf; p != res.ptr; ++p) {
            if (*p == '.') {
                add(loc.decimalPoint());
            } else if (*p == '-' && p == buf) {
                add(loc.negativeSign());
            } else {
                buf_.append(QChar(uchar(*p)));
            }
        }
    }
    addLatin1(unit, 3);
    return *this;
}

QString FormatDuration(int64_t ms)
{
    return TextBuilder().addDuration(ms).toString();
}

QString FormatFileSize(int64_t bytes)
{
    return TextBuilder().addFileSize(bytes).toString();
}
