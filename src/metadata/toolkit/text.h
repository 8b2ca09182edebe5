#pragma once

// Small text helpers of the tag codecs and format readers. Case folding here
// is ASCII only: a tag key, a frame name or an extension never changes by the
// user's locale (a Turkish dotted I or a Kelvin sign folds to nothing).

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <cstdint>

inline char16_t AsciiUpper(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}
inline char16_t AsciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}
QString AsciiUpperCase(QStringView s);
QString AsciiLowerCase(QStringView s);
// Equal but for the case of ASCII letters.
bool AsciiEqualsIgnoreCase(QStringView a, QStringView b);
// The same against Latin-1 text (names in the code, bytes as read).
bool AsciiEqualsIgnoreCase(QStringView a, QLatin1StringView b);

// Removes characters up to and including the blank from both ends.
QString TrimBlanksAndControls(const QString &s);
// The same on a text of the caller's own, trimmed in place where no one
// shares it.
QString TrimBlanksAndControls(QString &&s);
QByteArrayView TrimBlanksAndControls(QByteArrayView bytes);
// The same at the end only.
QByteArrayView TrimTrailingBlanksAndControls(QByteArrayView bytes);
// The same as TrimBlanksAndControls, the C1 controls (0x7F to 0x9F) trimmed
// too.
QString TrimBlanksAndAnyControls(const QString &s);
// Bytes equal to C removed from the end.
QByteArrayView ChopTrailing(QByteArrayView bytes, char c);

// Rounds to the nearest integer, halves to even.
int64_t RoundHalfEven(double v);

// Decimal, C locale, as QString::number gives it. The texts of small numbers
// (channel counts, picture counts, track numbers) are made once and shared.
QString NumberText(int64_t v);

// At least Prec digits, zeros in front (C locale).
QString PaddedNumber(int64_t v, int prec);
// "m:ss" below an hour, else "h:mm:ss".
QString FormatDuration(int64_t ms);
// "812 b", "3 KB", "4,70 MB", "1,2 GB" with the user's decimal separator.
QString FormatFileSize(int64_t bytes);

// A text put together piece by piece in room on the stack and made into a
// QString once, at its exact size: the pieces (numbers, sizes, durations)
// make no texts of their own.
class TextBuilder {
public:
    TextBuilder &add(QStringView s)
    {
        buf_.append(s.data(), s.size());
        return *this;
    }
    // Decimal, C locale.
    TextBuilder &addNumber(int64_t v);
    // Hexadecimal, lower case.
    TextBuilder &addHex(uint64_t v);
    // As FormatFileSize and FormatDuration give them.
    TextBuilder &addFileSize(int64_t bytes);
    TextBuilder &addDuration(int64_t ms);
    QString toString() const { return QString(buf_.constData(), buf_.size()); }

private:
    void addLatin1(const char *s, qsizetype n);
    QVarLengthArray<QChar, 256> buf_;
};
