#pragma once

// Helpers for the tests of the stream readers: open a file or bytes as a
// stream, and measure the tags at the end of a file as the reader set does.

#include "metadata/bytes.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace streamtest {

inline std::unique_ptr<QFile> OpenRead(const QString &path)
{
    auto f = std::make_unique<QFile>(path);
    EXPECT_TRUE(f->open(QIODevice::ReadOnly)) << testsupport::ToStd(path);
    return f;
}

// A read-only stream over bytes owned by the caller.
class MemStream {
public:
    explicit MemStream(const QByteArray &data) : data_(data), buf_(&data_) { buf_.open(QIODevice::ReadOnly); }
    QIODevice &dev() { return buf_; }

private:
    QByteArray data_;
    QBuffer buf_;
};

// ID3v1 (128 bytes) plus an APE tag before it, as the reader set sums them.
inline int64_t EndTagSize(const QByteArray &file)
{
    int64_t size = 0;
    qsizetype end = file.size();
    if (end >= 128 && file.mid(end - 128, 3) == "TAG") {
        size += 128;
        end -= 128;
    }
    if (end >= 32 && file.mid(end - 32, 8) == "APETAGEX") {
        const char *footer = file.constData() + end - 32;
        size += getU32le(footer + 12);
        if (getU32le(footer + 20) & 0x80000000u) {
            size += 32;
        }
    }
    return size;
}

// A leading ID3v2.4 tag of Body bytes of padding.
inline QByteArray Id3v2Prefix(int body)
{
    QByteArray t("ID3\x04\x00\x00", 6);
    ByteWriter w(t);
    w.syncsafe32(uint32_t(body));
    w.zeros(body);
    return t;
}

struct ManifestStream {
    bool found = false;
    int64_t sampleRate = 0;
    int channels = 0;
    int64_t durationMs = 0;
    int64_t toleranceMs = 0;
    int bits = 0; // 0 where the manifest gives none
};

inline ManifestStream StreamOf(const char *variant)
{
    ManifestStream s;
    const nlohmann::json &e = testsupport::ManifestEntry(QString::fromLatin1(variant));
    if (e.is_null() || !e.contains("stream")) {
        return s;
    }
    const nlohmann::json &st = e["stream"];
    s.found = true;
    s.sampleRate = st.value("sample_rate", 0);
    s.channels = st.value("channels", 0);
    s.durationMs = st.value("duration_ms", 0);
    s.toleranceMs = st.value("duration_tolerance_ms", 0);
    if (st.contains("bits_per_sample") && st["bits_per_sample"].is_number()) {
        s.bits = st["bits_per_sample"].get<int>();
    }
    return s;
}

} // namespace streamtest
