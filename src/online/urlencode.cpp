/*
 * Percent-encodes bytes for URLs, one by one and without regard to characters.
 */
#include "online/urlencode.h"

QByteArray UrlEncode(QByteArrayView bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        // Unsigned, so that 0xE9 indexes kHex with 14 and 9 instead of a negative number.
        const auto b = static_cast<unsigned char>(c);
        if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '-' || b == '.' ||
            b == '_') {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        }
    }
    return out;
}

QString UrlEncodeUtf8(const QString &text)
{
    return QString::fromLatin1(UrlEncode(QByteArrayView(text.toUtf8())));
}
