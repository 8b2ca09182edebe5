#pragma once

// Single-byte ("ANSI") and other legacy code pages. Linux has no system ANSI
// code page, so code page 0 stands for the AnsiCodePage setting
// (Windows-1252 by default). Conversion never throws; a character the code
// page lacks becomes "?". Safe on any thread.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The AnsiCodePage setting, 1252 when none is set.
int AnsiCodePage();

// The value the settings hold for it (0: none set). It lives here, in one
// atomic, and not in the settings object, because the tag readers convert
// text on the scan and save threads while the main thread may change it.
int AnsiCodePageSetting();
void SetAnsiCodePageSetting(int codePage);

// The settings' field for it: reads and writes the atomic above.
class TAnsiCodePageSetting {
public:
    TAnsiCodePageSetting &operator=(int codePage)
    {
        SetAnsiCodePageSetting(codePage);
        return *this;
    }
    operator int() const { return AnsiCodePageSetting(); }
};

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
