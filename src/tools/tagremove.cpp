/*
 * Removes chosen kinds of tags from audio files and carries tags between files through a clipboard
 * of records. A choice, built from flags or a word list, goes to RemoveTags, which takes an undo
 * record and runs cutTags inside one SaveTransaction that is committed only if every cut
 * succeeded. Cutting is reading into the clipboard followed by removing everything; pasting saves
 * a copy of a clipboard record. Records match files by position, so the clipboard has to be filled
 * in the order in which it is pasted.
 */
#include "tools/tagremove.h"

#include "metadata/bridge/bridge.h"
#include "metadata/bridge/undo.h"
#include "metadata/metainfo.h"
#include "metadata/toolkit/safefile.h"
#include "script/filefunc.h"

#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

bool cutsID3v2(int choice)
{
    return choice == TagKinds::ID3v2 || choice == TagKinds::ID3v1AndID3v2 || choice == TagKinds::All ||
           choice == TagKinds::ID3v2AndAPE;
}

bool cutsID3v1(int choice)
{
    return choice == TagKinds::ID3v1 || choice == TagKinds::ID3v1AndID3v2 || choice == TagKinds::ID3v1AndAPE ||
           choice == TagKinds::All;
}

// All is left out on purpose: cutTags handles that case itself and asks for the removal only if an
// APE tag was found.
bool cutsAPE(int choice)
{
    return choice == TagKinds::APE || choice == TagKinds::ID3v1AndAPE || choice == TagKinds::ID3v2AndAPE;
}

// The cuts of one file, inside the save that holds them: each reader looks
// at the file as the cuts before it left it.
bool cutTags(const QString &fileName, int choice)
{
    // The prefix goes first, so the read that follows sees the file without it and works with the
    // positions that are then valid.
    if (cutsID3v2(choice) && !RemoveID3v2Prefix(fileName)) {
        return false;
    }
    {
        TMetaInfo info;
        info.TagsOnly = true;
        info.LoadFromFile(fileName);
        if (info.FileSize() < 0) {
            return false;
        }
        if (cutsID3v1(choice) && !info.ID3.DeleteFromFile(fileName)) {
            return false;
        }
        // An APE tag named in the choice is removed without asking whether one was found; under
        // All it has to be valid first.
        if ((cutsAPE(choice) || (choice == TagKinds::All && info.APE.Valid())) && !info.APE.RemoveFromFile(fileName)) {
            return false;
        }
    }
    if (choice != TagKinds::All) {
        return true;
    }
    // The container's own tags, read again now that the end tags are gone:
    // a writer copies the audio up to the end it found.
    TMetaInfo info;
    info.TagsOnly = true;
    info.LoadFromFile(fileName);
    // After the first failure the remaining removals are skipped by the && and the whole cut
    // counts as failed.
    bool ok = true;
    if (info.Ogg.Valid() && info.Ogg.ValidMeta()) {
        ok = ok && info.Ogg.RemoveFromFile(fileName);
    }
    if (info.Flac.Valid() && info.Flac.ValidMeta()) {
        ok = ok && info.Flac.RemoveFromFile(fileName);
    }
    if (info.WMA.Valid() && info.WMA.ValidMeta()) {
        ok = ok && info.WMA.RemoveFromFile(fileName);
    }
    if (info.Mp4.Valid() && info.Mp4.ValidMeta()) {
        ok = ok && info.Mp4.RemoveFromFile(fileName);
    }
    if (info.Dsf.Valid()) {
        ok = ok && info.Dsf.RemoveFromFile(fileName);
    }
    if (info.Dff.Valid()) {
        ok = ok && info.Dff.RemoveFromFile(fileName);
    }
    if (info.WAV.Valid()) {
        ok = ok && info.WAV.RemoveFromFile(fileName);
    }
    if (info.AIFF.Valid()) {
        ok = ok && info.AIFF.RemoveFromFile(fileName);
    }
    return ok;
}

// Linux keeps no settable creation time: access and modification only.
struct FileTimes {
    bool ok = false;
    timespec times[2]{};
};

// If stat fails, ok stays false and restoreTimes does nothing. The array is in the order utimensat
// expects: access, then modification.
FileTimes readTimes(const QString &fileName)
{
    FileTimes t;
    struct stat st {};
    if (::stat(QFile::encodeName(fileName).constData(), &st) == 0) {
        t.ok = true;
        t.times[0] = st.st_atim;
        t.times[1] = st.st_mtim;
    }
    return t;
}

void restoreTimes(const QString &fileName, const FileTimes &t)
{
    if (t.ok) {
        ::utimensat(AT_FDCWD, QFile::encodeName(fileName).constData(), t.times, 0);
    }
}

} // namespace

// Naming all three kinds equals asking for everything, so the container's own tags go too.
int TagRemovalChoice(bool complete, bool id3v1, bool id3v2, bool ape)
{
    if (complete || (id3v1 && id3v2 && ape)) {
        return TagKinds::All;
    }
    // One bit per kind makes each combination a distinct number: ID3v1 with APE is 1 + 4 = 5.
    // Seven was dealt with above, which leaves only 0 for the default.
    const int bits = (id3v1 ? 1 : 0) | (id3v2 ? 2 : 0) | (ape ? 4 : 0);
    switch (bits) {
    case 1:
        return TagKinds::ID3v1;
    case 2:
        return TagKinds::ID3v2;
    case 4:
        return TagKinds::APE;
    case 3:
        return TagKinds::ID3v1AndID3v2;
    case 5:
        return TagKinds::ID3v1AndAPE;
    case 6:
        return TagKinds::ID3v2AndAPE;
    default:
        return TagKinds::None;
    }
}

// Letter case and blanks around words do not matter: "ID3v1, APE" gives ID3v1AndAPE. One unknown
// word turns the whole list into None, so a typing error never removes something else.
int TagRemovalChoiceOf(const QString &list)
{
    bool complete = false;
    bool v1 = false;
    bool v2 = false;
    bool ape = false;
    const QStringList words = list.toLower().split(QRegularExpression(QStringLiteral("[,+]")), Qt::SkipEmptyParts);
    for (const QString &raw : words) {
        const QString w = raw.trimmed();
        if (w == u"all" || w == u"complete") {
            complete = true;
        } else if (w == u"id3v1") {
            v1 = true;
        } else if (w == u"id3v2") {
            v2 = true;
        } else if (w == u"ape") {
            ape = true;
        } else {
            return TagKinds::None;
        }
    }
    return TagRemovalChoice(complete, v1, v2, ape);
}

TBatchResult RemoveTags(const QString &fileName, int choice, TMetaDataList &undo, const TWriteOptions &options)
{
    if (choice == TagKinds::None) {
        return TBatchResult::Unchanged;
    }
    if (!ClearReadOnly(fileName)) {
        return TBatchResult::Failed;
    }
    FileTimes times;
    // Read before the undo copy and the cut, both of which open the file and may alter its times.
    if (options.KeepDate) {
        times = readTimes(fileName);
    }
    // Has to come before the cut, as the tags can no longer be read afterwards. A failed cut takes
    // this entry off again.
    PushUndoCopy(undo, fileName, false, options.Read);
    bool ok = false;
    // An exception counts as a failed cut, so the undo list and the times are still put right
    // below.
    try {
        SaveTransaction save(fileName);
        ok = cutTags(fileName, choice) && save.commit();
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        // The file is as it was: nothing to undo.
        undo.pop_back();
    }
    if (options.KeepDate) {
        restoreTimes(fileName, times);
    }
    return ok ? TBatchResult::Written : TBatchResult::Failed;
}

// Gives one record per file in the order of the list, which is what PasteSource's index refers to.
TMetaDataList CopyTags(const QStringList &files, const TReadOptions &options)
{
    TMetaDataList out;
    out.reserve(size_t(files.size()));
    for (const QString &fn : files) {
        out.push_back(ReadMetaData(fn, false, options));
    }
    return out;
}

TBatchResult CutTags(const QString &fileName, TMetaDataList &clipboard, TMetaDataList &undo,
                     const TWriteOptions &options)
{
    // Appends to the clipboard, so cutting several files collects their records in order; emptying
    // it beforehand is up to the caller. The record stays even if the removal fails.
    clipboard.push_back(ReadMetaData(fileName, false, options.Read));
    return RemoveTags(fileName, TagKinds::All, undo, options);
}

// A single record serves every file. Otherwise the index decides: with three records, index 2 gets
// the third and index 3 gets null. The clipboard keeps ownership of the result.
const TMetaData *PasteSource(const TMetaDataList &clipboard, int index)
{
    if (clipboard.size() == 1) {
        return clipboard.front().get();
    }
    return index >= 0 && size_t(index) < clipboard.size() ? clipboard[size_t(index)].get() : nullptr;
}

TBatchResult PasteTags(const QString &fileName, const TMetaData &record, TMetaDataList &undo,
                       const TWriteOptions &options)
{
    // The save changes the record it writes (values trimmed, pairs folded):
    // the clipboard's stays as it was, for the next paste.
    TMetaData copy(record);
    copy.unName.clear();
    return SaveMetaData(fileName, copy, false, false, true, options, &undo) ? TBatchResult::Written
                                                                            : TBatchResult::Failed;
}
