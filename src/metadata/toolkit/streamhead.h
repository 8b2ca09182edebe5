#pragma once

// Reads for the stream readers (Musepack, Monkey's Audio, WavPack, AAC,
// OptimFROG, TTA): a few bytes at fixed offsets of an open file, parsed in
// memory afterwards. Bytes past the end of the file read as zeros, so a
// header cut short yields zero fields instead of stale or foreign data.

#include "metadata/toolkit/filestream.h"

#include <QByteArray>

#include <cstdint>

// Exactly N bytes at Offset, those past the end given as zeros. Got, when
// given, receives how many were really read.
QByteArray ReadStreamPadded(const TFileStream &stream, int64_t offset, qsizetype n, qsizetype *got = nullptr);

// A ratio whose divisor is 0 (or not a number) is 0.
inline double SafeDiv(double a, double b)
{
    return (b == 0.0 || b != b) ? 0.0 : a / b;
}

// A moving window over a file for walks that read many small pieces in a
// row (ADTS frames): one read per Window bytes.
class StreamWindow {
public:
    explicit StreamWindow(const TFileStream &stream, qsizetype window = 64 * 1024);
    // N bytes at Offset, padded with zeros past the end of the file.
    QByteArray at(int64_t offset, qsizetype n);
    // The same into Out, which has room for N bytes.
    void read(int64_t offset, qsizetype n, char *out);

private:
    const TFileStream &stream_;
    qsizetype window_;
    int64_t size_;
    int64_t start_ = -1;
    QByteArray buf_;
};
