#include "metadata/bridge/bridge.h"

#include "metadata/safefile.h"

#include "metadata/metainfo.h"
#include "metadata/streaminfo.h"
#include "metadata/vorbis.h"
#include "script/filefunc.h"
#include "script/picture.h"
#include "script/settings.h"
#include "script/textutil.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

#include <chrono>
#include <exception>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Adds Value under Name: a name already there gets "; " and the new value.
void addValue(TMetaData &md, const QString &name, const QString &value)
{
    if (value.isEmpty()) {
        return;
    }
    const int i = md.GetIndexOf(name);
    if (i >= 0) {
        md.SetValueI(i, md.GetValueI(i) + QStringLiteral("; ") + value);
    } else {
        md.SetValue(name, value);
    }
}

void albumArtistRule(TMetaData &md, const QString &band)
{
    for (const QString &n : {band, QStringLiteral("BAND"), QStringLiteral("ALBUMARTIST"),
                             QStringLiteral("ALBUM ARTIST"), QStringLiteral("ENSEMBLE")}) {
        if (n.isEmpty()) {
            continue;
        }
        const QString v = md.GetValue(n);
        if (!v.isEmpty()) {
            md.SetValue(QStringLiteral("ALBUMARTIST"), v);
            return;
        }
    }
}

void remixerRule(TMetaData &md, const QString &remixed)
{
    for (const QString &n : {remixed, QStringLiteral("REMIXEDBY"), QStringLiteral("MIXARTIST")}) {
        if (n.isEmpty()) {
            continue;
        }
        const QString v = md.GetValue(n);
        if (!v.isEmpty()) {
            md.SetValue(QStringLiteral("REMIXEDBY"), v);
            return;
        }
    }
}

void readVorbis(TMetaData &md, const TVorbisTag &tag, bool skipPictures, const TReadOptions &opt)
{
    static const std::pair<const char *, const char *> renames[] = {
        {"TRACKNUMBER", "TRACK"},      {"DISCNUMBER", "DISC"},     {"DATE", "YEAR"},
        {"LOCATION", "WWW"},           {"DESCRIPTION", "COMMENT"}, {"GROUPING", "CONTENTGROUP"},
        {"ORGANIZATION", "PUBLISHER"}, {"VERSION", "REMIXEDBY"},
    };
    auto hasKey = [&](QStringView key) {
        for (int i = 0; i < tag.Count(); ++i) {
            if (tag.GetKey(i) == key) {
                return true;
            }
        }
        return false;
    };
    bool trackTotal = false;
    bool discTotal = false;
    for (int i = 0; i < tag.Count(); ++i) {
        QString name = tag.GetKey(i);
        if (skipPictures && (name == u"METADATA_BLOCK_PICTURE" || name == u"COVERART" || name == u"COVERARTMIME")) {
            continue;
        }
        for (const auto &[from, to] : renames) {
            if (name == QLatin1String(from)) {
                name = QLatin1String(to);
                break;
            }
        }
        // The totals move to the program's names where they stand, so that a
        // record read back keeps its order and a repeated save its bytes.
        // Files often hold both spellings (two taggers, one each): TRACKTOTAL
        // decides, and the other spelling never joins it into "12; 12".
        if (name == u"TRACKTOTAL") {
            md.SetValue(QStringLiteral("TOTALTRACKS"), tag.GetValueI(i));
            trackTotal = true;
        } else if (name == u"DISCTOTAL") {
            md.SetValue(QStringLiteral("TOTALDISCS"), tag.GetValueI(i));
            discTotal = true;
        } else if ((name == u"TOTALTRACKS" && (trackTotal || hasKey(u"TRACKTOTAL"))) ||
                   (name == u"TOTALDISCS" && (discTotal || hasKey(u"DISCTOTAL")))) {
            continue;
        } else {
            addValue(md, name, tag.GetValueI(i));
        }
    }
    albumArtistRule(md, opt.VorbisBand);
    remixerRule(md, opt.VorbisRemixed);
}

// The identifier and rating frames the record shows: the MusicBrainz
// identifier, the first identifier of another owner, and the program's own
// rating (else the first one). Other owners' and raters' frames are not
// mapped: a save keeps them as they are.
std::vector<bool> shownOwnedFrames(const TID3v2Tag &tag)
{
    const QString prefix = QLatin1String(MusicBrainzOwnerPrefix);
    std::vector<bool> shown(tag.TextFrames.size(), true);
    bool musicBrainz = false;
    bool otherOwner = false;
    int rating = -1;
    for (size_t i = 0; i < tag.TextFrames.size(); ++i) {
        const TTagData &d = tag.TextFrames[i];
        if (d.id == frmUFID) {
            bool &seen = d.value.startsWith(prefix, Qt::CaseInsensitive) ? musicBrainz : otherOwner;
            shown[i] = !seen;
            seen = true;
        } else if (d.id == frmPOPM) {
            shown[i] = false;
            if (rating < 0 || (d.desc == QLatin1String(ID3v2OwnRater) &&
                               tag.TextFrames[size_t(rating)].desc != QLatin1String(ID3v2OwnRater))) {
                rating = int(i);
            }
        }
    }
    if (rating >= 0) {
        shown[size_t(rating)] = true;
    }
    return shown;
}

void readID3v2(TMetaData &md, const TID3v2Tag &tag)
{
    static const std::pair<const char *, const char *> renames[] = {
        {"MUSICBRAINZ ALBUM ID", "MUSICBRAINZ_ALBUMID"},
        {"MUSICBRAINZ ALBUM ARTIST ID", "MUSICBRAINZ_ALBUMARTISTID"},
        {"MUSICBRAINZ ARTIST ID", "MUSICBRAINZ_ARTISTID"},
        {"MUSICBRAINZ RELEASE GROUP ID", "MUSICBRAINZ_RELEASEGROUPID"},
        {"MUSICBRAINZ RELEASE TRACK ID", "MUSICBRAINZ_RELEASETRACKID"},
    };
    const QString prefix = QLatin1String(MusicBrainzOwnerPrefix);
    md.utf = !tag.EncStr().isEmpty();
    const std::vector<bool> shown = shownOwnedFrames(tag);
    for (size_t i = 0; i < tag.TextFrames.size(); ++i) {
        const TTagData &item = tag.TextFrames[i];
        if (!shown[i]) {
            continue;
        }
        QString name = item.tag;
        QString value = item.value;
        // An owner or rater tells frames apart; it is no part of the name.
        const bool owned = item.id == frmUFID || item.id == frmPOPM;
        if (!item.desc.isEmpty() && name != u"LYRICS" && !owned) {
            name = (name + u' ' + item.desc).trimmed();
        }
        for (const auto &[from, to] : renames) {
            if (FieldNamesEqual(name, QString::fromLatin1(from))) {
                name = QLatin1String(to);
                break;
            }
        }
        if (name == u"UNIQUEFILEID" && value.contains(prefix, Qt::CaseInsensitive)) {
            name = QStringLiteral("MUSICBRAINZ_TRACKID");
            value.remove(prefix, Qt::CaseInsensitive);
        }
        addValue(md, name, value);
    }
    const QString genre = md.GetValue(u"GENRE");
    if (genre.startsWith(u'(')) {
        bool ok = false;
        const int n = NthWord(1, genre, u"()").toInt(&ok);
        if (ok && n >= 0 && n <= 191) {
            md.SetValue(QStringLiteral("GENRE"), GenreName(n));
        }
    }
    const QString date = md.GetValue(u"_DATE");
    if (date.size() == 4) {
        // DDMM joins the year only when there is a year to join.
        const QString year = md.GetValue(u"YEAR");
        if (year.size() == 4 && year.toInt() > 0) {
            md.SetValue(QStringLiteral("YEAR"), year + u'-' + date.mid(2, 2) + u'-' + date.left(2));
        }
        md.SetValue(QStringLiteral("_DATE"), QString());
    }
}

void splitPair(TMetaData &md, const QString &first, const QString &total)
{
    const QString v = md.GetValue(first);
    if (!v.contains(u'/')) {
        return;
    }
    if (v.section(u'/', 0, 0).trimmed().isEmpty()) {
        // "/12" is a total with no number, never track 12.
        md.SetValue(total, NthWord(1, v, u"/"));
        md.SetValue(first, QString());
        return;
    }
    md.SetValue(total, NthWord(2, v, u"/"));
    md.SetValue(first, NthWord(1, v, u"/"));
}

void copyPictures(TMetaData &md, const std::vector<std::unique_ptr<TEmbeddedArt>> &pics)
{
    for (const auto &p : pics) {
        if (p) {
            md.AddPicture(p->CreateCopy());
        }
    }
}

// The name of the first cover file beside the audio. Folder scans ask for
// every file of one folder in a row, so the answer for the last folder is
// kept for a moment instead of three lookups per file.
QString coverFileIn(const QString &folder)
{
    thread_local QString lastFolder;
    thread_local QString lastAnswer;
    thread_local std::chrono::steady_clock::time_point lastTime;
    const auto now = std::chrono::steady_clock::now();
    if (!lastFolder.isNull() && folder == lastFolder && now - lastTime < std::chrono::seconds(2)) {
        return lastAnswer;
    }
    QString answer;
    for (const char *name : {"front.jpg", "cover.jpg", "folder.jpg"}) {
        struct stat st {};
        const QByteArray path = QFile::encodeName(folder + QLatin1String(name));
        if (::stat(path.constData(), &st) == 0) {
            answer = QLatin1String(name);
            break;
        }
    }
    lastFolder = folder;
    lastAnswer = answer;
    lastTime = now;
    return answer;
}

// "ID3v2 > ID3v1" leaves an APE tag unread, yet a save rewrites that APE
// tag from the record: where the APE tag is the file's own tag (the formats
// that have no ID3v2 writer) or the only full one, a read in that
// mode would hand the editor a cut-down ID3v1 view, and the next save would
// wipe every other APE item and picture. Such files are read as in
// "APE > ID3v2 > ID3v1"; the record still carries the mode the user chose.
int effectiveReadMode(int mode, const TMetaInfo &info, const QString &typ)
{
    if (mode != 1 || !info.APE.Valid() || info.APE.Gain()) {
        return mode;
    }
    const bool apeNative = typ == u"mpp" || typ == u"ape" || typ == u"ofr" || typ == u"wv";
    // An ID3v2 tag that gives nothing (empty, or of a version nobody knows)
    // leaves the APE tag as the only full one.
    const bool id3v2Gives = info.ID3v2.Valid() && (!info.ID3v2.TextFrames.empty() || !info.ID3v2.Pictures.empty());
    return apeNative || !id3v2Gives ? 2 : mode;
}

QString folderOf(const QString &fn)
{
    const qsizetype cut = fn.lastIndexOf(u'/');
    return cut < 0 ? QStringLiteral("./") : fn.left(cut + 1);
}

void readInto(TMetaData &md, const QString &fn, bool ignorePics, const TReadOptions &opt);

// The first picture's dimensions from a read of the whole pictures.
TPictureSize measureWhole(const QString &fn, const TReadOptions &opt)
{
    TMetaData whole;
    readInto(whole, fn, false, opt);
    if (whole.Pictures.empty()) {
        return {};
    }
    const TEmbeddedArt &first = *whole.Pictures.front();
    return MeasurePicture(first.PData, first.MIME);
}

void readInto(TMetaData &md, const QString &fn, bool ignorePics, const TReadOptions &opt)
{
    const auto start = std::chrono::steady_clock::now();
    TMetaInfo info;
    info.PictureHeadsOnly = ignorePics;
    info.LoadFromFile(fn);
    const QString typ = GetFileType(fn);
    const int mode = effectiveReadMode(opt.TagReadMode, info, typ);
    md.SetFileName(fn);
    md.Size = info.FileSize();

    md.Date = 0;
    md.DateCreate = 0;
    if (md.Size >= 0) {
        if (info.ModifiedMs() != INT64_MIN) {
            md.Date = UnixMsToLocalDateTime(info.ModifiedMs());
        }
        if (info.CreatedMs() != INT64_MIN) {
            md.DateCreate = UnixMsToLocalDateTime(info.CreatedMs());
        }
    }
    md._tag = opt.TagReadMode < TagModeValues.size() ? TagModeValues[opt.TagReadMode] : 0;
    md.TagList = {};
    SetStreamValues(md, info, typ);

    const bool id3v1 = info.ID3.Ok();
    const bool id3v2 = info.ID3v2.Valid();
    const bool apeUsable = info.APE.Valid() && !info.APE.Gain();
    if ((mode == 0 && id3v1) || (mode == 1 && !id3v2) || (mode == 2 && !id3v2 && !apeUsable)) {
        md.tagMark = 1;
        md.SetValue(QStringLiteral("TITLE"), info.ID3.Title());
        md.SetValue(QStringLiteral("ARTIST"), info.ID3.Artist());
        md.SetValue(QStringLiteral("ALBUM"), info.ID3.Album());
        md.SetValue(QStringLiteral("GENRE"), info.ID3.Genre());
        md.SetValue(QStringLiteral("YEAR"), info.ID3.Year());
        md.SetValue(QStringLiteral("COMMENT"), info.ID3.Comment());
        if (info.ID3.Track() != 0) {
            md.SetValue(QStringLiteral("TRACK"), QString::number(info.ID3.Track()));
        }
    }
    // The RIFF INFO items of a WAV file and the text chunks of an AIFF file.
    if (info.WAV.Valid()) {
        md.tagMark = 2;
        for (const char *name : {"TITLE", "ARTIST", "COPYRIGHT", "COMMENT", "TRACK", "YEAR", "GENRE", "ALBUM"}) {
            md.SetValue(QLatin1String(name), info.WAV.GetValue(QLatin1String(name)));
        }
    }
    if (info.AIFF.Valid()) {
        md.tagMark = 2;
        md.SetValue(QStringLiteral("TITLE"), info.AIFF.GetValue(QStringLiteral("TITLE")));
        md.SetValue(QStringLiteral("ARTIST"), info.AIFF.GetValue(QStringLiteral("ARTIST")));
    }
    if (id3v2 && (mode == 1 || (mode == 2 && (!apeUsable || info.Mpg.Valid())))) {
        md.tagMark = 2;
        md.ClearFields();
        readID3v2(md, info.ID3v2);
    }
    if (apeUsable && mode == 2 && md.FieldsCount() == 0) {
        md.tagMark = 3;
        md.ClearFields();
        for (const auto &item : info.APE.Items()) {
            QString name = item.key;
            if (name == u"DISCNUMBER") {
                name = QStringLiteral("DISC");
            } else if (name == u"UNSYNCEDLYRICS") {
                name = QStringLiteral("LYRICS");
            }
            addValue(md, name, item.value);
        }
        albumArtistRule(md, opt.VorbisBand);
        remixerRule(md, opt.VorbisRemixed);
    }
    if (info.Ogg.HasCommentBlock()) {
        md.tagMark = 3;
        md.ClearFields();
        readVorbis(md, info.Ogg.Vorbis(), true, opt);
    }
    if (info.Flac.HasCommentBlock()) {
        md.tagMark = 3;
        md.ClearFields();
        readVorbis(md, info.Flac.Vorbis(), false, opt);
    }
    const bool mp4Tags = info.Mp4.TagExCount() > 0;
    if (mp4Tags) {
        md.tagMark = 3;
        md.ClearFields();
        for (int i = 0; i < info.Mp4.TagExCount(); ++i) {
            addValue(md, info.Mp4.NameExString(i), info.Mp4.TagExString(i));
        }
        if (md.GetValue(u"GENRE").isEmpty()) {
            bool ok = false;
            const int n = md.GetValue(u"_GENRE").toInt(&ok);
            if (ok && n >= 1 && n <= 192) {
                md.SetValue(QStringLiteral("GENRE"), GenreName(n - 1));
            }
        }
        const QString kind = md.GetValue(u"MEDIATYPE");
        for (const auto &k : MediaKindNames) {
            if (kind == QLatin1String(k.value)) {
                md.SetValue(QStringLiteral("MEDIATYPE"), QLatin1String(k.name));
                break;
            }
        }
        remixerRule(md, opt.VorbisRemixed);
    }
    const bool wmaTags = info.WMA.ValidMeta();
    if (wmaTags) {
        md.tagMark = 3;
        md.SetValue(QStringLiteral("TITLE"), info.WMA.xTitle);
        md.SetValue(QStringLiteral("ARTIST"), info.WMA.xArtist);
        md.SetValue(QStringLiteral("COPYRIGHT"), info.WMA.xCopyRight);
        md.SetValue(QStringLiteral("COMMENT"), info.WMA.xComment);
        md.SetValue(QStringLiteral("RATING"), info.WMA.xRating);
        // Attributes the writer stored under the field's own name (no "WM/")
        // are fields too, or they would vanish on the next read. Repeated
        // attributes (a second value in the metadata library, further values
        // of a content text) show every value, joined.
        static const std::pair<const char *, const char *> contentNames[] = {
            {"Title", "TITLE"},         {"Author", "ARTIST"}, {"Copyright", "COPYRIGHT"},
            {"Description", "COMMENT"}, {"Rating", "RATING"},
        };
        for (int i = 0; i < info.WMA.ExAttributeCount(); ++i) {
            const PExAttribute a = info.WMA.GetExAttribute(i);
            if (!a || a->Stream != 0 || (a->ExAttributeType != 0 && a->ExAttributeType != 3)) {
                continue;
            }
            if (info.WMA.IsFieldAttribute(i) && !a->Alias.isEmpty()) {
                addValue(md, a->Alias, a->Value);
                continue;
            }
            for (const auto &[attribute, field] : contentNames) {
                if (a->Name.compare(QLatin1String(attribute), Qt::CaseInsensitive) == 0) {
                    addValue(md, QLatin1String(field), a->Value);
                }
            }
        }
        if (md.GetValue(u"TRACK").isEmpty()) {
            // WM/Track counts from zero.
            bool ok = false;
            const qlonglong zeroBased = md.GetValue(u"_TRACK").toLongLong(&ok);
            md.SetValue(QStringLiteral("TRACK"),
                        ok && zeroBased >= 0 ? QString::number(zeroBased + 1) : md.GetValue(u"_TRACK"));
        }
        const QString comment = md.GetValue(u"_COMMENT");
        if (!comment.isEmpty()) {
            md.SetValue(QStringLiteral("COMMENT"), comment);
        }
    }

    splitPair(md, QStringLiteral("DISC"), QStringLiteral("TOTALDISCS"));
    splitPair(md, QStringLiteral("TRACK"), QStringLiteral("TOTALTRACKS"));

    if (id3v2 && (mode == 1 || mode == 2)) {
        copyPictures(md, info.ID3v2.Pictures);
    }
    if (apeUsable && mode == 2 && !info.APE.Pictures.empty()) {
        md.ClearPictures();
        copyPictures(md, info.APE.Pictures);
    }
    if (wmaTags) {
        copyPictures(md, info.WMA.Pictures);
    }
    if (info.Flac.Valid() && !info.Flac.Pictures.empty()) {
        md.ClearPictures();
        copyPictures(md, info.Flac.Pictures);
    }
    if (info.Ogg.HasCommentBlock()) {
        const TVorbisTag &v = info.Ogg.Vorbis();
        const QString cover = v.GetValue(u"COVERART");
        if (!cover.isEmpty()) {
            auto art = std::make_unique<TEmbeddedArt>();
            art->PData = QByteArray::fromBase64(cover.toLatin1());
            art->MIME = v.GetValue(u"COVERARTMIME");
            md.AddPicture(std::move(art));
        }
        QString block = v.GetValue(u"METADATA_BLOCK_PICTURE");
        if (!block.isEmpty()) {
            block.remove(u'\n');
            auto art = std::make_unique<TEmbeddedArt>();
            if (ignorePics ? ParsePictureCommentHead(block, *art) : ParsePictureComment(block, *art)) {
                md.AddPicture(std::move(art));
            }
        }
    }
    if (mp4Tags) {
        copyPictures(md, info.Mp4.Pictures);
    }

    if (!md.Pictures.empty()) {
        const TEmbeddedArt &first = *md.Pictures.front();
        const QString bytes = QString::number(first.GetSize());
        md.SetValue(QStringLiteral("_COVER_DESCR"), first.Description);
        md.SetValue(QStringLiteral("_COVER_HASH"), PictureHash(first.PData, first.GetSize()));
        md.SetValue(QStringLiteral("_COVERS"), QString::number(md.Pictures.size()));
        TPictureSize size = MeasurePicture(first.PData, first.MIME);
        if (!size.isValid() && first.IsPartial()) {
            // The image header lies beyond the bytes a scan keeps (a big
            // metadata block before it, or a kind measured by decoding): the
            // whole picture then, as a full read would measure it.
            size = measureWhole(fn, opt);
        }
        md.PicParam = QString::number(size.Width) + u'x' + QString::number(size.Height) + QStringLiteral(", ") +
                      FormatFileSize(first.GetSize());
        md.SetValue(QStringLiteral("_COVER_WIDTH"), QString::number(size.Width));
        md.SetValue(QStringLiteral("_COVER_HEIGHT"), QString::number(size.Height));
        md.SetValue(QStringLiteral("_COVER_SIZE"), bytes);
    } else {
        md.PicParam = coverFileIn(folderOf(fn));
    }
    if (ignorePics) {
        md.ClearPictures();
    }
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    md.SetValue(QStringLiteral("_SCAN_TIME"), QString::number(us.count()) + QStringLiteral(" \u03bcs"));

    if (id3v1 || id3v2 || info.APE.Valid()) {
        if (info.APE.Valid()) {
            md.TagList[2] = info.APE.Version() == 2000 ? QStringLiteral("APEv2") : QStringLiteral("APEv1");
            if (info.APE.Gain()) {
                md.TagList[2] += QStringLiteral("~rg");
            }
        }
        if (id3v1) {
            md.TagList[0] = info.ID3.Track() != 0 ? QStringLiteral("ID3v1.1") : QStringLiteral("ID3v1");
        }
        if (id3v2) {
            md.TagList[1] = info.ID3v2.Version();
            if (!info.ID3v2.EncStr().isEmpty()) {
                md.TagList[1] += u'@' + info.ID3v2.EncStr();
            }
            if (info.WAV.Valid() || info.AIFF.Valid()) {
                md.TagList[1] = QStringLiteral("Metadata");
            }
        }
    }
    if (mp4Tags) {
        md.TagList[2] = QStringLiteral("MP4");
    } else if (wmaTags) {
        md.TagList[2] = QStringLiteral("WMA");
    } else if (info.Ogg.HasCommentBlock() || info.Flac.HasCommentBlock()) {
        md.TagList[2] = QStringLiteral("VORBIS");
    }
    QString ver = md.TagList[0].trimmed();
    for (int i = 1; i < 3; ++i) {
        if (!md.TagList[i].isEmpty()) {
            ver += u' ' + md.TagList[i].trimmed();
        }
    }
    ver.remove(QStringLiteral("@utf16"));
    ver.remove(QStringLiteral("@utf8"));
    ver.replace(QStringLiteral("1 ID3v2"), QStringLiteral("1+2"));
    md.Tagver = ver.trimmed().toLower();
}

} // namespace

std::unique_ptr<TMetaData> ReadMetaData(const QString &fn, bool ignorePics)
{
    return ReadMetaData(fn, ignorePics, Settings().ReadOptions());
}

std::unique_ptr<TMetaData> ReadMetaData(const QString &fn, bool ignorePics, const TReadOptions &options)
{
    auto md = std::make_unique<TMetaData>();
    if (fn.isEmpty()) {
        return md;
    }
    try {
        readInto(*md, fn, ignorePics, options);
    } catch (...) {
        // A reader that gave up by throwing still leaves a record, so a folder
        // scan goes on with the next file.
        md = std::make_unique<TMetaData>();
        md->SetFileName(fn);
        md->Size = -1;
    }
    return md;
}

QString PictureHash(const QByteArray &bytes, qint64 totalSize)
{
    // Two covers of the same size are common (the same encoder settings on
    // a whole album), so the size alone cannot tell them apart; their first
    // 2 KB, past the image header, can. A scan keeps a little less than
    // PictureHeadBytes of each picture (the frame's own fields come first),
    // so the prefix stays well inside what it keeps.
    constexpr qsizetype kPrefix = PictureHeadBytes / 2;
    const size_t hash = qHash(QByteArrayView(bytes).first(std::min(bytes.size(), kPrefix)), size_t(0));
    return QString::number(totalSize < 0 ? bytes.size() : totalSize) + u':' + QString::number(quint64(hash), 16);
}

TMetaDataList &UndoList()
{
    static TMetaDataList list;
    return list;
}

namespace {

// The chunk containers hold their ID3v2 tag inside a chunk: the tag (already
// filled by the caller) is built into the container's tag block, and the
// container writes the file. WAV and AIFF also carry their text items.
template <typename Container> bool saveContainer(TMetaInfo &info, Container &c, const QString &fileName)
{
    c.MetaBlock.clear();
    const int64_t offset = info.ID3v2.Valid() ? c.MetaPosition() : 0;
    if (!info.ID3v2.SaveToStream(fileName, offset, c.MetaBlock)) {
        return false;
    }
    return c.SaveToFile(fileName);
}

bool saveChunkFormat(TMetaInfo &info, const QString &typ, const TMetaData &md, const QString &fileName, bool ignoreTags)
{
    if (typ == u"wav") {
        if (!ignoreTags) {
            // A field the user deleted must not come back from the INFO list.
            info.WAV.ClearMappedValues();
            for (const TTagField &f : md.Fields()) {
                info.WAV.SetValue(f.id, f.value);
            }
        }
        return saveContainer(info, info.WAV, fileName);
    }
    if (typ == u"aif") {
        if (!ignoreTags) {
            info.AIFF.SetValue(QStringLiteral("TITLE"), md.GetValue(u"TITLE"));
            info.AIFF.SetValue(QStringLiteral("ARTIST"), md.GetValue(u"ARTIST"));
        }
        return saveContainer(info, info.AIFF, fileName);
    }
    if (typ == u"dsf") {
        return saveContainer(info, info.Dsf, fileName);
    }
    return saveContainer(info, info.Dff, fileName);
}

struct TFileTimes {
    bool ok = false;
    struct timespec atime {};
    struct timespec mtime {};
};

TFileTimes readTimes(const QString &fileName)
{
    TFileTimes t;
    struct stat st {};
    if (::stat(QFile::encodeName(fileName).constData(), &st) == 0) {
        t.ok = true;
        t.atime = st.st_atim;
        t.mtime = st.st_mtim;
    }
    return t;
}

// Linux keeps no settable creation time: access and modification only.
void restoreTimes(const QString &fileName, const TFileTimes &t)
{
    if (!t.ok) {
        return;
    }
    const struct timespec times[2] = {t.atime, t.mtime};
    ::utimensat(AT_FDCWD, QFile::encodeName(fileName).constData(), times, 0);
}

void foldPair(TMetaData &md, const QString &first, const QString &total)
{
    const int i = md.GetIndexOf(total);
    if (i < 0) {
        return;
    }
    const QString t = md.GetValueI(i);
    md.DeleteI(i);
    md.SetValue(first, md.GetValue(first) + u'/' + t);
}

void foldPairs(TMetaData &md)
{
    foldPair(md, QStringLiteral("TRACK"), QStringLiteral("TOTALTRACKS"));
    foldPair(md, QStringLiteral("DISC"), QStringLiteral("TOTALDISCS"));
}

int64_t undoPictureBytes(const TMetaDataList &list)
{
    int64_t sum = 0;
    for (const auto &e : list) {
        if (e) {
            for (const auto &p : e->Pictures) {
                sum += p ? p->GetSize() : 0;
            }
        }
    }
    return sum;
}

bool isAnyOf(const QString &typ, std::initializer_list<const char *> codes)
{
    for (const char *c : codes) {
        if (typ == QLatin1String(c)) {
            return true;
        }
    }
    return false;
}

QString vorbisName(const QString &name, const QString &band, const QString &remixed)
{
    static const std::pair<const char *, const char *> renames[] = {
        {"DISC", "DISCNUMBER"},      {"TRACK", "TRACKNUMBER"}, {"TOTALTRACKS", "TRACKTOTAL"},
        {"TOTALDISCS", "DISCTOTAL"}, {"YEAR", "DATE"},         {"PUBLISHER", "ORGANIZATION"},
        {"WWW", "LOCATION"},
    };
    if (name == u"ALBUMARTIST") {
        return band;
    }
    if (name == u"REMIXEDBY") {
        return remixed;
    }
    for (const auto &[from, to] : renames) {
        if (name == QLatin1String(from)) {
            return QLatin1String(to);
        }
    }
    return name;
}

void copyPicturesTo(std::vector<std::unique_ptr<TEmbeddedArt>> &dest, const TMetaData &md)
{
    dest.clear();
    for (const auto &p : md.Pictures) {
        if (p) {
            dest.push_back(p->CreateCopy());
        }
    }
}

bool saveInto(const QString &fileName, TMetaData &md, bool ignoreTags, bool ignorePics, bool needUndo,
              TMetaDataList &undo, const TFileTimes &)
{
    TSettings &s = Settings();
    // A picture a scan read only the head of would be written cut short.
    if (!ignorePics &&
        std::any_of(md.Pictures.begin(), md.Pictures.end(), [](const auto &p) { return p && p->IsPartial(); })) {
        return false;
    }
    if (needUndo) {
        if (!undo.empty() && undoPictureBytes(undo) > UndoPictureBound) {
            undo.erase(undo.begin());
        }
        auto copy = ReadMetaData(fileName, ignorePics);
        copy->unName.clear();
        if (ignorePics) {
            copy->PicturesCount = TMetaData::PicturesUntouched;
        }
        undo.push_back(std::move(copy));
    }
    for (const char *name : {"_COVER_DESCR", "_COVER_HASH", "_COVERS", "_COVER_WIDTH", "_COVER_HEIGHT", "_COVER_SIZE",
                             "_SCAN_TIME", "IGNORE"}) {
        md.SetValue(QLatin1String(name), QString());
    }
    TTagEncoded enc = TE_ANSI;
    if (s.ID3v2Unicode) {
        enc = s.ID3v2Version > 3 ? TE_UTF_8 : TE_UTF_16;
    }
    if (s.CoverMode > 0 && !ignorePics && needUndo) {
        ApplyCoverSizeMode(md);
    }
    for (int i = md.FieldsCount() - 1; i >= 0; --i) {
        const QString v = TrimBlanksAndControls(md.GetValueI(i));
        if (v.isEmpty()) {
            md.DeleteI(i);
        } else if (v != md.GetValueI(i)) {
            md.SetValueI(i, v);
        }
    }

    TMetaInfo info;
    info.LoadFromFile(fileName);
    const QString typ = GetFileType(fileName);
    const QString band = s.VorbisBand();
    const QString remixed = s.VorbisRemixed();

    bool ran = false;
    bool allOk = true;
    auto record = [&](bool ok) {
        ran = true;
        allOk = allOk && ok;
    };
    // Every tag block is staged by the transaction SaveMetaData holds; once
    // one fails, the save fails whole and the rest need not be built.

    // ID3v1
    if (isAnyOf(typ, {"mpp", "ape", "aac", "ofr", "wv", "mp3", "tta"}) && (info.ID3.Ok() || !s.UpdateID3) &&
        !ignoreTags) {
        TID3v1Tag &t = info.ID3;
        t.SetTitle(md.GetValue(u"TITLE"));
        t.SetArtist(md.GetValue(u"ARTIST"));
        t.SetAlbum(md.GetValue(u"ALBUM"));
        t.SetYear(md.GetValue(u"YEAR"));
        t.SetComment(md.GetValue(u"COMMENT"));
        // A record saved once holds the folded "3/12"; the track byte takes
        // the number before the slash rather than dropping it.
        bool ok = false;
        const int track = md.GetValue(u"TRACK").section(u'/', 0, 0).trimmed().toInt(&ok);
        t.SetTrack(ok ? track : 0);
        const QString genre = md.GetValue(u"GENRE");
        int id = 255;
        for (int g = 0; g < GenreCount; ++g) {
            if (QString::compare(genre, QLatin1String(GenreNames[g]), Qt::CaseInsensitive) == 0) {
                id = g;
                break;
            }
        }
        t.SetGenreID(id);
        record(t.SaveToFile(fileName));
    }

    // ID3v2
    const bool chunkFormat = isAnyOf(typ, {"wav", "aif", "dsf", "dff"});
    if (allOk && (isAnyOf(typ, {"mp3", "aac"}) || (typ == u"tta" && info.ID3v2.Valid()) || chunkFormat)) {
        static const std::pair<const char *, const char *> renames[] = {
            {"MUSICBRAINZ_ALBUMID", "MusicBrainz Album Id"},
            {"MUSICBRAINZ_ALBUMARTISTID", "MusicBrainz Album Artist Id"},
            {"MUSICBRAINZ_ARTISTID", "MusicBrainz Artist Id"},
            {"MUSICBRAINZ_RELEASEGROUPID", "MusicBrainz Release Group Id"},
            {"MUSICBRAINZ_RELEASETRACKID", "MusicBrainz Release Track Id"},
        };
        TID3v2Tag &t = info.ID3v2;
        t.SetTagEnc(enc);
        if (!ignoreTags) {
            foldPairs(md);
            std::vector<TTagData> unmapped;
            const std::vector<bool> shown = shownOwnedFrames(t);
            for (size_t i = 0; i < t.TextFrames.size(); ++i) {
                // Another player's rating is its own even where the record
                // shows it: the program writes its rating in a frame of its own.
                const TTagData &d = t.TextFrames[i];
                if (!shown[i] || (d.id == frmPOPM && d.desc != QLatin1String(ID3v2OwnRater))) {
                    unmapped.push_back(d);
                }
            }
            t.ClearTag();
            t.SetVersionID(uint8_t(s.ID3v2Version));
            for (const TTagField &f : md.Fields()) {
                QString name = f.id;
                QString value = f.value;
                for (const auto &[from, to] : renames) {
                    if (FieldNamesEqual(name, QString::fromLatin1(from))) {
                        name = QLatin1String(to);
                        break;
                    }
                }
                if (name == u"MUSICBRAINZ_TRACKID") {
                    name = QStringLiteral("UNIQUEFILEID");
                    value = QLatin1String(MusicBrainzOwnerPrefix) + value;
                }
                t.SetValue(name, value);
            }
            // What the record does not show stays, unless the record now
            // writes the same owner's frame.
            for (const TTagData &u : unmapped) {
                for (TTagData &d : t.TextFrames) {
                    if (d.id == u.id && d.desc == u.desc && d.key == u.key && d.value.isEmpty()) {
                        d.value = u.value;
                        break;
                    }
                }
            }
        }
        if (!ignorePics) {
            t.ClearPictures();
            copyPicturesTo(t.Pictures, md);
        }
        if (!chunkFormat) {
            record(t.SaveToFile(fileName));
        } else {
            record(saveChunkFormat(info, typ, md, fileName, ignoreTags));
        }
    }

    // APE
    if (allOk && (isAnyOf(typ, {"mpp", "ape", "ofr", "wv", "tta"}) ||
                  (isAnyOf(typ, {"mp3", "aac"}) && info.APE.Valid() && !info.APE.Gain()))) {
        TAPEtag &t = info.APE;
        if (!ignoreTags) {
            foldPairs(md);
            for (int i = t.Count() - 1; i >= 0; --i) {
                t.DeleteI(i);
            }
            for (const TTagField &f : md.Fields()) {
                QString name = f.id;
                if (name == u"ALBUMARTIST") {
                    name = band;
                } else if (name == u"REMIXEDBY") {
                    name = remixed;
                } else if (name == u"DISC") {
                    name = QStringLiteral("DISCNUMBER");
                }
                t.SetValue(name, f.value);
            }
        }
        if (!ignorePics) {
            copyPicturesTo(t.Pictures, md);
        }
        record(t.SaveToFile(fileName));
    }

    if (typ == u"wma") {
        TWMAfmtInfo &w = info.WMA;
        if (!ignoreTags) {
            foldPairs(md);
            w.ClearTag(false);
            for (const TTagField &f : md.Fields()) {
                w.SetValue(f.id, f.value);
            }
            // WM/Track is the zero-based number of TRACK (never "6/15").
            bool ok = false;
            const int track = md.GetValue(u"TRACK").section(u'/', 0, 0).trimmed().toInt(&ok);
            w.SetExAttribute(QStringLiteral("WM/Track"), ok && track > 0 ? QString::number(track - 1) : QString(), 3);
        }
        if (!ignorePics) {
            copyPicturesTo(w.Pictures, md);
            w.PictureCount = int(w.Pictures.size());
            w.PictureUpdated = true;
        }
        record(w.SaveToFile(fileName));
    }

    if (typ == u"mp4") {
        TMP4fmtInfo &m = info.Mp4;
        if (!ignoreTags) {
            foldPairs(md);
            m.ClearTag(false);
            for (int i = 0; i < md.FieldsCount(); ++i) {
                QString name = md.GetKey(i);
                QString value = md.GetValueI(i);
                if (name == u"_GENRE" && md.GetValue(u"GENRE").isEmpty()) {
                    // The numeric genre only mirrors GENRE, which decides
                    // both atoms: written alone, a deleted genre would come
                    // back. With GENRE it keeps the atom's place.
                    continue;
                }
                if (name == u"REMIXEDBY") {
                    name = remixed;
                } else if (FieldNamesEqual(name, u"MEDIATYPE")) {
                    for (const auto &k : MediaKindNames) {
                        if (value == QLatin1String(k.name)) {
                            value = QLatin1String(k.value);
                            md.SetValueI(i, value);
                            break;
                        }
                    }
                }
                m.SetValue(name, value);
            }
        }
        if (!ignorePics) {
            m.ClearPictures();
            copyPicturesTo(m.Pictures, md);
            m.PictureCount = int32_t(m.Pictures.size());
            m.PictureUpdated = true;
        }
        record(m.SaveToFile(fileName));
    }

    if (typ == u"ogg") {
        TVorbisTag &v = info.Ogg.Vorbis();
        auto isPictureKey = [](const QString &k) {
            return k == u"METADATA_BLOCK_PICTURE" || k == u"COVERART" || k == u"COVERARTMIME";
        };
        if (!ignoreTags) {
            for (int i = v.Count() - 1; i >= 0; --i) {
                if (!isPictureKey(v.GetKey(i))) {
                    v.DeleteI(i);
                }
            }
            for (const TTagField &f : md.Fields()) {
                v.SetValue(vorbisName(f.id, band, remixed), f.value);
            }
        }
        if (!ignorePics) {
            for (int i = v.Count() - 1; i >= 0; --i) {
                if (isPictureKey(v.GetKey(i))) {
                    v.DeleteI(i);
                }
            }
            if (!md.Pictures.empty() && md.Pictures.front()) {
                TEmbeddedArt front;
                md.Pictures.front()->CopyPictureInfo(front);
                front.PType = 3;
                v.SetValue(QStringLiteral("METADATA_BLOCK_PICTURE"), BuildPictureComment(front));
            }
        }
        record(info.Ogg.SaveToFile(fileName));
    }

    if (typ == u"flac") {
        TFLACfmtInfo &f = info.Flac;
        if (!ignoreTags) {
            f.Vorbis().Clear();
            for (const TTagField &field : md.Fields()) {
                f.Vorbis().SetValue(vorbisName(field.id, band, remixed), field.value);
            }
        }
        if (!ignorePics) {
            copyPicturesTo(f.Pictures, md);
            f.PictureCount = int(f.Pictures.size());
            f.PictureUpdated = true;
        }
        record(f.SaveToFile(fileName, s.ReduceFlacPadding));
    }
    return ran && allOk;
}

} // namespace

bool SaveMetaData(const QString &fileName, TMetaData &md, bool ignoreTags, bool ignorePics, bool needUndo,
                  TMetaDataList *undo)
{
    if (!ClearReadOnly(fileName)) {
        return false;
    }
    TFileTimes times;
    if (Settings().KeepDate) {
        times = readTimes(fileName);
    }
    bool ok = false;
    try {
        // One save, one outcome: the tags are staged one after the other and
        // the file is written once, or not at all.
        SaveTransaction save(fileName);
        ok = saveInto(fileName, md, ignoreTags, ignorePics, needUndo, undo ? *undo : UndoList(), times) &&
             save.commit();
    } catch (...) {
        ok = false;
    }
    if (Settings().KeepDate) {
        restoreTimes(fileName, times);
    }
    return ok;
}
