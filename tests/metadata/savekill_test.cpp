// Saves killed at every step, and saves that fail.
//
// A save runs in a child process that kills itself at its k-th change to the
// file system (before it, or half-way through a write), for every k of the
// save, for every format of the corpus and for a change that fits in place
// and one that does not (cut and append at the end, rewrite at the front).
// After the recovery a new start runs, the file must be byte for byte its
// old or its new version and no leftover may remain. The saves run with a
// pending-save folder, as in the program, so in-place saves keep their
// rollback records in the thread's journal there.

#include "metadata/bridge/bridge.h"
#include "metadata/metadata.h"
#include "metadata/metainfo.h"
#include "metadata/toolkit/safefile.h"
#include "support/faults.h"
#include "support/testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace testsupport;

namespace {

// The child's counter of changes: -1 counts only; otherwise the change to die at
// (or to stop at, with g_stop: the process waits there to be killed).
int64_t g_killAt = -1;
bool g_halfWrite = false;
bool g_stop = false;
int64_t g_changes = 0;
std::vector<int64_t> g_changeBytes;

int64_t killHook(int64_t bytes)
{
    const int64_t n = g_changes++;
    g_changeBytes.push_back(bytes);
    if (n != g_killAt) {
        return -1;
    }
    if (g_stop) {
        ::raise(SIGSTOP);
        return -1;
    }
    return g_halfWrite && bytes > 1 ? bytes / 2 : 0;
}

struct Edit {
    const char *name;
    const char *field;
    QString value;
};

const std::vector<Edit> &edits()
{
    static const std::vector<Edit> all = {
        // Fits the room the tags have: written in place.
        {"in place", "TITLE", QStringLiteral("Kill title")},
        // The same length as the title there (its value is made per file):
        // in place even where a tag has no free room (Ogg header pages).
        {"same length", "TITLE", QString()},
        // Larger than any padding: end tags are cut and appended, leading
        // tags and containers are rewritten.
        {"grown", "COMMENT", QStringLiteral("KILLMARK ") + QString(20000, u'c')},
    };
    return all;
}

bool saveEdit(const QString &path, const Edit &e)
{
    auto md = ReadMetaData(path, false);
    md->SetValue(QLatin1String(e.field), e.value);
    return SaveMetaData(path, *md, false, false, false, nullptr);
}

// The first save of files whose APE items were written by another program
// renames their keys ("Title" becomes "TITLE"), and only the second save
// writes them as this program reads them back: there the steady state is
// checked from the second save on.
bool renamesForeignApeKeys(const QString &rel)
{
    return rel == u"mp3-apev1.mp3" || rel == u"mp3-apev2.mp3" || rel == u"aac-adts-ape.aac";
}

// What a child saves before the save that is counted and killed, and how.
struct Before {
    const TMetaData *save = nullptr; // saved first, whole
    bool ignorePics = false;
};

// Runs the save in a child process; returns how it ended and the size of each
// change it made (a whole run) through Changes.
int runChild(const QString &path, const QString &listFolder, const TMetaData &edited, int64_t killAt, bool half,
             std::vector<int64_t> *changes = nullptr, bool ignorePics = false, const Before &before = {})
{
    int fds[2];
    if (::pipe(fds) != 0) {
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        SetPendingSaveFolder(listFolder);
        if (before.save) {
            TMetaData first;
            first = *before.save;
            if (!SaveMetaData(path, first, false, before.ignorePics, false, nullptr)) {
                ::_exit(2);
            }
        }
        g_killAt = killAt;
        g_halfWrite = half;
        g_changes = 0;
        g_changeBytes.clear();
        safefile_testing::SetMutationHook(killHook);
        TMetaData md;
        md = edited;
        const bool ok = SaveMetaData(path, md, false, ignorePics, false, nullptr);
        safefile_testing::SetMutationHook(nullptr);
        const size_t n = g_changeBytes.size() * sizeof(int64_t);
        (void)!::write(fds[1], g_changeBytes.data(), n);
        ::_exit(ok ? 0 : 1);
    }
    ::close(fds[1]);
    std::vector<int64_t> got;
    int64_t v = 0;
    while (::read(fds[0], &v, sizeof v) == sizeof v) {
        got.push_back(v);
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (changes) {
        *changes = got;
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// After a save that finished: the listing folder holds at most the saving
// thread's journal, with no record in it that a start would replay.
void expectNoPendingRecord(const QString &listFolder)
{
    const QStringList left = entriesOf(listFolder);
    ASSERT_LE(left.size(), 1) << ToStd(left.join(u' '));
    if (!left.isEmpty()) {
        EXPECT_TRUE(left[0].endsWith(QStringLiteral(".journal"))) << ToStd(left[0]);
        EXPECT_FALSE(ReadAll(listFolder + u'/' + left[0]).startsWith("MDXROLL1"));
    }
}

// Kills the save of Edited into File at each of its Changes (before it, and
// half-way through a write): after the next start's recovery the file is
// byte for byte OldBytes or NewBytes and no leftover remains. The child
// starts from StartBytes when given (and saves Before first), from OldBytes
// otherwise.
void killAtEveryStep(const QString &file, const QString &listFolder, const TMetaData &edited,
                     const QByteArray &oldBytes, const QByteArray &newBytes, const std::vector<int64_t> &changes,
                     int &kills, bool ignorePics = false, const QByteArray *startBytes = nullptr,
                     const Before &before = {})
{
    for (int64_t k = 0; k < int64_t(changes.size()); ++k) {
        for (const bool half : {false, true}) {
            if (half && changes[size_t(k)] <= 1) {
                continue;
            }
            SCOPED_TRACE(::testing::Message() << "killed at change " << k << (half ? " mid-write" : ""));
            ASSERT_TRUE(WriteAll(file, startBytes ? *startBytes : oldBytes));
            const int end = runChild(file, listFolder, edited, k, half, nullptr, ignorePics, before);
            ++kills;
            EXPECT_EQ(end, 128 + SIGKILL);
            // The next start.
            // The next start; without a listing folder, the next save into the folder.
            if (listFolder.isEmpty()) {
                CleanSaveLeftovers(QFileInfo(file).absolutePath());
            } else {
                RecoverPendingSaves(listFolder);
            }
            const QByteArray after = ReadAll(file);
            EXPECT_TRUE(after == oldBytes || after == newBytes)
                << "size " << after.size() << ", old " << oldBytes.size() << ", new " << newBytes.size();
            EXPECT_EQ(entriesOf(QFileInfo(file).absolutePath()), QStringList{QFileInfo(file).fileName()});
            EXPECT_TRUE(listFolder.isEmpty() || entriesOf(listFolder).isEmpty());
        }
    }
}

std::vector<QString> corpusFiles()
{
    std::vector<QString> files;
    for (const auto &entry : Member(Manifest(), "files")) {
        const QString rel = ToQString(Member(entry, "path"));
        if (!GetFileType(rel).isEmpty()) {
            files.push_back(rel);
        }
    }
    return files;
}

} // namespace

TEST(SaveKill, EveryFormatSurvivesDeathAtEveryStep)
{
    const auto files = corpusFiles();
    ASSERT_GE(files.size(), 25u);
    TempDir versions; // the new versions, for the independent reader
    QStringList newVersions;
    QStringList newValues;
    int cases = 0;
    int kills = 0;
    for (const QString &rel : files) {
        for (const Edit &e : edits()) {
            SCOPED_TRACE(ToStd(rel + QStringLiteral(", ") + QLatin1String(e.name)));
            TempDir dir;
            TempDir list;
            const QString file = dir.file(QStringLiteral("song.") + QFileInfo(rel).suffix());
            ASSERT_TRUE(WriteAll(file, ReadAll(CorpusFile(rel))));
            const QByteArray oldBytes = ReadAll(file);
            const auto edited = ReadMetaData(file, false);
            Edit edit = e;
            if (edit.value.isEmpty()) {
                const QString now = edited->GetValue(QString::fromLatin1(e.field));
                if (now.isEmpty()) {
                    continue;
                }
                edit.value = now;
                edit.value[0] = now[0] == u'K' ? u'L' : u'K';
            }
            edited->SetValue(QLatin1String(edit.field), edit.value);

            // The whole save once: how many changes it makes, and the new version.
            std::vector<int64_t> changes;
            const int whole = runChild(file, list.path(), *edited, -1, false, &changes);
            const QByteArray newBytes = ReadAll(file);
            EXPECT_EQ(entriesOf(dir.path()), QStringList{QFileInfo(file).fileName()});
            expectNoPendingRecord(list.path());
            if (whole != 0) {
                // A save the format refuses changes nothing.
                EXPECT_EQ(newBytes, oldBytes);
                continue;
            }
            ++cases;
            EXPECT_FALSE(changes.empty());
            const QString kept = versions.file(QString::number(newVersions.size()) + u'.' + QFileInfo(rel).suffix());
            ASSERT_TRUE(WriteAll(kept, newBytes));
            newVersions << kept;
            newValues << edit.value.left(10);
            // Saving the new version again changes no byte.
            ASSERT_TRUE(saveEdit(file, edit));
            if (renamesForeignApeKeys(rel)) {
                const QByteArray second = ReadAll(file);
                ASSERT_TRUE(saveEdit(file, edit));
                EXPECT_EQ(ReadAll(file), second);
            } else {
                EXPECT_EQ(ReadAll(file), newBytes);
            }

            killAtEveryStep(file, list.path(), *edited, oldBytes, newBytes, changes, kills);
        }
    }
    // Nearly every format saves every change.
    EXPECT_GE(cases, int(files.size()) * 3 - 9);
    std::printf("%d saves killed at every step: %d kills\n", cases, kills);

    // The independent reader reads every new version, with the value written.
    const auto dumps = OracleDumpAll(newVersions);
    ASSERT_EQ(dumps.size(), size_t(newVersions.size()));
    for (qsizetype i = 0; i < newVersions.size(); ++i) {
        const auto &d = dumps[size_t(i)];
        if (d.contains("tags") && !d["tags"].empty()) {
            EXPECT_NE(d["tags"].dump().find(ToStd(newValues[i])), std::string::npos) << ToStd(newVersions[i]);
        }
    }
}

namespace {

// An MP3 of the corpus with a cover of Size bytes (Cover) as its only picture.
void makeCoverMp3(const QString &file, QByteArray &cover, qsizetype size = 300000)
{
    ASSERT_TRUE(WriteAll(file, ReadAll(CorpusFile(QStringLiteral("mp3-id3v23.mp3")))));
    cover = ReadAll(CorpusFile(QStringLiteral("pictures/front.jpg")));
    ASSERT_FALSE(cover.isEmpty());
    for (int i = 0; cover.size() < size; ++i) {
        cover.append(char(i * 131 + (i >> 9)));
    }
    auto md = ReadMetaData(file, false);
    md->ClearPictures();
    auto art = std::make_unique<TEmbeddedArt>();
    art->PData = cover;
    art->MIME = QStringLiteral("image/jpeg");
    art->PType = 3;
    md->AddPicture(std::move(art));
    md->PicturesCount = 1;
    ASSERT_TRUE(SaveMetaData(file, *md, false, false, false, nullptr));
}

// The file's record with its title set to Title, read as a folder scan reads.
std::unique_ptr<TMetaData> titled(const QString &file, const QString &title)
{
    auto md = ReadMetaData(file, true);
    md->SetValue(QStringLiteral("TITLE"), title);
    return md;
}

} // namespace

// A big cover behind a title whose length changes, saved as a folder scan
// saves (pictures kept where they are): the cover moves inside the tag's
// padding, in place, and a kill at any step leaves the old or the new file.
// With a listing folder the record goes into the thread's journal there;
// without one (a library user), into a file beside the audio file.
TEST(SaveKill, CoverMovedByTheTitleSurvivesDeathAtEveryStep)
{
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "journal" : "record beside the file");
        TempDir dir;
        TempDir list;
        const QString listFolder = listed ? list.path() : QString();
        const QString file = dir.file(QStringLiteral("song.mp3"));
        QByteArray cover;
        ASSERT_NO_FATAL_FAILURE(makeCoverMp3(file, cover));
        int kills = 0;
        // Longer, then shorter than the title before: the cover moves both ways.
        for (const QString &title : {QStringLiteral("A title grown by some letters"), QStringLiteral("Short")}) {
            SCOPED_TRACE(ToStd(title));
            const QByteArray oldBytes = ReadAll(file);
            const auto edited = titled(file, title);
            std::vector<int64_t> changes;
            ASSERT_EQ(runChild(file, listFolder, *edited, -1, false, &changes, true), 0);
            const QByteArray newBytes = ReadAll(file);
            ASSERT_EQ(newBytes.size(), oldBytes.size()); // in place
            ASSERT_NE(newBytes.indexOf(cover), oldBytes.indexOf(cover));
            EXPECT_TRUE(std::any_of(changes.begin(), changes.end(), [&](int64_t n) { return n >= cover.size(); }));
            EXPECT_EQ(entriesOf(dir.path()), QStringList{QFileInfo(file).fileName()});
            if (listed) {
                ASSERT_EQ(entriesOf(list.path()).size(), 1);
                expectNoPendingRecord(list.path());
            }
            killAtEveryStep(file, listFolder, *edited, oldBytes, newBytes, changes, kills, true);
            ASSERT_TRUE(WriteAll(file, newBytes));
            // The independent reader sees the title and the whole cover.
            const auto dump = OracleDump(file);
            EXPECT_NE(dump["tags"].dump().find(ToStd(title)), std::string::npos);
            ASSERT_EQ(dump["pictures"].size(), 1u);
            EXPECT_EQ(dump["pictures"][0]["sha1"].get<std::string>(),
                      QCryptographicHash::hash(cover, QCryptographicHash::Sha1).toHex().toStdString());
        }
    }
}

// One journal serves a thread's saves of every size: a small record written
// over a big one (whose end is still there behind it) and a big one over a
// small one. The second save, killed at every step, leaves the file as the
// first or the second save left it, never put back further by a stale record;
// finished, it leaves nothing to replay.
TEST(SaveKill, ReusedJournalNeverReplaysAStaleRecord)
{
    struct Case {
        const char *name;
        QString first;  // the title of the first save
        QString second; // and of the second, killed one
    };
    // The cover's title is "Short" here: a longer title moves the cover (a
    // record of 300 KB), one of the same length changes a few bytes (a run
    // of them, so that a write cut half-way leaves neither version).
    const std::vector<Case> cases = {
        {"big, then small", QStringLiteral("A title grown by some letters"),
         QStringLiteral("Z title grown by some letterZ")},
        {"small, then big", QStringLiteral("Shore"), QStringLiteral("A title grown by some letters")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        TempDir list;
        const QString file = dir.file(QStringLiteral("song.mp3"));
        QByteArray cover;
        ASSERT_NO_FATAL_FAILURE(makeCoverMp3(file, cover));
        auto start = titled(file, QStringLiteral("Short"));
        ASSERT_TRUE(SaveMetaData(file, *start, false, true, false, nullptr));
        const QByteArray startBytes = ReadAll(file);
        const auto first = titled(file, c.first);
        ASSERT_EQ(runChild(file, list.path(), *first, -1, false, nullptr, true), 0);
        EXPECT_EQ(RecoverPendingSaves(list.path()), 0);
        const QByteArray midBytes = ReadAll(file);
        ASSERT_NE(midBytes, startBytes);
        const auto second = titled(file, c.second);
        ASSERT_TRUE(WriteAll(file, startBytes));
        std::vector<int64_t> changes;
        const Before before{first.get(), true};
        ASSERT_EQ(runChild(file, list.path(), *second, -1, false, &changes, true, before), 0);
        const QByteArray newBytes = ReadAll(file);
        ASSERT_NE(newBytes, midBytes);
        ASSERT_EQ(newBytes.size(), startBytes.size()); // both saves in place
        expectNoPendingRecord(list.path());
        EXPECT_EQ(RecoverPendingSaves(list.path()), 0);
        EXPECT_EQ(ReadAll(file), newBytes);
        EXPECT_TRUE(entriesOf(list.path()).isEmpty());
        int kills = 0;
        killAtEveryStep(file, list.path(), *second, midBytes, newBytes, changes, kills, true, &startBytes, before);
    }
}

// A journal whose thread still runs is its own: a recovery (another start
// of the program) leaves it and the file alone, even with a whole record in
// it. Once its process is gone, the record is replayed.
TEST(SaveKill, JournalOfALivingSaveIsLeftAlone)
{
    TempDir dir;
    TempDir list;
    const QString file = dir.file(QStringLiteral("song.mp3"));
    QByteArray cover;
    ASSERT_NO_FATAL_FAILURE(makeCoverMp3(file, cover));
    const QByteArray oldBytes = ReadAll(file);
    const auto edited = titled(file, QStringLiteral("A title grown by some letters"));
    std::vector<int64_t> changes;
    ASSERT_EQ(runChild(file, list.path(), *edited, -1, false, &changes, true), 0);
    const QByteArray newBytes = ReadAll(file);
    ASSERT_TRUE(WriteAll(file, oldBytes));
    ASSERT_TRUE(RecoverPendingSaves(list.path()) == 0 && entriesOf(list.path()).isEmpty());

    // The child stops at its last change, the journal's record done with:
    // the file is new, the record still whole.
    const pid_t pid = ::fork();
    if (pid == 0) {
        SetPendingSaveFolder(list.path());
        g_killAt = int64_t(changes.size()) - 1;
        g_stop = true;
        g_changes = 0;
        safefile_testing::SetMutationHook(killHook);
        TMetaData md;
        md = *edited;
        ::_exit(SaveMetaData(file, md, false, true, false, nullptr) ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_EQ(ReadAll(file), newBytes);
    EXPECT_EQ(RecoverPendingSaves(list.path()), 0);
    EXPECT_EQ(ReadAll(file), newBytes);
    const QStringList held = entriesOf(list.path());
    ASSERT_EQ(held.size(), 1);
    EXPECT_TRUE(ReadAll(list.path() + u'/' + held[0]).startsWith("MDXROLL1"));

    ::kill(pid, SIGKILL);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(RecoverPendingSaves(list.path()), 1);
    EXPECT_EQ(ReadAll(file), oldBytes);
    EXPECT_TRUE(entriesOf(list.path()).isEmpty());
    EXPECT_EQ(entriesOf(dir.path()), QStringList{QFileInfo(file).fileName()});
}

// A thread's journal lives as long as the thread: its end removes it. It
// keeps its record's pages between saves, but not those of an 8 MB cover:
// after such a save it is cut back to at most 4 MB.
TEST(SaveKill, ThreadEndRemovesItsJournal)
{
    struct Case {
        qsizetype cover;
        int64_t minKept; // what the journal holds after the save, at least
        int64_t maxKept; // and at most
    };
    const std::vector<Case> cases = {{300000, 300000, 400000}, {8 << 20, 1, 4 << 20}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cover);
        TempDir dir;
        TempDir list;
        const QString file = dir.file(QStringLiteral("song.mp3"));
        QByteArray cover;
        ASSERT_NO_FATAL_FAILURE(makeCoverMp3(file, cover, c.cover));
        const auto edited = titled(file, QStringLiteral("A title grown by some letters"));
        SetPendingSaveFolder(list.path());
        bool saved = false;
        QStringList during;
        int64_t kept = -1;
        std::thread saver([&] {
            TMetaData md;
            md = *edited;
            saved = SaveMetaData(file, md, false, true, false, nullptr);
            during = entriesOf(list.path());
            if (during.size() == 1) {
                kept = QFileInfo(list.path() + u'/' + during[0]).size();
            }
        });
        saver.join();
        SetPendingSaveFolder(QString());
        EXPECT_TRUE(saved);
        ASSERT_EQ(during.size(), 1);
        EXPECT_TRUE(during[0].endsWith(QStringLiteral(".journal")));
        EXPECT_GE(kept, c.minKept);
        EXPECT_LE(kept, c.maxKept);
        EXPECT_TRUE(entriesOf(list.path()).isEmpty());
        EXPECT_EQ(entriesOf(dir.path()), QStringList{QFileInfo(file).fileName()});
        EXPECT_EQ(ReadMetaData(file, true)->GetValue(QStringLiteral("TITLE")),
                  QStringLiteral("A title grown by some letters"));
    }
}

// Files whose second save once cut their audio away, as the fuzz seeds hold
// them (an ID3v2 size that is not syncsafe, an APE footer behind the audio
// whose tag would begin inside the ID3v2 tag or the audio): each of two
// saves, killed at every step, leaves the file as it was before that save
// or after it, and every version keeps the audio.
TEST(SaveKill, OddTagSizesKeepTheAudioThroughTwoKilledSaves)
{
    for (const char *seed : {"mp3-id3v2-size-plain-ape-footer-reaching-into-it",
                             "mp3-id3v2-size-stray-top-bit-ape-footer-over-audio"}) {
        SCOPED_TRACE(seed);
        // The first byte of a seed chooses the format (MP3).
        const QByteArray bytes =
            ReadAll(QStringLiteral(MELODEX_SOURCE_DIR "/fuzz/corpus/bridge_fuzz/") + QLatin1String(seed)).mid(1);
        const qsizetype audioStart = bytes.indexOf(QByteArray("\xFF\xFB\x90\x00", 4));
        ASSERT_GT(audioStart, 0);
        const QByteArray frames = bytes.mid(audioStart, bytes.size() - 32 - audioStart); // up to the footer
        TempDir dir;
        TempDir list;
        const QString file = dir.file(QStringLiteral("song.mp3"));
        ASSERT_TRUE(WriteAll(file, bytes));
        int kills = 0;
        for (const QString &title : {QStringLiteral("First"), QStringLiteral("Second")}) {
            SCOPED_TRACE(ToStd(title));
            const QByteArray oldBytes = ReadAll(file);
            const auto edited = titled(file, title);
            std::vector<int64_t> changes;
            ASSERT_EQ(runChild(file, list.path(), *edited, -1, false, &changes, true), 0);
            const QByteArray newBytes = ReadAll(file);
            EXPECT_TRUE(newBytes.contains(frames));
            EXPECT_EQ(ReadMetaData(file, true)->GetValue(u"TITLE"), title);
            killAtEveryStep(file, list.path(), *edited, oldBytes, newBytes, changes, kills, true);
            ASSERT_TRUE(WriteAll(file, newBytes));
        }
        EXPECT_GT(kills, 0);
        EXPECT_TRUE(AudioDecodes(file));
    }
}

namespace {

int nativeEntryCount(const QByteArray &folder)
{
    DIR *d = ::opendir(folder.constData());
    int n = 0;
    while (const dirent *e = d ? ::readdir(d) : nullptr) {
        n += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
    }
    if (d) {
        ::closedir(d);
    }
    return n;
}

} // namespace

// A save through a link whose target's name is not UTF-8 writes that target,
// found by its bytes. Decoded as Qt decodes, the name would be another file's
// (U+FFFD for the bad byte), and here that file exists: it is left alone,
// and the link stays a link. Killed at every step, in place or rewritten,
// the target is its old or its new version and nothing is left beside it.
TEST(SaveKill, SaveThroughALinkToANameThatIsNotUtf8)
{
    for (const Edit &e : edits()) {
        if (e.value.isEmpty()) {
            continue;
        }
        SCOPED_TRACE(e.name);
        TempDir dir;
        TempDir list;
        const QByteArray native = QFile::encodeName(dir.path()) + '/';
        const QByteArray oldBytes = ReadAll(CorpusFile(QStringLiteral("mp3-id3v23.mp3")));
        ASSERT_FALSE(oldBytes.isEmpty());
        const QString decoy = dir.file(QStringLiteral("caf\uFFFD.mp3"));
        const QByteArray decoyBytes = oldBytes + "decoy";
        ASSERT_TRUE(WriteAll(decoy, decoyBytes));
        // Qt's removal of the folder goes by decoded names: these go by bytes.
        struct Unlink {
            QByteArray folder;
            ~Unlink()
            {
                ::unlink((folder + "links/song.mp3").constData());
                ::unlink((folder + "caf\xE9.mp3").constData());
            }
        } unlink{native};
        const int fd = ::open((native + "caf\xE9.mp3").constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("links"))));
        ASSERT_EQ(::symlink("../caf\xE9.mp3", (native + "links/song.mp3").constData()), 0);
        const QString link = dir.file(QStringLiteral("links/song.mp3"));
        ASSERT_TRUE(WriteAll(link, oldBytes)); // through the link, into the target

        const auto edited = ReadMetaData(link, false);
        edited->SetValue(QLatin1String(e.field), e.value);
        std::vector<int64_t> changes;
        ASSERT_EQ(runChild(link, list.path(), *edited, -1, false, &changes), 0);
        const QByteArray newBytes = ReadAll(link);
        ASSERT_NE(newBytes, oldBytes);
        EXPECT_EQ(ReadMetaData(link, true)->GetValue(QString::fromLatin1(e.field)), e.value);
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(ReadAll(decoy), decoyBytes);

        for (int64_t k = 0; k < int64_t(changes.size()); ++k) {
            for (const bool half : {false, true}) {
                if (half && changes[size_t(k)] <= 1) {
                    continue;
                }
                SCOPED_TRACE(::testing::Message() << "killed at change " << k << (half ? " mid-write" : ""));
                ASSERT_TRUE(WriteAll(link, oldBytes));
                EXPECT_EQ(runChild(link, list.path(), *edited, k, half), 128 + SIGKILL);
                RecoverPendingSaves(list.path());
                const QByteArray after = ReadAll(link);
                EXPECT_TRUE(after == oldBytes || after == newBytes) << "size " << after.size();
                EXPECT_TRUE(QFileInfo(link).isSymLink());
                EXPECT_EQ(ReadAll(decoy), decoyBytes);
                // The target, the other file and the links' folder, nothing
                // more (counted by bytes: Qt's listing takes the two files
                // for one name).
                EXPECT_EQ(nativeEntryCount(native), 3);
                EXPECT_EQ(entriesOf(dir.file(QStringLiteral("links"))).size(), 1);
            }
        }
    }
}

// The audio of the new versions decodes: the kill matrix only compares bytes.
TEST(SaveKill, NewVersionsDecode)
{
    for (const QString &rel : corpusFiles()) {
        SCOPED_TRACE(ToStd(rel));
        TempDir dir;
        const QString file = dir.copy(CorpusFile(rel), QStringLiteral("song.") + QFileInfo(rel).suffix());
        if (!AudioDecodes(file) || !saveEdit(file, edits().back())) {
            continue;
        }
        EXPECT_TRUE(AudioDecodes(file));
    }
}

// A save that cannot be written whole changes no byte of the file, whichever
// tag fails: the file may not grow at all, and every save here must grow it.
TEST(SaveKill, FailedSaveLeavesFileByteIdentical)
{
    for (const QString &rel : corpusFiles()) {
        SCOPED_TRACE(ToStd(rel));
        TempDir dir;
        const QString file = dir.copy(CorpusFile(rel), QStringLiteral("song.") + QFileInfo(rel).suffix());
        const QByteArray oldBytes = ReadAll(file);
        bool ok = false;
        {
            FileSizeLimit limit(rlim_t(oldBytes.size()));
            ok = saveEdit(file, edits().back());
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(ReadAll(file), oldBytes);
        EXPECT_EQ(entriesOf(dir.path()), QStringList{QFileInfo(file).fileName()});
    }
}

TEST(SaveLeftovers, CleanupSparesRunningSavesAndForeignFiles)
{
    TempDir dir;
    const QString file = dir.file(QStringLiteral("a.mp3"));
    ASSERT_TRUE(WriteAll(file, QByteArray(64, 'x')));
    const QStringList foreign = {QStringLiteral(".a.mp3.tmp"), QStringLiteral(".MX0123456789abcdef.tmp"),
                                 QStringLiteral("b.0123456789abcdef.tmp"),
                                 QStringLiteral(".a.mp3.0123456789ABCDEF.tmp")};
    for (const QString &f : foreign) {
        ASSERT_TRUE(WriteAll(dir.file(f), "keep"));
    }
    const QString stale = dir.file(QStringLiteral(".a.mp3.0123456789abcdef.tmp"));
    ASSERT_TRUE(WriteAll(stale, "stale"));
    // A record cut short: the save died before changing the file.
    const QString cut = dir.file(QStringLiteral(".a.mp3.fedcba9876543210.rollback"));
    ASSERT_TRUE(WriteAll(cut, "MDXROLL1 cut"));

    SafeRewrite running(file);
    ASSERT_TRUE(running.open());
    ASSERT_TRUE(running.write("new"));
    EXPECT_EQ(CleanSaveLeftovers(dir.path()), 0);
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_FALSE(QFileInfo::exists(cut));
    EXPECT_TRUE(QFileInfo::exists(running.tempPath()));
    for (const QString &f : foreign) {
        EXPECT_TRUE(QFileInfo::exists(dir.file(f))) << ToStd(f);
    }
    ASSERT_TRUE(running.commit());
    EXPECT_EQ(ReadAll(file), QByteArray("new"));
}

// Staged changes: later tag writers see the earlier ones, nothing reaches the
// file before the commit, and a discarded save leaves it alone.
TEST(SaveTransaction, StagesUntilCommit)
{
    TempDir dir;
    const QString file = dir.file(QStringLiteral("a.mp3"));
    const QByteArray original = QByteArray("0123456789abcdef");
    ASSERT_TRUE(WriteAll(file, original));
    {
        SaveTransaction save(file);
        ASSERT_TRUE(WriteInPlace(file, 2, "XY"));
        ASSERT_TRUE(ReplaceTail(file, 10, "TAILTAIL"));
        EXPECT_EQ(FileSizeOf(file), 18);
        QByteArray seen;
        ASSERT_TRUE(ReadFileRange(file, 0, 18, seen));
        EXPECT_EQ(seen, QByteArray("01XY456789TAILTAIL"));
        SafeRewrite rw(file);
        ASSERT_TRUE(rw.open());
        ASSERT_TRUE(rw.write("<"));
        ASSERT_TRUE(rw.copyFrom(file, 0, 18));
        ASSERT_TRUE(rw.commit());
        ASSERT_TRUE(WriteInPlace(file, 0, "!"));
        EXPECT_EQ(ReadAll(file), original);
        ASSERT_TRUE(save.commit());
    }
    EXPECT_EQ(ReadAll(file), QByteArray("!01XY456789TAILTAIL"));
    {
        SaveTransaction save(file);
        ASSERT_TRUE(ReplaceTail(file, 0, "gone"));
    }
    EXPECT_EQ(ReadAll(file), QByteArray("!01XY456789TAILTAIL"));
    EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("a.mp3")});
}
