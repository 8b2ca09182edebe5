// Tag removal and the tag clipboard on real files, read back with the
// independent reader: each choice of the dialog on an MP3 with ID3v2, ID3v1
// and APE tags, every tag of a FLAC file, a removal that fails leaving the
// file and the undo list as they were, the picture bound on the undo copies,
// KeepDate, Cut with Undo, and Copy/Paste of one or several tag sets.

#include "metadata/apetag.h"
#include "metadata/bridge/bridge.h"
#include "metadata/bridge/undo.h"
#include "support/editorfiles.h"
#include "support/faults.h"
#include "support/testsupport.h"
#include "tools/tagremove.h"
#include "tools/undoreplay.h"
#include "toolstest.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

using namespace testsupport;

namespace {

// The kinds come in the order the reader lists them, joined by blanks, as in "id3v2.4 apev2
// id3v1". A file without tags gives an empty string, which the tests use to show that all of them
// are gone.
std::string Kinds(const QString &fn)
{
    std::string out;
    const auto dump = OracleDump(fn);
    for (const auto &k : dump["tag_kinds"]) {
        out += (out.empty() ? "" : " ") + k.get<std::string>();
    }
    return out;
}

class TagRemoveTest : public ::testing::Test {
protected:
    void SetUp() override { toolstest::LoadEnglish(); }

    // An MP3 with an ID3v2.4 tag at the start and APE and ID3v1 at the end.
    QString threeTags(const QString &name)
    {
        const QString fn = dir.copy(CorpusFile(QStringLiteral("mp3-id3v24.mp3")), name);
        QFile::setPermissions(fn, QFile::permissions(fn) | QFileDevice::WriteOwner);
        TAPEtag ape;
        ape.SetValue(QStringLiteral("Title"), QStringLiteral("From APE"));
        // EXPECT is used because ASSERT leaves the function with a plain return, which one
        // returning a QString cannot have.
        EXPECT_TRUE(ape.SaveToFile(fn));
        EXPECT_EQ(Kinds(fn), "id3v2.4 apev2 id3v1");
        return fn;
    }
    TBatchResult remove(const QString &fn, int choice, bool keepDate = false)
    {
        TWriteOptions o = Settings().WriteOptions();
        o.KeepDate = keepDate;
        return RemoveTags(fn, choice, h.undo, o);
    }
    // Plays back the whole undo list. A failed ASSERT here leaves just this helper, so the calling
    // test goes on and its own checks run as well.
    void undo()
    {
        TUndoReplay r(h.host);
        ASSERT_TRUE(r.Start(false));
        while (r.StepOnce()) {
        }
        EXPECT_EQ(r.Report().kept, 0);
    }

    TempDir dir;
    toolstest::Host h;
};

TEST(TagRemovalChoiceTest, DialogBoxes)
{
    // The three single kinds ticked together give All, the same as the complete box, and not a
    // value of their own. With no box ticked the result is None.
    const struct {
        bool complete, v1, v2, ape;
        int choice;
    } cases[] = {
        {true, false, false, false, TagKinds::All},          {false, true, false, false, TagKinds::ID3v1},
        {false, false, true, false, TagKinds::ID3v2},        {false, false, false, true, TagKinds::APE},
        {false, true, true, false, TagKinds::ID3v1AndID3v2}, {false, true, false, true, TagKinds::ID3v1AndAPE},
        {false, false, true, true, TagKinds::ID3v2AndAPE},   {false, true, true, true, TagKinds::All},
        {false, false, false, false, TagKinds::None},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TagRemovalChoice(c.complete, c.v1, c.v2, c.ape), c.choice);
    }
    // The text form takes + or a comma between kinds and ignores case. An unknown kind gives None,
    // not the nearest known one.
    EXPECT_EQ(TagRemovalChoiceOf(QStringLiteral("id3v2+APE")), TagKinds::ID3v2AndAPE);
    EXPECT_EQ(TagRemovalChoiceOf(QStringLiteral("id3v1,id3v2,ape")), TagKinds::All);
    EXPECT_EQ(TagRemovalChoiceOf(QStringLiteral("id3v3")), TagKinds::None);
}

TEST_F(TagRemoveTest, EachChoiceOnThreeTags)
{
    const struct {
        int choice;
        const char *left;
    } cases[] = {
        {TagKinds::ID3v1, "id3v2.4 apev2"},
        {TagKinds::ID3v2, "apev2 id3v1"},
        {TagKinds::APE, "id3v2.4 id3v1"},
        {TagKinds::ID3v1AndID3v2, "apev2"},
        {TagKinds::ID3v1AndAPE, "id3v2.4"},
        {TagKinds::ID3v2AndAPE, "id3v1"},
        {TagKinds::All, ""},
    };
    for (const auto &c : cases) {
        const QString fn = threeTags(QStringLiteral("three.mp3"));
        // The size of 1 checked below needs an empty list, and the round before has left its undo
        // entry here.
        h.undo.clear();
        EXPECT_EQ(remove(fn, c.choice), TBatchResult::Written);
        EXPECT_EQ(Kinds(fn), c.left) << c.choice;
        // Cutting a tag in front of the audio moves the audio, and cutting at the end shortens the
        // file, so a wrong offset or length would damage the sound.
        EXPECT_TRUE(AudioDecodes(fn)) << c.choice;
        // The undo copy holds the whole record, pictures included.
        ASSERT_EQ(h.undo.size(), 1u);
        EXPECT_FALSE(h.undo[0]->Pictures.empty());
        EXPECT_NE(h.undo[0]->PicturesCount, TMetaData::kPicturesUntouched);
        // Removing again finds nothing more to cut.
        const QByteArray after = ReadAll(fn);
        // A removal with nothing to remove still reports Written; the unchanged bytes are what
        // shows it did nothing.
        EXPECT_EQ(remove(fn, c.choice), TBatchResult::Written);
        EXPECT_EQ(ReadAll(fn), after) << c.choice;
    }
}

TEST_F(TagRemoveTest, EveryTagOfAFlacFile)
{
    const QString fn = dir.copy(CorpusFile(QStringLiteral("flac.flac")), QStringLiteral("f.flac"));
    QFile::setPermissions(fn, QFile::permissions(fn) | QFileDevice::WriteOwner);
    // The three single kinds all checked mean every tag, as Complete does.
    EXPECT_EQ(remove(fn, TagRemovalChoice(false, true, true, true)), TBatchResult::Written);
    const auto dump = OracleDump(fn);
    // A FLAC file keeps its tags as Vorbis comments, none of the three kinds, so this shows that
    // All reaches beyond them.
    EXPECT_TRUE(dump["tags"]["vorbis"].empty()) << dump["tags"].dump();
    EXPECT_TRUE(dump["pictures"].empty());
    EXPECT_TRUE(AudioDecodes(fn));
    // Undo writes the tags and the pictures back.
    undo();
    const auto back = OracleDump(fn);
    // These are the title and the two pictures the corpus file came with.
    EXPECT_EQ(back["tags"]["vorbis"]["TITLE"][0], "Café Noir (Чёрный кофе)");
    EXPECT_EQ(back["pictures"].size(), 2u);
}

TEST_F(TagRemoveTest, AFailedCutLeavesFileAndUndo)
{
    const QString fn = threeTags(QStringLiteral("big.mp3"));
    const QByteArray before = ReadAll(fn);
    // An entry already in the list makes the final size of 1 say two things: the failed removal
    // has neither added its copy nor dropped an older one.
    h.undo.push_back(std::make_unique<TMetaData>());
    {
        // The ID3v2 cut rewrites the whole file, which may not grow past
        // this: it fails; the ID3v1 cut staged with it must not land either.
        testsupport::FileSizeLimit limit(1024);
        // The limit ends with this block, before the file is read back and compared.
        EXPECT_EQ(remove(fn, TagKinds::ID3v1AndID3v2), TBatchResult::Failed);
    }
    EXPECT_EQ(ReadAll(fn), before);
    EXPECT_EQ(h.undo.size(), 1u);
}

TEST_F(TagRemoveTest, UndoCopiesObeyThePictureBound)
{
    const QString fn = threeTags(QStringLiteral("a.mp3"));
    auto heavy = std::make_unique<TMetaData>();
    heavy->SetFileName(QStringLiteral("/elsewhere/heavy.mp3"));
    auto art = std::make_unique<TEmbeddedArt>();
    // The size is just declared, with no picture data behind it. One over the bound, this entry is
    // too much on its own, so adding the new copy has to drop it.
    art->Unread = kUndoPictureBound + 1;
    heavy->AddPicture(std::move(art));
    h.undo.push_back(std::move(heavy));
    // The counter is not reset for the test, so the check goes by the difference from this value.
    const uint64_t dropped = UndoEntriesDropped();
    EXPECT_EQ(remove(fn, TagKinds::All), TBatchResult::Written);
    EXPECT_EQ(UndoEntriesDropped(), dropped + 1);
    ASSERT_EQ(h.undo.size(), 1u);
    EXPECT_EQ(h.undo[0]->FileName(), fn);
}

TEST_F(TagRemoveTest, KeepDateKeepsTheModificationTime)
{
    for (const bool keep : {true, false}) {
        const QString fn = threeTags(QStringLiteral("dated.mp3"));
        QFile f(fn);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // A date far in the past cannot be mistaken for the time of the write. setFileTime needs
        // the file open, and it is closed again before the removal works on it.
        const QDateTime old = QDateTime::fromSecsSinceEpoch(946684800); // 2000-01-01
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
        f.close();
        EXPECT_EQ(remove(fn, TagKinds::ID3v1, keep), TBatchResult::Written);
        // One check serves both rounds: with keep the times must match, without it they must
        // differ.
        EXPECT_EQ(QFileInfo(fn).lastModified() == old, keep);
    }
}

TEST_F(TagRemoveTest, CutThenUndoThenPaste)
{
    const QString fn = threeTags(QStringLiteral("cut.mp3"));
    const QString other = editortest::MakeFlac(dir.file(QStringLiteral("other.flac")),
                                               {{QStringLiteral("TITLE"), QStringLiteral("Other")}});
    TMetaDataList clipboard;
    EXPECT_EQ(CutTags(fn, clipboard, h.undo, Settings().WriteOptions()), TBatchResult::Written);
    EXPECT_EQ(Kinds(fn), "");
    ASSERT_EQ(clipboard.size(), 1u);
    EXPECT_EQ(clipboard[0]->GetValue(u"ALBUM"), QStringLiteral("東京の夜 Tokyo Nights"));
    EXPECT_FALSE(clipboard[0]->Pictures.empty());

    undo();
    // Written back as the settings' ID3v2 version says.
    const auto back = OracleDump(fn);
    // Undo writes the record, not the old bytes: three tags went out and one ID3v2.3 tag comes
    // back, where the file had version 2.4.
    EXPECT_EQ(Kinds(fn), "id3v2.3");
    EXPECT_EQ(back["tags"]["id3v2.3"]["TALB"][0], "東京の夜 Tokyo Nights") << back["tags"].dump();
    EXPECT_FALSE(back["pictures"].empty());

    // PasteSource can return null, but the clipboard was checked to hold one record, so index 0
    // has one and can be dereferenced here.
    EXPECT_EQ(PasteTags(other, *PasteSource(clipboard, 0), h.undo, Settings().WriteOptions()), TBatchResult::Written);
    const auto pasted = OracleDump(other);
    EXPECT_EQ(pasted["tags"]["vorbis"]["ALBUM"][0], "東京の夜 Tokyo Nights");
    EXPECT_EQ(pasted["pictures"].size(), back["pictures"].size());
}

TEST_F(TagRemoveTest, CopyAndPasteOneOrSeveral)
{
    const QByteArray cover = ReadAll(CorpusFile(QStringLiteral("pictures/front.jpg")));
    QStringList sources;
    for (int i = 0; i < 3; ++i) {
        // Just the first source has a cover, so the cover on a target tells which record it got.
        sources << editortest::MakeFlac(dir.file(QStringLiteral("src%1.flac").arg(i)),
                                        {{QStringLiteral("TITLE"), QStringLiteral("Source %1").arg(i)}},
                                        i == 0 ? cover : QByteArray());
    }
    const struct {
        int copied;
        const char *titles; // of the five targets after the paste
    } cases[] = {
        {3, "Source 0|Source 1|Source 2|Target 3|Target 4"},
        {1, "Source 0|Source 0|Source 0|Source 0|Source 0"},
    };
    for (const auto &c : cases) {
        QStringList targets;
        for (int i = 0; i < 5; ++i) {
            // Made anew under the same names in each round, so the titles start as Target 0 to
            // Target 4 again.
            targets << editortest::MakeFlac(dir.file(QStringLiteral("dst%1.flac").arg(i)),
                                            {{QStringLiteral("TITLE"), QStringLiteral("Target %1").arg(i)}});
        }
        const QByteArray untouched = ReadAll(targets[4]);
        const TMetaDataList clipboard = CopyTags(sources.mid(0, c.copied), Settings().ReadOptions());
        for (int i = 0; i < 5; ++i) {
            // With several records, PasteSource pairs record i with target i and gives null past
            // the last, so 3 records leave targets 3 and 4 alone. A single record serves all five
            // targets.
            if (const TMetaData *record = PasteSource(clipboard, i)) {
                EXPECT_EQ(PasteTags(targets[i], *record, h.undo, Settings().WriteOptions()), TBatchResult::Written);
            }
        }
        std::string titles;
        for (const QString &t : targets) {
            titles += (titles.empty() ? "" : "|") + OracleDump(t)["tags"]["vorbis"]["TITLE"][0].get<std::string>();
        }
        EXPECT_EQ(titles, c.titles);
        // The pictures go with the tags.
        EXPECT_EQ(editortest::CoverSha(targets[0]), editortest::CoverSha(sources[0]));
        // With three records the second target gets Source 1, which has no cover, hence "none".
        EXPECT_EQ(editortest::CoverSha(targets[1]), c.copied == 1 ? editortest::CoverSha(sources[0]) : "none");
        if (c.copied == 3) {
            EXPECT_EQ(ReadAll(targets[4]), untouched);
        }
        // The clipboard keeps its records as they were, for the next paste.
        EXPECT_EQ(clipboard[0]->GetValue(u"TITLE"), QStringLiteral("Source 0"));
    }
}

} // namespace
