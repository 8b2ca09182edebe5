#include "metadata/bridge/bridge.h"

#include "metadata/apefields.h"
#include "metadata/bridge/fieldrules.h"
#include "metadata/formats.h"
#include "metadata/id3v2fields.h"
#include "metadata/metainfo.h"
#include "metadata/streaminfo.h"
#include "metadata/toolkit/text.h"
#include "metadata/vorbis.h"
#include "metadata/vorbisfields.h"
#include "script/picture.h"
#include "script/settings.h"
#include "script/textutil.h"

#include <QFile>
#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <vector>

#include <sys/stat.h>

namespace {

void readVorbis(TMetaData &md, const TVorbisTag &tag, bool skipPictures, const TReadOptions &opt)
{
    std::vector<QString> keys(size_t(std::max(tag.Count(), 0)));
    for (size_t i = 0; i < keys.size(); ++i) {
        keys[i] = tag.GetKey(int(i));
    }
    auto hasKey = [&](QStringView key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
    bool trackTotal = false;
    bool discTotal = false;
    for (int i = 0; i < tag.Count(); ++i) {
        const QString &key = keys[size_t(i)];
        if (skipPictures && IsVorbisPictureKey(key)) {
            continue;
        }
        const QString name = VorbisKeyToField(key);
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
            AddFieldValue(md, name, tag.GetValueI(i));
        }
    }
    AlbumArtistRule(md, opt.VorbisBand);
    RemixerRule(md, opt.VorbisRemixed);
}

void readID3v2(TMetaData &md, const TID3v2Tag &tag)
{
    const QLatin1String prefix(kMusicBrainzOwnerPrefix);
    md.utf = !tag.EncStr().isEmpty();
    const std::vector<bool> shown = ShownOwnedFrames(tag);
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
        name = ID3v2NameToField(name);
        if (name == u"UNIQUEFILEID" && value.contains(prefix, Qt::CaseInsensitive)) {
            name = QStringLiteral("MUSICBRAINZ_TRACKID");
            value.remove(prefix, Qt::CaseInsensitive);
        }
        AddFieldValue(md, name, value);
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
    if (QStringView(v).left(v.indexOf(u'/')).trimmed().isEmpty()) {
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
QString coverFileIn(QStringView folder)
{
    thread_local QString lastFolder;
    thread_local QString lastAnswer;
    thread_local std::chrono::steady_clock::time_point lastTime;
    const auto now = std::chrono::steady_clock::now();
    if (!lastFolder.isNull() && folder == lastFolder && now - lastTime < std::chrono::seconds(2)) {
        return lastAnswer;
    }
    QString answer;
    // The folder's name encoded once, each file name put after it in turn.
    QVarLengthArray<char, 512> path;
    const QByteArray base = QFile::encodeName(folder.toString());
    path.append(base.constData(), base.size());
    for (const char *name : {"front.jpg", "cover.jpg", "folder.jpg"}) {
        struct stat st {};
        path.resize(base.size());
        path.append(name, qsizetype(std::strlen(name)) + 1);
        if (::stat(path.constData(), &st) == 0) {
            answer = QLatin1String(name);
            break;
        }
    }
    lastFolder = folder.toString();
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
int effectiveReadMode(int mode, const TMetaInfo &info, const TFormat *format)
{
    if (mode != 1 || !info.APE.Valid() || info.APE.Gain()) {
        return mode;
    }
    const bool apeNative = format && format->apeNative();
    // An ID3v2 tag that gives nothing (empty, or of a version nobody knows)
    // leaves the APE tag as the only full one.
    const bool id3v2Gives = info.ID3v2.Valid() && (!info.ID3v2.TextFrames.empty() || !info.ID3v2.Pictures.empty());
    return apeNative || !id3v2Gives ? 2 : mode;
}

// "ID3v2.3", "ID3v2.4@utf8" and the like: the usual ones are made once.
QString id3v2TagName(const TID3v2Tag &tag)
{
    const QString version = tag.Version();
    const QString &enc = tag.EncStr();
    if (enc.isEmpty()) {
        return version;
    }
    static const std::array<QString, 9> kUsual = [] {
        std::array<QString, 9> all;
        size_t i = 0;
        for (const char *v : {"2", "3", "4"}) {
            for (const char *e : {"utf16", "utf16be", "utf8"}) {
                all[i++] = QStringLiteral("ID3v2.") + QLatin1String(v) + u'@' + QLatin1String(e);
            }
        }
        return all;
    }();
    for (const QString &name : kUsual) {
        if (name.size() == version.size() + 1 + enc.size() && name.startsWith(version) && name.endsWith(enc) &&
            name[version.size()] == u'@') {
            return name;
        }
    }
    return TextBuilder().add(version).add(u"@").add(enc).toString();
}

QStringView folderOf(const QString &fn)
{
    const qsizetype cut = fn.lastIndexOf(u'/');
    return cut < 0 ? QStringView(u"./") : QStringView(fn).left(cut + 1);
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
    const int mode = effectiveReadMode(opt.TagReadMode, info, FindFormat(typ));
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
            md.SetValue(QStringLiteral("TRACK"), NumberText(info.ID3.Track()));
        }
    }
    // The RIFF INFO items of a WAV file and the text chunks of an AIFF file.
    if (info.WAV.Valid()) {
        md.tagMark = 2;
        static const QString kNames[] = {
            QStringLiteral("TITLE"), QStringLiteral("ARTIST"), QStringLiteral("COPYRIGHT"), QStringLiteral("COMMENT"),
            QStringLiteral("TRACK"), QStringLiteral("YEAR"),   QStringLiteral("GENRE"),     QStringLiteral("ALBUM"),
        };
        for (const QString &name : kNames) {
            md.SetValue(name, info.WAV.GetValue(name));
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
            AddFieldValue(md, ApeKeyToField(item.key), item.value);
        }
        AlbumArtistRule(md, opt.VorbisBand);
        RemixerRule(md, opt.VorbisRemixed);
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
            AddFieldValue(md, info.Mp4.NameExString(i), info.Mp4.TagExString(i));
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
        RemixerRule(md, opt.VorbisRemixed);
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
        static const std::pair<const char *, const char *> kContentNames[] = {
            {"Title", "TITLE"},         {"Author", "ARTIST"}, {"Copyright", "COPYRIGHT"},
            {"Description", "COMMENT"}, {"Rating", "RATING"},
        };
        for (int i = 0; i < info.WMA.ExAttributeCount(); ++i) {
            const PExAttribute a = info.WMA.GetExAttribute(i);
            if (!a || a->Stream != 0 || (a->ExAttributeType != 0 && a->ExAttributeType != 3)) {
                continue;
            }
            if (info.WMA.IsFieldAttribute(i) && !a->Alias.isEmpty()) {
                AddFieldValue(md, a->Alias, a->Value);
                continue;
            }
            for (const auto &[attribute, field] : kContentNames) {
                if (a->Name.compare(QLatin1String(attribute), Qt::CaseInsensitive) == 0) {
                    AddFieldValue(md, QLatin1String(field), a->Value);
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
            if (ignorePics) {
                Base64PictureHead(cover, *art);
            } else {
                art->PData = QByteArray::fromBase64(cover.toLatin1());
            }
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
        } else if (!info.Ogg.Pictures.empty()) {
            // A scan found the picture comment's head by itself.
            md.AddPicture(std::move(info.Ogg.Pictures.front()));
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
        md.SetValue(QStringLiteral("_COVERS"), NumberText(int64_t(md.Pictures.size())));
        TPictureSize size = MeasurePicture(first.PData, first.MIME);
        if (!size.isValid() && first.IsPartial()) {
            // The image header lies beyond the bytes a scan keeps (a big
            // metadata block before it, or a kind measured by decoding): the
            // whole picture then, as a full read would measure it.
            size = measureWhole(fn, opt);
        }
        md.PicParam = TextBuilder()
                          .addNumber(size.Width)
                          .add(u"x")
                          .addNumber(size.Height)
                          .add(u", ")
                          .addFileSize(first.GetSize())
                          .toString();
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
    md.SetValue(QStringLiteral("_SCAN_TIME"), TextBuilder().addNumber(us.count()).add(u" \u03bcs").toString());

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
            md.TagList[1] = id3v2TagName(info.ID3v2);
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
    TextBuilder tags;
    tags.add(QStringView(md.TagList[0]).trimmed());
    for (int i = 1; i < 3; ++i) {
        if (!md.TagList[i].isEmpty()) {
            tags.add(u" ").add(QStringView(md.TagList[i]).trimmed());
        }
    }
    // Changed in place: the text is this function's alone.
    QString ver = tags.toString();
    ver.remove(QLatin1String("@utf16"));
    ver.remove(QLatin1String("@utf8"));
    ver.replace(QLatin1String("1 ID3v2"), QLatin1String("1+2"));
    md.Tagver = std::move(ver).trimmed().toLower();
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
        // Scans keep a record per file: the reader's spare room goes now,
        // while the record is still in this thread's hands.
        md->Compact();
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
    // kPictureHeadBytes of each picture (the frame's own fields come first),
    // so the prefix stays well inside what it keeps.
    constexpr qsizetype kPrefix = kPictureHeadBytes / 2;
    const size_t hash = qHash(QByteArrayView(bytes).first(std::min(bytes.size(), kPrefix)), size_t(0));
    return TextBuilder().addNumber(totalSize < 0 ? bytes.size() : totalSize).add(u":").addHex(hash).toString();
}
