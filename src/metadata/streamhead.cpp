/*
 * Fetches small pieces of a stream by absolute offset and tolerates offsets and lengths that run
 * past its end. ReadStreamAt does the bounded reading; the padded read, the buffered window and
 * the search for the audio start all build on it, so they move the stream's position.
 */
#include "metadata/streamhead.h"

#include <QIODevice>

#include <cmath>
#include <limits>

QByteArray ReadStreamAt(QIODevice &stream, int64_t offset, qsizetype n)
{
    const int64_t size = stream.size();
    if (n <= 0 || offset < 0 || offset >= size) {
        return {};
    }
    if (int64_t(n) > size - offset) {
        n = qsizetype(size - offset);
    }
    if (!stream.seek(offset)) {
        return {};
    }
    QByteArray out = stream.read(n);
    return out;
}

QByteArray ReadStreamPadded(QIODevice &stream, int64_t offset, qsizetype n, qsizetype *got)
{
    QByteArray out = ReadStreamAt(stream, offset, n);
    if (got) {
        *got = out.size();
    }
    if (n > out.size()) {
        out.append(n - out.size(), '\0');
    }
    return out;
}

int64_t RoundStreamValue(double v)
{
    // NaN is the one value that differs from itself.
    if (!(v == v)) {
        return 0;
    }
    // 2^63 is exactly representable; anything at or beyond it is clamped.
    constexpr double limit = 9223372036854775808.0;
    if (v >= limit) {
        return std::numeric_limits<int64_t>::max();
    }
    if (v <= -limit) {
        return std::numeric_limits<int64_t>::min();
    }
    // nearbyint follows the current rounding mode, by default halves to even: 2.5 gives 2 and 3.5
    // gives 4.
    return int64_t(std::nearbyint(v));
}

StreamWindow::StreamWindow(QIODevice &stream, qsizetype window) : stream_(stream), window_(window), size_(stream.size())
{
}

QByteArray StreamWindow::at(int64_t offset, qsizetype n)
{
    if (n <= 0) {
        return {};
    }
    if (offset < 0 || offset >= size_) {
        return QByteArray(n, '\0');
    }
    const bool inside = start_ >= 0 && offset >= start_ && offset + n <= start_ + buf_.size();
    // Once the buffer reaches the end of the stream, a request running past it gains nothing from
    // another read; the missing bytes are zeros.
    const bool bufferReachesEnd = start_ >= 0 && start_ + buf_.size() >= size_;
    if (!inside && !(bufferReachesEnd && offset >= start_)) {
        start_ = offset;
        buf_ = ReadStreamAt(stream_, offset, n > window_ ? n : window_);
    }
    const int64_t rel = offset - start_;
    QByteArray out = buf_.mid(qsizetype(rel), n);
    if (out.size() < n) {
        out.append(n - out.size(), '\0');
    }
    return out;
}

int64_t StreamAudioStart(QIODevice &stream)
{
    const int64_t size = stream.size();
    int64_t offset = 0;
    for (;;) {
        const QByteArray h = ReadStreamAt(stream, offset, 10);
        if (h.size() < 10 || !h.startsWith("ID3")) {
            return offset;
        }
        // Size bytes are taken whole (not masked to seven bits), as written
        // by the tag reader that finds the same audio start.
        int64_t tag = 10;
        // Size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so the tag takes 267 bytes with its
        // header. Each round advances by at least 10, so the loop ends.
        tag += (int64_t(uint8_t(h[6])) << 21) | (int64_t(uint8_t(h[7])) << 14) | (int64_t(uint8_t(h[8])) << 7) |
               int64_t(uint8_t(h[9]));
        if (uint8_t(h[5]) & 0x10) {
            tag += 10;
        }
        offset += tag;
        if (offset >= size) {
            return 0;
        }
    }
}
