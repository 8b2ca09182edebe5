/*
 * Reads a fixed little-endian header found after any ID3v2 tags and derives bit rate, duration and
 * compression ratio from it. Locate fills the fields the accessors return; until it succeeds they
 * stay at their defaults.
 */
#include "metadata/tta.h"

#include "metadata/id3v2prefix.h"
#include "metadata/toolkit/bytes.h"
#include "metadata/toolkit/streamhead.h"
#include "metadata/toolkit/text.h"

void TTTAfmtInfo::ResetData()
{
    *this = TTTAfmtInfo{};
}

double TTTAfmtInfo::Ratio() const
{
    if (!FValid) {
        return 0;
    }
    return SafeDiv(double(FFileSize), double(FSamples) * FChannels * FBits / 8 + 44) * 100;
}

bool TTTAfmtInfo::Locate(const TFileStream &Source, int64_t TagSz)
{
    Q_UNUSED(TagSz);
    ResetData();
    const int64_t audioStart = SkipID3v2Tags(Source);
    const QByteArray h = ReadStreamPadded(Source, audioStart, 22);
    if (!h.startsWith("TTA1")) {
        return false;
    }
    ByteReader r(h);
    r.skip(4);
    FAudioFormat = r.u16le();
    FChannels = r.u16le();
    FBits = r.u16le();
    FSampleRate = r.u32le();
    FSamples = r.u32le();
    FCRC32 = r.u32le();
    FFileSize = Source.size();
    FValid = true;
    // 441000 samples at 44100 Hz give 10 seconds; a file of 1000000 bytes then has 800 kbit/s. A
    // zero rate yields 0 for both results.
    const double seconds = SafeDiv(double(FSamples), double(FSampleRate));
    FBitrate = RoundHalfEven(SafeDiv(double(FFileSize) * 8, seconds) / 1000);
    FDuration = RoundHalfEven(seconds * 1000);
    return true;
}
