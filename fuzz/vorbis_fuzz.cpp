// The comment block and the picture block, as read from Ogg and FLAC files.

#include "metadata/metadata.h"
#include "metadata/vorbis.h"

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

// Runs three readers over the same input in turn: the raw comment block, the raw picture block and
// the text form of a picture. Whatever the first two accept is also written back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TVorbisTag tag;
    tag.LoadFromBytes(bytes);
    for (int i = 0; i < tag.Count(); ++i) {
        tag.GetKey(i);
        tag.GetValueI(i);
    }
    tag.GetValue(u"TITLE");
    const QByteArray again = tag.SaveToBytes();
    // A mismatch stops the run.
    if (again.size() != tag.Size()) {
        __builtin_trap();
    }
    TEmbeddedArt art;
    if (ParsePictureBlock(bytes, art)) {
        BuildPictureBlock(art);
    }
    TEmbeddedArt fromComment;
    ParsePictureComment(QString::fromLatin1(bytes), fromComment);
    return 0;
}
