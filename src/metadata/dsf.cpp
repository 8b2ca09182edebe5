/*
 * Reads the 92 fixed bytes at the start of a DSF file, finds the tag behind the audio and replaces
 * it. Locate fills the fields from which the getters work out format, duration and bitrate. Saving
 * needs an earlier successful Locate, but runs a second one on a scratch object, so positions come
 * from the file as it stands and the tag bytes from this object.
 */
#include "metadata/dsf.h"

#include "metadata/id3v2prefix.h"
#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/filestream.h"
#include "metadata/toolkit/safefile.h"
#include "metadata/toolkit/streamhead.h"
#include "metadata/toolkit/text.h"

void TDSDfmtInfo::ResetData()
{
    // The tag bytes must survive the reset, since Locate starts with it and a caller may already
    // have set them.
    QByteArray block = std::move(MetaBlock);
    *this = TDSDfmtInfo{};
    MetaBlock = std::move(block);
}

bool TDSDfmtInfo::Locate(const TFileStream &Source)
{
    ResetData();
    const int64_t base = SkipID3v2Tags(Source);
    QByteArray h;
    // 28 bytes of file header, 52 of format chunk and the 12-byte header of the audio chunk, which
    // therefore starts at 80 and its samples at 92.
    if (!Source.readAt(base, 92, h)) {
        return false;
    }
    ByteReader r(h);
    if (r.copy(4) != "DSD ") {
        return false;
    }
    r.skip(8);
    const uint64_t total = r.u64le();
    const uint64_t pointer = r.u64le();
    if (r.copy(4) != "fmt ") {
        return false;
    }
    FFormatSize = uint32_t(r.u64le());
    r.skip(4); // format version
    FFormatID = uint16_t(r.u32le());
    r.skip(4); // channel type
    const uint32_t channels = r.u32le();
    FChannels = uint8_t(channels);
    FSampleRate = r.u32le();
    const uint32_t bits = r.u32le();
    FBitsPerSample = uint8_t(bits);
    const uint64_t samples = r.u64le();
    FBlockSize = uint16_t(r.u32le());
    r.skip(4);
    const QByteArray dataId = r.copy(4);
    const uint64_t dataSize = r.u64le();
    if (channels == 0) {
        return false;
    }
    FValid = true;
    const int64_t real = Source.size();
    FFileSize = int64_t(std::min<uint64_t>(total, INT64_MAX));
    // The audio ends where its chunk says, never past the file's end.
    audioEnd_ = real;
    dataFound_ = dataId == "data";
    // The chunk's size includes its own 12-byte header, hence the lower bound. A size outside the
    // range leaves audioEnd_ at the file's end.
    if (dataFound_ && dataSize >= 12 && dataSize <= uint64_t(real - base - 80)) {
        audioEnd_ = base + 80 + int64_t(dataSize);
    }
    // The pointer is trusted only when it names a tag behind the audio.
    FMetaPosition = audioEnd_;
    // The pointer counts from base. It is compared with the file size before it is added, so the
    // sums cannot overflow, and 10 bytes must remain for an ID3v2 header.
    if (pointer != 0 && pointer <= uint64_t(real) && base + int64_t(pointer) >= audioEnd_ &&
        base + int64_t(pointer) + 10 <= real) {
        QByteArray id;
        if (Source.readAt(base + int64_t(pointer), 3, id) && id == "ID3") {
            FMetaPosition = base + int64_t(pointer);
            hasTag_ = true;
        }
    }
    if (bits != 0 && samples != 0 && FSampleRate != 0) {
        FSampleNumber = int64_t(std::min<uint64_t>(samples / bits, INT64_MAX));
        const double seconds = double(FSampleNumber) / FSampleRate;
        // The cap comes before the cast because a very short duration can give a rate that does
        // not fit 32 bits.
        FBitrate =
            uint32_t(std::min<double>(RoundHalfEven(SafeDiv(double(audioEnd_ - base - 92), seconds)), UINT32_MAX));
    }
    return true;
}

QString TDSDfmtInfo::GetFormat() const
{
    if (FFormatID != 0) {
        return QStringLiteral("unknown");
    }
    return QStringLiteral("DSD ") + QString::number(FSampleRate / 44100);
}

int64_t TDSDfmtInfo::GetDuration() const
{
    if (!FValid) {
        return 0;
    }
    if (FSampleNumber != 0) {
        return FSampleRate > 0 ? RoundHalfEven(double(FSampleNumber) / FSampleRate * 1000) : 0;
    }
    return RoundHalfEven(SafeDiv(double(FFileSize - FHeaderSize), double(FBitrate)) * 1000);
}

uint32_t TDSDfmtInfo::GetBitrate() const
{
    if (!FValid) {
        return 0;
    }
    // FBitrate counts bytes: 705600 bytes a second are 5644.8 kbit/s, returned as 5645.
    return uint32_t(RoundHalfEven(double(FBitrate) * 8 / 1000));
}

bool TDSDfmtInfo::SaveToFile(const QString &FileName)
{
    // The tail and the header's size fields are one change.
    SaveTransaction save(FileName);
    return saveInto(FileName) && save.commit();
}

bool TDSDfmtInfo::saveInto(const QString &FileName)
{
    if (!FValid) {
        return false;
    }
    TDSDfmtInfo now;
    {
        // The inner scope ends the stream's life before the file is written.
        TFileStream s;
        // Without its audio chunk in place the end of the audio is unknown:
        // a tag added anywhere could not be found again, or would cut audio.
        if (!s.open(FileName) || SkipID3v2Tags(s) != 0 || !now.Locate(s) || !now.dataFound_) {
            return false;
        }
    }
    const int64_t real = FileSizeOf(FileName);
    const int64_t cut = now.FMetaPosition;
    // The old tail is held in memory so that it can be put back; more than 64 MiB of it is
    // refused.
    if (real < 92 || cut > real || real - cut > (int64_t(64) << 20)) {
        return false;
    }
    QByteArray oldTail;
    QByteArray oldHead;
    if (!ReadFileRange(FileName, cut, real - cut, oldTail) || !ReadFileRange(FileName, 0, 92, oldHead)) {
        return false;
    }
    const int64_t newSize = cut + MetaBlock.size();
    QByteArray head = oldHead;
    // Stores a value with its lowest byte first, as Locate reads it: 300 becomes 2C 01 and six
    // zero bytes.
    const auto put64 = [&](int at, uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            head[at + i] = char((v >> (8 * i)) & 0xFF);
        }
    };
    put64(12, uint64_t(newSize));
    // A pointer of 0 stands for no tag; Locate does not follow it.
    put64(20, MetaBlock.isEmpty() ? 0 : uint64_t(cut));
    // An audio chunk whose size runs past the file gets the size really there.
    if (head.mid(80, 4) == "data" && now.audioEnd_ == real && cut == real) {
        // With 1000 bytes present the size becomes 920. If the too large size stayed, the next
        // Locate would put the audio's end behind the start of the new tag and reject the pointer.
        put64(84, uint64_t(real - 80));
    }
    // Nothing would change, so the file is not written at all.
    if (oldTail == MetaBlock && head == oldHead) {
        return true;
    }
    if (!ReplaceTail(FileName, cut, MetaBlock)) {
        return false;
    }
    if (!WriteInPlace(FileName, 0, head)) {
        // The new tail is already in the file but the header still describes the old one, so the
        // old tail goes back.
        ReplaceTail(FileName, cut, oldTail);
        return false;
    }
    return true;
}

bool TDSDfmtInfo::RemoveFromFile(const QString &FileName)
{
    MetaBlock.clear();
    return SaveToFile(FileName);
}
