#pragma once

// File names as the system gives them (any bytes but '/' and NUL) and as
// texts. Qt decodes a name that is not valid UTF-8 with U+FFFD in place of
// each bad byte, a spelling that names another file (or none): a file opened
// through it is not the file that was listed or linked to.
//
// The decoding here loses nothing: each byte that is not part of valid UTF-8
// becomes U+DC80..U+DCFF (a lone low surrogate, which no valid name decodes
// to), and the encoding gives that byte back. Only this library's own file
// access (the safe rewrite, the file stream) understands such a text; Qt's
// file classes would open another file through it, so a name that holds
// escaped bytes is never handed to them.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The name's text. Valid UTF-8 decodes to a text that QFile::encodeName turns
// back into the name (QFile::decodeName drops a leading byte-order mark).
QString DecodeNativeName(QByteArrayView bytes);
// The bytes of a name: UTF-8, with escaped bytes given back as they were.
QByteArray EncodeNativeName(QStringView name);
// Whether the text holds escaped bytes (lone low surrogates U+DC80..U+DCFF):
// a name the system gave that is not valid UTF-8.
bool HoldsEscapedBytes(QStringView name);
// The text to show for such a name: each escaped byte as U+FFFD.
QString ShownName(QStringView name);
