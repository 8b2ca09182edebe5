#pragma once

// Helpers for the tests of the stream readers: bytes as a file, a leading
// ID3v2 tag, the manifest's stream values.

#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/filestream.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace streamtest {

// A read-only stream over bytes.
class MemStream {
public:
    explicit MemStream(const QByteArray &data) { stream_.openBytes(data); }
    const TFileStream &dev() const { return stream_; }

private:
    TFileStream stream_;
};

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
