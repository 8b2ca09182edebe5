// The transformation scripts' file and store: the file written byte for byte,
// its reading quirks, every editor operation on a real scripts folder, and
// changes made to the folder from outside.

#include "metadata/metadata.h"
#include "script/settings.h"
#include "script/transform.h"
#include "support/testsupport.h"
#include "tools/scriptstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

namespace {

// Counts a signal's emissions.
struct Count {
    // The lambda takes no arguments, so a signal with any parameters can be counted. It holds
    // this, and the connection lasts as long as the store, so the counter must not be copied or
    // moved and the store must not emit once it is gone.
    template <typename Signal> Count(TScriptStore &store, Signal signal)
    {
        QObject::connect(&store, signal, &store, [this] { ++n; });
    }
    int n = 0;
};

QString Q(const char *s)
{
    return QString::fromUtf8(s);
}

// The group starts checked, which the file shows as active=1. Its pos is left alone: the second
// group of a list is expected as [proc1] and order=1 without setting it.
std::unique_ptr<TActGrp> Group(const char *alias, int id, int8_t cc = 0, const char *target = "--ALL")
{
    auto g = std::make_unique<TActGrp>();
    g->alias = Q(alias);
    g->id = id;
    g->cc = cc;
    g->check = true;
    g->target = Q(target);
    return g;
}

// idx ties the action to the group whose id has the same value, not to a place in the list: 7
// belongs to the group with id 7 even when that group is second.
std::unique_ptr<TActItem> Item(int idx, const char *find, const char *replace, bool cs = false, bool ww = false,
                               bool re = false)
{
    auto a = std::make_unique<TActItem>();
    a->idx = idx;
    a->str1 = Q(find);
    a->str2 = Q(replace);
    a->cs = cs;
    a->ww = ww;
    a->re = re;
    return a;
}

QStringList Aliases(const TScriptStore &store)
{
    QStringList out;
    for (const auto &g : store.Groups()) {
        out << g->alias;
    }
    return out;
}

// ActionsOf gives indexes into the one list that holds the actions of all scripts, so they need
// not start at 0 or be consecutive. Counting up from 0 instead would pick up another script's
// actions.
QStringList Finds(const TScriptStore &store, int script)
{
    QStringList out;
    for (int i : store.ActionsOf(script)) {
        out << store.Action(i)->str1;
    }
    return out;
}

// Folders are left out, and names sort by character code: capitals before small letters and a
// blank before a dot. Rock.mxt comes before ac,dc.mxt, and keep (2).mxt before keep.mxt, so
// expected lists have to be in that order.
QStringList Files(const TempDir &dir)
{
    return QDir(dir.path()).entryList(QDir::Files, QDir::Name);
}

const char *kOneScript = "# Melodex text tranform script\r\n"
                         "[proc0]\r\nname=x\r\nactive=1\r\nact2=0\r\nact1=1\r\nact3=0\r\ns=1\r\nc=4\r\nt=--ALL\r\n"
                         "f=\r\norder=0\r\n";

} // namespace

TEST(ScriptFile, WritesTheFileByteForByte)
{
    TScriptGroups groups;
    TScriptItems items;
    // The script under test is second in the list and has id 7, so the expected [proc1] and
    // order=1 show that the numbers follow the list position, not the id. This other group and its
    // action must leave no trace in the bytes.
    groups.push_back(Group("Other", 0));
    groups.push_back(Group("Tidy titles", 7, 3, "TITLE,ARTIST"));
    groups[1]->fmt = Q("%_field% [%year%]");
    items.push_back(Item(0, "a", "b"));
    items.push_back(Item(7, " feat. ", " ft. ", true, false, false));
    items.push_back(Item(7, "(\\d+)", "#$1", false, true, true));

    // The whole file is compared, so the order of the keys and the CRLF line ends count too. A
    // blank at either end of a value is written as %%%, because reading drops blanks around a
    // value: " feat. " becomes %%%feat.%%%. The blank inside f= stays as it is.
    const QByteArray expected = "# Melodex text tranform script\r\n"
                                "[proc1]\r\n"
                                "name=Tidy titles\r\n"
                                "active=1\r\n"
                                "act2=1\r\n"
                                "act1=1\r\n"
                                "act3=0\r\n"
                                "s=2\r\n"
                                "c=4\r\n"
                                "t=TITLE,ARTIST\r\n"
                                "f=%_field% [%year%]\r\n"
                                "order=1\r\n"
                                "[func1]\r\n"
                                "1=%%%feat.%%%\r\n"
                                "2=%%%ft.%%%\r\n"
                                "3=1\r\n"
                                "5=0\r\n"
                                "6=0\r\n"
                                "[func2]\r\n"
                                "1=(\\d+)\r\n"
                                "2=#$1\r\n"
                                "3=0\r\n"
                                "5=1\r\n"
                                "6=1\r\n";
    EXPECT_EQ(TransformScriptBytes(Q("Tidy titles"), groups, items), expected);
    // The name is compared exactly.
    EXPECT_TRUE(TransformScriptBytes(Q("tidy titles"), groups, items).isEmpty());

    // What was written reads back as it was.
    const std::vector<TParsedScript> back = ParseTransformScript(expected, Q("Tidy titles"));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].header.cc, 3);
    EXPECT_EQ(back[0].header.fmt, Q("%_field% [%year%]"));
    EXPECT_EQ(back[0].header.pos, 1);
    ASSERT_EQ(back[0].actions.size(), 2u);
    EXPECT_EQ(back[0].actions[0].str1, Q(" feat. "));
    EXPECT_EQ(back[0].actions[0].str2, Q(" ft. "));
    EXPECT_TRUE(back[0].actions[0].cs);
    EXPECT_TRUE(back[0].actions[1].re && back[0].actions[1].ww && !back[0].actions[1].cs);
    // An action's pos joins its place in the script with the script's own order: the second action
    // of a script with order 1 gets 2 + 1000 * 1 = 1002.
    EXPECT_EQ(back[0].actions[1].pos, 2 + 1000 * 1);
}

TEST(ScriptFile, CaseChangeIsWrittenAndReadBack)
{
    struct Row {
        int8_t cc;
        const char *act2;
        const char *s;
    };
    // cc is spread over two keys: act2 is 0 for cc 0 and 1 otherwise, and s is cc - 1 for 1 to 4.
    // Both cc 0 and cc 2 write s=1, so reading needs act2 to tell them apart.
    for (const Row &r : {Row{0, "act2=0", "s=1"}, Row{1, "act2=1", "s=0"}, Row{2, "act2=1", "s=1"},
                         Row{3, "act2=1", "s=2"}, Row{4, "act2=1", "s=3"}}) {
        TScriptGroups groups;
        TScriptItems items;
        groups.push_back(Group("c", 0, r.cc));
        const QByteArray bytes = TransformScriptBytes(Q("c"), groups, items);
        EXPECT_TRUE(bytes.contains(QByteArray(r.act2) + "\r\n")) << int(r.cc);
        EXPECT_TRUE(bytes.contains(QByteArray("\r\n") + r.s + "\r\n")) << int(r.cc);
        const auto back = ParseTransformScript(bytes, Q("c"));
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].header.cc, r.cc);
    }
}

TEST(ScriptFile, ReadingFollowsTheIniRules)
{
    struct Row {
        const char *why;
        const char *text;
        int scripts;
        int actions; // of the first script
        bool check;
        int pos;
        const char *find; // of the first action
    };
    // A section with a filled t= opens a script whatever the section is called, and the sections
    // after it without one are that script's actions. In %%%a%%%%%%b%%% two marks meet in the
    // middle, so the text reads as two blanks between a and b and one at each end.
    const Row rows[] = {
        {"active=yes is not a number: off", "[p]\nt=--ALL\nactive=yes\n", 1, 0, false, 10, ""},
        {"active=2 is on", "[p]\nt=--ALL\nactive=2\n", 1, 0, true, 10, ""},
        {"no order: 10", "[p]\nt=--ALL\n", 1, 0, false, 10, ""},
        {"hexadecimal order", "[p]\nt=--ALL\norder=$1F\n", 1, 0, false, 31, ""},
        {"0x order, keys in any case", "[p]\nT=--ALL\nORDER=0x10\nActive=1\n", 1, 0, true, 16, ""},
        {"t= empty is an action", "[p]\nt=--ALL\n[a]\nt=\n1=x\n", 1, 1, false, 10, "x"},
        {"sections before the first header ignored", "[a]\n1=lost\n[b]\n1=lost too\n[p]\nt=--ALL\n[c]\n1=kept\n", 1, 1,
         false, 10, "kept"},
        {"lines before any section ignored", "t=--ALL\n1=x\n", 0, 0, false, 0, ""},
        {"a section named again goes on", "[p]\nt=--ALL\n[a]\n1=x\n[p]\nactive=1\n", 1, 1, true, 10, "x"},
        {"blanks around = dropped, %%% a blank", "[p]\n  t = --ALL  \n[a]\n1 = %%%a%%%%%%b%%%\n", 1, 1, false, 10,
         " a  b "},
        {"comments and a byte-order mark", "\xEF\xBB\xBF; note\n[p]\n;t=no\nt=X\n", 1, 0, false, 10, ""},
        {"lone CR line ends", "[p]\rt=X\r[a]\r1=y\r", 1, 1, false, 10, "y"},
        {"the first of a key counts", "[p]\nt=X\nactive=1\nactive=0\n", 1, 0, true, 10, ""},
        {"two headers, two scripts", "[p]\nt=X\n[a]\n1=x\n[q]\nt=Y\n[b]\n1=y\n", 2, 1, false, 10, "x"},
    };
    for (const Row &r : rows) {
        const auto scripts = ParseTransformScript(QByteArray(r.text), Q("n"));
        ASSERT_EQ(int(scripts.size()), r.scripts) << r.why;
        if (r.scripts == 0) {
            continue;
        }
        EXPECT_EQ(scripts[0].header.alias, Q("n")) << r.why;
        EXPECT_EQ(int(scripts[0].actions.size()), r.actions) << r.why;
        EXPECT_EQ(scripts[0].header.check, r.check) << r.why;
        EXPECT_EQ(scripts[0].header.pos, r.pos) << r.why;
        if (r.actions > 0) {
            EXPECT_EQ(scripts[0].actions[0].str1, Q(r.find)) << r.why;
        }
    }
}

TEST(ScriptFile, ValuesStayOnTheirLine)
{
    // A line break in a value must not add a section when read back.
    TScriptGroups groups;
    TScriptItems items;
    groups.push_back(Group("n", 0));
    // Written as it stands, this text would end the line after 1=a and open a [proc9] section with
    // a filled t=, which the reader takes for a second script. The size of 1 below rules that out;
    // what the text itself becomes is not checked.
    items.push_back(Item(0, "a\r\n[proc9]\r\nt=--ALL", "b"));
    const QByteArray bytes = TransformScriptBytes(Q("n"), groups, items);
    const auto back = ParseTransformScript(bytes, Q("n"));
    ASSERT_EQ(back.size(), 1u);
    ASSERT_EQ(back[0].actions.size(), 1u);
}

TEST(ScriptFile, WholeNumbers)
{
    // An empty value stands for text that is no integer. The notations differ at the top: decimal
    // stops at INT_MAX, so 2147483648 is refused, while hexadecimal takes all 32 bits and
    // $FFFFFFFF comes out as -1. A minus may go before the $.
    const struct {
        const char *text;
        std::optional<int> value;
    } rows[] = {{"12", 12},         {"-3", -3},  {"$ff", 255}, {"0X1a", 26}, {"$FFFFFFFF", -1}, {"2147483647", INT_MAX},
                {"2147483648", {}}, {"1.5", {}}, {"", {}},     {"$", {}},    {"12a", {}},       {"-$10", -16}};
    for (const auto &r : rows) {
        EXPECT_EQ(ParseIniInteger(Q(r.text)), r.value) << r.text;
    }
}

class ScriptStoreTest : public ::testing::Test {
protected:
    void SetUp() override { store.SetFolder(dir.path()); }

    QString file(const char *alias) const { return dir.file(Q(alias) + QStringLiteral(".mxt")); }
    // Reads the folder anew through the same store, replacing the scripts in memory. What a test
    // checks afterwards comes from the files, and indexes taken before may no longer fit.
    void restart()
    {
        store.SetFolder(dir.path());
        store.LoadAll();
    }

    TempDir dir;
    TScriptGroups groups;
    TScriptItems items;
    // The store works on the two lists by reference, so they have to be declared before it:
    // members are built in this order and destroyed in reverse.
    TScriptStore store{groups, items};
};

TEST_F(ScriptStoreTest, LoadsTheFolderInSavedOrder)
{
    WriteAll(file("b"), "[proc0]\r\nt=--ALL\r\norder=2\r\n[func0]\r\n1=b1\r\n");
    WriteAll(file("a"), "[proc0]\r\nt=--ALL\r\norder=5\r\n[func0]\r\n1=a1\r\n[func1]\r\n1=a2\r\n");
    WriteAll(file("c"), "[proc0]\r\nt=--ALL\r\n"); // no order: 10
    WriteAll(file("junk"), "[x]\r\n1=y\r\n");      // no header: nothing
    // d.MXT, e.mxe and the file in the subfolder all say order=1. Taken in by mistake, one of them
    // would come first in the list, ahead of b with 2, and raise the count above 3.
    WriteAll(dir.file(QStringLiteral("d.MXT")), "[proc0]\r\nt=--ALL\r\norder=1\r\n");
    WriteAll(dir.file(QStringLiteral("e.mxe")), "[proc0]\r\nt=--ALL\r\norder=1\r\n");
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    WriteAll(dir.file(QStringLiteral("sub/f.mxt")), "[proc0]\r\nt=--ALL\r\norder=1\r\n");
    EXPECT_EQ(store.LoadAll(), 3);
    EXPECT_EQ(Aliases(store), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(Finds(store, 1), (QStringList{"a1", "a2"}));
    // Positions 1..n, ids unique, every action's script present.
    for (int i = 0; i < store.Count(); ++i) {
        EXPECT_EQ(store.Script(i)->pos, i + 1);
    }
    EXPECT_EQ(store.NextScriptId(), 3);
}

TEST_F(ScriptStoreTest, NewScriptNamesKeepCounting)
{
    EXPECT_EQ(store.NewScriptName(), Q("New transform"));
    WriteAll(file("New transform"), kOneScript);
    WriteAll(file("New transform (2)"), kOneScript);
    restart();
    const int index = store.NewScript();
    ASSERT_GE(index, 0);
    EXPECT_EQ(store.Script(index)->alias, Q("New transform (3)"));
    EXPECT_EQ(store.Script(index)->target, Q("--ALL"));
    EXPECT_TRUE(QFileInfo::exists(file("New transform (3)")));

    // Six more bring the names up to (9), so the two after them test the step to two digits. The 2
    // files, 1 new script, 6 from this loop and 2 more make 11.
    for (int n = 4; n <= 9; ++n) {
        store.NewScript();
    }
    EXPECT_EQ(store.Script(store.NewScript())->alias, Q("New transform (10)"));
    EXPECT_EQ(store.Script(store.NewScript())->alias, Q("New transform (11)"));
    EXPECT_EQ(store.Count(), 11);

    // Letter case aside, and a file that holds no script is not replaced
    // either.
    TempDir other;
    // This store shares the two lists with the fixture's store. Its LoadAll replaces what they
    // held, so the scripts above no longer block a name, and the fixture's store is not to be used
    // after this.
    TScriptStore second(groups, items);
    second.SetFolder(other.path());
    second.LoadAll();
    // Written after LoadAll, so the store's list does not know it. That the name is taken can be
    // found out only by looking at the folder.
    WriteAll(other.file(QStringLiteral("new TRANSFORM.mxt")), "not a script");
    const int made = second.NewScript();
    EXPECT_EQ(second.Script(made)->alias, Q("New transform (2)"));
    EXPECT_EQ(ReadAll(other.file(QStringLiteral("new TRANSFORM.mxt"))), QByteArray("not a script"));
}

TEST_F(ScriptStoreTest, MovingAScriptRewritesBothAndSurvivesARestart)
{
    store.LoadAll();
    const int a = store.NewScript();
    store.RenameScript(a, Q("first"));
    const int b = store.NewScript();
    store.RenameScript(b, Q("second"));
    EXPECT_EQ(store.MoveScript(0, -1), -1);
    EXPECT_EQ(store.MoveScript(1, 1), -1);
    EXPECT_EQ(store.MoveScript(1, -1), 0);
    EXPECT_TRUE(ReadAll(file("second")).contains("[proc0]\r\n"));
    // Both files have to change. With just the moved one rewritten, both would say order=0 and the
    // saved order would no longer tell them apart.
    EXPECT_TRUE(ReadAll(file("second")).contains("order=0\r\n"));
    EXPECT_TRUE(ReadAll(file("first")).contains("order=1\r\n"));
    restart();
    EXPECT_EQ(Aliases(store), (QStringList{"second", "first"}));
}

TEST_F(ScriptStoreTest, RenameRules)
{
    store.LoadAll();
    const int a = store.NewScript();
    ASSERT_TRUE(store.RenameScript(a, Q("Rock")));
    const int b = store.NewScript();
    WriteAll(file("Loose"), "no script here");

    struct Row {
        const char *why;
        const char *name;
        bool ok;
        TScriptError error;
        const char *alias;
    };
    // The rows run in order on the same script, so a row starts from the alias the one before it
    // left. The last has to see that ac,dc differs from AC,DC just by case and that the taken name
    // is the script's own.
    const Row rows[] = {
        {"another script's name, other case", "ROCK", false, TScriptError::NameTaken, "New transform"},
        {"a file's name, other case", "loose", false, TScriptError::NameTaken, "New transform"},
        {"empty once made safe", " ..", false, TScriptError::EmptyName, "New transform"},
        {"a slash becomes a comma", "AC/DC", true, TScriptError::None, "AC,DC"},
        {"only the case of its own name", "ac,dc", true, TScriptError::None, "ac,dc"},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(store.RenameScript(b, Q(r.name)), r.ok) << r.why;
        // A success has to reset the error: the fourth row comes straight after a failed one and
        // expects None.
        EXPECT_EQ(store.LastError(), r.error) << r.why;
        EXPECT_EQ(store.Script(b)->alias, Q(r.alias)) << r.why;
        EXPECT_TRUE(QFileInfo::exists(file(r.alias))) << r.why;
    }
    EXPECT_EQ(Files(dir), (QStringList{"Loose.mxt", "Rock.mxt", "ac,dc.mxt"}));
    EXPECT_EQ(ReadAll(file("Loose")), QByteArray("no script here"));
}

TEST_F(ScriptStoreTest, DeleteCopyAndLoad)
{
    store.LoadAll();
    const int a = store.NewScript();
    store.RenameScript(a, Q("keep"));
    const int b = store.NewScript();
    store.RenameScript(b, Q("tidy"));
    store.AddAction(b);
    const QByteArray keepBytes = ReadAll(file("keep"));

    // A copy lands beside it under a free name, with its actions.
    const int copy = store.CopyScript(b);
    ASSERT_GE(copy, 0);
    EXPECT_EQ(store.Script(copy)->alias, Q("tidy (2)"));
    EXPECT_EQ(Finds(store, copy), QStringList{"old value"});
    EXPECT_EQ(store.CopyScript(b), 3);
    EXPECT_EQ(store.Script(3)->alias, Q("tidy (3)"));

    // Delete is for good, and leaves the others alone.
    const int before = int(store.Items().size());
    EXPECT_TRUE(store.DeleteScript(b));
    EXPECT_FALSE(QFileInfo::exists(file("tidy")));
    // tidy and its two copies hold one action apiece, so the count goes from 3 to 2. An action
    // left behind would belong to no script.
    EXPECT_EQ(int(store.Items().size()), before - 1);
    EXPECT_EQ(ReadAll(file("keep")), keepBytes);
    EXPECT_EQ(Aliases(store), (QStringList{"keep", "tidy (2)", "tidy (3)"}));

    // A script from elsewhere is copied in under a free name; anything else
    // stays out.
    TempDir elsewhere;
    WriteAll(elsewhere.file(QStringLiteral("keep.mxt")), "[proc0]\r\nt=TITLE\r\n[func0]\r\n1=x\r\n");
    // The ending is right but the content has no header, so the refusal has to come from reading
    // the file.
    WriteAll(elsewhere.file(QStringLiteral("photo.mxt")), "\x89PNG");
    const int loaded = store.LoadFrom(elsewhere.file(QStringLiteral("keep.mxt")));
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(store.Script(loaded)->alias, Q("keep (2)"));
    EXPECT_EQ(store.Script(loaded)->target, Q("TITLE"));
    EXPECT_EQ(store.LoadFrom(elsewhere.file(QStringLiteral("photo.mxt"))), -1);
    EXPECT_EQ(store.LastError(), TScriptError::NotAScript);
    EXPECT_EQ(Files(dir), (QStringList{"keep (2).mxt", "keep.mxt", "tidy (2).mxt", "tidy (3).mxt"}));
}

TEST_F(ScriptStoreTest, ActionOperations)
{
    store.LoadAll();
    const int other = store.NewScript();
    const int s = store.NewScript();
    auto set = [&](int item, const char *find, const char *replace) {
        store.SetActionFind(item, Q(find));
        store.SetActionReplace(item, Q(replace));
    };
    const int a1 = store.AddAction(s);
    set(a1, "x10", "b");
    store.AddAction(other); // interleaved with another script's
    const int a2 = store.AddAction(s);
    set(a2, "x2", "a");
    const int a3 = store.AddAction(s);
    set(a3, "x1", "c");
    EXPECT_EQ(Finds(store, s), (QStringList{"x10", "x2", "x1"}));

    // Copy puts the copy above; the original is one further down.
    EXPECT_EQ(store.CopyAction(a1), a1 + 1);
    EXPECT_EQ(Finds(store, s), (QStringList{"x10", "x10", "x2", "x1"}));
    // Up and down move within the script only.
    const std::vector<int> rows = store.ActionsOf(s);
    EXPECT_EQ(store.MoveAction(rows[0], -1), -1);
    EXPECT_EQ(store.MoveAction(rows[3], 1), -1);
    // The result is where the moved action now is: its neighbour's old index, not simply one
    // lower, as another script's action may lie between the two.
    EXPECT_EQ(store.MoveAction(rows[3], -1), rows[2]);
    EXPECT_EQ(Finds(store, s), (QStringList{"x10", "x10", "x1", "x2"}));
    // Delete selects the next action, else the one before.
    EXPECT_EQ(store.DeleteAction(rows[1]), rows[2] - 1);
    // Taking out rows[1] moves what lies behind it down by one, hence the rows[2] - 1 above. With
    // the deleted action at 1 and the next at 3, the result would be 2.
    EXPECT_EQ(Finds(store, s), (QStringList{"x10", "x1", "x2"}));

    // Natural order: 2 before 10; by replacement text for column 1.
    EXPECT_TRUE(store.SortActions(s, 0));
    EXPECT_EQ(Finds(store, s), (QStringList{"x1", "x2", "x10"}));
    EXPECT_TRUE(store.SortActions(s, 1));
    EXPECT_EQ(Finds(store, s), (QStringList{"x2", "x10", "x1"}));
    EXPECT_FALSE(store.SortActions(s, 2));
    EXPECT_EQ(Finds(store, other), QStringList{"old value"});

    // An equal text writes nothing.
    const QString f = file("New transform (2)");
    const QByteArray before = ReadAll(f);
    // With the file gone, any write would create it again, so its absence after the call proves
    // that nothing was written.
    QFile::remove(f);
    EXPECT_FALSE(store.SetActionFind(store.ActionsOf(s)[0], Q("x2")));
    EXPECT_FALSE(QFileInfo::exists(f));
    EXPECT_TRUE(store.SetActionFlags(store.ActionsOf(s)[0], true, true, false));
    EXPECT_NE(ReadAll(f), before);

    // Deleting the last actions leaves none selected.
    int next = store.ActionsOf(s)[0];
    // DeleteAction returns -1 once the script has no action left, which ends the loop. If it
    // returned another script's action, that script would be emptied too, and the check after the
    // restart would show it.
    while (next >= 0) {
        next = store.DeleteAction(next);
    }
    EXPECT_TRUE(store.ActionsOf(s).empty());

    restart();
    EXPECT_EQ(Finds(store, 0), QStringList{"old value"});
    EXPECT_TRUE(store.ActionsOf(1).empty());
}

TEST_F(ScriptStoreTest, SettingsAreWrittenAtOnce)
{
    store.LoadAll();
    const int s = store.NewScript();
    Count changed(store, &TScriptStore::changed);
    store.SetChecked(s, false);
    store.SetTarget(s, Q("TITLE;-ARTIST"));
    store.SetCase(s, 4);
    store.SetFormat(s, Q("%_field%!"));
    // cc goes from 0 to 4. The refused 5 must not raise the count either, so the four calls above
    // make 4.
    EXPECT_FALSE(store.SetCase(s, 5));
    EXPECT_EQ(changed.n, 4);
    restart();
    const TActGrp *g = store.Script(0);
    EXPECT_FALSE(g->check);
    EXPECT_EQ(g->target, Q("TITLE;-ARTIST"));
    EXPECT_EQ(g->cc, 4);
    EXPECT_EQ(g->fmt, Q("%_field%!"));
}

TEST_F(ScriptStoreTest, AFileWithTwoHeadersLosesNeither)
{
    // One file gives two scripts, both with the alias pair. Neither header has an order, so both
    // get 10 and their place in the file decides.
    WriteAll(file("pair"), "[p]\r\nt=TITLE\r\n[a]\r\n1=one\r\n[q]\r\nt=ALBUM\r\n[b]\r\n1=two\r\n");
    store.LoadAll();
    ASSERT_EQ(store.Count(), 2);
    // Changing the second script writes the file they share, so the first has to be written along
    // with it or it would be gone after the restart.
    store.SetCase(1, 2);
    restart();
    ASSERT_EQ(store.Count(), 2);
    EXPECT_EQ(store.Script(1)->cc, 2);
    EXPECT_EQ(Finds(store, 0), QStringList{"one"});
    EXPECT_EQ(Finds(store, 1), QStringList{"two"});

    // Renamed, one leaves for a file of its own; deleted, the other file keeps
    // the rest.
    ASSERT_TRUE(store.RenameScript(1, Q("album")));
    restart();
    EXPECT_EQ(Aliases(store), (QStringList{"pair", "album"}));
    EXPECT_TRUE(store.DeleteScript(store.IndexOf(Q("album"))));
    EXPECT_FALSE(QFileInfo::exists(file("album")));
    restart();
    EXPECT_EQ(Aliases(store), QStringList{"pair"});
}

TEST_F(ScriptStoreTest, ChangesMadeOutside)
{
    WriteAll(file("a"), "[p]\r\nt=TITLE\r\norder=1\r\n");
    WriteAll(file("b"), "[p]\r\nt=TITLE\r\norder=2\r\n");
    store.LoadAll();
    store.SetCase(0, 1); // our own write is no change from outside
    EXPECT_FALSE(store.SyncWithFolder());

    Count reset(store, &TScriptStore::listReset);
    WriteAll(file("a"), "[p]\r\nt=ALBUM\r\n");               // changed: read again in place
    WriteAll(file("c"), "[p]\r\nt=GENRE\r\n[f]\r\n1=x\r\n"); // new: appended
    QFile::remove(file("b"));                                // removed: gone
    EXPECT_TRUE(store.SyncWithFolder());
    EXPECT_EQ(reset.n, 1);
    EXPECT_EQ(Aliases(store), (QStringList{"a", "c"}));
    EXPECT_EQ(store.Script(0)->target, Q("ALBUM"));
    EXPECT_EQ(Finds(store, 1), QStringList{"x"});

    // A file caught half written keeps what was loaded.
    WriteAll(file("c"), "");
    // An empty file has no header and so no script, yet it counts neither as a change nor as a
    // removal.
    EXPECT_FALSE(store.SyncWithFolder());
    EXPECT_EQ(Finds(store, 1), QStringList{"x"});
}

TEST_F(ScriptStoreTest, FailedWritesAreReported)
{
    store.LoadAll();
    const int s = store.NewScript();
    Count failed(store, &TScriptStore::saveFailed);
    // A folder where the file should be: no write can replace it.
    const QString f = file("New transform");
    QFile::remove(f);
    QDir().mkdir(f);
    store.AddAction(s);
    EXPECT_EQ(failed.n, 1);
    EXPECT_EQ(store.LastError(), TScriptError::WriteFailed);
    EXPECT_TRUE(QFileInfo(f).isDir());
    // The change stays in memory and reaches the file with the next write.
    EXPECT_EQ(store.ActionsOf(s).size(), 1u);
    QDir().rmdir(f);
    // Changes a different setting: as the whole script is written, the action added during the
    // failure goes with it, and the restart finds it in the file.
    store.SetCase(s, 1);
    restart();
    EXPECT_EQ(store.ActionsOf(0).size(), 1u);
}

// A script loaded from elsewhere whose expression backtracks without end
// cannot hang a batch: every search stops at the engine's limits, that action
// leaves the value as it was and the script's other actions still run.
TEST(ScriptStoreHostile, CatastrophicExpressionFinishes)
{
    TempDir dir;
    TempDir elsewhere;
    WriteAll(elsewhere.file(QStringLiteral("evil.mxt")), "[p]\r\nt=--ALL\r\nactive=1\r\n"
                                                         "[f]\r\n1=^(a+)+$\r\n2=x\r\n6=1\r\n"
                                                         "[g]\r\n1=!\r\n2=?\r\n");
    TSettings &s = Settings();
    // ApplyTransformRules gets no list of scripts, so the store is put on the lists in the global
    // settings. The whole program shares them, so they are emptied here and again at the end to
    // keep this script out of other tests.
    s.ActGroups.clear();
    s.ActItems.clear();
    TScriptStore store(s.ActGroups, s.ActItems);
    store.SetFolder(dir.path());
    store.LoadAll();
    ASSERT_GE(store.LoadFrom(elsewhere.file(QStringLiteral("evil.mxt"))), 0);

    TMetaData md;
    // After 28 times a, the ! keeps $ from matching, and the engine would go on to try the other
    // ways of splitting the a's between the inner and the outer +. For the full run alone there
    // are 2^27, about 134 million.
    const QString hostile = QString(28, QLatin1Char('a')) + QLatin1Char('!');
    // Had the first action worked, the value would be x; had its failure stopped the script, the !
    // would still be there. The a's followed by ? show that the first was passed over and the
    // second ran.
    const QString expected = QString(28, QLatin1Char('a')) + QLatin1Char('?');
    // Each search ends at the step limit (some milliseconds); the time of a
    // thousand files is measured by bench/scripts_bench.
    for (int file = 0; file < 100; ++file) {
        ASSERT_EQ(ApplyTransformRules(hostile, QStringLiteral("TITLE"), &md), expected);
    }
    s.ActGroups.clear();
    s.ActItems.clear();
}
