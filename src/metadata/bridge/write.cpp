#include "metadata/bridge/bridge.h"

#include "metadata/apefields.h"
#include "metadata/apetag.h"
#include "metadata/bridge/undo.h"
#include "metadata/formats.h"
#include "metadata/genres.h"
#include "metadata/id3v2fields.h"
#include "metadata/metainfo.h"
#include "metadata/toolkit/codepage.h"
#include "metadata/toolkit/filestream.h"
#include "metadata/toolkit/safefile.h"
#include "metadata/toolkit/text.h"
#include "metadata/vorbisfields.h"
#include "script/filefunc.h"
#include "script/picture.h"
#include "script/settings.h"

#include <QFile>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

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
    // A number with a slash but no total after it ("7/") is still bare.
    md.SetValue(first, md.GetValue(first).section(u'/', 0, 0) + u'/' + t);
}

// True when a number such as "7/12" already names its total.
bool carriesTotal(QStringView number)
{
    const qsizetype slash = number.indexOf(u'/');
    return slash >= 0 && !number.mid(slash + 1).trimmed().isEmpty();
}

// A number typed with its total ("7/12") keeps it: the total field beside it
// would otherwise be folded on a second time ("7/12/12") or, in Vorbis
// comments, written twice. The total field joins a bare number only.
void dropCarriedTotals(TMetaData &md)
{
    for (const auto &[first, total] : {std::pair{u"TRACK", u"TOTALTRACKS"}, std::pair{u"DISC", u"TOTALDISCS"}}) {
        const int i = md.GetIndexOf(total);
        if (i >= 0 && carriesTotal(md.GetValue(first))) {
            md.DeleteI(i);
        }
    }
}

void foldPairs(TMetaData &md)
{
    foldPair(md, QStringLiteral("TRACK"), QStringLiteral("TOTALTRACKS"));
    foldPair(md, QStringLiteral("DISC"), QStringLiteral("TOTALDISCS"));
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

// The APE items from the record. An item the record still holds keeps its
// place and the spelling of its key ("Title" stays "Title", the key another
// program wrote), so other readers see the tag as before and a second save
// with the same values writes the same bytes; fields new to the tag follow in
// the record's order, items the record no longer holds go.
void setApeItems(TAPEtag &tag, const TMetaData &md, const QString &band, const QString &remixed)
{
    const int old = tag.Count();
    std::vector<bool> kept(size_t(old), false);
    std::vector<std::pair<QString, QString>> added;
    for (const TTagField &f : md.Fields()) {
        // Taken as the tag's reader will read it back (in the ANSI code page,
        // blanks and control characters at the ends trimmed), so that the
        // next save finds the item in its place.
        const QString key =
            TrimBlanksAndControls(AnsiToUnicode(UnicodeToAnsi(FieldToApeKey(f.id, band, remixed))));
        // The item under the key the field is written with, else one the
        // field was read from ("Disc" for DISC, whose own key is DISCNUMBER).
        int at = -1;
        for (int pass = 0; pass < 2 && at < 0; ++pass) {
            for (int i = 0; i < old; ++i) {
                const QString itemKey = tag.GetKey(i);
                if (!kept[size_t(i)] &&
                    (pass == 0 ? FieldNamesEqual(itemKey, key) : FieldNamesEqual(ApeKeyToField(itemKey), f.id))) {
                    at = i;
                    break;
                }
            }
        }
        if (at >= 0) {
            kept[size_t(at)] = true;
            tag.SetValueI(at, f.value);
        } else {
            added.emplace_back(key, f.value);
        }
    }
    for (int i = old - 1; i >= 0; --i) {
        if (!kept[size_t(i)]) {
            tag.DeleteI(i);
        }
    }
    for (const auto &[key, value] : added) {
        tag.SetValue(key, value);
    }
}

// The tags at the end of a file as a read finds them: an ID3v1 block, and
// how far from the end an APE tag begins (0 without one).
struct TEndTags {
    bool id3v1 = false;
    int64_t apeSpan = 0;
    bool operator==(const TEndTags &) const = default;
};

TEndTags endTagsRead(const TMetaInfo &info)
{
    return {info.ID3.Ok(), info.APE.Valid() ? info.FileSize() - info.APE.TagOffset() : 0};
}

// The same on the file as this save has staged it so far.
bool endTagsNow(const QString &fileName, TEndTags &out)
{
    TFileStream stream;
    if (!stream.open(fileName)) {
        return false;
    }
    TID3v1Tag v1;
    const TAPETailLayout ape = TAPEtag::ReadFooter(stream);
    out = {v1.LoadFromStream(stream), ape.ok && ape.found ? stream.size() - ape.tagStart : 0};
    return true;
}

bool saveInto(const QString &fileName, TMetaData &md, bool ignoreTags, bool ignorePics, bool needUndo,
              TMetaDataList &undo, const TWriteOptions &opt)
{
    // A picture a scan read only the head of would be written cut short.
    if (!ignorePics &&
        std::any_of(md.Pictures.begin(), md.Pictures.end(), [](const auto &p) { return p && p->IsPartial(); })) {
        return false;
    }
    if (needUndo) {
        PushUndoCopy(undo, fileName, ignorePics, opt.Read);
    }
    for (const char *name : {"_COVER_DESCR", "_COVER_HASH", "_COVERS", "_COVER_WIDTH", "_COVER_HEIGHT", "_COVER_SIZE",
                             "_SCAN_TIME", "IGNORE"}) {
        md.SetValue(QLatin1String(name), QString());
    }
    TTagEncoded enc = TE_ANSI;
    if (opt.ID3v2Unicode) {
        enc = opt.ID3v2Version > 3 ? TE_UTF_8 : TE_UTF_16;
    }
    if (opt.CoverMode > 0 && !ignorePics && needUndo) {
        TCoverSizeOptions cover;
        cover.Mode = opt.CoverMode;
        cover.Width = opt.CoverWidth;
        cover.Height = opt.CoverHeight;
        cover.Quality = opt.CoverQuality;
        cover.File = opt.CoverFile;
        ApplyCoverSizeMode(md, cover);
    }
    for (int i = md.FieldsCount() - 1; i >= 0; --i) {
        const QString v = TrimBlanksAndControls(md.GetValueI(i));
        if (v.isEmpty()) {
            md.DeleteI(i);
        } else if (v != md.GetValueI(i)) {
            md.SetValueI(i, v);
        }
    }
    if (!ignoreTags) {
        dropCarriedTotals(md);
    }

    const QString typ = GetFileType(fileName);
    const TFormat *format = FindFormat(typ);
    if (!format) {
        return false;
    }
    TMetaInfo info;
    info.PicturesKept = ignorePics;
    info.TagsOnly = true;
    info.LoadFromFile(fileName);
    const QString &band = opt.Read.VorbisBand;
    const QString &remixed = opt.Read.VorbisRemixed;

    bool allOk = true;
    // Every tag block is staged by the transaction SaveMetaData holds; once
    // one fails, the save fails whole and the rest need not be built.

    // ID3v2
    const bool chunkFormat = format->has(ftID3v2Chunk);
    if (allOk && (format->has(ftID3v2) || (format->has(ftID3v2IfPresent) && info.ID3v2.Valid()) || chunkFormat)) {
        TID3v2Tag &t = info.ID3v2;
        t.SetTagEnc(enc);
        if (!ignoreTags) {
            foldPairs(md);
            std::vector<TTagData> unmapped;
            const std::vector<bool> shown = ShownOwnedFrames(t);
            for (size_t i = 0; i < t.TextFrames.size(); ++i) {
                // Another player's rating is its own even where the record
                // shows it: the program writes its rating in a frame of its own.
                const TTagData &d = t.TextFrames[i];
                if (!shown[i] || (d.id == frmPOPM && d.desc != QLatin1String(kID3v2OwnRater))) {
                    unmapped.push_back(d);
                }
            }
            t.ClearTag();
            t.SetVersionID(uint8_t(opt.ID3v2Version));
            for (const TTagField &f : md.Fields()) {
                QString name = FieldToID3v2Name(f.id);
                QString value = f.value;
                if (name == u"MUSICBRAINZ_TRACKID") {
                    name = QStringLiteral("UNIQUEFILEID");
                    value = QLatin1String(kMusicBrainzOwnerPrefix) + value;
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
        allOk = chunkFormat ? saveChunkFormat(info, typ, md, fileName, ignoreTags) : t.SaveToFile(fileName);
        // Where the new leading tag ends elsewhere than the read took the
        // old one to end (a size that two walks read apart), tags at the end
        // that the read did not see come to light, or ones it saw go out of
        // sight. The record does not describe them, and the writers at the
        // end would keep or replace them blind: the save fails instead.
        TEndTags now;
        if (allOk && format->has(ftID3v1 | ftAPE | ftAPEIfPresent) &&
            (!endTagsNow(fileName, now) || now != endTagsRead(info))) {
            allOk = false;
        }
    }

    // APE
    if (allOk && (format->has(ftAPE) || (format->has(ftAPEIfPresent) && info.APE.Valid() && !info.APE.Gain()))) {
        TAPEtag &t = info.APE;
        if (!ignoreTags) {
            foldPairs(md);
            setApeItems(t, md, band, remixed);
        }
        if (!ignorePics) {
            copyPicturesTo(t.Pictures, md);
        }
        allOk = t.SaveToFile(fileName);
    }

    // ID3v1, the last of the tags at the end: its block is kept or added
    // behind the APE tag the step above wrote.
    if (allOk && format->has(ftID3v1) && (info.ID3.Ok() || !opt.UpdateID3) && !ignoreTags) {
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
        for (int g = 0; g < kGenreCount; ++g) {
            if (QString::compare(genre, QLatin1String(GenreNames[g]), Qt::CaseInsensitive) == 0) {
                id = g;
                break;
            }
        }
        t.SetGenreID(id);
        allOk = t.SaveToFile(fileName);
    }

    if (allOk && format->has(ftWMA)) {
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
        allOk = w.SaveToFile(fileName);
    }

    if (allOk && format->has(ftMP4)) {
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
        allOk = m.SaveToFile(fileName);
    }

    if (allOk && format->has(ftVorbisOgg)) {
        TVorbisTag &v = info.Ogg.Vorbis();
        if (!ignoreTags) {
            for (int i = v.Count() - 1; i >= 0; --i) {
                if (!IsVorbisPictureKey(v.GetKey(i))) {
                    v.DeleteI(i);
                }
            }
            for (const TTagField &f : md.Fields()) {
                v.SetValue(FieldToVorbisKey(f.id, band, remixed), f.value);
            }
        }
        if (!ignorePics) {
            for (int i = v.Count() - 1; i >= 0; --i) {
                if (IsVorbisPictureKey(v.GetKey(i))) {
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
        allOk = info.Ogg.SaveToFile(fileName);
    }

    if (allOk && format->has(ftVorbisFlac)) {
        TFLACfmtInfo &f = info.Flac;
        if (!ignoreTags) {
            f.Vorbis().Clear();
            for (const TTagField &field : md.Fields()) {
                f.Vorbis().SetValue(FieldToVorbisKey(field.id, band, remixed), field.value);
            }
        }
        if (!ignorePics) {
            copyPicturesTo(f.Pictures, md);
            f.PictureCount = int(f.Pictures.size());
            f.PictureUpdated = true;
        }
        allOk = f.SaveToFile(fileName, opt.ReduceFlacPadding);
    }
    return allOk;
}

} // namespace

bool SaveMetaData(const QString &fileName, TMetaData &md, bool ignoreTags, bool ignorePics, bool needUndo,
                  TMetaDataList *undo)
{
    return SaveMetaData(fileName, md, ignoreTags, ignorePics, needUndo, Settings().WriteOptions(), undo);
}

bool SaveMetaData(const QString &fileName, TMetaData &md, bool ignoreTags, bool ignorePics, bool needUndo,
                  const TWriteOptions &options, TMetaDataList *undo)
{
    if (!ClearReadOnly(fileName)) {
        return false;
    }
    TFileTimes times;
    if (options.KeepDate) {
        times = readTimes(fileName);
    }
    bool ok = false;
    try {
        // One save, one outcome: the tags are staged one after the other and
        // the file is written once, or not at all.
        SaveTransaction save(fileName);
        ok = saveInto(fileName, md, ignoreTags, ignorePics, needUndo, undo ? *undo : UndoList(), options) &&
             save.commit();
    } catch (...) {
        ok = false;
    }
    if (options.KeepDate) {
        restoreTimes(fileName, times);
    }
    return ok;
}
