/*
 * Reads and writes integers and byte runs in a stated byte order, so parsers need not care about
 * the host's own. ByteReader walks a borrowed buffer: its typed reads go through le() and be(),
 * which check the room left, build the value byte by byte and advance the position. ByteWriter
 * appends the same encodings to a QByteArray it refers to. The free get and put functions work on
 * raw pointers, have no length check and leave the range to the caller.
 */
#pragma once

// Bounded byte views for the parsers. A ByteReader never reads past its end:
// a read that would is refused, returns 0 (or an empty view) and clears ok(),
// so a length taken from a file can never be trusted by accident.

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <cstring>

// Owns no data, so the buffer must outlive the reader and the views it hands out. Once ok_ is
// false nothing sets it back, so a parser can do a run of reads and test ok() once at the end.
class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const char *data, qsizetype size) : data_(data), size_(size < 0 ? 0 : size) {}
    explicit ByteReader(QByteArrayView v) : data_(v.data()), size_(v.size()) {}
    explicit ByteReader(const QByteArray &a) : data_(a.constData()), size_(a.size()) {}

    qsizetype size() const { return size_; }
    qsizetype pos() const { return pos_; }
    qsizetype remaining() const { return size_ - pos_; }
    bool atEnd() const { return pos_ >= size_; }
    bool ok() const { return ok_; }
    // Comparing with remaining() instead of adding n to pos_ keeps a huge n from overflowing; a
    // negative n is refused as well.
    bool has(qsizetype n) const { return n >= 0 && n <= remaining(); }
    const char *data() const { return data_; }
    const char *current() const { return data_ + pos_; }

    // Moves to an absolute position; a position past the end fails.
    bool seek(qsizetype p)
    {
        // A position equal to size_ is valid and means at the end. A refused seek leaves pos_
        // where it was, unlike a refused read, which moves it to the end.
        if (p < 0 || p > size_) {
            ok_ = false;
            return false;
        }
        pos_ = p;
        return true;
    }
    bool skip(qsizetype n)
    {
        if (!has(n)) {
            ok_ = false;
            // Going to the end makes later reads of one byte or more fail too, and lets a loop on
            // atEnd() finish.
            pos_ = size_;
            return false;
        }
        pos_ += n;
        return true;
    }

    // The next n bytes as a view; empty (and ok() false) when fewer remain.
    QByteArrayView bytes(qsizetype n)
    {
        if (!has(n)) {
            ok_ = false;
            pos_ = size_;
            return {};
        }
        QByteArrayView v(data_ + pos_, n);
        pos_ += n;
        return v;
    }
    QByteArray copy(qsizetype n) { return bytes(n).toByteArray(); }
    // A sub-reader over the next n bytes.
    ByteReader sub(qsizetype n)
    {
        // If fewer than n bytes remain, both readers end up with ok() false: this one through
        // bytes(), the new one through the size check below.
        QByteArrayView v = bytes(n);
        ByteReader r(v);
        if (v.size() != n) {
            r.ok_ = false;
        }
        return r;
    }
    QByteArrayView rest() { return bytes(remaining()); }
    bool startsWith(QByteArrayView magic) const
    {
        // Only a peek: neither the position nor ok() changes, even when too few bytes are left.
        return has(magic.size()) && std::memcmp(data_ + pos_, magic.data(), size_t(magic.size())) == 0;
    }

    uint8_t u8() { return uint8_t(le(1)); }
    uint16_t u16le() { return uint16_t(le(2)); }
    uint16_t u16be() { return uint16_t(be(2)); }
    uint32_t u24le() { return uint32_t(le(3)); }
    uint32_t u24be() { return uint32_t(be(3)); }
    uint32_t u32le() { return uint32_t(le(4)); }
    uint32_t u32be() { return uint32_t(be(4)); }
    uint64_t u64le() { return le(8); }
    uint64_t u64be() { return be(8); }
    // 28-bit "syncsafe" integer: four bytes of seven bits each.
    uint32_t syncsafe32()
    {
        if (!has(4)) {
            ok_ = false;
            pos_ = size_;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            // The top bit of each byte is masked off, not checked: 00 00 02 01 gives (2 << 7) | 1
            // = 257.
            v = (v << 7) | (uint8_t(data_[pos_ + i]) & 0x7F);
        }
        pos_ += 4;
        return v;
    }

private:
    uint64_t le(int n)
    {
        if (!has(n)) {
            ok_ = false;
            pos_ = size_;
            return 0;
        }
        uint64_t v = 0;
        // Starts at the last byte, the most significant one: 34 12 gives 0x12, then 0x1234.
        for (int i = n - 1; i >= 0; --i) {
            v = (v << 8) | uint8_t(data_[pos_ + i]);
        }
        pos_ += n;
        return v;
    }
    uint64_t be(int n)
    {
        if (!has(n)) {
            ok_ = false;
            pos_ = size_;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) {
            v = (v << 8) | uint8_t(data_[pos_ + i]);
        }
        pos_ += n;
        return v;
    }

    const char *data_ = nullptr;
    qsizetype size_ = 0;
    qsizetype pos_ = 0;
    bool ok_ = true;
};

// Plain endian helpers on a buffer known to be long enough.
inline uint16_t getU16le(const char *p) { return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8); }
inline uint16_t getU16be(const char *p) { return uint16_t(uint8_t(p[0]) << 8 | uint8_t(p[1])); }
inline uint32_t getU32le(const char *p)
{
    // Bytes go through uint8_t so that 0x80 and above are not sign-extended, then to 32 bits so
    // that the shift by 24 stays unsigned.
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}
inline uint32_t getU32be(const char *p)
{
    return uint32_t(uint8_t(p[0])) << 24 | uint32_t(uint8_t(p[1])) << 16 | uint32_t(uint8_t(p[2])) << 8 |
           uint32_t(uint8_t(p[3]));
}
inline uint64_t getU64le(const char *p) { return uint64_t(getU32le(p)) | uint64_t(getU32le(p + 4)) << 32; }
inline uint64_t getU64be(const char *p) { return uint64_t(getU32be(p)) << 32 | uint64_t(getU32be(p + 4)); }

// Appends integers in either byte order.
class ByteWriter {
public:
    explicit ByteWriter(QByteArray &out) : out_(out) {}
    void u8(uint8_t v) { out_.append(char(v)); }
    void u16le(uint16_t v) { le(v, 2); }
    void u16be(uint16_t v) { be(v, 2); }
    void u24le(uint32_t v) { le(v, 3); }
    void u24be(uint32_t v) { be(v, 3); }
    void u32le(uint32_t v) { le(v, 4); }
    void u32be(uint32_t v) { be(v, 4); }
    void u64le(uint64_t v) { le(v, 8); }
    void u64be(uint64_t v) { be(v, 8); }
    void syncsafe32(uint32_t v)
    {
        // Writes 28 bits, highest group first, and drops the top four bits of v: 257 becomes 00 00
        // 02 01.
        for (int i = 3; i >= 0; --i) {
            out_.append(char((v >> (7 * i)) & 0x7F));
        }
    }
    void bytes(QByteArrayView v) { out_.append(v.data(), v.size()); }
    void zeros(qsizetype n) { out_.append(n, '\0'); }
    // The length of the whole target array, including what it held before this writer was made.
    qsizetype size() const { return out_.size(); }

private:
    void le(uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i) {
            out_.append(char((v >> (8 * i)) & 0xFF));
        }
    }
    void be(uint64_t v, int n)
    {
        for (int i = n - 1; i >= 0; --i) {
            out_.append(char((v >> (8 * i)) & 0xFF));
        }
    }
    QByteArray &out_;
};

// Patches integers in place; the caller guarantees the range exists.
inline void putU32le(char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = char((v >> (8 * i)) & 0xFF);
    }
}
inline void putU32be(char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        // The highest byte goes first: for 0x01020304, i = 0 shifts by 24 and stores 01.
        p[i] = char((v >> (8 * (3 - i))) & 0xFF);
    }
}
inline void putU64le(char *p, uint64_t v)
{
    for (int i = 0; i < 8; ++i) {
        p[i] = char((v >> (8 * i)) & 0xFF);
    }
}
inline void putU64be(char *p, uint64_t v)
{
    for (int i = 0; i < 8; ++i) {
        p[i] = char((v >> (8 * (7 - i))) & 0xFF);
    }
}
