#pragma once

// Single-byte ("ANSI") and other legacy code pages. Linux has no system ANSI
// code page, so code page 0 stands for the AnsiCodePage setting
// (Windows-1252 by default). Conversion never throws; a character the code
// page lacks becomes "?".

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The AnsiCodePage setting.
int AnsiCodePage();

QString CodePageToUnicode(QByteArrayView bytes, int codePage);
QByteArray UnicodeToCodePage(QStringView text, int codePage);

// Shorthands for the ANSI code page.
inline QString AnsiToUnicode(QByteArrayView bytes)
{
    return CodePageToUnicode(bytes, 0);
}
inline QByteArray UnicodeToAnsi(QStringView text)
{
    return UnicodeToCodePage(text, 0);
}

// True when the code page can be converted here.
bool IsCodePageSupported(int codePage);
