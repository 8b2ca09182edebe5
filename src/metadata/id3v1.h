#pragma once

// The 128-byte ID3v1 / ID3v1.1 block at the very end of a file:
// "TAG", title 30, artist 30, album 30, year 4, comment 30 (28 plus a zero
// byte and the track number in ID3v1.1), genre number. Text is single-byte
// text in the ANSI code page, padded with zero bytes.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

class TFileStream;

class TID3v1Tag {
public:
    static constexpr int kBlockSize = 128;

    TID3v1Tag() = default;

    // A block was found by the last load.
    bool Ok() const { return ok_; }
    void ClearPresence() { ok_ = false; }
    // A property changed since the last load or save.
    bool Modified() const { return modified_; }
    // True for the plain form, false when the block carries a track number.
    bool v1() const { return v1_; }

    const QString &Title() const { return title_; }
    const QString &Artist() const { return artist_; }
    const QString &Album() const { return album_; }
    const QString &Year() const { return year_; }
    const QString &Comment() const { return comment_; }
    int32_t Track() const { return track_; }
    int32_t GenreID() const { return genreID_; }
    // The genre's name; empty for numbers without one.
    const QString &Genre() const { return genre_; }

    // Each keeps at most the characters that fit its field.
    void SetTitle(const QString &v) { setText(title_, v, 30); }
    void SetArtist(const QString &v) { setText(artist_, v, 30); }
    void SetAlbum(const QString &v) { setText(album_, v, 30); }
    void SetYear(const QString &v) { setText(year_, v, 4); }
    void SetComment(const QString &v) { setText(comment_, v, v1_ ? 30 : 28); }
    // 0 makes the block plain ID3v1 (full 30-byte comment).
    void SetTrack(int32_t v);
    void SetGenreID(int32_t v);

    // Decodes a block; false (Ok false) when it is none.
    bool Load(QByteArrayView block);
    // Reads the last 128 bytes of the file.
    bool LoadFromStream(const TFileStream &stream);

    // Encodes the properties into a 128-byte block.
    QByteArray Save();
    // Overwrites the file's block, or appends one. False when the file cannot
    // be written; it is then unchanged.
    bool SaveToFile(const QString &fileName);
    // Cuts the block off the file. True when the file has no block afterwards.
    bool DeleteFromFile(const QString &fileName);

    // True when the 128 bytes are an ID3v1 block and not the end of an APE
    // tag footer that happens to show "TAG" there.
    static bool IsBlock(QByteArrayView block);

private:
    void setText(QString &field, const QString &v, int maxChars);

    bool ok_ = false;
    bool modified_ = false;
    bool v1_ = true;
    QString title_;
    QString artist_;
    QString album_;
    QString year_;
    QString comment_;
    int32_t track_ = 0;
    int32_t genreID_ = 0;
    QString genre_;
};
