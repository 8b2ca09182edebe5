// Drives the text helpers with arbitrary text: a user's filter expression,
// replacement rule or number pattern is as untrusted as a file's content.
// Layout of an input: one flag byte, then pattern, replacement and subject
// separated by zero bytes (UTF-8, invalid sequences allowed).

#include "metadata/toolkit/codepage.h"
#include "script/settings.h"
#include "script/textutil.h"

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Long inputs (the sample audio files) only make the run slow.
    if (size > 4096) {
        size = 4096;
    }
    if (size == 0) {
        return 0;
    }
    const uint8_t flags = data[0];
    const QByteArray raw(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QList<QByteArray> pieces = raw.split('\0');
    const QString pattern = QString::fromUtf8(pieces.value(0));
    const QString replacement = QString::fromUtf8(pieces.value(1));
    const QString subject = QString::fromUtf8(pieces.value(2));
    const bool cs = (flags & 1) != 0;
    const bool ww = (flags & 2) != 0;

    RegexReplace(pattern, subject, replacement, cs);
    IsValidRegex(pattern);

    const QString number = FormatIntPattern(pattern, int64_t(int8_t(flags)) * 12345, "%.2d");
    check(number.size() <= pattern.size() + 160);

    const QString replaced = ReplaceString(subject, pattern, replacement, cs, ww);
    if (pattern.isEmpty() || replacement == pattern) {
        check(replaced == subject);
    }
    check(UpperCaseKeepLength(subject).size() == subject.size());
    check(LowerCaseKeepLength(subject).size() == subject.size());

    const QString delim = pattern.left(flags % 4);
    const QStringList items = SplitString(subject, delim, int(flags % 5) - 1, ww);
    if (!subject.isEmpty() && !delim.isEmpty() && ww) {
        check(items.join(delim) == subject);
    }
    NthItem(int(flags % 7) + 1, subject, delim);
    NthWord(int(flags % 7), subject, pattern);
    QStringList list;
    SplitToList(pattern.isEmpty() ? QChar(u',') : pattern[0], subject, list);

    QString words = subject;
    CapitalizeWords(words, cs);
    check(words.size() == subject.size());
    QString lines = subject;
    CapitalizeLines(lines);
    check(lines.size() == subject.size());
    UrlEncodeForm(subject);
    MimeTypeFromExt(subject);
    CompareNames(pattern, subject, cs);

    // Windows-1252 maps every byte, so any bytes survive a round trip.
    check(UnicodeToCodePage(CodePageToUnicode(raw, 1252), 1252) == raw);
    const int cp = kConversionCodePages[flags % kConversionCodePages.size()];
    UnicodeToCodePage(CodePageToUnicode(raw, cp), cp);
    UnicodeToCodePage(subject, cp);
    return 0;
}
