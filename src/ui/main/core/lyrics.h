#pragma once

// Lyrics text files: reading one into the editor's LYRICS (by its byte-order
// mark, else strict UTF-8, else the AnsiCodePage setting), saving the memo
// back in the Unicode encoding it came in (else UTF-8, so no character is
// lost to a single-byte code page), and the batch import that fills LYRICS
// of many files from text files named by a pattern.

#include "metadata/metadata.h"
#include "ui/main/core/batchrun.h"

#include <QByteArray>
#include <QString>

enum class TTextEncoding {
    Utf8,     // UTF-8 without a byte-order mark
    Utf8Bom,  // UTF-8 with one
    Utf16LE,  // with its mark
    Utf16BE,  // with its mark
    CodePage, // not UTF-8: the AnsiCodePage setting
};

struct TLyricsText {
    bool ok = false; // false: the file could not be read
    QString text;    // lines joined by LF
    TTextEncoding encoding = TTextEncoding::Utf8;
};

// Text files larger than this are not lyrics; they are refused.
inline constexpr qint64 MaxLyricsFileBytes = 16 * 1024 * 1024;

TLyricsText DecodeLyricsText(const QByteArray &bytes);
TLyricsText ReadLyricsFile(const QString &fileName);
// The bytes of Text in the encoding it was loaded with (a Unicode one keeps
// its mark), UTF-8 without a mark when it came from a code page; lines end
// in CR LF.
QByteArray EncodeLyricsText(const QString &text, TTextEncoding loaded);
bool WriteLyricsFile(const QString &fileName, const QString &text, TTextEncoding loaded);

// The name proposed for saving the memo: "%track% %title%" made one safe file
// name, plus ".txt".
QString LyricsSaveName(TMetaData &record);

// The lyrics file of an audio file for the import's pattern: a relative
// name in the audio file's folder, ".txt" added when it has no extension.
QString LyricsFileFor(const QString &pattern, TMetaData &record);

// One file of the batch import: Skipped when no lyrics file exists or it
// cannot be read (the import goes on), else Written or Failed by the save.
TBatchResult ImportLyricsInto(const QString &fileName, const QString &pattern, TMetaDataList *undo = nullptr);
