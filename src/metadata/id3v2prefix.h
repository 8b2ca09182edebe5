#pragma once

// The ID3v2 tags at the start of a file, walked without parsing them: where
// the audio begins, where the end tags may begin, and cutting them off.

#include <QByteArrayView>
#include <QString>

#include <cstdint>

class TFileStream;

// The size of the body an ID3v2 header declares (the bytes after the header,
// without a footer): Head is the header's 10 bytes, of the tag at Offset of
// Stream, or at the start of Bytes. The size bytes are syncsafe, but some
// writers put a plain big-endian number there: when a size byte has its top
// bit set, the readings (syncsafe, plain, syncsafe with the top bits kept)
// end in different places, and the first whose end is where the next tag or
// the audio must begin wins (another tag, a frame, a stream's signature, the
// end of the stream). When none is, the syncsafe reading, the shortest: a
// save then keeps what follows instead of cutting into it. Every walk,
// reader and writer of ID3v2 tags measures them by this one reading.
int64_t ID3v2BodySize(const TFileStream &stream, int64_t offset, const char *head);
int64_t ID3v2BodySize(QByteArrayView bytes);

// Where the audio begins after the ID3v2 tags at the start of the file; 0
// when there is none, when a declared size runs past the end, or when the
// file holds nothing but tags.
int64_t SkipID3v2Tags(const TFileStream &stream);
// Where the whole ID3v2 tags at the start of the file end (unlike
// SkipID3v2Tags, also when they fill the file; a tag whose declared size
// runs past the end is not counted). The tags at the end of a file never
// begin before it: a writer cutting there would cut into the leading tag.
// Cut, when given, tells whether the file starts with an ID3v2 tag that
// cannot be measured (a header cut short, or a size running past the end):
// bytes added at the end of such a file may land inside that tag, so the
// writers of the end tags leave it alone.
int64_t ID3v2PrefixEnd(const TFileStream &stream, bool *cut = nullptr);

// Cuts all leading ID3v2 tags off a file (through a safe rewrite). True when
// the file now starts without one (also when there was nothing to cut); false
// when it cannot be read or written, or a tag remains (one whose declared
// size runs past the end); the file is then unchanged.
bool RemoveID3v2Prefix(const QString &fileName);
