#pragma once

// Tiny audio streams that a decoder accepts, built from bytes: fixtures for
// tests that must run without the generated corpus.

#include <QByteArray>

#include <cstdint>

namespace tinyaudio {

// MPEG-1 Layer III frames at 128 kbit/s and 44100 Hz whose side information
// is all zeros: each decodes to 1152 samples of silence.
inline QByteArray Mp3Frames(int count)
{
    QByteArray frame("\xFF\xFB\x90\x00", 4);
    frame.append(QByteArray(417 - 4, '\0'));
    return frame.repeated(count);
}

namespace detail {

inline uint8_t Crc8(const QByteArray &b)
{
    uint8_t crc = 0;
    for (const char c : b) {
        crc ^= uint8_t(c);
        for (int i = 0; i < 8; ++i) {
            crc = uint8_t(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
        }
    }
    return crc;
}

inline uint16_t Crc16(const QByteArray &b)
{
    uint16_t crc = 0;
    for (const char c : b) {
        crc ^= uint16_t(uint8_t(c) << 8);
        for (int i = 0; i < 8; ++i) {
            crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x8005 : crc << 1);
        }
    }
    return crc;
}

} // namespace detail

constexpr int FlacBlockSize = 192;

// The STREAMINFO body (34 bytes) of a mono 16-bit 44100 Hz stream of
// Frames blocks of FlacBlockSize samples.
inline QByteArray FlacStreamInfo(int frames)
{
    QByteArray b;
    auto u16 = [&](uint32_t v) { b.append(char(v >> 8)).append(char(v)); };
    u16(FlacBlockSize);
    u16(FlacBlockSize);
    b.append(QByteArray(6, '\0')); // frame sizes unknown
    const uint64_t samples = uint64_t(frames) * FlacBlockSize;
    const uint64_t packed = uint64_t(44100) << 44 | uint64_t(0) << 41 | uint64_t(15) << 36 | samples;
    for (int i = 7; i >= 0; --i) {
        b.append(char(packed >> (8 * i)));
    }
    b.append(QByteArray(16, '\0')); // no MD5
    return b;
}

// Frames of digital silence (one constant subframe each) for the stream
// that FlacStreamInfo describes.
inline QByteArray FlacFrames(int frames)
{
    QByteArray out;
    for (int i = 0; i < frames; ++i) {
        QByteArray f("\xFF\xF8\x19\x08", 4); // block size 192, 44100 Hz, mono, 16 bits
        f.append(char(i));                   // frame number (below 128: one byte)
        f.append(char(detail::Crc8(f)));
        f.append(QByteArray(3, '\0')); // constant subframe, value 0
        const uint16_t crc = detail::Crc16(f);
        f.append(char(crc >> 8)).append(char(crc));
        out += f;
    }
    return out;
}

} // namespace tinyaudio
