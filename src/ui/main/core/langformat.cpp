/*
 * Builds the result in one pass from left to right: plain characters are copied, and a directive
 * is parsed in full before its argument is rendered, padded and appended. The LangFormat overloads
 * fetch a text from a language store and hand it to that pass. Directives without an index share a
 * running argument position, which a rejected directive leaves untouched, so the next good one
 * still gets the argument that was due.
 */
#include "ui/main/core/langformat.h"

#include "ui/main/core/language.h"

#include <vector>

namespace {

constexpr int kMaxWidth = 64;

// Reads up to two decimal digits more than any allowed value, so a long run
// of digits cannot overflow.
bool readNumber(const QString &s, qsizetype &i, int &value)
{
    const qsizetype start = i;
    value = 0;
    // QChar::isDigit also accepts the digits of other scripts; the 0x80 bound leaves 0 to 9, for
    // which the subtraction below is right.
    while (i < s.size() && s[i].isDigit() && s[i].unicode() < 0x80) {
        // Digits past this bound are consumed but not added: 99999 ends as 999, which is still
        // above kMaxWidth, so as a width it is rejected.
        if (value <= kMaxWidth * 10) {
            value = value * 10 + (s[i].unicode() - u'0');
        }
        ++i;
    }
    return i > start;
}

QString renderNumber(const TLangArg &arg, QChar type, int precision)
{
    if (arg.isText) {
        return arg.text;
    }
    QString digits;
    bool negative = false;
    if (type == u'x' || type == u'X') {
        digits = QString::number(quint64(arg.number), 16);
        if (type == u'X') {
            digits = digits.toUpper();
        }
    } else if (type == u'u' && arg.number < 0) {
        digits = QString::number(quint64(uint32_t(arg.number)));
    } else {
        negative = arg.number < 0;
        // Negating after the cast to unsigned is defined even for the lowest 64-bit value. The
        // sign is added after the zeros: -7 with precision 3 gives -007.
        digits = QString::number(negative ? -(quint64(arg.number)) : quint64(arg.number));
    }
    if (precision > digits.size()) {
        digits.prepend(QString(precision - digits.size(), u'0'));
    }
    return negative ? QStringLiteral("-") + digits : digits;
}

} // namespace

QString FormatLangText(const QString &format, std::initializer_list<TLangArg> args)
{
    const std::vector<const TLangArg *> list = [&] {
        std::vector<const TLangArg *> v;
        for (const TLangArg &a : args) {
            v.push_back(&a);
        }
        return v;
    }();

    QString out;
    out.reserve(format.size() + 16);
    size_t next = 0;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format[i];
        if (c != u'%') {
            out.append(c);
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == u'%') {
            out.append(u'%');
            i += 2;
            continue;
        }
        // Parse one directive; on anything unexpected keep its text as is.
        const qsizetype start = i++;
        bool ok = true;
        int index = -1;
        int number = 0;
        qsizetype j = i;
        // A number is an index only when a colon follows, so it is read through j. In "%5d" there
        // is none, i has not moved, and the 5 is read again as the width.
        if (readNumber(format, j, number) && j < format.size() && format[j] == u':') {
            index = number;
            i = j + 1;
        }
        const bool left = i < format.size() && format[i] == u'-';
        if (left) {
            ++i;
        }
        int width = 0;
        readNumber(format, i, width);
        int precision = -1;
        if (i < format.size() && format[i] == u'.') {
            ++i;
            if (!readNumber(format, i, precision)) {
                ok = false;
            }
        }
        QChar type = i < format.size() ? format[i].toLower() : QChar();
        const bool upperHex = i < format.size() && format[i] == u'X';
        if (type != u'd' && type != u'u' && type != u'x' && type != u's') {
            ok = false;
        }
        if (width > kMaxWidth || precision > kMaxWidth) {
            ok = false;
        }
        const size_t argIndex = index >= 0 ? size_t(index) : next;
        if (ok && argIndex >= list.size()) {
            ok = false;
        }
        if (!ok) {
            // Keep the percent sign and let the rest be read as plain text.
            out.append(format[start]);
            // Resuming right after the percent sign keeps later directives alive: "%5%d" gives
            // "%5" followed by the number.
            i = start + 1;
            continue;
        }
        ++i;
        // An index also moves the running position: after "%1:s" a plain "%s" takes argument 2.
        next = argIndex + 1;
        const TLangArg &arg = *list[argIndex];
        QString piece;
        if (type == u's') {
            piece = arg.isText ? arg.text : QString::number(arg.number);
            if (precision >= 0 && piece.size() > precision) {
                piece.truncate(precision);
            }
        } else {
            piece = renderNumber(arg, upperHex ? QChar(u'X') : type, precision);
        }
        if (piece.size() < width) {
            const QString pad(width - piece.size(), u' ');
            piece = left ? piece + pad : pad + piece;
        }
        out.append(piece);
    }
    return out;
}

QString LangFormat(const TLanguageStore &store, const QString &key, std::initializer_list<TLangArg> args)
{
    return FormatLangText(store.Text(key), args);
}

QString LangFormat(const QString &key, std::initializer_list<TLangArg> args)
{
    return LangFormat(Language(), key, args);
}
