#pragma once

// Helpers for the tests of the chunk formats (WAV, AIFF, DSF, DSDIFF): the
// audio bytes of a file, a new ID3v2 tag block, the independent reader's
// ID3v2 kind.

#include "metadata/id3v2.h"
#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/chunks.h"
#include "metadata/toolkit/filestream.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QString>

namespace chunktest {

using namespace testsupport;

// The data bytes of the first chunk of that id (walked from Start).
inline QByteArray ChunkBytes(const QString &path, QByteArrayView id, int sizeBytes, bool bigEndian, int start)
{
    TFileStream s(path);
    const std::vector<TChunk> chunks = WalkChunks(s, start, s.size(), TChunkFormat{sizeBytes, bigEndian});
    const TChunk *c = FindChunk(chunks, id);
    if (!c) {
        return {};
    }
    return s.readUpTo(c->dataOffset, c->available);
}

// A complete ID3v2 tag merged with the one in the file at Offset.
inline QByteArray TagBlock(const QString &path, int64_t offset, const QString &title, int version = 3)
{
    TID3v2Tag t;
    t.ReadFromFile(path, offset);
    if (!t.Valid()) {
        t.SetVersionID(uint8_t(version));
    }
    t.SetValue(QStringLiteral("TITLE"), title);
    QByteArray block;
    EXPECT_TRUE(t.SaveToStream(path, t.Valid() ? offset : 0, block));
    return block;
}

// The ID3v2 frames the independent reader finds (any version).
inline nlohmann::json Id3Kind(const nlohmann::json &dump)
{
    for (const char *k : {"id3v2.4", "id3v2.3", "id3v2.2"}) {
        const nlohmann::json &frames = testsupport::MemberOrNull(testsupport::Member(dump, "tags"), k);
        if (!frames.is_null()) {
            return frames;
        }
    }
    return nlohmann::json();
}

inline int Id3Count(const nlohmann::json &dump)
{
    int n = 0;
    for (const auto &k : testsupport::Member(dump, "tag_kinds")) {
        if (k.get<std::string>().rfind("id3v2", 0) == 0) {
            ++n;
        }
    }
    return n;
}

} // namespace chunktest
