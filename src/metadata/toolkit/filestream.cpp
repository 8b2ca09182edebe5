#include "metadata/toolkit/filestream.h"

#include "metadata/toolkit/nativename.h"
#include "metadata/toolkit/safefile.h"

#include <QStringEncoder>
#include <QVarLengthArray>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// Reads shorter than this are served from a window of this size.
constexpr int64_t kWindow = 16 * 1024;

int64_t toMs(const struct statx_timestamp &t)
{
    return int64_t(t.tv_sec) * 1000 + int64_t(t.tv_nsec / 1000000);
}

// Reads as much of N bytes as the file holds; the count read, -1 on error.
int64_t preadSome(int fd, char *p, int64_t n, int64_t offset)
{
    int64_t done = 0;
    while (done < n) {
        const ssize_t r =
            ::pread(fd, p + done, size_t(std::min<int64_t>(n - done, int64_t(1) << 30)), off_t(offset + done));
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (r == 0) {
            break;
        }
        done += r;
    }
    return done;
}

// Opens Path read-only, named as QFile::encodeName names it (UTF-8, the
// system's encoding on Linux), the name encoded on the stack: a folder scan
// opens every file. A path that holds the bytes of a name that is not UTF-8
// (a save's view of a link's target, see nativename.h) gets them back.
int openReadOnly(const QString &path)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    QVarLengthArray<char, 1024> name(encoder.requiredSpace(path.size()) + 1);
    *encoder.appendToBuffer(name.data(), path) = '\0';
    if (encoder.hasError()) {
        return ::open(EncodeNativeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    }
    return ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

// Window buffers go back to their thread when a stream closes and serve the
// next file opened there: a folder scan opens thousands of files, and a fresh
// block of 16 KB or more for each costs the allocator a pass over its free
// lists every time. Only buffers nobody else holds are kept, at most one per
// window of a stream.
constexpr size_t kSpareWindows = 4;

std::vector<QByteArray> &spareWindows()
{
    thread_local std::vector<QByteArray> spare;
    return spare;
}

void giveBack(QByteArray &bytes)
{
    std::vector<QByteArray> &spare = spareWindows();
    if (bytes.capacity() > 0 && bytes.isDetached() && bytes.capacity() <= 2 * kWindow && spare.size() < kSpareWindows) {
        bytes.resize(0); // keeps the block
        spare.push_back(std::move(bytes));
    }
    bytes = QByteArray();
}

} // namespace

bool TFileStream::open(const QString &path)
{
    close();
    if (path.isEmpty()) {
        return false;
    }
    std::shared_ptr<TStagedView> staged;
    TStagedView view;
    const bool viaStage = StagedViewOf(path, view);
    if (viaStage) {
        staged = std::make_shared<TStagedView>(std::move(view));
    }
    // Non-blocking, so that a named pipe under an audio name cannot stall a
    // folder scan; anything but a regular file is refused below.
    const int fd = openReadOnly(viaStage ? staged->basePath : path);
    if (fd < 0) {
        return false;
    }
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &st) != 0 ||
        !(st.stx_mask & STATX_TYPE) || !S_ISREG(st.stx_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    size_ = int64_t(st.stx_size);
    if (viaStage) {
        size_ = staged->size;
        staged_ = std::move(staged);
    }
    fileName_ = path;
    mtimeMs_ = (st.stx_mask & STATX_MTIME) ? toMs(st.stx_mtime) : INT64_MIN;
    btimeMs_ = (st.stx_mask & STATX_BTIME) ? toMs(st.stx_btime) : INT64_MIN;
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
    staged_.reset();
    size_ = -1;
    fileName_.clear();
    mtimeMs_ = INT64_MIN;
    btimeMs_ = INT64_MIN;
    for (Window *w : {&head_, &tail_, &moving_[0], &moving_[1]}) {
        giveBack(w->bytes);
        w->start = 0;
    }
    lastMoving_ = 0;
    prefix_ = PrefixMemo();
}

const char *TFileStream::windowed(int64_t offset, int64_t length, int64_t lead) const
{
    for (const Window *w : {&head_, &tail_, &moving_[0], &moving_[1]}) {
        if (w->holds(offset, length)) {
            return w->bytes.constData() + (offset - w->start);
        }
    }
    if (length >= kWindow) {
        return nullptr;
    }
    // A small file is read whole into the head window.
    // Of the two windows in the middle, the one filled longer ago goes: a
    // reader going back to a boundary it looked at (the end of a leading
    // tag after a picture's header) finds it still there.
    Window *w = &moving_[1 - lastMoving_];
    int64_t start = std::max<int64_t>(0, offset - std::clamp<int64_t>(lead, 0, kWindow - length));
    if (offset + length <= kWindow || size_ <= 2 * kWindow) {
        w = &head_;
        start = 0;
    } else if (offset >= size_ - kWindow) {
        w = &tail_;
        start = size_ - kWindow;
    }
    const int64_t want = std::min(size_ - start, size_ <= 2 * kWindow ? size_ : kWindow);
    if (w->bytes.capacity() == 0) {
        std::vector<QByteArray> &spare = spareWindows();
        if (!spare.empty()) {
            w->bytes = std::move(spare.back());
            spare.pop_back();
        }
    }
    w->bytes.resize(qsizetype(want));
    const int64_t got = preadSome(fd_, w->bytes.data(), want, start);
    if (got != want) {
        // The file changed under us: read directly.
        w->bytes.resize(0);
        w->start = 0;
        return nullptr;
    }
    w->start = start;
    if (w == &moving_[0] || w == &moving_[1]) {
        lastMoving_ = int(w - moving_);
    }
    return w->holds(offset, length) ? w->bytes.constData() + (offset - start) : nullptr;
}

bool TFileStream::readAt(int64_t offset, int64_t length, QByteArray &out) const
{
    const bool inPlace = out.isDetached() && out.capacity() > 0;
    if (inPlace) {
        out.resize(0);
    } else {
        out.clear();
    }
    if (!isOpen() || offset < 0 || length < 0 || offset > size_ || length > size_ - offset ||
        length > (int64_t(1) << 31)) {
        return false;
    }
    if (memory_) {
        out = data_.mid(qsizetype(offset), qsizetype(length));
        return true;
    }
    if (staged_) {
        out.resize(qsizetype(length));
        if (!ReadStagedRange(fd_, *staged_, offset, length, out.data())) {
            out.clear();
            return false;
        }
        return true;
    }
    if (const char *p = length > 0 ? windowed(offset, length) : nullptr) {
        if (inPlace) {
            out.resize(qsizetype(length));
            std::memcpy(out.data(), p, size_t(length));
        } else {
            out = QByteArray(p, qsizetype(length));
        }
        return true;
    }
    out.resize(qsizetype(length));
    if (preadSome(fd_, out.data(), length, offset) != length) {
        out.clear();
        return false;
    }
    return true;
}

bool TFileStream::readInto(int64_t offset, int64_t length, char *out) const
{
    return readRange(offset, length, out, true);
}

bool TFileStream::readDirect(int64_t offset, int64_t length, char *out) const
{
    return readRange(offset, length, out, false);
}

bool TFileStream::readNear(int64_t offset, int64_t length, char *out, int64_t lead) const
{
    return readRange(offset, length, out, true, lead);
}

bool TFileStream::readRange(int64_t offset, int64_t length, char *out, bool fillWindow, int64_t lead) const
{
    if (!isOpen() || offset < 0 || length < 0 || offset > size_ || length > size_ - offset) {
        return false;
    }
    if (length == 0) {
        return true;
    }
    if (memory_) {
        std::memcpy(out, data_.constData() + offset, size_t(length));
        return true;
    }
    if (staged_) {
        return ReadStagedRange(fd_, *staged_, offset, length, out);
    }
    if (fillWindow) {
        if (const char *p = windowed(offset, length, lead)) {
            std::memcpy(out, p, size_t(length));
            return true;
        }
    } else {
        for (const Window *w : {&head_, &tail_, &moving_[0], &moving_[1]}) {
            if (w->holds(offset, length)) {
                std::memcpy(out, w->bytes.constData() + (offset - w->start), size_t(length));
                return true;
            }
        }
    }
    return preadSome(fd_, out, length, offset) == length;
}

QByteArray TFileStream::readUpTo(int64_t offset, int64_t length) const
{
    if (!isOpen() || offset < 0 || length <= 0 || offset >= size_) {
        return {};
    }
    length = std::min<int64_t>({length, size_ - offset, int64_t(1) << 31});
    if (memory_) {
        return data_.mid(qsizetype(offset), qsizetype(length));
    }
    if (staged_) {
        QByteArray out;
        readAt(offset, length, out);
        return out;
    }
    if (const char *p = windowed(offset, length)) {
        return QByteArray(p, qsizetype(length));
    }
    QByteArray out(qsizetype(length), Qt::Uninitialized);
    const int64_t got = preadSome(fd_, out.data(), length, offset);
    out.resize(qsizetype(std::max<int64_t>(got, 0)));
    return out;
}
