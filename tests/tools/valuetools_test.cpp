// The value tools on real files, read back with the independent reader:
// format value with "--TAG" and exclusions, the code-page re-decoding (and
// the values it must leave alone), and autonumbering by groups, from the
// plan's arithmetic to the numbers in the files.

#include "metadata/bridge/bridge.h"
#include "metadata/toolkit/codepage.h"
#include "support/editorfiles.h"
#include "support/testsupport.h"
#include "tools/valuetools.h"
#include "toolstest.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace testsupport;
using editortest::Tags;

namespace {

// The FLAC file's comments as the independent reader sees them, values of
// one key joined by "|".
std::map<std::string, std::string> Comments(const QString &fn)
{
    std::map<std::string, std::string> out;
    // The dump needs a name of its own: items() refers into it, and a temporary inside the loop
    // header would be gone before the first pass. Being const, it cannot gain a missing key
    // through operator[], so "tags" and "vorbis" must exist.
    const auto dump = OracleDump(fn);
    for (const auto &[key, values] : dump["tags"]["vorbis"].items()) {
        std::string joined;
        for (const auto &v : values) {
            joined += (joined.empty() ? "" : "|") + v.get<std::string>();
        }
        out[key] = joined;
    }
    return out;
}

// Each test gets a fresh folder and host. run() empties h.undo at its start, so after two runs the
// list holds just the second run's tag copies.
class ValueToolsTest : public ::testing::Test {
protected:
    void SetUp() override { toolstest::LoadEnglish(); }

    // Runs Change over Files in the batch frame, as the window does.
    TBatchReport run(const QStringList &files, const std::function<void(TMetaData &, int)> &change)
    {
        TToolRunOptions o;
        // The key makes Start call the host's undoClean, which clears h.undo; without a key the
        // old entries would stay and the counts in the tests would be off.
        o.undoKey = QStringLiteral("str_undo_change");
        const TWriteOptions options = Settings().WriteOptions();
        TToolRun r(
            h.host, files,
            [&](const QString &fn, int index) {
                // RewriteTags takes an edit without an index, so the inner lambda adds the frame's
                // file index. Capturing by reference is fine here because the run ends before this
                // function returns.
                return RewriteTags(
                    fn, [&](TMetaData &md) { change(md, index); }, h.undo, options);
            },
            o);
        // EXPECT and not ASSERT: an ASSERT returns without a value, which does not compile in a
        // function that returns a report.
        EXPECT_TRUE(r.Start(false));
        while (r.StepOnce()) {
        }
        return r.Report();
    }

    TempDir dir;
    toolstest::Host h;
};

TEST(FieldListTest, Split)
{
    // Both ; and , separate, blanks around a name go, empty parts are dropped and names are
    // upper-cased. The leading dashes stay, since they tell "--TAG" and exclusions from plain
    // names.
    EXPECT_EQ(SplitFieldList(QStringLiteral(" --tag; -title ,,artist;")),
              (QStringList{QStringLiteral("--TAG"), QStringLiteral("-TITLE"), QStringLiteral("ARTIST")}));
    EXPECT_TRUE(SplitFieldList(QStringLiteral(" ; , ")).isEmpty());
    EXPECT_TRUE(FieldListHasAllTags(SplitFieldList(QStringLiteral("album;--Tag"))));
}

TEST_F(ValueToolsTest, FormatValue)
{
    // The expected map is the file's whole set of comments, so a field too many fails as well as
    // one missing. In the third case TITLE is changed first, from "Song" to "Song+"; ARTIST and
    // ALBUM then expand %title%+ from the new title and both become "Song++". In the fourth, the
    // file has no comment, so the bracketed part expands to nothing and both listed fields go.
    const struct {
        const char *why;
        const char *fields;
        const char *pattern;
        std::map<std::string, std::string> expected;
    } cases[] = {
        {"every field but the excluded one", "--TAG;-TITLE", "Z", {{"TITLE", "Song"}, {"ARTIST", "Z"}, {"ALBUM", "Z"}}},
        {"a listed field the file lacks is created",
         "GENRE",
         "%artist% mix",
         {{"TITLE", "Song"}, {"ARTIST", "Band"}, {"ALBUM", "Disc"}, {"GENRE", "Band mix"}}},
        {"each field sees the ones changed before it",
         "--TAG",
         "%title%+",
         {{"TITLE", "Song+"}, {"ARTIST", "Song++"}, {"ALBUM", "Song++"}}},
        {"an empty result removes the field", "ALBUM;title", "[%comment%]", {{"ARTIST", "Band"}}},
        {"an exclusion alone names no field",
         "-TITLE",
         "Z",
         {{"TITLE", "Song"}, {"ARTIST", "Band"}, {"ALBUM", "Disc"}}},
    };
    for (const auto &c : cases) {
        // The file is made anew under the same name for every case, so that no case starts from
        // the values the one before it wrote.
        const QString fn = editortest::MakeFlac(dir.file(QStringLiteral("f.flac")),
                                                {{QStringLiteral("TITLE"), QStringLiteral("Song")},
                                                 {QStringLiteral("ARTIST"), QStringLiteral("Band")},
                                                 {QStringLiteral("ALBUM"), QStringLiteral("Disc")}});
        ASSERT_FALSE(fn.isEmpty());
        const QStringList fields = SplitFieldList(QString::fromLatin1(c.fields));
        run({fn}, [&](TMetaData &md, int) { FormatFieldValues(md, fields, QString::fromUtf8(c.pattern)); });
        EXPECT_EQ(Comments(fn), c.expected) << c.why;
    }
}

TEST(CodePageTest, Redecode)
{
    // The setting outlives this test, so it is kept here and put back after the loop. The checks
    // are EXPECTs, so a failing case still reaches the restore.
    const int ansi = AnsiCodePageSetting();
    // A value goes back to bytes in the ANSI code page and is then decoded with the chosen page:
    // "Ï" is byte CF in 1252, and CF is "П" in 1251. If either half fails, the value stays as it
    // was. "Привет" has no 1252 bytes, and the "‚" in "a‚" is 82, a Shift-JIS lead byte with
    // nothing after it.
    const struct {
        const char *why;
        int ansi;
        const char *stored;
        int page;
        const char *expected;
    } cases[] = {
        {"Windows-1251 text read as 1252", 1252, "Ïðèâåò", 1251, "Привет"},
        {"real Cyrillic survives no trip through 1252", 1252, "Привет", 1251, "Привет"},
        {"CJK likewise", 1252, "東京", 936, "東京"},
        {"plain ASCII is itself", 1252, "Rock 2021", 1251, "Rock 2021"},
        {"Vietnamese (the last item)", 1252, "Ð\xc3\xb4ng", 1258, "Đông"},
        {"bytes Shift-JIS cannot decode whole", 1252, "a‚", 932, "a‚"},
        {"a Cyrillic ANSI code page: Latin-1 text read as 1251", 1251, "Caf\xd0\xb9", 1252, "Café"},
    };
    for (const auto &c : cases) {
        SetAnsiCodePageSetting(c.ansi);
        EXPECT_EQ(RedecodeValue(QString::fromUtf8(c.stored), c.page), QString::fromUtf8(c.expected)) << c.why;
    }
    SetAnsiCodePageSetting(ansi);
}

TEST_F(ValueToolsTest, ConvertCodePageInFiles)
{
    const QString fn =
        editortest::MakeFlac(dir.file(QStringLiteral("c.flac")), {{QStringLiteral("TITLE"), QStringLiteral("Ïðèâåò")},
                                                                  {QStringLiteral("ARTIST"), QStringLiteral("Ïåñíÿ")},
                                                                  {QStringLiteral("ALBUM"), QStringLiteral("Привет")}});
    // ALBUM is listed but already real Cyrillic, so it must come through unchanged; ARTIST is
    // garbled but not listed, so it must stay garbled.
    const TBatchReport r = run({fn}, [](TMetaData &md, int) {
        ConvertFieldsCodePage(md, SplitFieldList(QStringLiteral("TITLE;ALBUM")), 1251);
    });
    EXPECT_EQ(r.written, 1);
    EXPECT_EQ(Comments(fn),
              (std::map<std::string, std::string>{{"TITLE", "Привет"}, {"ARTIST", "Ïåñíÿ"}, {"ALBUM", "Привет"}}));
    // Nothing left to convert: the file is not written again.
    const QByteArray before = ReadAll(fn);
    // TITLE is now Cyrillic and has no way back through the ANSI page, so the second conversion
    // changes nothing. The report must say unchanged, and the equal bytes show that the file was
    // left alone.
    EXPECT_EQ(
        run({fn}, [](TMetaData &md, int) { ConvertFieldsCodePage(md, {QStringLiteral("TITLE")}, 1251); }).unchanged, 1);
    EXPECT_EQ(ReadAll(fn), before);
}

std::vector<TAutonumRow> Groups(std::initializer_list<int> sizes)
{
    std::vector<TAutonumRow> rows;
    int group = 0;
    for (const int n : sizes) {
        for (int i = 0; i < n; ++i) {
            // Names count on across groups while the group number steps: sizes {2, 1} give f0 and
            // f1 in group 0 and f2 in group 1.
            rows.push_back({QStringLiteral("f%1").arg(rows.size()), group});
        }
        ++group;
    }
    return rows;
}

std::string Joined(const std::vector<TAutonumValue> &plan)
{
    std::string out;
    for (const TAutonumValue &v : plan) {
        // An empty total drops the slash too, so "01/04" and a bare "01" tell a plan with totals
        // from one without.
        out +=
            (out.empty() ? "" : " ") + v.number.toStdString() + (v.total.isEmpty() ? "" : "/") + v.total.toStdString();
    }
    return out;
}

TEST(AutonumPlanTest, Table)
{
    // Track numbers have at least two digits, so start "5" gives "05", and a longer start text
    // widens them: "001" gives "001/002". A total is the size of the group, not its last number:
    // four files from 5 run 05 to 08, each with 04. Without reset, two groups of two share the
    // total 04. Disc mode does not pad, gives no total even when asked, and steps once a group:
    // sizes {1, 2} from 3 give 3 4 4.
    const struct {
        const char *why;
        std::initializer_list<int> groups;
        bool disc, reset, total;
        const char *start;
        const char *expected;
    } cases[] = {
        {"leading zero, reset and totals per group",
         {4, 5, 3},
         false,
         true,
         true,
         "01",
         "01/04 02/04 03/04 04/04 01/05 02/05 03/05 04/05 05/05 01/03 02/03 03/03"},
        {"start 5: the first group from 5, the later ones from 1",
         {4, 5, 3},
         false,
         true,
         true,
         "5",
         "05/04 06/04 07/04 08/04 01/05 02/05 03/05 04/05 05/05 01/03 02/03 03/03"},
        {"no reset: one count and one total over the selection",
         {2, 2},
         false,
         false,
         true,
         "1",
         "01/04 02/04 03/04 04/04"},
        {"no total: TOTALTRACKS removed", {3}, false, true, false, "1", "01 02 03"},
        {"three digits from the start text", {2}, false, true, true, "001", "001/002 002/002"},
        {"an empty start text counts from 1", {2}, false, true, false, "", "01 02"},
        {"disc mode: one number a group", {2, 3}, true, false, true, "1", "1 1 2 2 2"},
        {"disc mode from 3, reset makes no difference", {1, 2}, true, true, true, "3", "3 4 4"},
    };
    for (const auto &c : cases) {
        TAutonumOptions o;
        o.disc = c.disc;
        o.reset = c.reset;
        o.total = c.total;
        o.start = QString::fromLatin1(c.start);
        EXPECT_EQ(Joined(PlanAutonumbering(Groups(c.groups), o)), c.expected) << c.why;
    }
}

TEST_F(ValueToolsTest, AutonumberingWritesTheFiles)
{
    // Two albums of two files each; the disc numbers carry old totals.
    QStringList files;
    std::vector<TAutonumRow> rows;
    for (int i = 0; i < 4; ++i) {
        files << editortest::MakeFlac(dir.file(QStringLiteral("%1.flac").arg(i)),
                                      {{QStringLiteral("TITLE"), QStringLiteral("t%1").arg(i)},
                                       {QStringLiteral("TRACK"), QStringLiteral("9")},
                                       {QStringLiteral("TOTALTRACKS"), QStringLiteral("99")},
                                       {QStringLiteral("DISC"), QStringLiteral("7")},
                                       {QStringLiteral("TOTALDISCS"), QStringLiteral("8")}});
        // Rows must be in the same order as files, because the plan is later read with the frame's
        // file index. i / 2 puts files 0 and 1 in group 0, and 2 and 3 in group 1.
        rows.push_back({files.back(), i / 2});
    }
    TAutonumOptions tracks;
    tracks.start = QStringLiteral("01");
    const auto plan = PlanAutonumbering(rows, tracks);
    run(files, [&](TMetaData &md, int i) { ApplyAutonumber(md, false, plan[size_t(i)]); });
    // File 3 is the second of its album, so the default options restart the count and give 02 of
    // 02; one count over the selection would give 04. TRACK and TOTALTRACKS are stored in the file
    // as TRACKNUMBER and TRACKTOTAL.
    EXPECT_EQ(Comments(files[3])["TRACKNUMBER"], "02");
    EXPECT_EQ(Comments(files[3])["TRACKTOTAL"], "02");
    EXPECT_EQ(h.undo.size(), 4u);

    TAutonumOptions discs;
    discs.disc = true;
    const auto discPlan = PlanAutonumbering(rows, discs);
    run(files, [&](TMetaData &md, int i) { ApplyAutonumber(md, true, discPlan[size_t(i)]); });
    // The maps are const, so they are read with at(), which throws on a missing key where
    // operator[] would need to insert one.
    const auto first = Comments(files[0]);
    const auto last = Comments(files[3]);
    EXPECT_EQ(first.at("DISCNUMBER"), "1");
    EXPECT_EQ(last.at("DISCNUMBER"), "2");
    // The disc plan carries no total, and applying it removes the old total of 8 instead of
    // leaving it beside the new number.
    EXPECT_EQ(last.count("DISCTOTAL"), 0u);
    // The track numbers of the first run stay.
    EXPECT_EQ(last.at("TRACKNUMBER"), "02");
    EXPECT_EQ(last.at("TITLE"), "t3");
}

} // namespace
