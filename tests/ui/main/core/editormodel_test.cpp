// The tag editor without widgets: merging a selection, the edit record of
// both faces and the save into real files, read back with the independent
// reader.

#include "metadata/bridge/bridge.h"
#include "script/settings.h"
#include "support/editorfiles.h"
#include "support/faults.h"
#include "support/testsupport.h"
#include "ui/main/core/busystate.h"
#include "ui/main/core/editormodel.h"
#include "ui/main/core/editorsave.h"

#include <QDir>
#include <QFile>

#include <functional>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

using editortest::CoverSha;
using editortest::IdleHooks;
using editortest::Tags;

QByteArray FakeCover(char fill, int size)
{
    // A PNG signature and then filler: the tag writers keep the bytes as given.
    QByteArray b("\x89PNG\r\n\x1a\n", 8);
    b.append(QByteArray(size - 8, fill));
    return b;
}

// A FLAC file of the corpus holding exactly these fields (and this cover).
QString MakeFile(const TempDir &dir, const QString &name, const Tags &tags, const QByteArray &cover = {})
{
    const QString fn = dir.file(name);
    EXPECT_FALSE(editortest::MakeFlac(fn, tags, cover).isEmpty());
    return fn;
}

// A Vorbis comment field as the independent reader sees it: its values
// joined by "|", or "absent".
std::string Field(const QString &fn, const char *name)
{
    const auto dump = OracleDump(fn);
    const auto &values = MemberOrNull(MemberOrNull(Member(dump, "tags"), "vorbis"), name);
    if (values.is_null()) {
        return "absent";
    }
    std::string out;
    for (const auto &v : values) {
        out += (out.empty() ? "" : "|") + v.get<std::string>();
    }
    return out;
}

// The list's records of the files and the editor loaded with them.
struct Selection {
    std::vector<std::unique_ptr<TMetaData>> entries;
    std::vector<const TMetaData *> view;

    explicit Selection(const QStringList &files)
    {
        for (const QString &f : files) {
            entries.push_back(ReadMetaData(f, true));
            view.push_back(entries.back().get());
        }
    }
    void LoadInto(TEditorModel &m) const
    {
        m.LoadSelection(view, [](const QString &fn) { return ReadMetaData(fn, false); });
    }
};

bool SaveAll(const TEditorModel &m, const QStringList &files, TEditorSaveReport *report = nullptr)
{
    const TEditorSaveReport r = SaveEditorFiles(m, files, IdleHooks(), {});
    if (report) {
        *report = r;
    }
    return r.started && r.failed.isEmpty();
}

class EditorModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Settings().TrackFormat = QStringLiteral("%.2d");
        Settings().DiscFormat = QStringLiteral("%d");
        Settings().CoverMode = 0;
        UndoClean(QString());
    }
    TempDir dir;
};

} // namespace

TEST_F(EditorModelTest, DifferingFieldsAreKeptAndSharedOnesShown)
{
    const QString a = MakeFile(dir, "a.flac", {{"ARTIST", "A"}, {"ALBUM", "Same"}, {"MOOD", "calm"}});
    const QString b = MakeFile(dir, "b.flac", {{"ARTIST", "B"}, {"ALBUM", "Same"}});
    TEditorModel m;
    Selection(QStringList{a, b}).LoadInto(m);
    EXPECT_TRUE(m.Value("ARTIST").keep);
    EXPECT_EQ(m.Value("ALBUM"), (TEditorValue{"Same", false}));
    // A field only one file has: the other counts as empty, so it differs.
    EXPECT_TRUE(m.Grid()[size_t(m.GridRowOf("MOOD"))].value.keep);
    EXPECT_EQ(m.CurrentFile(), b);

    // Saving without touching the kept field leaves each file's own value.
    ASSERT_TRUE(SaveAll(m, {a, b}));
    EXPECT_EQ(Field(a, "ARTIST"), "A");
    EXPECT_EQ(Field(b, "ARTIST"), "B");
    EXPECT_EQ(Field(a, "MOOD"), "calm");
    EXPECT_EQ(Field(b, "MOOD"), "absent");
    EXPECT_EQ(UndoList().size(), size_t(2));
    EXPECT_EQ(UndoCaptionKey(), QStringLiteral("str_undo_change"));

    // Typing over the marker writes the new value everywhere.
    m.SetValue("ARTIST", "C");
    ASSERT_TRUE(SaveAll(m, {a, b}));
    EXPECT_EQ(Field(a, "ARTIST"), "C");
    EXPECT_EQ(Field(b, "ARTIST"), "C");
    EXPECT_EQ(Field(a, "ALBUM"), "Same");
    EXPECT_TRUE(AudioDecodes(a));

    // A second identical save changes no byte.
    const QByteArray once = ReadAll(a);
    ASSERT_TRUE(SaveAll(m, {a, b}));
    EXPECT_EQ(ReadAll(a), once);
}

// What the user changed since the load is known, so that nothing that hides
// the files throws it away unasked; a load starts clean.
TEST_F(EditorModelTest, ChangesSinceTheLoadAreNoted)
{
    const QString a = MakeFile(dir, "a.flac", {{"ARTIST", "A"}});
    const std::pair<const char *, std::function<void(TEditorModel &)>> edits[] = {
        {"a value", [](TEditorModel &m) { m.SetValue("TITLE", "x"); }},
        {"two values swapped", [](TEditorModel &m) { m.SwapValues("TITLE", "ARTIST"); }},
        {"the compilation box", [](TEditorModel &m) { m.SetCompilation(true); }},
        {"the cover removed", [](TEditorModel &m) { m.RemoveCoverPicture(); }},
        {"the cover's description", [](TEditorModel &m) { m.SetCoverDescription("d"); }},
        {"a grid value", [](TEditorModel &m) { m.SetGridValue(m.GridRowOf("ARTIST"), "B"); }},
        {"a grid row added", [](TEditorModel &m) { m.GridAdd("MOOD", "calm"); }},
        {"a grid row removed", [](TEditorModel &m) { m.GridRemove({m.GridRowOf("ARTIST")}); }},
        {"grid rows pasted", [](TEditorModel &m) { m.GridPaste("MOOD : calm", -1); }},
    };
    for (const auto &[what, edit] : edits) {
        SCOPED_TRACE(what);
        TEditorModel m;
        Selection(QStringList{a}).LoadInto(m);
        EXPECT_FALSE(m.Modified());
        edit(m);
        EXPECT_TRUE(m.Modified());
        Selection(QStringList{a}).LoadInto(m);
        EXPECT_FALSE(m.Modified());
    }
    // The same grid value again is no change.
    TEditorModel m;
    Selection(QStringList{a}).LoadInto(m);
    m.SetGridValue(m.GridRowOf("ARTIST"), "A");
    EXPECT_FALSE(m.Modified());
    m.Clear();
    EXPECT_FALSE(m.Modified());
}

// Three files or more: a field the middle file lacks is kept, though the
// first and the last file (the two the editor reads again) agree on it, and
// a save of either face writes it into none of the files.
TEST_F(EditorModelTest, AFieldMissingFromAMiddleFileIsKept)
{
    for (const bool advanced : {false, true}) {
        SCOPED_TRACE(advanced ? "advanced face" : "simple face");
        const Tags both = {{"TITLE", "t"}, {"ALBUM", "Same"}, {"MOOD", "calm"}};
        const QString a = MakeFile(dir, "a.flac", both);
        const QString b = MakeFile(dir, "b.flac", {{"TITLE", "t"}});
        const QString c = MakeFile(dir, "c.flac", both);
        TEditorModel m;
        m.SetAdvanced(advanced);
        Selection({a, b, c}).LoadInto(m);
        EXPECT_TRUE(m.Value("ALBUM").keep);
        ASSERT_GE(m.GridRowOf("MOOD"), 0);
        EXPECT_TRUE(m.Grid()[size_t(m.GridRowOf("MOOD"))].value.keep);
        EXPECT_TRUE(m.Grid()[size_t(m.GridRowOf("ALBUM"))].value.keep);
        EXPECT_EQ(m.Value("TITLE"), (TEditorValue{"t", false}));

        ASSERT_TRUE(SaveAll(m, {a, b, c}));
        EXPECT_EQ(Field(b, "ALBUM"), "absent");
        EXPECT_EQ(Field(b, "MOOD"), "absent");
        for (const QString &fn : {a, c}) {
            EXPECT_EQ(Field(fn, "ALBUM"), "Same");
            EXPECT_EQ(Field(fn, "MOOD"), "calm");
        }
    }
}

TEST_F(EditorModelTest, ValuesAreWrittenAsTypedWhateverTheyHold)
{
    // The keep text of the language and the set mark are plain text to the
    // model: nothing in a value is taken for a marker.
    const QString a = MakeFile(dir, "a.flac", {{"ARTIST", "x"}});
    TEditorModel m;
    Selection({a}).LoadInto(m);
    m.SetValue("ARTIST", "<keep>");
    m.SetValue("TITLE", QStringLiteral("A \u2234 B"));
    m.SetValue("ALBUM", QStringLiteral("\u2234"));
    ASSERT_TRUE(SaveAll(m, {a}));
    EXPECT_EQ(Field(a, "ARTIST"), "<keep>");
    EXPECT_EQ(Field(a, "TITLE"), "A \u2234 B");
    EXPECT_EQ(Field(a, "ALBUM"), "\u2234");
}

TEST_F(EditorModelTest, SimpleFaceEmptyRowsRemoveAndNumbersFollowTheRules)
{
    struct Case {
        const char *name;
        Tags before;
        Tags typed;
        bool compilation;
        std::vector<std::pair<const char *, const char *>> expect;
    };
    const std::vector<Case> cases = {
        {"track formatted", {{"TRACK", "1"}}, {{"TRACK", "7"}}, false, {{"TRACKNUMBER", "07"}}},
        {"pair stays as typed", {}, {{"TRACK", "7/12"}}, false, {{"TRACKNUMBER", "7/12"}}},
        {"total without track dropped",
         {{"TRACK", "3"}, {"TOTALTRACKS", "12"}},
         {{"TRACK", ""}, {"TOTALTRACKS", "12"}},
         false,
         {{"TRACKNUMBER", "absent"}, {"TRACKTOTAL", "absent"}}},
        {"disc and total", {}, {{"DISC", "02"}, {"TOTALDISCS", "3"}}, false, {{"DISCNUMBER", "2"}, {"DISCTOTAL", "3"}}},
        {"zero stays", {}, {{"TRACK", "0"}}, false, {{"TRACKNUMBER", "0"}}},
        {"empty row removes",
         {{"GENRE", "Rock"}, {"YEAR", "1999"}},
         {{"GENRE", ""}},
         false,
         {{"GENRE", "absent"}, {"DATE", "1999"}}},
        {"compilation box", {}, {}, true, {{"COMPILATION", "1"}}},
        {"unchecked box removes", {{"COMPILATION", "1"}}, {}, false, {{"COMPILATION", "absent"}}},
        {"album artist and its other names",
         {{"ALBUMARTIST", "V"}, {"ALBUM ARTIST", "V"}, {"BAND", "V"}, {"ENSEMBLE", "V"}, {"ARTIST", "k"}},
         {{"ALBUMARTIST", ""}},
         false,
         {{"ALBUMARTIST", "absent"},
          {"ALBUM ARTIST", "absent"},
          {"BAND", "absent"},
          {"ENSEMBLE", "absent"},
          {"ARTIST", "k"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString fn = MakeFile(dir, QString::fromLatin1(c.name) + ".flac", c.before);
        TEditorModel m;
        Selection({fn}).LoadInto(m);
        for (const auto &[k, v] : c.typed) {
            m.SetValue(k, v);
        }
        m.SetCompilation(c.compilation);
        ASSERT_TRUE(SaveAll(m, {fn}));
        for (const auto &[k, v] : c.expect) {
            EXPECT_EQ(Field(fn, k), v) << k;
        }
    }
}

TEST_F(EditorModelTest, CompilationValuesAreNormalised)
{
    // Only a positive number (or a word) becomes "1".
    for (const auto &[stored, written] :
         std::vector<std::pair<QString, std::string>>{{"yes", "1"}, {"3", "1"}, {"0", "0"}, {"-1", "-1"}}) {
        const QString fn = MakeFile(dir, "c" + stored + ".flac", {{"TITLE", "t"}});
        TEditRecord edit;
        edit.fields.push_back({"COMPILATION", stored, false});
        ASSERT_TRUE(MultiTagWrite(edit, fn));
        EXPECT_EQ(Field(fn, "COMPILATION"), written) << stored.toStdString();
        EXPECT_EQ(Field(fn, "TITLE"), "t");
    }
}

TEST_F(EditorModelTest, AdvancedFaceWritesExactlyTheGridRows)
{
    const QString a = MakeFile(dir, "a.flac", {{"ARTIST", "A"}, {"MOOD", "calm"}, {"YEAR", "2000"}, {"GENRE", "g"}});
    const QString b = MakeFile(dir, "b.flac", {{"ARTIST", "B"}, {"YEAR", "2000"}, {"GENRE", "g"}});
    TEditorModel m;
    m.SetAdvanced(true);
    Selection({a, b}).LoadInto(m);
    ASSERT_GE(m.GridRowOf("MOOD"), 0);
    EXPECT_TRUE(m.Grid()[size_t(m.GridRowOf("MOOD"))].value.keep);
    // Deleting a row removes the field from every file; emptying one too; a
    // kept row leaves each file's own value.
    m.GridRemove({m.GridRowOf("MOOD")});
    m.SetGridValue(m.GridRowOf("GENRE"), QString());
    ASSERT_TRUE(SaveAll(m, {a, b}));
    for (const QString &fn : {a, b}) {
        EXPECT_EQ(Field(fn, "MOOD"), "absent");
        EXPECT_EQ(Field(fn, "GENRE"), "absent");
        EXPECT_EQ(Field(fn, "DATE"), "2000");
    }
    EXPECT_EQ(Field(a, "ARTIST"), "A");
    EXPECT_EQ(Field(b, "ARTIST"), "B");
}

TEST_F(EditorModelTest, GridLoadFollowsTheRecordAndKeepsLockedRows)
{
    const QString a = MakeFile(dir, "a.flac", {{"ARTIST", "A"}, {"MOOD", "calm"}});
    const QString b = MakeFile(dir, "b.flac", {{"ARTIST", "B"}});
    TEditorModel m;
    Selection({a}).LoadInto(m);
    m.SetGridLocked(m.GridRowOf("MOOD"), true);
    Selection({b}).LoadInto(m);
    // The locked row stays with its value; the other follows the file; rows
    // of technical fields never show.
    EXPECT_EQ(m.Grid()[size_t(m.GridRowOf("MOOD"))].value.text, QStringLiteral("calm"));
    EXPECT_EQ(m.Grid()[size_t(m.GridRowOf("ARTIST"))].value.text, QStringLiteral("B"));
    for (const TGridRow &r : m.Grid()) {
        EXPECT_FALSE(r.field.startsWith(u'_')) << r.field.toStdString();
    }
    m.SetAdvanced(true);
    ASSERT_TRUE(SaveAll(m, {b}));
    EXPECT_EQ(Field(b, "MOOD"), "calm");
}

TEST_F(EditorModelTest, GridClipboardAndRename)
{
    TEditorModel m;
    m.GridAdd("ARTIST", "x");
    m.GridAdd("COMMENT", "c");
    m.GridPaste("COMMENT : a: b\r\nARTIST : Y\r\nNEW : n\r\n", -1);
    EXPECT_EQ(m.Grid()[size_t(m.GridRowOf("COMMENT"))].value.text, QStringLiteral("a"));
    EXPECT_EQ(m.Grid()[size_t(m.GridRowOf("ARTIST"))].value.text, QStringLiteral("Y"));
    EXPECT_EQ(m.Grid()[size_t(m.GridRowOf("NEW"))].value.text, QStringLiteral("n"));
    // A line without the separator goes into the selected row.
    m.GridPaste("plain line", m.GridRowOf("NEW"));
    EXPECT_EQ(m.Grid()[size_t(m.GridRowOf("NEW"))].value.text, QStringLiteral("plain line"));

    const QString copied = m.GridCopyText({m.GridRowOf("ARTIST"), m.GridRowOf("COMMENT")});
    EXPECT_EQ(copied, QStringLiteral("ARTIST : Y\r\nCOMMENT : a\r\n"));
    TEditorModel other;
    other.GridPaste(copied, -1);
    EXPECT_EQ(other.Grid().size(), size_t(2));
    EXPECT_EQ(other.Grid()[size_t(other.GridRowOf("ARTIST"))].value.text, QStringLiteral("Y"));

    // Renaming COMMENT empties it (the save removes it) and adds a
    // single-line DESCRIPTION.
    m.GridEdit(m.GridRowOf("COMMENT"), "DESCRIPTION", "d");
    EXPECT_EQ(m.Grid()[size_t(m.GridRowOf("COMMENT"))].value.text, QString());
    const TGridRow &d = m.Grid()[size_t(m.GridRowOf("DESCRIPTION"))];
    EXPECT_EQ(d.value.text, QStringLiteral("d"));
    EXPECT_EQ(d.type, TGridValueType::String);
    EXPECT_EQ(m.Grid()[size_t(m.GridRowOf("COMMENT"))].type, TGridValueType::Memo);

    // Removing a row selects the one that followed it; the last, none.
    const int artist = m.GridRowOf("ARTIST");
    const QString after = m.Grid()[size_t(artist + 1)].field;
    const int selected = m.GridRemove({artist});
    EXPECT_EQ(m.Grid()[size_t(selected)].field, after);
    EXPECT_EQ(m.GridRemove({int(m.Grid().size()) - 1}), -1);
}

TEST_F(EditorModelTest, CoversOfEqualSizeAreNotTakenForEqual)
{
    // Same size, different bytes: the old size comparison wrote the first
    // file's cover over the second.
    const QByteArray c1 = FakeCover('a', 600);
    const QByteArray c2 = FakeCover('b', 600);
    const QString a = MakeFile(dir, "a.flac", {{"ARTIST", "A"}}, c1);
    const QString b = MakeFile(dir, "b.flac", {{"ARTIST", "A"}}, c2);
    const std::string shaA = CoverSha(a);
    const std::string shaB = CoverSha(b);
    ASSERT_NE(shaA, shaB);
    TEditorModel m;
    Selection({a, b}).LoadInto(m);
    EXPECT_TRUE(m.Cover().keep);
    m.SetValue("TITLE", "new");
    ASSERT_TRUE(SaveAll(m, {a, b}));
    EXPECT_EQ(CoverSha(a), shaA);
    EXPECT_EQ(CoverSha(b), shaB);

    // Even where the covers match, a save that did not touch the cover
    // writes no picture: the action says so.
    const QString c = MakeFile(dir, "c.flac", {}, c1);
    TEditorModel one;
    Selection({a, c}).LoadInto(one);
    EXPECT_FALSE(one.Cover().keep);
    EXPECT_EQ(one.MultiTagPrepare().cover, TCoverAction::Untouched);

    // A picture the user sets goes into every file; a removal removes them.
    one.SetCoverPicture(c2, "image/png");
    ASSERT_TRUE(SaveAll(one, {a, c}));
    EXPECT_EQ(CoverSha(a), shaB);
    EXPECT_EQ(CoverSha(c), shaB);
    one.RemoveCoverPicture();
    ASSERT_TRUE(SaveAll(one, {a, c}));
    EXPECT_EQ(CoverSha(a), "none");

    // A description typed while the pictures differ changes only the
    // description of each file's own picture.
    const QString d = MakeFile(dir, "d.flac", {}, c1);
    const QString e = MakeFile(dir, "e.flac", {}, c2);
    TEditorModel desc;
    Selection({d, e}).LoadInto(desc);
    desc.SetCoverDescription("front");
    ASSERT_TRUE(SaveAll(desc, {d, e}));
    EXPECT_EQ(CoverSha(d), shaA);
    EXPECT_EQ(CoverSha(e), shaB);
    EXPECT_EQ(OracleDump(e)["pictures"][0]["description"].get<std::string>(), "front");
}

TEST_F(EditorModelTest, LocksHoldValuesAndTheTrackCountsUp)
{
    const QString a = MakeFile(dir, "a.flac", {{"ARTIST", "A"}, {"TRACK", "4"}});
    const QString b = MakeFile(dir, "b.flac", {{"ARTIST", "B"}, {"TRACK", "9"}});
    TEditorModel m;
    Selection({a}).LoadInto(m);
    m.SetValue("ALBUM", "Held");
    m.SetLocked("ALBUM", true);
    m.SetLocked("TRACK", true);
    Selection({b}).LoadInto(m);
    EXPECT_EQ(m.Value("ALBUM").text, QStringLiteral("Held"));
    EXPECT_EQ(m.Value("ARTIST").text, QStringLiteral("B"));
    EXPECT_EQ(m.Value("TRACK").text, QStringLiteral("5"));
    ASSERT_TRUE(SaveAll(m, {b}));
    EXPECT_EQ(Field(b, "ALBUM"), "Held");
    EXPECT_EQ(Field(b, "TRACKNUMBER"), "05");

    m.ReleaseAllLocks();
    Selection({a}).LoadInto(m);
    EXPECT_EQ(m.Value("TRACK").text, QStringLiteral("4"));
    EXPECT_EQ(m.Value("ALBUM").text, QString());
}

TEST_F(EditorModelTest, ExtraFieldRowsComeFromTheList)
{
    TEditorModel m;
    EXPECT_EQ(m.ExtraFields().size(), 11);
    // Commas only separate; a repeat gets no second row; a name a fixed row
    // shows gets no extra row.
    m.SetExtraFields(" mood ,Mood,,title,composer");
    EXPECT_EQ(m.ExtraFields(), (QStringList{"mood", "title", "composer"}));
    int extra = 0;
    for (const TSimpleRow &r : m.Rows()) {
        extra += r.extra ? 1 : 0;
    }
    EXPECT_EQ(extra, 2);
    ASSERT_NE(m.Row("MOOD"), nullptr);
    EXPECT_TRUE(m.Row("mood")->extra);
    EXPECT_EQ(m.Row("TOTALTRACKS")->field, QStringLiteral("TRACK"));
}

TEST_F(EditorModelTest, SaveRefusedWhileBusyAndNextRowRules)
{
    const QString a = MakeFile(dir, "a.flac", {{"ARTIST", "A"}});
    const QByteArray before = ReadAll(a);
    TEditorModel m;
    Selection({a}).LoadInto(m);
    m.SetValue("ARTIST", "Z");
    BusyState busy;
    busy.Func_Start(false);
    const TEditorSaveReport r = SaveEditorFiles(m, {a}, busy, {});
    EXPECT_FALSE(r.started);
    EXPECT_EQ(ReadAll(a), before);
    busy.Func_Stop();

    // Rows in tree order: group, file, file, group, file.
    const std::vector<bool> rows{true, false, false, true, false};
    EXPECT_EQ(NextFileRow(rows, 1), 2);
    EXPECT_EQ(NextFileRow(rows, 2), 4);
    EXPECT_EQ(NextFileRow(rows, 4), -1);
}

TEST_F(EditorModelTest, ManyFilesOneUnwritable)
{
    // 300 files, one of them with a large cover: a file-size limit below its
    // size makes only its save fail. The long comment outgrows every file's
    // padding, so each one is rewritten whole.
    constexpr int kFiles = 300;
    const QString first = MakeFile(dir, "f000.flac", {{"ARTIST", "old"}, {"TITLE", "t"}});
    QStringList files{first};
    const QString big = MakeFile(dir, "f150.flac", {{"ARTIST", "old"}, {"TITLE", "t"}}, FakeCover('z', 400000));
    for (int i = 1; i < kFiles; ++i) {
        files.append(i == 150 ? big : dir.copy(first, QStringLiteral("f%1.flac").arg(i, 3, 10, QLatin1Char('0'))));
    }
    const QByteArray bigBefore = ReadAll(big);

    TEditorModel m;
    Selection({first}).LoadInto(m);
    m.SetValue("ARTIST", "new");
    m.SetValue("COMMENT", QString(30000, u'c'));
    TEditorSaveReport report;
    {
        FileSizeLimit limit(rlim_t(bigBefore.size() - 1000));
        SaveAll(m, files, &report);
    }
    ASSERT_TRUE(report.started);
    EXPECT_EQ(report.failed, QStringList{big});
    EXPECT_EQ(report.written, kFiles - 1);
    EXPECT_EQ(ReadAll(big), bigBefore);
    const nlohmann::json dumps = OracleDumpAll(files);
    ASSERT_EQ(dumps.size(), size_t(kFiles));
    for (int i = 0; i < kFiles; ++i) {
        if (files[i] == big) {
            continue;
        }
        EXPECT_EQ(dumps[size_t(i)]["tags"]["vorbis"]["ARTIST"][0].get<std::string>(), "new") << i;
        EXPECT_EQ(dumps[size_t(i)]["tags"]["vorbis"]["TITLE"][0].get<std::string>(), "t") << i;
    }
    // Nothing else appeared in the folder (no temporary file left behind).
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), kFiles);
}
