#pragma once

// Percent-encoding for the URLs the service clients build. The form-style
// encoding of query values (blanks as "+") is UrlEncodeForm in
// script/textutil.h.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Copies ASCII letters, digits, "-", "." and "_"; every other byte becomes
// "%" and two upper-case hexadecimal digits (a blank %20, a tilde %7E).
QByteArray UrlEncode(QByteArrayView bytes);
// The same over the UTF-8 bytes of Text.
QString UrlEncodeUtf8(const QString &text);
