/*
 * Picks a file's format by its extension and drives the matching readers of a TMetaInfo through
 * one row of a fixed table. The row's code is what callers pass around: GetFileType produces it,
 * and FindFormat turns it back into the row whose callbacks read the stream and hand out its
 * values. LoadFromFile clears old results, opens the file and passes it to LoadFromStream. There
 * the tags outside the stream are read first, because the stream readers are given the size of the
 * end tags; a tag inside a chunk format comes last, since only the stream reader can locate it.
 */
#include "metadata/metainfo.h"

#include "metadata/formats.h"
#include "metadata/streaminfo.h"
#include "metadata/toolkit/filestream.h"
#include "metadata/toolkit/text.h"

#include <QFileInfo>

#include <array>
#include <iterator>

namespace {

// Gives 0 for a reader that found no valid stream, which LoadFromStream takes as no inner tag to
// read.
template <typename Reader> int64_t tagChunk(const Reader &r)
{
    return r.Valid() ? r.MetaPosition() : 0;
}

// clang-format off
const TFormat kFormats[] = {
    {"mp3", {".mp3", ".mp2", ".mp1", ".kls"}, ftID3v1 | ftID3v2 | ftAPEIfPresent,
     [](TMetaInfo &i, TFileStream &s, int64_t end) { i.Mpg.Locate(s, SkipID3v2Tags(s), end); },
     [](TMetaData &md, const TMetaInfo &i) { return StreamValues(md, i.Mpg); }, nullptr},
    {"mpp", {".mp+", ".mpc", ".mpp"}, ftID3v1 | ftAPE,
     [](TMetaInfo &i, TFileStream &s, int64_t) { i.Mpp.Locate(s); },
     [](TMetaData &md, const TMetaInfo &i) { return StreamValues(md, i.Mpp); }, nullptr},
    {"ogg", {".ogg", ".spx", ".oga", ".ogv", ".opus"}, ftVorbisOgg,
     [](TMetaInfo &i, TFileStream &s, int64_t) { i.Ogg.Locate(s); },
     [](TMetaData &md, const TMetaInfo &i) { return StreamValues(md, i.Ogg); }, nullptr},
    {"ape", {".ape", ".mac", ".tak"}, ftID3v1 | ftAPE,
     [](TMetaInfo &i, TFileStream &s, int64_t end) { i.Mon.Locate(s, end); },
     [](TMetaData &md, const TMetaInfo &i) { return StreamValues(md, i.Mon); }, nullptr},
    {"aac", {".aac"}, ftID3v1 | ftID3v2 | ftAPEIfPresent,
     [](TMetaInfo &i, TFileStream &s, int64_t end) { i.AAC.Locate(s, end); },
     [](TMetaData &md, const TMetaInfo &i) { return StreamValues(md, i.AAC); }, nullptr},
    {"ofr", {".ofr", ".ofs"}, ftID3v1 | ftAPE,
     [](TMetaInfo &i, TFileStream &s, int64_t end) { i.Ofr.Locate(s, end); },
     [](TMetaData &md, const TMetaInfo &i) { return StreamValues(md, i.Ofr); }, nullptr},
    {"wv", {".wv", ".wp"}, ftID3v1 | ftAPE,
     [](TMetaInfo &i, TFileStream &s, int64_t end) { i.Wv.Locate(s, end); },
     [](TMetaData &md, const TMetaInfo &i) { return StreamValues(md, i.Wv); }, nullptr},
    {"flac", {".flac", ".fla"}, ftVorbisFlac,
     [](TMetaInfo &i, TFileStream &s, int64_t end) { i.Flac.Locate(s, end); },
     [](TMetaData &md, const TMetaInfo &i) { return StreamValues(md, i.Flac); }, nullptr},
    {"tta", {".tta"}, ftID3v1 | ftID3v2IfPresent | ftAPE,
     [](TMetaInfo &i, TFileStream &s, int64_t end) { i.Tta.Locate(s, end); },
     [](TMetaData &md, const TMetaInfo &i) { return StreamValues(md, i.Tta); }, nullptr},
    {"wav", {".wav"}, ftID3v2Chunk,
     [](TMetaInfo &i, TFileStream &s, int64_t) { i.WAV.Locate(s); },
     [](TMetaData &md, const TMetaInfo &i) { return StreamValues(md, i.WAV); },
     [](const TMetaInfo &i) { return tagChunk(i.WAV); }},
    {"aif", {".aiff", ".aif"}, ftID3v2Chunk,
     [](TMetaInfo &i, TFileStream &s, int64_t) { i.AIFF.Locate(s); },
     [](TMetaData &md, const TMetaInfo &i) { return StreamValues(md, i.AIFF); },
     [](const TMetaInfo &i) { return tagChunk(i.AIFF); }},
    {"dsf", {".dsf"}, ftID3v2Chunk,
     [](TMetaInfo &i, TFileStream &s, int64_t) { i.Dsf.Locate(s); },
     [](TMetaData &md, const TMetaInfo &i) { return StreamValues(md, i.Dsf); },
     [](const TMetaInfo &i) { return tagChunk(i.Dsf); }},
    {"dff", {".dff"}, ftID3v2Chunk,
     [](TMetaInfo &i, TFileStream &s, int64_t) { i.Dff.Locate(s); },
     [](TMetaData &md, const TMetaInfo &i) { return StreamValues(md, i.Dff); },
     [](const TMetaInfo &i) { return tagChunk(i.Dff); }},
    {"mp4", {".m4a", ".mp4", ".m4p", ".m4b", ".m4r", ".m4v"}, ftMP4,
     [](TMetaInfo &i, TFileStream &s, int64_t) { i.Mp4.Locate(s); },
     [](TMetaData &md, const TMetaInfo &i) { return StreamValues(md, i.Mp4); }, nullptr},
    {"wma", {".wma", ".asf", ".wmv"}, ftWMA,
     [](TMetaInfo &i, TFileStream &s, int64_t) { i.WMA.Locate(s); },
     [](TMetaData &md, const TMetaInfo &i) { return StreamValues(md, i.WMA); }, nullptr},
};
// clang-format on

} // namespace

// The span views the static table, so it and the row pointers returned below stay usable for the
// whole run.
std::span<const TFormat> Formats()
{
    return kFormats;
}

// The comparison is exact and case-sensitive, unlike that of extensions. An unknown code gives
// null, which callers must check.
const TFormat *FindFormat(QStringView code)
{
    for (const TFormat &f : kFormats) {
        if (code == QLatin1String(f.code)) {
            return &f;
        }
    }
    return nullptr;
}

const TFormat *FormatOfFileName(QStringView fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A dot before the last slash belongs to a folder: in "/music.mp3/track" the dot is at 6 and
    // the slash at 10, so the name has no extension.
    if (dot < 0 || dot < fileName.lastIndexOf(u'/')) {
        return nullptr;
    }
    const QStringView ext = fileName.mid(dot);
    // The longest extensions in the table, such as ".flac", have five characters with the dot. A
    // longer one added there would never match unless this limit grows too.
    if (ext.size() > 5) {
        return nullptr;
    }
    // Only ASCII letters fold: a Turkish dotted I or a Kelvin sign never
    // turns a name into a supported one.
    for (const TFormat &f : kFormats) {
        for (const char *e : f.extensions) {
            if (e && AsciiEqualsIgnoreCase(ext, QLatin1StringView(e))) {
                return &f;
            }
        }
    }
    return nullptr;
}

QString GetFileType(const QString &fileName)
{
    // Each format's code made into a text once: every read asks.
    static const std::array<QString, std::size(kFormats)> codes = [] {
        std::array<QString, std::size(kFormats)> all;
        for (size_t i = 0; i < all.size(); ++i) {
            all[i] = QString::fromLatin1(kFormats[i].code);
        }
        return all;
    }();
    const TFormat *format = FormatOfFileName(fileName);
    // The row points into kFormats, so its distance from the start is also its index in codes,
    // which was filled in the same order: "a.FLA" finds row 7 and gives "flac".
    return format ? codes[size_t(format - kFormats)] : QString();
}

// An unknown code returns false and leaves md as it was.
bool SetStreamValues(TMetaData &md, const TMetaInfo &info, const QString &typ)
{
    const TFormat *format = FindFormat(typ);
    return format && format->streamValues(md, info);
}

TMetaInfo::TMetaInfo() = default;

TMetaInfo::~TMetaInfo() = default;

void TMetaInfo::LoadFromFile(const QString &fileName)
{
    // These are reset before the open, because a failed open returns early and would otherwise
    // leave the values of a previous load.
    ID3.ClearPresence();
    ID3v2.ResetData();
    fileSize_ = -1;
    modifiedMs_ = createdMs_ = INT64_MIN;
    TFileStream stream;
    if (!stream.open(fileName)) {
        // A file that exists but cannot be opened still gets its name recorded; for a missing one
        // the former name stays.
        if (QFileInfo::exists(fileName)) {
            fileName_ = fileName;
        }
        return;
    }
    fileName_ = fileName;
    modifiedMs_ = stream.modifiedMs();
    createdMs_ = stream.createdMs();
    if (stream.size() > 8) {
        LoadFromStream(stream, GetFileType(fileName));
    }
}

void TMetaInfo::LoadFromStream(TFileStream &stream, const QString &typ)
{
    // Cleared here as well, since this method can be called without LoadFromFile.
    ID3.ClearPresence();
    fileSize_ = stream.size();
    APE.PictureHeadsOnly = PictureHeadsOnly;
    APE.LoadFromStream(stream);
    ID3.LoadFromStream(stream);
    // A save that keeps the pictures takes them from the file as it writes.
    ID3v2.ReadFromStream(stream, 0, PictureHeadsOnly || PicturesKept);
    // The stream readers run only in readStream below, so their picture flags must be set by then.
    // APE, Ogg and WMA follow PictureHeadsOnly alone; PicturesKept is not passed to them.
    Flac.PictureHeadsOnly = PictureHeadsOnly || PicturesKept;
    Mp4.PictureHeadsOnly = PictureHeadsOnly || PicturesKept;
    Ogg.PictureHeadsOnly = PictureHeadsOnly;
    WMA.PictureHeadsOnly = PictureHeadsOnly;

    // The tags at the end, counted from where the first of them begins.
    endTagsSize_ = ID3.Ok() ? 128 : 0;
    if (APE.Valid()) {
        // The maximum is taken, not the sum, because the span from the APE tag to the end of the
        // file already contains an ID3v1 tag behind it. With an APE tag starting 1000 bytes before
        // the end, the result is 1000, not 1128.
        endTagsSize_ = std::max<int64_t>(endTagsSize_, fileSize_ - APE.TagOffset());
    }

    const TFormat *format = FindFormat(typ);
    // Leaving here keeps the tags read above; only the stream and any inner tag go unread.
    if (!format || (TagsOnly && !format->tagsInStream())) {
        return;
    }
    format->readStream(*this, stream, endTagsSize_);

    // The tag inside a chunk format replaces the one read at offset 0.
    const int64_t inner = format->innerTagPosition ? format->innerTagPosition(*this) : 0;
    if (inner > 0) {
        ID3v2.ReadFromStream(stream, inner, PictureHeadsOnly || PicturesKept);
    }
}
