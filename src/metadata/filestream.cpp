/*
 * Gives random read access to a regular file or to bytes in memory through the same calls. Opening
 * either source closes the former one and fixes the size that later range checks use. Each read
 * names its own offset, so reads share no file position.
 */
#include "metadata/filestream.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads as much of N bytes as the file holds; the count read, -1 on error.
int64_t preadSome(int fd, char *p, int64_t n, int64_t offset)
{
    int64_t done = 0;
    while (done < n) {
        // One call may return less than asked, so the loop goes on from what is done, with at most
        // 1 GiB requested at a time.
        const ssize_t r = ::pread(fd, p + done, size_t(std::min<int64_t>(n - done, int64_t(1) << 30)),
                                  off_t(offset + done));
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        // The file ended early; the caller gets the shorter count, not an error.
        if (r == 0) {
            break;
        }
        done += r;
    }
    return done;
}

} // namespace

bool TFileStream::open(const QString &path)
{
    close();
    if (path.isEmpty()) {
        return false;
    }
    // Non-blocking, so that a named pipe under an audio name cannot stall a
    // folder scan; anything but a regular file is refused below.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    size_ = int64_t(st.st_size);
    fileName_ = path;
    return true;
}

void TFileStream::openBytes(const QByteArray &data, const QString &name)
{
    close();
    memory_ = true;
    data_ = data;
    size_ = data.size();
    fileName_ = name;
}

void TFileStream::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = -1;
    memory_ = false;
    data_.clear();
    size_ = -1;
    fileName_.clear();
}

bool TFileStream::readAt(int64_t offset, int64_t length, QByteArray &out) const
{
    out.clear();
    // All or nothing: with size 100, offset 92 and length 10 fail because 10 > 8. Subtracting from
    // the size avoids the overflow that offset + length could have.
    if (!isOpen() || offset < 0 || length < 0 || offset > size_ || length > size_ - offset ||
        length > (int64_t(1) << 31)) {
        return false;
    }
    if (memory_) {
        out = data_.mid(qsizetype(offset), qsizetype(length));
        return true;
    }
    out.resize(qsizetype(length));
    // A file that shrank after opening gives a short count here, which fails too.
    if (preadSome(fd_, out.data(), length, offset) != length) {
        out.clear();
        return false;
    }
    return true;
}

QByteArray TFileStream::readUpTo(int64_t offset, int64_t length) const
{
    if (!isOpen() || offset < 0 || length <= 0 || offset >= size_) {
        return {};
    }
    // Cut to what is there: size 100, offset 92 and length 18 give 8 bytes.
    length = std::min<int64_t>({length, size_ - offset, int64_t(1) << 31});
    if (memory_) {
        return data_.mid(qsizetype(offset), qsizetype(length));
    }
    QByteArray out(qsizetype(length), Qt::Uninitialized);
    const int64_t got = preadSome(fd_, out.data(), length, offset);
    // A read error gives an empty array, the same result as an offset at the end.
    out.resize(qsizetype(std::max<int64_t>(got, 0)));
    return out;
}
