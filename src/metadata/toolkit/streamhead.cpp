/*
 * Reads bytes at given offsets of an open file and fills whatever the file cannot supply with
 * zeros. One path is a single padded read; the other keeps a buffer between calls and returns to
 * the stream when that buffer cannot serve a request. The file size is taken once, at
 * construction, and the stream must outlive the window.
 */
#include "metadata/toolkit/streamhead.h"

#include <algorithm>
#include <cstring>

QByteArray ReadStreamPadded(const TFileStream &stream, int64_t offset, qsizetype n, qsizetype *got)
{
    QByteArray out = stream.readUpTo(offset, n);
    if (got) {
        *got = out.size();
    }
    if (n > out.size()) {
        out.append(n - out.size(), '\0');
    }
    return out;
}

StreamWindow::StreamWindow(const TFileStream &stream, qsizetype window)
    : stream_(stream), window_(window), size_(stream.size())
{
}

QByteArray StreamWindow::at(int64_t offset, qsizetype n)
{
    if (n <= 0) {
        return {};
    }
    QByteArray out(n, Qt::Uninitialized);
    read(offset, n, out.data());
    return out;
}

void StreamWindow::read(int64_t offset, qsizetype n, char *out)
{
    if (n <= 0) {
        return;
    }
    if (offset < 0 || offset >= size_) {
        std::memset(out, 0, size_t(n));
        return;
    }
    const bool inside = start_ >= 0 && offset >= start_ && offset + n <= start_ + buf_.size();
    // A buffer that already reaches the end of the file serves every later
    // offset, padded with zeros.
    const bool tail = start_ >= 0 && start_ + buf_.size() >= size_ && offset >= start_;
    if (!inside && !tail) {
        start_ = offset;
        buf_ = stream_.readUpTo(offset, n > window_ ? n : window_);
    }
    const int64_t pos = offset - start_;
    // With 10 bytes left in the buffer and 22 asked for, 10 are copied and the other 12 zeroed.
    const qsizetype have = qsizetype(std::clamp<int64_t>(buf_.size() - pos, 0, n));
    if (have > 0) {
        std::memcpy(out, buf_.constData() + pos, size_t(have));
    }
    std::memset(out + have, 0, size_t(n - have));
}
