/*
 * Converts between bytes in a numbered code page and UTF-16. Page 1252 goes through a table of its
 * own; other pages go through ICU converters, which are opened on first use and cached per thread.
 * Each public call first turns page 0 into the current setting, then picks the route. The 1252
 * table is also the way out when a page has no converter or ICU reports an error, so a conversion
 * gives a result in those cases too. Text for page 1258 takes an extra pass that splits letters
 * before ICU sees it.
 */
#include "metadata/toolkit/codepage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <array>
#include <atomic>
#include <bit>
#include <map>
#include <memory>

namespace {

// Windows-1252 as Windows converts it: every byte maps, the five holes of the
// 0x80-0x9F range (0x81, 0x8D, 0x8F, 0x90, 0x9D) to the C1 control of the
// same number.
constexpr std::array<char16_t, 32> k1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// One byte gives one UTF-16 unit, so the output size is known beforehand. Only 0x80-0x9F needs the
// table: 0x80 is index 0 and gives U+20AC, while 0xE9 lies outside it and becomes U+00E9
// unchanged.
QString decode1252(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uint8_t b = uint8_t(bytes[i]);
        d[i] = (b >= 0x80 && b < 0xA0) ? QChar(k1252High[b - 0x80]) : QChar(char16_t(b));
    }
    return out;
}

QByteArray encode1252(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.append(char(c));
            continue;
        }
        char mapped = '?';
        // The table is searched backwards, from character to index: U+2019 stands at index 18,
        // giving byte 0x92. The C1 controls in the table return to their own bytes in the same
        // way.
        for (int k = 0; k < 32; ++k) {
            if (k1252High[size_t(k)] == c) {
                mapped = char(0x80 + k);
                break;
            }
        }
        // Surrogates are not in the table, so mapped is still "?" here. A lone surrogate also
        // yields one "?", as nothing is skipped for it.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i; // one "?" for the whole character
        }
        out.append(mapped);
    }
    return out;
}

// Null means the page has no converter here. 1252 is absent because the callers handle it before
// they ask for a converter.
const char *icuName(int cp)
{
    switch (cp) {
    case 874:
        return "windows-874-2000";
    case 932:
        return "ibm-943_P15A-2003";
    case 936:
        return "windows-936-2000";
    case 949:
        return "windows-949-2000";
    case 950:
        return "windows-950-2000";
    case 1250:
        return "windows-1250";
    case 1251:
        return "windows-1251";
    case 1253:
        return "windows-1253";
    case 1254:
        return "windows-1254";
    case 1255:
        return "windows-1255";
    case 1256:
        return "windows-1256";
    case 1257:
        return "windows-1257";
    case 1258:
        return "windows-1258";
    case 437:
        return "ibm-437_P100-1995";
    case 850:
        return "ibm-850_P100-1995";
    case 866:
        return "ibm-866_P100-1995";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 28591:
        return "ISO-8859-1";
    case 28592:
        return "ISO-8859-2";
    case 28595:
        return "ISO-8859-5";
    case 65001:
        return "UTF-8";
    default:
        return nullptr;
    }
}

// Lets the cache own its converters: they are closed when the thread's map is destroyed.
// unique_ptr does not call this for a null entry.
struct ConverterCloser {
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Converters are not thread-safe: each thread keeps its own.
UConverter *converterFor(int cp)
{
    thread_local std::map<int, Converter> cache;
    auto it = cache.find(cp);
    if (it != cache.end()) {
        return it->second.get();
    }
    const char *name = icuName(cp);
    UConverter *conv = nullptr;
    if (name != nullptr) {
        UErrorCode err = U_ZERO_ERROR;
        conv = ucnv_open(name, &err);
        if (U_FAILURE(err)) {
            conv = nullptr;
        } else {
            UErrorCode e2 = U_ZERO_ERROR;
            // Without this ICU would write the converter's own substitution character, often the
            // control byte 0x1A, for a character the page lacks.
            ucnv_setSubstChars(conv, "?", 1, &e2);
            // Never a best-fit lookalike: an unmapped character is "?".
            ucnv_setFallback(conv, false);
        }
    }
    // A null result is cached as well, so an unknown page or a failed open is not tried again on
    // this thread. The map keeps ownership; callers must not close the pointer.
    cache.emplace(cp, Converter(conv));
    return conv;
}

// Vietnamese text is almost always typed with precomposed letters, but the
// Vietnamese code page holds the tone marks only as combining characters. The
// converter splits a letter with one mark itself, not one with two (o with
// circumflex and dot below), which would be written as "?". Such a letter is
// split into its canonical parts and recomposed as far as the code page has
// the result: o-circumflex + dot below.
QString splitToneMarks(QStringView text, UConverter *conv)
{
    // Every character the page can hold, found by decoding all 256 byte values once per thread. It
    // is filled from the first converter passed in and never rebuilt, so this function must be
    // called for one code page only.
    thread_local QString repertoire;
    if (repertoire.isEmpty()) {
        char all[256];
        for (int i = 0; i < 256; ++i) {
            all[i] = char(i);
        }
        QString decoded(512, Qt::Uninitialized);
        UErrorCode err = U_ZERO_ERROR;
        ucnv_reset(conv);
        const int32_t n =
            ucnv_toUChars(conv, reinterpret_cast<UChar *>(decoded.data()), int32_t(decoded.size()), all, 256, &err);
        if (U_FAILURE(err) || n < 0) {
            // The repertoire stays empty after a failure, so the next call tries again; this text
            // goes on unsplit.
            return text.toString();
        }
        decoded.truncate(n);
        repertoire = decoded;
    }
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Surrogates are copied one by one, which keeps pairs intact for the converter.
        if (c.unicode() < 0x80 || c.isSurrogate() || repertoire.contains(c)) {
            out += c;
            continue;
        }
        // A base letter and up to three marks: try the largest set of marks
        // that composes with the base into a letter of the code page.
        const QString parts = QString(c).normalized(QString::NormalizationForm_D);
        const qsizetype marks = parts.size() - 1;
        bool done = false;
        if (marks >= 1 && marks <= 3) {
            // Each bit of a set stands for one mark: set means it joins the base, clear means it
            // stays separate. For U+1ED9 the parts are o, dot below, circumflex, and full is 3.
            // Set 3 composes to U+1ED9 itself, which the page lacks. With one mark wanted, set 2
            // joins the circumflex: o-circumflex is in the page and so is the dot below, so these
            // two are written.
            const unsigned full = (1u << marks) - 1;
            for (int want = int(marks); want >= 0 && !done; --want) {
                for (unsigned set = full;; --set) {
                    if (std::popcount(set) == want) {
                        QString head(parts[0]);
                        QString rest;
                        for (qsizetype m = 0; m < marks; ++m) {
                            ((set >> m) & 1u ? head : rest) += parts[m + 1];
                        }
                        head = head.normalized(QString::NormalizationForm_C);
                        // A head longer than one unit means that a mark did not compose with the
                        // base, so the set is rejected.
                        bool fits = head.size() == 1 && repertoire.contains(head[0]);
                        for (const QChar r : rest) {
                            fits = fits && repertoire.contains(r);
                        }
                        if (fits) {
                            out += head;
                            out += rest;
                            done = true;
                            break;
                        }
                    }
                    // The set is unsigned: counting down past 0 would wrap round and the loop
                    // would not end.
                    if (set == 0) {
                        break;
                    }
                }
            }
        }
        // No split fits, or the character has no parts: it goes on as it is and the converter
        // decides.
        if (!done) {
            out += c;
        }
    }
    return out;
}

int effective(int cp)
{
    return cp == 0 ? AnsiCodePage() : cp;
}

} // namespace

namespace {

// Relaxed order is enough, as no other data is published along with this number.
std::atomic<int> ansiCodePageSetting{1252};

} // namespace

int AnsiCodePageSetting()
{
    return ansiCodePageSetting.load(std::memory_order_relaxed);
}

void SetAnsiCodePageSetting(int codePage)
{
    ansiCodePageSetting.store(codePage, std::memory_order_relaxed);
}

int AnsiCodePage()
{
    const int cp = AnsiCodePageSetting();
    // Zero and negative settings both mean the default.
    return cp > 0 ? cp : 1252;
}

bool IsCodePageSupported(int codePage)
{
    const int cp = effective(codePage);
    // Asking about a page other than 1252 opens its converter, which then stays cached for this
    // thread's later conversions.
    return cp == 1252 || converterFor(cp) != nullptr;
}

QString CodePageToUnicode(QByteArrayView bytes, int codePage)
{
    const int cp = effective(codePage);
    if (bytes.isEmpty()) {
        return {};
    }
    if (cp == 1252) {
        return decode1252(bytes);
    }
    UConverter *conv = converterFor(cp);
    if (conv == nullptr) {
        return decode1252(bytes);
    }
    ucnv_reset(conv);
    // If ICU needed more room than this, it would report an overflow as a failure, and the bytes
    // would be decoded as 1252 below.
    QString out(bytes.size() * 2 + 4, Qt::Uninitialized);
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
                                    bytes.data(), int32_t(bytes.size()), &err);
    if (U_FAILURE(err) || n < 0) {
        return decode1252(bytes);
    }
    out.truncate(n);
    return out;
}

QByteArray UnicodeToCodePage(QStringView text, int codePage)
{
    const int cp = effective(codePage);
    if (text.isEmpty()) {
        return {};
    }
    if (cp == 1252) {
        return encode1252(text);
    }
    UConverter *conv = converterFor(cp);
    if (conv == nullptr) {
        return encode1252(text);
    }
    // Declared outside the branch because text becomes a view of it and is read until the end of
    // the function.
    QString split;
    if (cp == 1258) {
        split = splitToneMarks(text, conv);
        text = split;
    }
    ucnv_reset(conv);
    QByteArray out(text.size() * 4 + 8, Qt::Uninitialized);
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(conv, out.data(), int32_t(out.size()),
                                      reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &err);
    if (U_FAILURE(err) || n < 0) {
        return encode1252(text);
    }
    out.truncate(n);
    return out;
}
