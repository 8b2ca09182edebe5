#include "metadata/toolkit/nativename.h"

#include <QStringDecoder>

#include <cstdint>

namespace {

// Byte B (0x80..0xFF) that is not part of valid UTF-8 stands as U+DC00 + B.
constexpr char16_t kEscapeBase = 0xDC00;

// The length of the valid UTF-8 sequence at P (N bytes there); 0 when the
// byte at P does not begin one (overlong forms and surrogates are invalid).
int sequenceAt(const uint8_t *p, qsizetype n)
{
    const uint8_t b = p[0];
    if (b < 0x80) {
        return 1;
    }
    int length = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        low = b == 0xE0 ? 0xA0 : 0x80;
        high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (n < length || p[1] < low || p[1] > high) {
        return 0;
    }
    for (int i = 2; i < length; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF) {
            return 0;
        }
    }
    return length;
}

// Whether the character at I is an escaped byte: a low surrogate of the
// escape range that is not the second half of a pair.
bool escapeAt(QStringView name, qsizetype i)
{
    const char16_t c = name[i].unicode();
    return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF && (i == 0 || !name[i - 1].isHighSurrogate());
}

} // namespace

QString DecodeNativeName(QByteArrayView bytes)
{
    // A byte-order mark is part of a name, not a mark.
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = strict.decode(bytes);
    if (!strict.hasError()) {
        return text;
    }
    text.clear();
    text.reserve(bytes.size());
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype run = i;
        for (int length = 0; run < n && (length = sequenceAt(p + run, n - run)) > 0;) {
            run += length;
        }
        if (run > i) {
            QStringDecoder valid(QStringDecoder::Utf8,
                                 QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
            text += valid.decode(bytes.sliced(i, run - i));
            i = run;
            continue;
        }
        text += QChar(char16_t(kEscapeBase + p[i]));
        ++i;
    }
    return text;
}

QByteArray EncodeNativeName(QStringView name)
{
    QByteArray out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (escapeAt(name, i)) {
            out += name.sliced(start, i - start).toUtf8();
            out += char(name[i].unicode() - kEscapeBase);
            start = i + 1;
        }
    }
    if (start == 0) {
        return name.toUtf8();
    }
    out += name.sliced(start).toUtf8();
    return out;
}

bool HoldsEscapedBytes(QStringView name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (escapeAt(name, i)) {
            return true;
        }
    }
    return false;
}

QString ShownName(QStringView name)
{
    QString shown = name.toString();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (escapeAt(name, i)) {
            shown[i] = QChar::ReplacementCharacter;
        }
    }
    return shown;
}
