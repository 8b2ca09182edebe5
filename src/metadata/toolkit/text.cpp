#include "metadata/toolkit/text.h"

#include <QLocale>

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

QString TrimBlanksAndControls(const QString &s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20) {
        ++b;
    }
    while (e > b && s.at(e - 1).unicode() <= 0x20) {
        --e;
    }
    return (b == 0 && e == s.size()) ? s : s.mid(b, e - b);
}

QByteArrayView TrimBlanksAndControls(QByteArrayView bytes)
{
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
    if (v >= 9.2233720368547758e18) {
        return std::numeric_limits<int64_t>::max();
    }
    if (v <= -9.2233720368547758e18) {
        return std::numeric_limits<int64_t>::min();
    }
    const double f = std::floor(v);
    const double diff = v - f;
    int64_t r = int64_t(f);
    if (diff > 0.5 || (diff == 0.5 && (r % 2) != 0)) {
        ++r;
    }
    return r;
}

QString PaddedNumber(int64_t v, int prec)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.*lld", prec, static_cast<long long>(v));
    return QString::fromLatin1(buf);
}

namespace {

// A decimal with a fixed number of fraction digits, correctly rounded from
// the binary value, with the user locale's decimal separator and no grouping.
QString localeFixed(double v, int digits)
{
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
    if (res.ec != std::errc()) {
        return QString::number(v, 'f', digits);
    }
    QString text = QString::fromLatin1(buf, res.ptr - buf);
    const QLocale loc = QLocale::system();
    const QString point = loc.decimalPoint();
    if (point != QLatin1String(".")) {
        text.replace(QLatin1Char('.'), point);
    }
    if (text.startsWith(QLatin1Char('-'))) {
        text.replace(0, 1, loc.negativeSign());
    }
    return text;
}

} // namespace

QString FormatDuration(int64_t ms)
{
    const int64_t h = ms / 3600000;
    const int64_t m = (ms % 3600000) / 60000;
    const int64_t s = (ms % 3600000 % 60000) / 1000;
    if (h <= 0) {
        return PaddedNumber(m, 2) + QLatin1Char(':') + PaddedNumber(s, 2);
    }
    return PaddedNumber(h, 0) + QLatin1Char(':') + PaddedNumber(m, 2) + QLatin1Char(':') + PaddedNumber(s, 2);
}

QString FormatFileSize(int64_t bytes)
{
    constexpr int64_t kGB = int64_t(1) << 30;
    constexpr int64_t kMB = int64_t(1) << 20;
    if (bytes / kGB > 0) {
        return localeFixed(double(bytes) / double(kGB), 1) + QLatin1String(" GB");
    }
    if (bytes / kMB > 0) {
        return localeFixed(double(bytes) / double(kMB), 2) + QLatin1String(" MB");
    }
    if (bytes / 1024 > 0) {
        return localeFixed(double(bytes) / 1024.0, 0) + QLatin1String(" KB");
    }
    return QString::number(bytes) + QLatin1String(" b");
}
