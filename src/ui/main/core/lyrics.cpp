/*
 * Reads, writes and imports lyrics kept in text files. Reading detects the encoding and reduces
 * line breaks to a single line feed; writing turns them into CRLF and keeps the detected Unicode
 * form. ImportLyricsInto joins the steps for one media file: it reads the record, derives the text
 * file's name from a pattern, decodes that file and saves the text in the record.
 */
#include "ui/main/core/lyrics.h"

#include "metadata/bridge/bridge.h"
#include "metadata/toolkit/codepage.h"
#include "script/filefunc.h"
#include "ui/main/core/patternname.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

QString NormaliseLineBreaks(QString text)
{
    // Pairs must go first; otherwise the CR of a CRLF would become a line feed of its own and
    // double the break.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

bool Decode(QStringConverter::Encoding enc, QByteArrayView bytes, QString *out)
{
    // Stateless makes a sequence cut off at the end of the data count as an error instead of
    // waiting for more bytes. The error flag means something only after the decoding above it has
    // run.
    QStringDecoder decoder(enc, QStringConverter::Flag::Stateless);
    *out = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

TLyricsText DecodeLyricsText(const QByteArray &bytes)
{
    TLyricsText r;
    r.ok = true;
    const QByteArrayView v(bytes);
    QString text;
    // A byte-order mark settles the encoding, so the decoder's verdict is ignored in these three
    // branches: damaged bytes do not send the file to the code page. An empty file or plain ASCII
    // ends up as Utf8.
    if (v.startsWith("\xEF\xBB\xBF")) {
        r.encoding = TTextEncoding::Utf8Bom;
        Decode(QStringConverter::Utf8, v.sliced(3), &text);
    } else if (v.startsWith("\xFF\xFE")) {
        r.encoding = TTextEncoding::Utf16LE;
        Decode(QStringConverter::Utf16LE, v.sliced(2), &text);
    } else if (v.startsWith("\xFE\xFF")) {
        r.encoding = TTextEncoding::Utf16BE;
        Decode(QStringConverter::Utf16BE, v.sliced(2), &text);
    } else if (Decode(QStringConverter::Utf8, v, &text)) {
        // Strict: any invalid sequence means the file is not UTF-8.
        r.encoding = TTextEncoding::Utf8;
    } else {
        r.encoding = TTextEncoding::CodePage;
        text = AnsiToUnicode(v);
    }
    r.text = NormaliseLineBreaks(text);
    return r;
}

TLyricsText ReadLyricsFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly) || f.size() > MaxLyricsFileBytes) {
        return {};
    }
    const QByteArray bytes = f.readAll();
    // A read that broke off midway is dropped whole, so partial lyrics are not passed on.
    if (f.error() != QFileDevice::NoError) {
        return {};
    }
    return DecodeLyricsText(bytes);
}

QByteArray EncodeLyricsText(const QString &text, TTextEncoding loaded)
{
    // Reducing the breaks first keeps an existing CRLF from turning into CR CR LF in the next
    // step.
    QString body = NormaliseLineBreaks(text);
    body.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    QByteArray out;
    QStringConverter::Encoding enc = QStringConverter::Utf8;
    switch (loaded) {
    case TTextEncoding::Utf8Bom:
        out = QByteArray("\xEF\xBB\xBF");
        break;
    case TTextEncoding::Utf16LE:
        out = QByteArray("\xFF\xFE");
        enc = QStringConverter::Utf16LE;
        break;
    case TTextEncoding::Utf16BE:
        out = QByteArray("\xFE\xFF");
        enc = QStringConverter::Utf16BE;
        break;
    // Text that came from a code page is written as UTF-8 without a mark, so characters outside
    // that code page survive.
    case TTextEncoding::Utf8:
    case TTextEncoding::CodePage:
        break;
    }
    QStringEncoder encoder(enc, QStringConverter::Flag::Stateless);
    out += QByteArray(encoder.encode(body));
    return out;
}

bool WriteLyricsFile(const QString &fileName, const QString &text, TTextEncoding loaded)
{
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The result of the write need not be tested: QSaveFile remembers the error, and commit then
    // returns false and leaves the old file in place.
    f.write(EncodeLyricsText(text, loaded));
    return f.commit();
}

QString LyricsSaveName(TMetaData &record)
{
    return SanitizeFileName(ExpandNamePattern(QStringLiteral("%track% %title%"), record), true) +
           QStringLiteral(".txt");
}

QString LyricsFileFor(const QString &pattern, TMetaData &record)
{
    return PatternFileName(pattern, record, QStringLiteral(".txt"));
}

TBatchResult ImportLyricsInto(const QString &fileName, const QString &pattern, TMetaDataList *undo)
{
    std::unique_ptr<TMetaData> f = ReadMetaData(fileName, true);
    if (!f) {
        return TBatchResult::Skipped;
    }
    const QString source = LyricsFileFor(pattern, *f);
    // A song without a matching text file is skipped and not counted as a failure; Failed is kept
    // for a save that did not work.
    if (source.isEmpty() || !QFileInfo(source).isFile()) {
        return TBatchResult::Skipped;
    }
    const TLyricsText lyrics = ReadLyricsFile(source);
    if (!lyrics.ok) {
        // An unreadable text file is passed over; the import goes on.
        return TBatchResult::Skipped;
    }
    // An empty text file is not skipped: it decodes successfully, and its empty text is set like
    // any other.
    f->SetValue(QStringLiteral("LYRICS"), lyrics.text);
    return SaveMetaData(fileName, *f, false, true, true, undo) ? TBatchResult::Written : TBatchResult::Failed;
}
