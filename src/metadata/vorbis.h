#pragma once

// The Vorbis comment block, shared by Ogg (Vorbis, Opus, Speex) and FLAC:
// a vendor string and an ordered list of "KEY=value" comments in UTF-8.
//
// Layout (integers 32-bit little-endian, no framing bit):
//   vendor length, vendor bytes, comment count,
//   per comment: length, bytes.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>

class ByteReader;
class TEmbeddedArt;

class TVorbisTag {
public:
    TVorbisTag() = default;
    ~TVorbisTag() = default;

    // Removes every comment; the vendor stays.
    void Clear();

    // Appends the comments of a block read from Reader (callers Clear
    // first). Reads stay within the reader: a length or count that runs past
    // its end keeps the comments read so far and returns false.
    bool LoadFromStream(ByteReader &reader);
    // Convenience over a whole buffer.
    bool LoadFromBytes(QByteArrayView block);
    // The same for a block lying inside Owner, which the tag then shares: a
    // comment whose text writes back to the bytes it was read from is
    // written from those bytes while it stays unchanged (a picture comment
    // is most of the block; encoding it anew costs as much as reading it).
    bool LoadFromBytes(const QByteArray &owner, QByteArrayView block);
    // The block as written: vendor, count, comments.
    QByteArray SaveToBytes() const;
    // The same handed to Put(QByteArrayView) piece by piece, the bytes of
    // comments kept as read passed as they lie.
    template <typename Put> void WriteTo(Put &&put) const
    {
        const auto u32 = [&put](uint32_t v) {
            const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
            put(QByteArrayView(b, 4));
        };
        u32(uint32_t(FVendor.size()));
        put(QByteArrayView(FVendor));
        u32(uint32_t(FComments.size()));
        for (qsizetype i = 0; i < FComments.size(); ++i) {
            const QByteArrayView raw = rawOf(i);
            if (!raw.isNull()) {
                u32(uint32_t(raw.size()));
                put(raw);
                continue;
            }
            const QByteArray u = FComments.at(i).toUtf8();
            u32(uint32_t(u.size()));
            put(QByteArrayView(u));
        }
    }

    int Count() const { return int(FComments.size()); }
    // Room for Count more comments (a count read from a file, so bounded).
    void Reserve(qsizetype count);
    // Bytes that SaveToBytes writes.
    int64_t Size() const;
    const QByteArray &Vendor() const { return FVendor; }
    void SetVendor(const QByteArray &vendor) { FVendor = vendor; }
    bool Valid() const { return !FComments.isEmpty(); }
    const QStringList &Comments() const;

    // Index of the first comment whose key matches Key, ignoring the case of
    // ASCII letters; -1 when none.
    int GetIndexOf(QStringView key) const;
    // The text before the first "=" in upper case; the whole comment when it
    // has no "=".
    QString GetKey(int index) const;
    // The text after the first "=".
    QString GetValueI(int index) const;
    QString GetValue(QStringView key) const;
    // A non-empty value replaces the value (key kept as stored), trimmed;
    // an empty value deletes the comment.
    void SetValueI(int index, const QString &value);
    // Replaces the first comment with Key, or appends KEY=value.
    void SetValue(const QString &key, const QString &value);
    void DeleteI(int index);
    // Appends a comment as given (several comments may share a key).
    void AddComment(const QString &comment)
    {
        FComments.append(comment);
        FRaw.append(kNoBytes);
    }

private:
    // Where a comment's bytes lie in FOwner, or kNoBytes.
    struct Span {
        qsizetype at;
        qsizetype size;
    };
    static constexpr Span kNoBytes{-1, 0};
    // Comments from this many bytes up, kept as they are, get their text
    // only when it is asked for.
    static constexpr qsizetype kLazyBytes = 1024;
    const QString &textOf(qsizetype index) const;
    // Whether the key of a comment equals Key as GetIndexOf compares them.
    bool keyIs(int index, QStringView key) const;
    bool load(ByteReader &reader, const char *owned);
    QByteArrayView rawOf(qsizetype index) const
    {
        const Span s = FRaw.at(index);
        return s.at < 0 ? QByteArrayView() : QByteArrayView(FOwner.constData() + s.at, s.size);
    }

    // A null entry: the text of bytes in FRaw not made yet.
    mutable QStringList FComments;
    // One per comment: the bytes it was read from, while its text still
    // writes back to exactly them.
    QList<Span> FRaw;
    QByteArray FOwner;
    QByteArray FVendor;
};

// Where the comments of a block end (the vendor and the comments walked by
// their lengths, the bytes after them not read); -1 when a length runs past
// the block.
qsizetype VorbisCommentsEnd(QByteArrayView block);

// The FLAC PICTURE block body (also the decoded METADATA_BLOCK_PICTURE
// comment): type, MIME, description, width, height, depth, colours, data
// (integers 32-bit big-endian). Every length is checked against the bytes
// present; data bytes past the end of the body are cut to what is there.
bool ParsePictureBlock(QByteArrayView body, TEmbeddedArt &art);
// The fields of a picture block before its data: DataStart is where the data
// begins, DataLen the length the block declares. False when Head is too short.
bool ParsePictureBlockHeader(QByteArrayView head, TEmbeddedArt &art, qsizetype &dataStart, uint32_t &dataLen);
// The body as written, with width to colours left 0.
QByteArray BuildPictureBlock(const TEmbeddedArt &art);

// The base64 METADATA_BLOCK_PICTURE comment value of Ogg files.
bool ParsePictureComment(QStringView base64, TEmbeddedArt &art);
// The same, keeping only the picture's first bytes (TEmbeddedArt::Unread
// counts the rest): only the block's header part is decoded.
bool ParsePictureCommentHead(QStringView base64, TEmbeddedArt &art);
// A bare base64 picture (the legacy COVERART comment) as a scan keeps it: the
// first bytes and the size a whole decode gives. The decoder passes over every
// character outside the alphabet and turns each run of valid ones into bytes
// as it goes, so the valid characters alone fix both.
void Base64PictureHead(QStringView text, TEmbeddedArt &art);
QString BuildPictureComment(const TEmbeddedArt &art);

// The characters of a picture comment that a header-only read decodes.
qsizetype PictureCommentHeadChars();
// The same as ParsePictureCommentHead for a value of Length characters of
// which only the first PictureCommentHeadChars() (Head) and the last four
// (Tail) were read. False, with Art untouched, when these do not prove clean
// base64 whose picture block ends exactly where the value ends: only the
// whole value tells then.
bool ParsePictureCommentEnds(QByteArrayView head, QByteArrayView tail, qsizetype length, TEmbeddedArt &art);
