#pragma once

// Language texts that take values ("%d files", "Version %s is out"). The
// format comes from a file anyone can edit, so it is never handed to a
// printf-style function: a directive this formatter does not know, or one
// without a matching argument, stays in the text as written, and nothing
// the text holds can read past the arguments or write anywhere.

#include <QString>

#include <cstdint>
#include <initializer_list>

class TLanguageStore;

// One argument: an integer or a text.
struct TLangArg {
    TLangArg(int v) : isText(false), number(v) {}
    TLangArg(unsigned v) : isText(false), number(v) {}
    TLangArg(long v) : isText(false), number(v) {}
    TLangArg(long long v) : isText(false), number(v) {}
    TLangArg(unsigned long v) : isText(false), number(int64_t(v)) {}
    TLangArg(const QString &v) : isText(true), text(v) {}
    TLangArg(const char *v) : isText(true), text(QString::fromUtf8(v)) {}

    bool isText;
    int64_t number = 0;
    QString text;
};

// Fills Format's directives from Args, in the manner of the usual format
// strings: "%%" is a percent sign; a directive is "%" [index ":"] ["-"]
// [width] ["." precision] type, with the types d (decimal), u (decimal),
// x (hexadecimal), s (text). An index picks the argument (from 0); without
// one the directives take the arguments in order. A text given to "d" is
// inserted as it is, a number given to "s" is written in decimal. Width and
// precision are capped at 64. Always the C locale.
QString FormatLangText(const QString &format, std::initializer_list<TLangArg> args);

// The text of Key from Store, formatted with Args.
QString LangFormat(const TLanguageStore &store, const QString &key, std::initializer_list<TLangArg> args);
// The same from the program's language.
QString LangFormat(const QString &key, std::initializer_list<TLangArg> args);
