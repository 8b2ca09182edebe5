#include "metadata/toolkit/streamhead.h"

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
    if (offset < 0 || offset >= size_) {
        return QByteArray(n, '\0');
    }
    const bool inside = start_ >= 0 && offset >= start_ && offset + n <= start_ + buf_.size();
    // A buffer that already reaches the end of the file serves every later
    // offset, padded with zeros.
    const bool tail = start_ >= 0 && start_ + buf_.size() >= size_ && offset >= start_;
    if (!inside && !tail) {
        start_ = offset;
        buf_ = stream_.readUpTo(offset, n > window_ ? n : window_);
    }
    QByteArray out = buf_.mid(qsizetype(offset - start_), n);
    if (out.size() < n) {
        out.append(n - out.size(), '\0');
    }
    return out;
}
