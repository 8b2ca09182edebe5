// The renamer on real files in a temporary folder: names from patterns, folder
// levels, restructuring under a base folder with companions and the rest of
// the source folder, emptied folders to the trash, the dry run, and Undo.
// Hostile tag values never lead a file out of the base folder or onto
// another file.

#include "metadata/bridge/bridge.h"
#include "script/settings.h"
#include "support/testsupport.h"
#include "tools/fileops.h"
#include "tools/renamer.h"
#include "tools/undoreplay.h"
#include "toolstest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace testsupport;

namespace {

using Tags = std::vector<std::pair<QString, QString>>;

QString S(const char *s)
{
    return QString::fromUtf8(s);
}

QString status(const char *key)
{
    return GetLangStr(QString::fromLatin1(key));
}

std::unique_ptr<TMetaData> record(const QString &fileName, const Tags &tags)
{
    auto md = std::make_unique<TMetaData>();
    md->SetFileName(fileName);
    for (const auto &[k, v] : tags) {
        md->SetValue(k, v);
    }
    return md;
}

// The names a pattern makes, without files.
TEST(RenamePatternTest, NamesFromRecords)
{
    toolstest::LoadEnglish();
    const QString longA(200, QLatin1Char('a'));
    const QString longT(200, QLatin1Char('t'));
    const QString long300(300, QLatin1Char('x'));
    const QString accents(300, QChar(0xE9));              // 2 bytes each in UTF-8
    const QString emoji = QString(150, QChar(0xD83C)).replace(QChar(0xD83C), S("\xF0\x9F\x8E\xB5")); // 4 bytes each
    struct Case {
        const char *why;
        const char *pattern;
        Tags tags;
        TNewName::Kind kind;
        QString relative;
    };
    const Case cases[] = {
        {"plain name", "%track%. %title%", {{"TRACK", "7"}, {"TITLE", "Song"}}, TNewName::Kind::Named, "07. Song.mp3"},
        {"an empty level falls away", "%artist%\\%album%\\%title%", {{"ARTIST", "A"}, {"TITLE", "T"}},
         TNewName::Kind::Named, "A/T.mp3"},
        {"a backslash in a value is no level", "%artist% - %title%", {{"ARTIST", "AC\\DC"}, {"TITLE", "T"}},
         TNewName::Kind::Named, "AC-DC - T.mp3"},
        {"a slash in a value is no level", "%artist%\\%title%", {{"ARTIST", "/etc"}, {"TITLE", "passwd"}},
         TNewName::Kind::Named, ",etc/passwd.mp3"},
        {"a level of dots falls away", "%artist%\\%album%\\%title%",
         {{"ARTIST", "A"}, {"ALBUM", ".."}, {"TITLE", "T"}}, TNewName::Kind::Named, "A/T.mp3"},
        {"the level marker in a value is text", "%artist%\\%title%", {{"ARTIST", "A"}, {"TITLE", S("..\xC2\xA6..\xC2\xA6x")}},
         TNewName::Kind::Named, S("A/\xC2\xA6..\xC2\xA6x.mp3")},
        {"trailing dots kept only at the end", "%artist%\\%title%", {{"ARTIST", "A. "}, {"TITLE", "T."}},
         TNewName::Kind::Named, "A/T..mp3"},
        {"Windows-reserved characters replaced", "%title%", {{"TITLE", "a:b*c?d\"e<f>g|h"}}, TNewName::Kind::Named,
         "a-b-c!d'e-f-g-h.mp3"},
        {"no tags", "%artist% - %title%", {}, TNewName::Kind::NoTags, ""},
        {"nothing left after sanitising", "%album%", {{"ALBUM", ".."}}, TNewName::Kind::Empty, ""},
        {"255 characters over all levels first", "%artist%\\%title%", {{"ARTIST", longA}, {"TITLE", longT}},
         TNewName::Kind::Named, longA + QLatin1Char('/') + longT.left(54) + S(".mp3")},
        {"255 bytes per component with the extension", "%title%", {{"TITLE", long300}}, TNewName::Kind::Named,
         long300.left(251) + S(".mp3")},
        {"never inside a two-byte character", "%title%", {{"TITLE", accents}}, TNewName::Kind::Named,
         accents.left(125) + S(".mp3")},
        {"never inside a surrogate pair", "%title%", {{"TITLE", emoji}}, TNewName::Kind::Named,
         emoji.left(2 * 62) + S(".mp3")},
    };
    for (const Case &c : cases) {
        TRenamePattern pattern(S(c.pattern));
        auto md = record(QStringLiteral("/music/old.mp3"), c.tags);
        const TNewName name = pattern.Name(*md);
        EXPECT_EQ(int(name.kind), int(c.kind)) << c.why;
        EXPECT_EQ(name.relative, c.relative) << c.why << ": " << name.relative.toStdString();
        if (name.Ok()) {
            const QStringList parts = name.relative.split(QLatin1Char('/'));
            for (const QString &part : parts) {
                EXPECT_LE(part.toUtf8().size(), 255) << c.why;
                EXPECT_FALSE(part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) << c.why;
            }
        }
    }
}

// The transformation scripts run over the fields, then over the whole name
// and the extension; a "¦" that a script puts into the name makes a level
// only where the pattern has levels of its own.
TEST(RenamePatternTest, ScriptsRunOverFieldsNameAndExtension)
{
    toolstest::LoadEnglish();
    auto add = [](int id, const char *target, int8_t cc, const char *find, const char *replace) {
        auto g = std::make_unique<TActGrp>();
        g->check = true;
        g->id = id;
        g->cc = cc;
        g->target = S(target);
        Settings().ActGroups.push_back(std::move(g));
        if (find) {
            auto a = std::make_unique<TActItem>();
            a->idx = id;
            a->str1 = S(find);
            a->str2 = S(replace);
            Settings().ActItems.push_back(std::move(a));
        }
    };
    add(1, "ARTIST", 2, nullptr, nullptr);                  // upper case
    add(2, "--filename", 0, " - ", "\xC2\xA6");              // the name's own levels
    add(3, "--fileext", 1, nullptr, nullptr);               // lower case
    struct Case {
        const char *pattern;
        QString relative;
        QString preview; // neither sanitised nor cut: the empty level shows
    };
    const Case cases[] = {
        {"%artist% - %title%", S("ABBA\xC2\xA6Song.mp3"), S("ABBA\xC2\xA6Song.mp3")},
        {"%artist% - %title%\\", S("ABBA/Song.mp3"), S("ABBA/Song/.mp3")},
    };
    for (const Case &c : cases) {
        TRenamePattern pattern(S(c.pattern));
        auto md = record(QStringLiteral("/music/old.MP3"), {{"ARTIST", "abba"}, {"TITLE", "Song"}});
        EXPECT_EQ(pattern.Name(*md).relative, c.relative) << c.pattern;
        md = record(QStringLiteral("/music/old.MP3"), {{"ARTIST", "abba"}, {"TITLE", "Song"}});
        EXPECT_EQ(pattern.Preview(*md), c.preview) << c.pattern;
    }
    Settings().ActGroups.clear();
    Settings().ActItems.clear();
}

TEST(RenamePatternTest, CompanionItems)
{
    struct Case {
        const char *mask;
        QStringList items;
    };
    const Case cases[] = {
        {"*.cdg", {".cdg"}},
        {"*.cdg;*.txt", {".cdg", ".txt"}},
        {"", {}},
        {" *.cdg ; ;*.LRC", {".cdg", ".LRC"}},
        {"*.a;*.b;*.c;*.d;*.e;*.f;*.g;*.h;*.i;*.j;*.k", {".a", ".b", ".c", ".d", ".e", ".f", ".g", ".h", ".i", ".j"}},
        {"*.cdg;*/../../x", {".cdg"}}, // an item never names another folder
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CompanionItems(S(c.mask)), c.items) << c.mask;
    }
}

class RenamerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        toolstest::LoadEnglish();
        QDir().mkpath(music());
        oldData_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dir.file(QStringLiteral("home/.local/share")).toUtf8());
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", oldData_); }

    QString music() const { return dir.file(QStringLiteral("music")); }
    QString lib() const { return dir.file(QStringLiteral("lib")); }
    QString at(const QString &relative) const { return music() + QLatin1Char('/') + relative; }

    // An MP3 of the corpus at Music/Relative holding exactly Tags; listed.
    QString track(const QString &relative, const Tags &tags)
    {
        const QString fn = at(relative);
        QDir().mkpath(QFileInfo(fn).path());
        EXPECT_TRUE(QFile::copy(CorpusFile(QStringLiteral("mp3-id3v23.mp3")), fn));
        QFile::setPermissions(fn, QFile::permissions(fn) | QFileDevice::WriteOwner);
        auto md = ReadMetaData(fn, true);
        md->ClearFields();
        for (const auto &[k, v] : tags) {
            md->SetValue(k, v);
        }
        EXPECT_TRUE(SaveMetaData(fn, *md, false, true, false));
        h.listed << fn;
        return fn;
    }
    void file(const QString &relative, const QByteArray &bytes = "x")
    {
        QDir().mkpath(QFileInfo(at(relative)).path());
        WriteAll(at(relative), bytes);
    }

    TRenameReport run(const QStringList &files, TRenameOptions o)
    {
        o.workPath = music();
        TRenamer renamer(h.host, files, o);
        EXPECT_TRUE(renamer.Start(false));
        while (renamer.StepOnce()) {
        }
        EXPECT_TRUE(h.busy.Stopped());
        return renamer.Report();
    }
    TRenameOptions restructure(const char *pattern, const QString &base)
    {
        TRenameOptions o;
        o.pattern = S(pattern);
        o.restructure = true;
        o.basePath = base;
        return o;
    }
    void reset()
    {
        h.log.Clear();
        h.undo.clear();
        h.rows.clear();
        h.cleanedWith.clear();
    }
    void undo()
    {
        TUndoReplay r(h.host);
        ASSERT_TRUE(r.Start(false));
        while (r.StepOnce()) {
        }
        EXPECT_EQ(r.Report().kept, 0);
    }
    // The log's root rows as "old | status | new" and its child rows with
    // two blanks before them.
    QStringList logLines() const
    {
        QStringList out;
        for (int i = 0; i < h.log.RootCount(); ++i) {
            const int r = h.log.Root(i);
            const LogRow &row = h.log.Row(r);
            out << row.t2 + QStringLiteral(" | ") + row.t3 + QStringLiteral(" | ") + row.stext;
            for (int c = 0; c < h.log.ChildCount(r); ++c) {
                const LogRow &child = h.log.Row(h.log.Child(r, c));
                out << QStringLiteral("  ") + child.t2 + QStringLiteral(" | ") + child.t3 + QStringLiteral(" | ") +
                           child.stext;
            }
        }
        return out;
    }

    TempDir dir;
    toolstest::Host h;
    QByteArray oldData_;
};

// The everyday rename, its row, its list entry and its undo entry; Undo puts
// it back byte for byte.
TEST_F(RenamerTest, PatternRenamesAndUndoPutsBack)
{
    const QString fn = track(QStringLiteral("a.mp3"), {{"TRACK", "7"}, {"TITLE", "Song"}});
    const auto before = toolstest::Tree(music());
    PushFileUndo(h.undo, QStringLiteral("/older"), QStringLiteral("/old"), 1);
    TRenameOptions o;
    o.pattern = QStringLiteral(" %track%. %title% ");
    const TRenameReport report = run({fn}, o);
    EXPECT_EQ(report.renamed, 1);
    const QString renamed = at(QStringLiteral("07. Song.mp3"));
    EXPECT_EQ(ReadAll(renamed), before.at(QStringLiteral("a.mp3")));
    EXPECT_FALSE(QFileInfo::exists(fn));
    EXPECT_EQ(h.cleanedWith, QStringLiteral("str_undo_file"));
    ASSERT_EQ(h.undo.size(), 1u);
    EXPECT_EQ(h.undo[0]->unName, fn);
    EXPECT_EQ(h.undo[0]->FileName(), renamed);
    ASSERT_EQ(h.rows.size(), 1u);
    EXPECT_EQ(h.rows[0].newName, renamed);
    EXPECT_FALSE(h.rows[0].reread);
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("a.mp3 | OK | 07. Song.mp3")});
    EXPECT_TRUE(h.log.Row(0).ctext.isEmpty());

    undo();
    EXPECT_EQ(toolstest::Tree(music()), before);
}

// Restructuring by tags: each case a file and where it ends up under the
// base folder (or that it stays, with its status).
TEST_F(RenamerTest, RestructureCasesOnDisk)
{
    struct Case {
        const char *why;
        const char *pattern;
        Tags tags;
        const char *status; // language key, or "OK"
        QString lands;      // below the base folder; empty: stays
    };
    const QString longTitle(300, QLatin1Char('x'));
    const Case cases[] = {
        {"empty album level falls away, folders made", "%artist%\\%album%\\%title%",
         {{"ARTIST", "A"}, {"TITLE", "T"}}, "OK", "A/T.mp3"},
        {"a backslash in the artist", "%artist% - %title%", {{"ARTIST", "AC\\DC"}, {"TITLE", "T"}}, "OK",
         "AC-DC - T.mp3"},
        {"all tags empty", "%artist% - %title%", {}, "str_ren01", ""},
        {"album of two dots", "%artist%\\%album%\\%title%", {{"ARTIST", "B"}, {"ALBUM", ".."}, {"TITLE", "U"}}, "OK",
         "B/U.mp3"},
        {"title full of level markers", "%artist%\\%title%", {{"ARTIST", "C"}, {"TITLE", S("..\xC2\xA6..\xC2\xA6x")}},
         "OK", S("C/\xC2\xA6..\xC2\xA6x.mp3")},
        {"artist of a root path", "%artist%\\%title%", {{"ARTIST", "/etc"}, {"TITLE", "passwd"}}, "OK",
         ",etc/passwd.mp3"},
        {"a 300-character title", "%title%", {{"TITLE", longTitle}}, "OK", longTitle.left(251) + S(".mp3")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        reset();
        const QString fn = track(QStringLiteral("in%1/f.mp3").arg(n++), c.tags);
        const QByteArray bytes = ReadAll(fn);
        run({fn}, restructure(c.pattern, lib()));
        ASSERT_EQ(h.log.RootCount(), 1);
        const QString expected = QString::fromLatin1(c.status) == QLatin1String("OK") ? QStringLiteral("OK")
                                                                                      : status(c.status);
        EXPECT_EQ(h.log.Row(0).t3, expected) << h.log.Row(0).hint.toStdString();
        if (c.lands.isEmpty()) {
            EXPECT_EQ(ReadAll(fn), bytes);
            EXPECT_TRUE(h.undo.empty());
            continue;
        }
        const QString landed = lib() + QLatin1Char('/') + c.lands;
        EXPECT_EQ(ReadAll(landed), bytes);
        EXPECT_FALSE(QFileInfo::exists(fn));
        EXPECT_EQ(h.log.Row(0).ctext, lib() + QLatin1Char('/'));
        EXPECT_EQ(h.log.Row(0).t2, QStringLiteral("in%1/f.mp3").arg(n - 1));
    }
    // Nothing of it left the base folder.
    QStringList top = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    top.removeAll(QStringLiteral("home"));
    EXPECT_EQ(top, (QStringList{QStringLiteral("lib"), QStringLiteral("music")}));
}

// A taken name is never replaced, and a run's own files take names in turn:
// the first of two that would get one name gets it, a swap changes nothing.
TEST_F(RenamerTest, TakenNamesAreNeverReplaced)
{
    const QString a = track(QStringLiteral("a.mp3"), {{"TITLE", "x"}});
    const QString b = track(QStringLiteral("b.mp3"), {{"TITLE", "x"}});
    const QString c = track(QStringLiteral("c.mp3"), {{"TITLE", "d"}});
    const QString d = track(QStringLiteral("d.mp3"), {{"TITLE", "c"}});
    const QString e = track(QStringLiteral("e.mp3"), {{"TITLE", "kept"}});
    file(QStringLiteral("kept.mp3"), "someone else's");
    const auto before = toolstest::Tree(music());
    TRenameOptions o;
    o.pattern = QStringLiteral("%title%");
    for (const bool dry : {true, false}) {
        SCOPED_TRACE(dry ? "dry run" : "real run");
        h.log.Clear();
        o.dryRun = dry;
        run({a, b, c, d, e}, o);
        const QString ok = dry ? QString() : QStringLiteral("OK");
        EXPECT_EQ(logLines(), (QStringList{QStringLiteral("a.mp3 | ") + ok + QStringLiteral(" | x.mp3"),
                                           QStringLiteral("b.mp3 | ") + status("str_ren02") + QStringLiteral(" | x.mp3"),
                                           QStringLiteral("c.mp3 | ") + status("str_ren02") + QStringLiteral(" | d.mp3"),
                                           QStringLiteral("d.mp3 | ") + status("str_ren02") + QStringLiteral(" | c.mp3"),
                                           QStringLiteral("e.mp3 | ") + status("str_ren02") +
                                               QStringLiteral(" | kept.mp3")}));
    }
    auto after = toolstest::Tree(music());
    EXPECT_EQ(after.at(QStringLiteral("x.mp3")), before.at(QStringLiteral("a.mp3")));
    after.erase(QStringLiteral("x.mp3"));
    auto expected = before;
    expected.erase(QStringLiteral("a.mp3"));
    EXPECT_EQ(after, expected);
    EXPECT_EQ(h.undo.size(), 1u);
}

// A change of letter case alone is made; onto another file of that name it
// is refused.
TEST_F(RenamerTest, LetterCase)
{
    const QString a = track(QStringLiteral("song.mp3"), {{"TITLE", "Song"}});
    const QString b = track(QStringLiteral("tune.mp3"), {{"TITLE", "Tune"}});
    file(QStringLiteral("Tune.mp3"), "another file");
    TRenameOptions o;
    o.pattern = QStringLiteral("%title%");
    run({a, b}, o);
    EXPECT_EQ(logLines(), (QStringList{QStringLiteral("song.mp3 | OK | Song.mp3"),
                                       QStringLiteral("tune.mp3 | ") + status("str_ren02") + QStringLiteral(" | Tune.mp3")}));
    EXPECT_TRUE(QFileInfo::exists(at(QStringLiteral("Song.mp3"))));
    EXPECT_EQ(ReadAll(at(QStringLiteral("Tune.mp3"))), QByteArray("another file"));
    EXPECT_TRUE(QFileInfo::exists(b));
}

// The dry run: no file, list entry or undo entry changes; the log shows the
// names, with no status where the real run would act.
TEST_F(RenamerTest, DryRunTouchesNothing)
{
    const QString a = track(QStringLiteral("a.mp3"), {{"ARTIST", "A"}, {"TITLE", "T"}});
    const QString b = track(QStringLiteral("b.mp3"), {});
    const QString c = track(QStringLiteral("T.mp3"), {{"ARTIST", "A"}, {"TITLE", "T"}});
    const QString d = track(QStringLiteral("d.mp3"), {{"ARTIST", "B"}, {"TITLE", "X"}});
    file(QStringLiteral("a.cdg"));
    // A name already taken deep in the destination.
    QDir().mkpath(lib() + QStringLiteral("/B"));
    WriteAll(lib() + QStringLiteral("/B/X.mp3"), "taken");
    const auto before = toolstest::Tree(dir.path());
    PushFileUndo(h.undo, QStringLiteral("/older"), QStringLiteral("/old"), 1);
    TRenameOptions o = restructure("%artist%\\%title%", lib());
    o.dryRun = true;
    o.moveAll = true;
    o.deleteEmpty = true;
    run({a, b, c, d}, o);
    EXPECT_EQ(toolstest::Tree(dir.path()), before);
    EXPECT_TRUE(h.rows.empty());
    EXPECT_TRUE(h.cleanedWith.isEmpty());
    ASSERT_EQ(h.undo.size(), 1u);
    EXPECT_EQ(logLines(),
              (QStringList{QStringLiteral("a.mp3 |  | A/T.mp3"), QStringLiteral("  a.cdg |  | T.cdg"),
                           QStringLiteral("b.mp3 | ") + status("str_ren01") + QStringLiteral(" | /"),
                           // a.mp3 would have taken the name first.
                           QStringLiteral("T.mp3 | ") + status("str_ren02") + QStringLiteral(" | A/T.mp3"),
                           QStringLiteral("d.mp3 | ") + status("str_ren02") + QStringLiteral(" | B/X.mp3")}));
    EXPECT_EQ(h.log.Row(0).ctext, lib() + QLatin1Char('/'));
    // What the pattern alone makes of the same file, in place.
    h.log.Clear();
    TRenameOptions same;
    same.pattern = QStringLiteral("%artist%");
    same.dryRun = true;
    const QString s = track(QStringLiteral("Solo.mp3"), {{"ARTIST", "Solo"}});
    run({s}, same);
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("Solo.mp3 | ") + status("str_ren04") + QStringLiteral(" | Solo.mp3")});
}

// Restructuring in move mode with the companions, the rest of the folder and
// the emptied folder; Undo puts every file back and leaves the made folders.
TEST_F(RenamerTest, CompanionsFolderContentEmptyFoldersAndUndo)
{
    const QString a = track(QStringLiteral("album/a.mp3"), {{"ARTIST", "A"}, {"TITLE", "One"}});
    const QString b = track(QStringLiteral("album/b.mp3"), {{"ARTIST", "A"}, {"TITLE", "Two"}});
    file(QStringLiteral("album/a.cdg"), "graphics a");
    file(QStringLiteral("album/b.CDG"), "not a companion: the item is .cdg");
    file(QStringLiteral("album/cover.jpg"), "cover");
    file(QStringLiteral("album/.hidden"), "hidden");
    file(QStringLiteral("album/scans/front.png"), "scan");
    TRenameOptions o = restructure("%artist%\\%title%", lib());
    o.moveAll = true;
    o.deleteEmpty = true;
    const TRenameReport report = run({a, b}, o);
    EXPECT_EQ(report.renamed, 2);
    // b.CDG is no companion of b.mp3 (the item is ".cdg"), and with
    // AutoRename the folder content leaves it too: it stays.
    EXPECT_EQ(logLines(), (QStringList{QStringLiteral("album/a.mp3 | OK | A/One.mp3"),
                                       QStringLiteral("  a.cdg |  | One.cdg"),
                                       QStringLiteral("  cover.jpg | ") + status("str_ren07") +
                                           QStringLiteral(" | A/cover.jpg"),
                                       QStringLiteral("  scans | ") + status("str_ren07") + QStringLiteral(" | A/scans"),
                                       QStringLiteral("album/b.mp3 | OK | A/Two.mp3")}));
    EXPECT_EQ(ReadAll(lib() + QStringLiteral("/A/One.cdg")), QByteArray("graphics a"));
    EXPECT_EQ(ReadAll(lib() + QStringLiteral("/A/scans/front.png")), QByteArray("scan"));
    // The hidden file stays, so the folder is not empty and stays too.
    EXPECT_TRUE(QFileInfo::exists(at(QStringLiteral("album/.hidden"))));

    // Without the hidden file the emptied folder goes to the trash.
    QFile::remove(at(QStringLiteral("album/.hidden")));
    reset();
    const QString c = track(QStringLiteral("album2/c.mp3"), {{"ARTIST", "B"}, {"TITLE", "Three"}});
    file(QStringLiteral("album2/c.cdg"), "graphics c");
    run({c}, restructure("%artist%\\%title%", lib()));
    EXPECT_TRUE(QFileInfo::exists(at(QStringLiteral("album2"))));
    reset();
    const QString d = track(QStringLiteral("album3/d.mp3"), {{"ARTIST", "B"}, {"TITLE", "Four"}});
    file(QStringLiteral("album3/d.cdg"), "graphics d");
    const auto before3 = toolstest::Tree(music());
    o.moveAll = false;
    run({d}, o);
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("album3"))));
    EXPECT_EQ(logLines(), (QStringList{QStringLiteral("album3/d.mp3 | OK | B/Four.mp3"),
                                       QStringLiteral("  d.cdg |  | Four.cdg"),
                                       at(QStringLiteral("album3")) + QStringLiteral(" | ") + status("str_ren09") +
                                           QStringLiteral(" | ")}));
    undo();
    EXPECT_EQ(toolstest::Tree(music()), before3);
    EXPECT_TRUE(QFileInfo(lib() + QStringLiteral("/B")).isDir());
}

// Undo of a restructure with the rest of the folder: every file back, the
// made folders left in place.
TEST_F(RenamerTest, UndoAfterRestructure)
{
    const QString a = track(QStringLiteral("album/a.mp3"), {{"ARTIST", "A"}, {"ALBUM", "X"}, {"TITLE", "One"}});
    file(QStringLiteral("album/a.cdg"), "graphics");
    file(QStringLiteral("album/cover.jpg"), "cover");
    const auto before = toolstest::Tree(music());
    TRenameOptions o = restructure("%artist%\\%album%\\%title%", lib());
    o.moveAll = true;
    o.deleteEmpty = true;
    run({a}, o);
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("album"))));
    EXPECT_EQ(h.undo.size(), 4u); // the file, its companion, the cover, the folder
    undo();
    EXPECT_EQ(toolstest::Tree(music()), before);
    EXPECT_TRUE(QFileInfo(lib() + QStringLiteral("/A/X")).isDir());
    EXPECT_TRUE(QDir(lib() + QStringLiteral("/A/X")).isEmpty());
}

// Copy mode: the list keeps the names, companions and the folder content are
// copied, nothing is recorded for Undo, and nothing is deleted.
TEST_F(RenamerTest, CopyMode)
{
    const QString a = track(QStringLiteral("album/a.mp3"), {{"ARTIST", "A"}, {"TITLE", "One"}});
    file(QStringLiteral("album/a.cdg"), "graphics");
    file(QStringLiteral("album/cover.jpg"), "cover");
    const auto before = toolstest::Tree(music());
    TRenameOptions o = restructure("%artist%\\%title%", lib());
    o.copy = true;
    o.moveAll = true;
    o.deleteEmpty = true;
    run({a}, o);
    EXPECT_EQ(toolstest::Tree(music()), before);
    EXPECT_EQ(ReadAll(lib() + QStringLiteral("/A/One.mp3")), before.at(QStringLiteral("album/a.mp3")));
    EXPECT_EQ(ReadAll(lib() + QStringLiteral("/A/One.cdg")), QByteArray("graphics"));
    EXPECT_EQ(ReadAll(lib() + QStringLiteral("/A/cover.jpg")), QByteArray("cover"));
    EXPECT_TRUE(h.undo.empty());
    ASSERT_EQ(h.rows.size(), 1u);
    EXPECT_TRUE(h.rows[0].newName.isEmpty());
    EXPECT_EQ(logLines(), (QStringList{QStringLiteral("album/a.mp3 | OK | A/One.mp3"),
                                       QStringLiteral("  a.cdg |  | One.cdg"),
                                       QStringLiteral("  cover.jpg | ") + status("str_ren10") +
                                           QStringLiteral(" | A/cover.jpg")}));
}

// The folder content never takes the target folder (or one it lies in), and a
// companion whose name is taken stays, with the error on its row.
TEST_F(RenamerTest, FolderContentAndCompanionLimits)
{
    const QString a = track(QStringLiteral("album/a.mp3"), {{"ARTIST", "A"}, {"TITLE", "One"}});
    file(QStringLiteral("album/a.cdg"), "graphics");
    file(QStringLiteral("album/sorted/A/One.cdg"), "already there");
    file(QStringLiteral("album/notes.txt"), "notes");
    TRenameOptions o = restructure("%artist%\\%title%", at(QStringLiteral("album/sorted")));
    o.moveAll = true;
    run({a}, o);
    EXPECT_EQ(logLines(), (QStringList{QStringLiteral("album/a.mp3 | OK | A/One.mp3"),
                                       QStringLiteral("  a.cdg | ") + status("str_ren03") + QStringLiteral(" | One.cdg"),
                                       QStringLiteral("  notes.txt | ") + status("str_ren07") +
                                           QStringLiteral(" | A/notes.txt")}));
    EXPECT_FALSE(h.log.Row(h.log.Child(0, 0)).hint.isEmpty());
    EXPECT_EQ(ReadAll(at(QStringLiteral("album/a.cdg"))), QByteArray("graphics"));
    EXPECT_EQ(ReadAll(at(QStringLiteral("album/sorted/A/One.cdg"))), QByteArray("already there"));
    EXPECT_TRUE(QFileInfo::exists(at(QStringLiteral("album/sorted/A/One.mp3"))));
}

// A base folder that is not a full path: every file gets the error, nothing moves.
TEST_F(RenamerTest, RelativeBaseFolderIsRefused)
{
    const QString a = track(QStringLiteral("a.mp3"), {{"TITLE", "One"}});
    const auto before = toolstest::Tree(dir.path());
    run({a}, restructure("%title%", QStringLiteral("lib")));
    EXPECT_EQ(toolstest::Tree(dir.path()), before);
    ASSERT_EQ(h.log.RootCount(), 1);
    EXPECT_EQ(h.log.Row(0).t3, status("str_ren03"));
    EXPECT_TRUE(h.log.Row(0).hint.contains(QStringLiteral("lib")));
}

} // namespace
