#include "metadata/id3v1.h"

#include "metadata/genres.h"
#include "metadata/id3v2prefix.h"
#include "metadata/toolkit/codepage.h"
#include "metadata/toolkit/filestream.h"
#include "metadata/toolkit/safefile.h"
#include "metadata/toolkit/text.h"

#include <algorithm>
#include <cstring>

namespace {

// The field's bytes up to the first zero byte, without trailing blanks and
// control characters.
QString decodeField(QByteArrayView bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0) {
        bytes = bytes.first(nul);
    }
    return AnsiToUnicode(TrimTrailingBlanksAndControls(bytes));
}

void putField(char *dest, const QString &text, int length)
{
    const QByteArray b = UnicodeToAnsi(text);
    std::memcpy(dest, b.constData(), size_t(std::min<qsizetype>(b.size(), length)));
}

} // namespace

bool TID3v1Tag::IsBlock(QByteArrayView block)
{
    if (block.size() < BlockSize || !block.startsWith("TAG")) {
        return false;
    }
    // An APE footer at the end of the file puts "APETAGEX" and the low byte
    // of version 2000 where the comment lies; seen from byte 97 that reads
    // "PETAGEX\xD0".
    QByteArrayView comment = block.sliced(97, 30);
    const qsizetype nul = comment.indexOf('\0');
    if (nul >= 0) {
        comment = comment.first(nul);
    }
    // (No zero byte is left to trim after the cut at the first.)
    return TrimTrailingBlanksAndControls(comment) != QByteArrayView("PETAGEX\xD0", 8);
}

bool TID3v1Tag::Load(QByteArrayView block)
{
    Ok_ = false;
    Modified_ = false;
    if (!IsBlock(block)) {
        return false;
    }
    Ok_ = true;
    const char *b = block.data();
    Title_ = decodeField(QByteArrayView(b + 3, 30));
    Artist_ = decodeField(QByteArrayView(b + 33, 30));
    Album_ = decodeField(QByteArrayView(b + 63, 30));
    Year_ = decodeField(QByteArrayView(b + 93, 4));
    if (b[125] != 0 || b[126] == 0) {
        v1_ = true;
        Track_ = 0;
        Comment_ = decodeField(QByteArrayView(b + 97, 30));
    } else {
        v1_ = false;
        Track_ = uint8_t(b[126]);
        Comment_ = decodeField(QByteArrayView(b + 97, 28));
    }
    GenreID_ = uint8_t(b[127]);
    Genre_ = GenreName(GenreID_);
    return true;
}

bool TID3v1Tag::LoadFromStream(const TFileStream &stream)
{
    Ok_ = false;
    QByteArray block;
    // A block inside the ID3v2 tag at the start is that tag's bytes.
    if (stream.size() < BlockSize || stream.size() - BlockSize < ID3v2PrefixEnd(stream) ||
        !stream.readAt(stream.size() - BlockSize, BlockSize, block)) {
        return false;
    }
    return Load(block);
}

void TID3v1Tag::setText(QString &field, const QString &v, int maxChars)
{
    // Counted in characters, as the block stores one byte for each: a
    // character outside the BMP (two UTF-16 units) is one "?" there.
    qsizetype units = 0;
    for (int n = 0; n < maxChars && units < v.size(); ++n) {
        units += (v[units].isHighSurrogate() && units + 1 < v.size() && v[units + 1].isLowSurrogate()) ? 2 : 1;
    }
    const QString s = v.left(units);
    if (s != field) {
        field = s;
        Modified_ = true;
    }
}

void TID3v1Tag::SetTrack(int32_t v)
{
    if (v == Track_) {
        return;
    }
    Track_ = v;
    v1_ = (v == 0);
    Modified_ = true;
}

void TID3v1Tag::SetGenreID(int32_t v)
{
    if (v == GenreID_) {
        return;
    }
    GenreID_ = v;
    Genre_ = GenreName(v);
    Modified_ = true;
}

QByteArray TID3v1Tag::Save()
{
    QByteArray block(BlockSize, '\0');
    char *b = block.data();
    std::memcpy(b, "TAG", 3);
    putField(b + 3, Title_, 30);
    putField(b + 33, Artist_, 30);
    putField(b + 63, Album_, 30);
    putField(b + 93, Year_, 4);
    if (v1_) {
        putField(b + 97, Comment_, 30);
    } else {
        putField(b + 97, Comment_, 28);
        b[125] = 0;
        b[126] = char(Track_ & 0xFF);
    }
    b[127] = char(GenreID_ & 0xFF);
    Modified_ = false;
    return block;
}

bool TID3v1Tag::SaveToFile(const QString &fileName)
{
    int64_t size = 0;
    bool replace = false;
    {
        TFileStream stream;
        if (!stream.open(fileName)) {
            return false;
        }
        size = stream.size();
        bool cut = false;
        const int64_t prefixEnd = ID3v2PrefixEnd(stream, &cut);
        if (cut) {
            return false; // a block added here could fall inside the leading ID3v2 tag
        }
        QByteArray last;
        replace = size >= BlockSize && size - BlockSize >= prefixEnd &&
                  stream.readAt(size - BlockSize, BlockSize, last) && IsBlock(last);
    }
    const QByteArray block = Save();
    if (replace) {
        return WriteInPlace(fileName, size - BlockSize, block);
    }
    return ReplaceTail(fileName, size, block);
}

bool TID3v1Tag::DeleteFromFile(const QString &fileName)
{
    int64_t size = 0;
    {
        TFileStream stream;
        if (!stream.open(fileName)) {
            return false;
        }
        size = stream.size();
        QByteArray last;
        if (size < BlockSize || size - BlockSize < ID3v2PrefixEnd(stream) ||
            !stream.readAt(size - BlockSize, BlockSize, last) || !IsBlock(last)) {
            return true;
        }
    }
    return ReplaceTail(fileName, size - BlockSize, QByteArrayView());
}
