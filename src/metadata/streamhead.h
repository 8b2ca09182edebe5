#pragma once

// Reads for the stream readers (Musepack, Monkey's Audio, WavPack, AAC,
// OptimFROG, TTA): a few bytes at fixed offsets of an open stream, parsed in
// memory afterwards. Bytes past the end of the stream read as zeros, so a
// header cut short yields zero fields instead of stale or foreign data.

#include <QByteArray>

#include <cstdint>

class QIODevice;

// Up to N bytes at Offset; fewer (or none) where the stream ends.
QByteArray ReadStreamAt(QIODevice &stream, int64_t offset, qsizetype n);

// Exactly N bytes at Offset, those past the end given as zeros. Got, when
// given, receives how many were really read.
QByteArray ReadStreamPadded(QIODevice &stream, int64_t offset, qsizetype n, qsizetype *got = nullptr);

// Nearest integer, halves to even; NaN gives 0 and values beyond the range
// of int64 are clamped, so a derived value from a hostile header stays defined.
int64_t RoundStreamValue(double v);

// A ratio whose divisor is 0 (or not a number) is 0.
inline double SafeDiv(double a, double b)
{
    return (b == 0.0 || b != b) ? 0.0 : a / b;
}

// A moving window over a stream for walks that read many small pieces in a
// row (ADTS frames, WavPack sub-blocks): one read per Window bytes.
class StreamWindow {
public:
    explicit StreamWindow(QIODevice &stream, qsizetype window = 64 * 1024);
    // N bytes at Offset, padded with zeros past the end of the stream.
    QByteArray at(int64_t offset, qsizetype n);
    int64_t streamSize() const { return size_; }

private:
    QIODevice &stream_;
    qsizetype window_;
    int64_t size_;
    int64_t start_ = -1;
    QByteArray buf_;
};

// Where the audio begins: past all consecutive ID3v2 tags at offset 0.
int64_t StreamAudioStart(QIODevice &stream);
