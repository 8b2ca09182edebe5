#pragma once

// The ID3v2 tags at the start of a file, walked without parsing them: where
// the audio begins, where the end tags may begin, and cutting them off.

#include <QString>

#include <cstdint>

class TFileStream;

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
