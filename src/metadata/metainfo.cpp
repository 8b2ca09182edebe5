#include "metadata/metainfo.h"

#include "metadata/filestream.h"
#include "metadata/safefile.h"

#include <QFileInfo>

namespace {

struct ExtCode {
    const char *ext;
    const char *code;
};

constexpr ExtCode kExtensions[] = {
    {".mp3", "mp3"},  {".mp2", "mp3"},  {".mp1", "mp3"},  {".kls", "mp3"},  {".mp+", "mpp"},   {".mpc", "mpp"},
    {".mpp", "mpp"},  {".ogg", "ogg"},  {".spx", "ogg"},  {".oga", "ogg"},  {".ogv", "ogg"},   {".opus", "ogg"},
    {".ape", "ape"},  {".mac", "ape"},  {".tak", "ape"},  {".aac", "aac"},  {".ofr", "ofr"},   {".ofs", "ofr"},
    {".wv", "wv"},    {".wp", "wv"},    {".flac", "flac"}, {".fla", "flac"}, {".tta", "tta"},  {".wav", "wav"},
    {".aiff", "aif"}, {".aif", "aif"},  {".dsf", "dsf"},  {".dff", "dff"},  {".m4a", "mp4"},   {".mp4", "mp4"},
    {".m4p", "mp4"},  {".m4b", "mp4"},  {".m4r", "mp4"},  {".m4v", "mp4"},  {".wma", "wma"},   {".asf", "wma"},
    {".wmv", "wma"},
};

} // namespace

QString GetFileType(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < fileName.lastIndexOf(QLatin1Char('/'))) {
        return QString();
    }
    const QStringView ext = QStringView(fileName).mid(dot);
    if (ext.size() > 5) {
        return QString();
    }
    // Only ASCII letters fold: a Turkish dotted I or a Kelvin sign never
    // turns a name into a supported one.
    QString lower;
    for (const QChar ch : ext) {
        const char16_t c = ch.unicode();
        lower += (c >= u'A' && c <= u'Z') ? QChar(char16_t(c + 32)) : ch;
    }
    for (const auto &e : kExtensions) {
        if (lower == QLatin1String(e.ext)) {
            return QString::fromLatin1(e.code);
        }
    }
    return QString();
}

const char *const GenreNames[GenreCount] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal", "New Age",
    "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial", "Alternative", "Ska",
    "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion",
    "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "Alt. Rock",
    "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic",
    "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy",
    "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave",
    "Psychedelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro",
    "Musical", "Rock & Roll", "Hard Rock", "Folk", "Folk/Rock", "National Folk", "Swing", "Fast Fusion", "Bebob",
    "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock",
    "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson",
    "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam",
    "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet",
    "Punk Rock", "Drum Solo", "A cappella", "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House",
    "Hardcore", "Terror", "Indie", "BritPop", "Negerpunk", "Polsk Punk", "Beat", "Christian Gangsta Rap",
    "Heavy Metal", "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock", "Merengue", "Salsa",
    "Thrash Metal", "Anime", "JPop", "Synthpop", "Abstract", "Art Rock", "Baroque", "Bhangra", "Big Beat",
    "Breakbeat", "Chillout", "Downtempo", "Dub", "EBM", "Eclectic", "Electro", "Electroclash", "Emo",
    "Experimental", "Garage", "Global", "IDM", "Illbient", "Industro-Goth", "Jam Band", "Krautrock", "Leftfield",
    "Lounge", "Math Rock", "New Romantic", "Nu-Breakz", "Post-Punk", "Post-Rock", "Psytrance", "Shoegaze",
    "Space Rock", "Trop Rock", "World Music", "Neoclassical", "Audiobook", "Audio Theatre", "Neue Deutsche Welle",
    "Podcast", "Indie Rock", "G-Funk", "Dubstep", "Garage Rock", "Psybient",
};

QString GenreName(int id)
{
    if (id < 0 || id >= GenreCount) {
        return QString();
    }
    return QString::fromLatin1(GenreNames[id]);
}

const TMediaKindName MediaKindNames[MediaKindCount] = {
    {"0", "Movie"},    {"1", "Normal"},   {"2", "Audio Book"}, {"6", "Music Video"}, {"9", "Movie"},
    {"10", "TV Show"}, {"11", "Booklet"}, {"14", "Ringtone"},  {"255", "Unknown"},
};

namespace {

// Walks the ID3v2 tags at the start of a stream: where the last whole one
// ends, whether the header after it was cut short, and whether a declared
// size ran past the end. Each step moves at least 10 bytes, so it ends.
struct PrefixWalk {
    int64_t end = 0;
    bool shortHeader = false;
    bool overrun = false;
};

PrefixWalk walkID3v2Prefix(const TFileStream &stream)
{
    PrefixWalk w;
    const int64_t size = stream.size();
    while (w.end < size) {
        QByteArray head;
        if (!stream.readAt(w.end, 10, head)) {
            w.shortHeader = stream.readUpTo(w.end, 3) == "ID3";
            break;
        }
        if (!head.startsWith("ID3")) {
            break;
        }
        // The size bytes are taken whole, as the writers of such files did.
        const auto b = [&](int i) { return int64_t(uint8_t(head[i])); };
        int64_t next = w.end + 10 + (b(6) << 21 | b(7) << 14 | b(8) << 7 | b(9));
        if (uint8_t(head[5]) & 0x10) {
            next += 10;
        }
        if (next > size) {
            w.overrun = true;
            break;
        }
        w.end = next;
    }
    return w;
}

} // namespace

int64_t SkipID3v2Tags(const TFileStream &stream)
{
    const PrefixWalk w = walkID3v2Prefix(stream);
    return w.overrun || w.end >= stream.size() ? 0 : w.end;
}

int64_t ID3v2PrefixEnd(const TFileStream &stream, bool *cut)
{
    const PrefixWalk w = walkID3v2Prefix(stream);
    if (cut) {
        *cut = w.shortHeader || w.overrun;
    }
    return w.end;
}

bool RemoveID3v2Prefix(const QString &fileName)
{
    int64_t start = 0;
    int64_t size = 0;
    {
        TFileStream stream;
        if (!stream.open(fileName)) {
            return false;
        }
        size = stream.size();
        start = SkipID3v2Tags(stream);
        if (start == 0) {
            // Nothing to cut, unless a tag is there that runs past the end.
            QByteArray head;
            return !(stream.readAt(0, 3, head) && head == "ID3");
        }
    }
    SafeRewrite rewrite(fileName);
    return rewrite.open() && rewrite.copyFrom(fileName, start, size - start) && rewrite.commit();
}

TMetaInfo::TMetaInfo() = default;

TMetaInfo::~TMetaInfo() = default;

void TMetaInfo::LoadFromFile(const QString &fileName)
{
    ID3.ClearPresence();
    ID3v2.ResetData();
    FileSize_ = -1;
    ModifiedMs_ = CreatedMs_ = INT64_MIN;
    TFileStream stream;
    if (!stream.open(fileName)) {
        if (QFileInfo::exists(fileName)) {
            FileName_ = fileName;
        }
        return;
    }
    FileName_ = fileName;
    ModifiedMs_ = stream.modifiedMs();
    CreatedMs_ = stream.createdMs();
    if (stream.size() > 8) {
        LoadFromStream(stream, GetFileType(fileName));
    }
}

void TMetaInfo::LoadFromStream(TFileStream &stream, const QString &typ)
{
    ID3.ClearPresence();
    FileSize_ = stream.size();
    APE.PictureHeadsOnly = PictureHeadsOnly;
    APE.LoadFromStream(stream);
    ID3.LoadFromStream(stream);
    ID3v2.ReadFromStream(stream, 0, PictureHeadsOnly);
    Flac.PictureHeadsOnly = PictureHeadsOnly;
    Mp4.PictureHeadsOnly = PictureHeadsOnly;

    // The tags at the end, counted from where the first of them begins.
    EndTagsSize_ = ID3.Ok() ? 128 : 0;
    if (APE.Valid()) {
        EndTagsSize_ = std::max<int64_t>(EndTagsSize_, FileSize_ - APE.TagOffset());
    }

    RunStreamReader(stream, typ, EndTagsSize_);

    // The tag inside a chunk format replaces the one read at offset 0.
    int64_t inner = 0;
    if (typ == u"wav" && WAV.Valid()) {
        inner = WAV.MetaPosition();
    } else if (typ == u"aif" && AIFF.Valid()) {
        inner = AIFF.MetaPosition();
    } else if (typ == u"dsf" && Dsf.Valid()) {
        inner = Dsf.MetaPosition();
    } else if (typ == u"dff" && Dff.Valid()) {
        inner = Dff.MetaPosition();
    }
    if (inner > 0) {
        ID3v2.ReadFromStream(stream, inner, PictureHeadsOnly);
    }
}

void TMetaInfo::RunStreamReader(TFileStream &stream, const QString &typ, int64_t endTags)
{
    if (typ == u"mp3") {
        Mpg.Locate(stream, SkipID3v2Tags(stream), endTags);
        return;
    }

    if (typ == u"ogg") {
        Ogg.Locate(stream);
        return;
    }

    if (typ == u"mpp") {
        Mpp.Locate(stream);
        return;
    }

    if (typ == u"ape") {
        Mon.Locate(stream, endTags);
        return;
    }

    if (typ == u"aac") {
        AAC.Locate(stream, endTags);
        return;
    }

    if (typ == u"wv") {
        Wv.Locate(stream, endTags);
        return;
    }

    if (typ == u"flac") {
        Flac.Locate(stream, endTags);
        return;
    }

    if (typ == u"ofr") {
        Ofr.Locate(stream, endTags);
        return;
    }

    if (typ == u"tta") {
        Tta.Locate(stream, endTags);
        return;
    }

    if (typ == u"wma") {
        WMA.Locate(stream);
        return;
    }

    if (typ == u"mp4") {
        Mp4.Locate(stream);
        return;
    }

    if (typ == u"wav") {
        WAV.Locate(stream);
        return;
    }

    if (typ == u"aif") {
        AIFF.Locate(stream);
        return;
    }

    if (typ == u"dsf") {
        Dsf.Locate(stream);
        return;
    }

    if (typ == u"dff") {
        Dff.Locate(stream);
        return;
    }
}
