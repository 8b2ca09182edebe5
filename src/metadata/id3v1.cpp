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
    if (block.size() < kBlockSize || !block.startsWith("TAG")) {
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
    ok_ = false;
    modified_ = false;
    if (!IsBlock(block)) {
        return false;
    }
    ok_ = true;
    const char *b = block.data();
    title_ = decodeField(QByteArrayView(b + 3, 30));
    artist_ = decodeField(QByteArrayView(b + 33, 30));
    album_ = decodeField(QByteArrayView(b + 63, 30));
    year_ = decodeField(QByteArrayView(b + 93, 4));
    if (b[125] != 0 || b[126] == 0) {
        v1_ = true;
        track_ = 0;
        comment_ = decodeField(QByteArrayView(b + 97, 30));
    } else {
        v1_ = false;
        track_ = uint8_t(b[126]);
        comment_ = decodeField(QByteArrayView(b + 97, 28));
    }
    genreID_ = uint8_t(b[127]);
    genre_ = GenreName(genreID_);
    return true;
}

bool TID3v1Tag::LoadFromStream(const TFileStream &stream)
{
    ok_ = false;
    char block[kBlockSize];
    // A block inside the ID3v2 tag at the start is that tag's bytes.
    if (stream.size() < kBlockSize || stream.size() - kBlockSize < ID3v2PrefixEnd(stream) ||
        !stream.readInto(stream.size() - kBlockSize, kBlockSize, block)) {
        return false;
    }
    return Load(QByteArrayView(block, kBlockSize));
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
        modified_ = true;
    }
}

void TID3v1Tag::SetTrack(int32_t v)
{
    if (v == track_) {
        return;
    }
    track_ = v;
    v1_ = (v == 0);
    modified_ = true;
}

void TID3v1Tag::SetGenreID(int32_t v)
{
    if (v == genreID_) {
        return;
    }
    genreID_ = v;
    genre_ = GenreName(v);
    modified_ = true;
}

QByteArray TID3v1Tag::Save()
{
    QByteArray block(kBlockSize, '\0');
    char *b = block.data();
    std::memcpy(b, "TAG", 3);
    putField(b + 3, title_, 30);
    putField(b + 33, artist_, 30);
    putField(b + 63, album_, 30);
    putField(b + 93, year_, 4);
    if (v1_) {
        putField(b + 97, comment_, 30);
    } else {
        putField(b + 97, comment_, 28);
        b[125] = 0;
        b[126] = char(track_ & 0xFF);
    }
    b[127] = char(genreID_ & 0xFF);
    modified_ = false;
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
        replace = size >= kBlockSize && size - kBlockSize >= prefixEnd &&
                  stream.readAt(size - kBlockSize, kBlockSize, last) && IsBlock(last);
    }
    const QByteArray block = Save();
    if (replace) {
        return WriteInPlace(fileName, size - kBlockSize, block);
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
        if (size < kBlockSize || size - kBlockSize < ID3v2PrefixEnd(stream) ||
            !stream.readAt(size - kBlockSize, kBlockSize, last) || !IsBlock(last)) {
            return true;
        }
    }
    return ReplaceTail(fileName, size - kBlockSize, QByteArrayView());
}
