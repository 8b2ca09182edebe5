#pragma once

// Ogg files carrying Vorbis, Opus or Speex: stream values from the
// identification packet, the comment packet as a TVorbisTag, the sample
// count from the last page. Writing rebuilds the header pages of the comment
// packet and renumbers the pages after them.

#include "metadata/metadata.h"
#include "metadata/vorbis.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TFileStream;
struct OggHeaders;

// The Ogg CRC-32: polynomial 0x04C11DB7, most significant bit first,
// initial value 0, no final inversion (not the zlib CRC).
uint32_t OggCrc32(const char *data, qsizetype size, uint32_t crc = 0);

class TOGGfmtInfo {
public:
    TOGGfmtInfo() = default;
    ~TOGGfmtInfo() = default;

    // Reads the stream from its start. False when it is not a readable Ogg
    // Vorbis, Opus or Speex stream; the values then stay reset.
    bool Locate(const TFileStream &stream);
    bool LocateFile(const QString &fileName);
    // Rewrites the file with the comments of Vorbis(). False, with the file
    // unchanged, when its headers cannot be read, when it holds other logical
    // streams (multiplexed or chained) or when the replacement fails.
    bool SaveToFile(const QString &fileName);
    // Leaves a comment packet with the vendor and no comments.
    bool RemoveFromFile(const QString &fileName);

    int64_t FileSize() const { return FFileSize; }
    uint8_t Channels() const { return FChannels; }
    QString ChannelMode() const;
    int32_t SampleRate() const { return FSampleRate; }
    uint16_t BitRateNominal() const { return FBitRateNominal; }
    int64_t Samples() const { return FSamples; }
    TVorbisTag &Vorbis() { return FVorbis; }
    const TVorbisTag &Vorbis() const { return FVorbis; }
    const QString &Vendor() const { return FVendor; }
    // Milliseconds.
    int64_t Duration() const;
    // kbit/s.
    uint16_t BitRate() const;
    bool ID3v2() const { return FID3v2Size > 0; }
    int64_t ID3v2Size() const { return FID3v2Size; }
    bool Valid() const;
    bool ValidMeta() const { return FValidMeta; }
    // A comment packet of the codec's kind was found (it may hold nothing).
    bool HasCommentBlock() const { return hasCommentBlock_; }
    bool isSpeex() const { return isSpeex_; }
    bool isOpus() const { return isOpus_; }

    // Set before Locate: a folder scan, which needs a picture's facts, not
    // its bytes. The comment packet is then walked page by page and a big
    // METADATA_BLOCK_PICTURE value is decoded from its ends alone (its
    // header part and its length), the rest passed over unread.
    bool PictureHeadsOnly = false;
    // With PictureHeadsOnly: the picture of the first METADATA_BLOCK_PICTURE
    // comment, its head only (see TEmbeddedArt::Unread), when it was read
    // that way; that comment and later ones of its key are then left out of
    // Vorbis(). Empty otherwise.
    std::vector<std::unique_ptr<TEmbeddedArt>> Pictures;

private:
    void Reset();

    int64_t FFileSize = 0;
    uint8_t FChannels = 0;
    int32_t FSampleRate = 0;
    uint16_t FBitRateNominal = 0;
    int64_t FSamples = 0;
    int64_t FID3v2Size = 0;
    // Bytes of the comments a header-only read left out of FVorbis.
    int64_t commentsPassedOver_ = 0;
    TVorbisTag FVorbis;
    // The header pages of the last whole read, kept for a save of the same
    // file right after it.
    std::shared_ptr<const OggHeaders> headers_;
    QString headersFile_;
    int64_t headersModifiedMs_ = INT64_MIN;
    QString FVendor;
    bool FValidMeta = false;
    bool hasCommentBlock_ = false;
    bool isSpeex_ = false;
    bool isOpus_ = false;
};
