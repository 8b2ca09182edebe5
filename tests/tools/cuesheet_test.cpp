// Tags from a CUE sheet: the sheet read by its TRACK blocks (album lines
// first, each track's own performer and title, the album's performer for a
// track without one), its encodings, and the import into real files: every
// field replaced, pictures kept, files beyond the last track left alone, and
// the undo copies added to what the undo list held.

#include "metadata/bridge/bridge.h"
#include "metadata/toolkit/codepage.h"
#include "support/editorfiles.h"
#include "support/testsupport.h"
#include "tools/cuesheet.h"
#include "tools/fileops.h"
#include "tools/toolrun.h"
#include "tools/undoreplay.h"
#include "toolstest.h"

#include <QFileInfo>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace testsupport;

namespace {

// Compares parsed sheets as plain strings and then follows an import through real FLAC files.
// Tracks joins the tracks into one line, so that one comparison covers their number, order and
// values; two tracks give "X / A | Y / B". The fixture makes files with known tags and a cover,
// its import method runs the records over them with the host's undo list, and the tests read the
// files back with OracleDump or replay that list.
std::string Tracks(const TCueSheet &sheet)
{
    std::string out;
    for (const TCueTrack &t : sheet.tracks) {
        // A track with neither value still gives " / ", which keeps it apart from a sheet without
        // tracks, which gives an empty string.
        out += (out.empty() ? "" : " | ") + t.performer.toStdString() + " / " + t.title.toStdString();
    }
    return out;
}

// Only track 2 has a performer other than the album's, so a mix-up of album artist and track
// artist shows there.
const char *const kAlbum = "REM GENRE \"Progressive Rock\"\n"
                           "REM DATE 1973\n"
                           "PERFORMER \"The Band\"\n"
                           "TITLE \"The Album\"\n"
                           "FILE \"album.flac\" WAVE\n"
                           "  TRACK 01 AUDIO\n"
                           "    TITLE \"Opening\"\n"
                           "    PERFORMER \"The Band\"\n"
                           "    INDEX 01 00:00:00\n"
                           "  TRACK 02 AUDIO\n"
                           "    TITLE \"Duet\"\n"
                           "    PERFORMER \"The Band feat. Guest\"\n"
                           "    INDEX 01 04:10:00\n"
                           "  TRACK 03 AUDIO\n"
                           "    TITLE \"Closing\"\n"
                           "    PERFORMER \"The Band\"\n"
                           "    INDEX 01 09:00:00\n";

TEST(CueSheetTest, ReadByTrackBlocks)
{
    // Each row is parsed alone. Where a track lacks a title it stays empty instead of coming from
    // the next track: in the row with fewer titles, Two belongs to track 2 and track 1 ends as "A
    // / ". A REM DATE inside a track still sets the sheet's date, as the row with tabs shows.
    const struct {
        const char *why;
        const char *sheet;
        const char *album; // performer / title / genre / date
        const char *tracks;
    } cases[] = {
        {"album lines first", kAlbum, "The Band / The Album / Progressive Rock / 1973",
         "The Band / Opening | The Band feat. Guest / Duet | The Band / Closing"},
        {"no album performer: no artist shifts by one",
         "TITLE \"Mix\"\nTRACK 01 AUDIO\n TITLE \"A\"\n PERFORMER \"X\"\nTRACK 02 AUDIO\n TITLE \"B\"\n PERFORMER "
         "\"Y\"\n",
         " / Mix /  / ", "X / A | Y / B"},
        {"a track without a performer takes the album's",
         "PERFORMER \"Main\"\nTRACK 01 AUDIO\n TITLE \"A\"\nTRACK 02 AUDIO\n TITLE \"B\"\n PERFORMER \"Guest\"\n",
         "Main /  /  / ", "Main / A | Guest / B"},
        {"fewer titles than performers: the track has none",
         "PERFORMER P\nTRACK 01 AUDIO\n PERFORMER A\nTRACK 02 AUDIO\n PERFORMER B\n TITLE Two\n", "P /  /  / ",
         "A /  | B / Two"},
        {"tabs count as blanks, CR LF line ends",
         "PERFORMER\t\"Tab Band\"\r\nTRACK 01 AUDIO\r\n\tTITLE\t\"Tabbed\"\r\n\tREM\tDATE\t2001\r\n",
         "Tab Band /  /  / 2001", "Tab Band / Tabbed"},
        {"empty values are passed over", "PERFORMER \"\"\nPERFORMER Real\nTRACK 01 AUDIO\n TITLE \"\"\n TITLE Second\n",
         "Real /  /  / ", "Real / Second"},
        {"no TRACK line: no tracks", "PERFORMER A\nTITLE B\n", "A / B /  / ", ""},
        {"keywords are upper case", "performer A\nTRACK 01 AUDIO\n title B\n", " /  /  / ", " / "},
    };
    for (const auto &c : cases) {
        const TCueSheet s = ParseCueSheet(QString::fromUtf8(c.sheet));
        const std::string album = s.albumPerformer.toStdString() + " / " + s.albumTitle.toStdString() + " / " +
                                  s.genre.toStdString() + " / " + s.date.toStdString();
        EXPECT_EQ(album, c.album) << c.why;
        EXPECT_EQ(Tracks(s), c.tracks) << c.why;
    }
}

TEST(CueSheetTest, Encodings)
{
    // Cyrillic text, because plain ASCII would read the same under UTF-8 and the ANSI page.
    const QString text = QStringLiteral("PERFORMER \"Мумий Тролль\"\nTRACK 01 AUDIO\n TITLE \"Владивосток 2000\"\n");
    const std::string expected = "Мумий Тролль / Владивосток 2000";
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    EXPECT_EQ(Tracks(ParseCueSheetBytes(utf16(text))), expected) << "UTF-16 with its mark";
    EXPECT_EQ(Tracks(ParseCueSheetBytes(text.toUtf8())), expected) << "UTF-8 without a mark";
    // The code page outlives this test, so the old one is kept and put back; the checks between
    // are EXPECT, which do not return early.
    const int ansi = AnsiCodePageSetting();
    SetAnsiCodePageSetting(1251);
    // In code page 1251 the performer starts with the bytes CC F3; F3 cannot follow CC in UTF-8,
    // so the reader has to fall back to the ANSI page.
    EXPECT_EQ(Tracks(ParseCueSheetBytes(UnicodeToCodePage(text, 1251))), expected) << "not UTF-8: the ANSI page";
    SetAnsiCodePageSetting(ansi);
    EXPECT_FALSE(ReadCueSheet(QStringLiteral("/nonexistent/album.cue")).read);
}

class CueImportTest : public ::testing::Test {
protected:
    void SetUp() override { toolstest::LoadEnglish(); }

    QStringList makeFiles(int n)
    {
        QStringList files;
        for (int i = 0; i < n; ++i) {
            // Files are numbered from 1 and titles from 0: the first is 01.flac with the title
            // "old 0". COMMENT is a field no sheet here sets, so it shows whether old fields are
            // dropped.
            files << editortest::MakeFlac(dir.file(QStringLiteral("%1.flac").arg(i + 1, 2, 10, QLatin1Char('0'))),
                                          {{QStringLiteral("TITLE"), QStringLiteral("old %1").arg(i)},
                                           {QStringLiteral("COMMENT"), QStringLiteral("keep?")}},
                                          cover());
        }
        return files;
    }
    static QByteArray cover() { return ReadAll(CorpusFile(QStringLiteral("pictures/front.jpg"))); }

    // The import as the window runs it: the first tracks' files, the undo
    // list left as it is, no Cancel.
    void import(const TCueSheet &sheet, const QStringList &selected)
    {
        // Cut to the number of tracks, so index stays below it: 12 files and 10 tracks leave 10
        // files. With fewer files than tracks, mid returns them all.
        const QStringList files = selected.mid(0, qsizetype(sheet.tracks.size()));
        TToolRun r(h.host, files, [&](const QString &fn, int index) {
            auto md = CueTrackRecord(sheet, index, fn);
            TToolStep s;
            // The undo list is passed so that saving leaves a copy of the old tags there, one for
            // each file.
            s.result = SaveMetaData(fn, *md, false, true, true, &h.undo) ? TBatchResult::Written : TBatchResult::Failed;
            return s;
        });
        // Set before the run, so that the Cancel after Start has no effect; the checks below
        // expect an uncancelled run with all files written.
        h.busy.SetCancellable(false);
        ASSERT_TRUE(r.Start(false));
        h.busy.Cancel();
        while (r.StepOnce()) {
        }
        EXPECT_FALSE(r.Report().cancelled);
        EXPECT_EQ(r.Report().written, int(files.size()));
    }

    TempDir dir;
    toolstest::Host h;
};

TEST_F(CueImportTest, EveryFieldReplacedPicturesKept)
{
    const QStringList files = makeFiles(3);
    ASSERT_FALSE(files.contains(QString()));
    const std::string sha = editortest::CoverSha(files[1]);
    // Without a cover at the start, the comparison after the import would hold for two files
    // without one.
    ASSERT_NE(sha, "none");
    // Stands for an earlier command; neither file needs to exist, as this entry is not replayed.
    PushFileUndo(h.undo, dir.file(QStringLiteral("x")), dir.file(QStringLiteral("y")), FileOp::Rename);
    import(ParseCueSheet(QString::fromUtf8(kAlbum)), files);

    const auto dump = OracleDump(files[1]);
    std::map<std::string, std::string> fields;
    for (const auto &[k, v] : dump["tags"]["vorbis"].items()) {
        fields[k] = v[0].get<std::string>();
    }
    // The whole map is compared, so a COMMENT left behind fails too. The second file takes track
    // 2.
    EXPECT_EQ(fields, (std::map<std::string, std::string>{{"ALBUMARTIST", "The Band"},
                                                          {"ARTIST", "The Band feat. Guest"},
                                                          {"ALBUM", "The Album"},
                                                          {"TITLE", "Duet"},
                                                          {"GENRE", "Progressive Rock"},
                                                          {"DATE", "1973"},
                                                          {"TRACKNUMBER", "02"},
                                                          {"TRACKTOTAL", "03"}}));
    EXPECT_EQ(editortest::CoverSha(files[1]), sha);
    // The earlier command's entry stays, under the three tag copies.
    ASSERT_EQ(h.undo.size(), 4u);
    // New entries go to the end, so the rename is still at 0, told from a tag copy by its unName.
    EXPECT_FALSE(h.undo[0]->unName.isEmpty());
    EXPECT_TRUE(h.cleanedWith.isEmpty());
}

TEST_F(CueImportTest, FilesBeyondTheLastTrackStay)
{
    QString sheet = QStringLiteral("PERFORMER Album\nTITLE Ten\n");
    for (int i = 1; i <= 10; ++i) {
        // arg replaces every %1, so round 10 adds track 10 with T10 and P10.
        sheet += QStringLiteral("TRACK %1 AUDIO\n TITLE T%1\n PERFORMER P%1\n").arg(i);
    }
    const QStringList files = makeFiles(12);
    const QByteArray eleven = ReadAll(files[10]);
    const QByteArray twelve = ReadAll(files[11]);
    import(ParseCueSheet(sheet), files);
    EXPECT_EQ(h.rows.size(), 10u);
    EXPECT_EQ(OracleDump(files[9])["tags"]["vorbis"]["TITLE"][0], "T10");
    EXPECT_EQ(ReadAll(files[10]), eleven);
    EXPECT_EQ(ReadAll(files[11]), twelve);
}

// A renamer run and then the import: one Undo puts the tags back first,
// then the names.
TEST_F(CueImportTest, UndoAfterARenamingRun)
{
    QStringList files = makeFiles(2);
    QStringList renamed;
    TFileOpOptions o;
    o.undo = &h.undo;
    for (int i = 0; i < 2; ++i) {
        const TFileOpResult r = FileOperationEx(files[i], QStringLiteral("renamed %1.flac").arg(i), FileOp::Rename,
                                                FileOpFlags::RenamerFile, true, o);
        ASSERT_TRUE(r.Ok()) << r.message.toStdString();
        renamed << r.finalName;
    }
    import(ParseCueSheet(QString::fromUtf8(kAlbum)), renamed);
    ASSERT_EQ(h.undo.size(), 4u);

    TUndoReplay replay(h.host);
    std::vector<uint8_t> kinds;
    QObject::connect(&replay, &TUndoReplay::entryDone, [&](const TUndoOutcome &out) { kinds.push_back(out.kind); });
    ASSERT_TRUE(replay.Start(false));
    while (replay.StepOnce()) {
    }
    // Kind 0 is a tag copy. These were made under the renamed paths, so they have to be played
    // before the names go back.
    EXPECT_EQ(kinds, (std::vector<uint8_t>{0, 0, FileOp::Rename, FileOp::Rename}));
    const auto back = OracleDump(files[0])["tags"]["vorbis"];
    EXPECT_EQ(back["TITLE"][0], "old 0");
    EXPECT_EQ(back["COMMENT"][0], "keep?");
    EXPECT_FALSE(back.contains("ALBUM"));
    EXPECT_FALSE(QFileInfo::exists(renamed[0]));
    EXPECT_TRUE(h.undo.empty());
}

} // namespace
