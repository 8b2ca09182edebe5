#include "metadata/toolkit/filestream.h"
#include "metadata/toolkit/streamhead.h"

#include "support/testsupport.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

using testsupport::TempDir;
using testsupport::WriteAll;

namespace {

QByteArray pattern(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) {
        b[i] = char((i * 131) ^ (i >> 8));
    }
    return b;
}

} // namespace

// Small reads come from windows of the file; whatever the mix of window
// hits, misses and large reads, every answer must be the file's own bytes.
TEST(FileStream, ReadsAgreeWithTheFileWhateverTheWindows)
{
    TempDir dir;
    for (const int size : {9, 5000, 16384, 32768, 32769, 100000, 300000}) {
        const QByteArray data = pattern(size);
        const QString path = dir.path() + QStringLiteral("/f.bin");
        ASSERT_TRUE(WriteAll(path, data));
        TFileStream fs(path);
        ASSERT_TRUE(fs.isOpen());
        ASSERT_EQ(fs.size(), size);
        // Serves only the reads that place their windows before the range.
        TFileStream led(path);
        const struct {
            int64_t offset, length;
        } reads[] = {{0, 10},          {size - 128, 128}, {size - 32, 32},     {size / 2, 10},
                     {size / 2 + 5, 200}, {0, size},       {size - 1, 1},       {16380, 10},
                     {16384 - 4, 8},   {size / 3, 20000}, {size - 20000, 19999}, {1, size - 1},
                     {size / 2 - 3000, 10}, {size * 3 / 4, 10}, {size / 2 + 7000, 4}};
        // A buffer passed again and again is filled in place, except while
        // a copy of it is held elsewhere (every other read here).
        QByteArray kept;
        kept.reserve(64);
        bool share = false;
        for (const auto &r : reads) {
            QByteArray got;
            const bool inside = r.offset >= 0 && r.length >= 0 && r.offset + r.length <= size;
            EXPECT_EQ(fs.readAt(r.offset, r.length, got), inside) << size << " " << r.offset;
            if (inside) {
                EXPECT_EQ(got, data.mid(r.offset, r.length)) << size << " " << r.offset << " " << r.length;
            }
            share = !share;
            const QByteArray elsewhere = share ? kept : QByteArray();
            const QByteArray before(elsewhere.constData(), elsewhere.size());
            EXPECT_EQ(fs.readAt(r.offset, r.length, kept), inside);
            EXPECT_EQ(kept, inside ? data.mid(r.offset, r.length) : QByteArray());
            EXPECT_EQ(elsewhere, before);
            QByteArray direct(qsizetype(std::max<int64_t>(r.length, 0)), '\0');
            EXPECT_EQ(fs.readDirect(r.offset, r.length, direct.data()), inside);
            if (inside) {
                EXPECT_EQ(direct, data.mid(r.offset, r.length));
            }
            // A window placed before the range, by a lead in and beyond reason.
            for (const int64_t lead : {int64_t(4096), int64_t(1) << 20}) {
                QByteArray near(qsizetype(std::max<int64_t>(r.length, 0)), '\0');
                EXPECT_EQ(led.readNear(r.offset, r.length, near.data(), lead), inside);
                if (inside) {
                    EXPECT_EQ(near, data.mid(r.offset, r.length)) << size << " " << r.offset << " " << lead;
                }
            }
            const QByteArray upTo = fs.readUpTo(r.offset, r.length);
            EXPECT_EQ(upTo, r.offset < 0 || r.length <= 0 || r.offset >= size ? QByteArray()
                                                                            : data.mid(r.offset, r.length));
        }
        QByteArray past;
        EXPECT_FALSE(fs.readAt(size - 4, 5, past));
        EXPECT_TRUE(past.isEmpty());
    }
}

// A file cut short after it was opened gives failed reads, never stale or
// invented bytes.
TEST(FileStream, FileShortenedAfterOpening)
{
    TempDir dir;
    const QString path = dir.path() + QStringLiteral("/f.bin");
    const QByteArray data = pattern(200000);
    ASSERT_TRUE(WriteAll(path, data));
    TFileStream fs(path);
    ASSERT_TRUE(fs.isOpen());
    ASSERT_TRUE(QFile::resize(path, 1000));
    QByteArray got;
    EXPECT_FALSE(fs.readAt(199000, 100, got));
    EXPECT_FALSE(fs.readAt(100000, 10, got));
    EXPECT_TRUE(fs.readAt(10, 10, got));
    EXPECT_EQ(got, data.mid(10, 10));
    EXPECT_TRUE(fs.readUpTo(150000, 50).isEmpty());
}

TEST(FileStream, TimesAndRefusals)
{
    TempDir dir;
    const QString path = dir.path() + QStringLiteral("/f.bin");
    ASSERT_TRUE(WriteAll(path, "abc"));
    QFile f(path);
    const QDateTime when(QDate(2020, 5, 6), QTime(7, 8, 9, 500), Qt::UTC);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    f.close();
    TFileStream fs(path);
    ASSERT_TRUE(fs.isOpen());
    EXPECT_EQ(fs.modifiedMs(), when.toMSecsSinceEpoch());
    EXPECT_FALSE(TFileStream(dir.path()).isOpen());
    EXPECT_FALSE(TFileStream(dir.path() + QStringLiteral("/missing")).isOpen());
    TFileStream none;
    EXPECT_EQ(none.modifiedMs(), INT64_MIN);
}

// The moving window of the stream readers: the bytes at any offset, those
// past either end as zeros, whether copied out or given as an array.
TEST(FileStream, StreamWindowPadsPastTheEnd)
{
    const QByteArray data = pattern(40);
    TFileStream s;
    s.openBytes(data);
    StreamWindow w(s, 8);
    struct Case {
        int64_t offset;
        qsizetype n;
    };
    const Case cases[] = {{0, 4}, {2, 4}, {6, 12}, {30, 5}, {36, 8}, {39, 1}, {40, 3}, {-3, 2}, {35, 0}, {10, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        QByteArray want(c.n, '\0');
        for (qsizetype i = 0; i < c.n; ++i) {
            const int64_t at = c.offset + i;
            want[i] = at >= 0 && at < data.size() ? data[qsizetype(at)] : '\0';
        }
        QByteArray got(c.n, 'x');
        w.read(c.offset, c.n, got.data());
        EXPECT_EQ(got, want);
        EXPECT_EQ(w.at(c.offset, c.n), c.n > 0 ? want : QByteArray());
    }
}
