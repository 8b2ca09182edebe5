/*
 * Checks that settings text can be read, changed and written back while lines not concerned keep
 * their bytes. Most tests work in memory: Parse() loads a byte array, values are read or written
 * by section and key, and ToBytes() gives the result to compare. The last two tests use a
 * temporary folder for Load() and SaveTo(), including the size limit and a save that fails midway.
 * Each test builds its own TIniFile, so they can run in any order.
 */
#include "ui/main/core/inifile.h"

#include "support/faults.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

namespace {

TIniFile Parse(const QByteArray &bytes)
{
    TIniFile ini;
    ini.LoadFromBytes(bytes);
    return ini;
}

} // namespace

TEST(IniFile, SectionsAndKeysIgnoreCaseAndBlanks)
{
    // Blanks around key and value are dropped, but the trailing comma belongs to the value. The
    // key ends at the first equals sign, so Server reads as "x=y". A line starting with a
    // semicolon is no entry even if it contains an equals sign. The default "-" shows when a key
    // was not found.
    const TIniFile ini = Parse("[Settings]\n  listColumns =  a,b,  \n; Comment=1\n[FREEDB]\nServer=x=y\n");
    EXPECT_EQ(ini.ReadString("settings", "ListColumns", "-"), "a,b,");
    EXPECT_EQ(ini.ReadString("Freedb", "SERVER", "-"), "x=y");
    EXPECT_FALSE(ini.ValueExists("Settings", "; Comment"));
    EXPECT_TRUE(ini.SectionExists("freedb"));
    EXPECT_FALSE(ini.SectionExists("Paths"));
}

TEST(IniFile, UntouchedLinesSurviveByteForByte)
{
    // BOM, CRLF, comments, blank lines, a key before any section, duplicate
    // sections and keys, bytes that are not UTF-8, no final line break.
    const QByteArray inputs[] = {
        "\xEF\xBB\xBF[Settings]\r\nA = 1\r\n\r\n; note\r\n[Other]\r\nz=\xff\xfe\r\n[settings]\r\nA=2\r\nb=3",
        "orphan=1\n[S]\nk=v\nk=w\n\n\n[T]\n  spaced  =  value  \n",
        "",
        "\x00\x01\x02[\xff]\n=\n===\n[",
    };
    for (const QByteArray &in : inputs) {
        TIniFile ini = Parse(in);
        EXPECT_EQ(ini.ToBytes(), in);
        // Writing the values already there changes nothing either.
        for (const auto &[key, value] : ini.Entries("Settings")) {
            // A write of an equal value must not rebuild the line, or "A = 1" could lose the
            // blanks around its equals sign.
            ini.WriteString("Settings", key, value);
        }
        EXPECT_EQ(ini.ToBytes(), in);
    }
    const TIniFile dup = Parse(inputs[0]);
    EXPECT_EQ(dup.ReadString("Settings", "a", "-"), "1");
    EXPECT_EQ(dup.ReadString("Settings", "b", "-"), "-"); // only the first [Settings] counts
    const TIniFile dupKey = Parse(inputs[1]);
    // Within a section the first of two equal keys wins: k=v, not k=w.
    EXPECT_EQ(dupKey.ReadString("S", "K", "-"), "v");
}

TEST(IniFile, WritesKeepLayoutAndLineBreaks)
{
    // The text ends without a line break, so adding z to [B] must first end the line y=2. Added
    // lines use CRLF as the rest of the text does.
    TIniFile ini = Parse("[A]\r\nx=1\r\n\r\n; about B\r\n[B]\r\ny=2");
    // The new key goes right after x, ahead of the blank line and the comment that lead into [B].
    ini.WriteString("a", "NEW", "n");
    ini.WriteString("A", "X", "9"); // the file's spelling of the key stays
    ini.WriteString("b", "z", "3");
    // Each CR and LF in a value becomes one blank, so CRLF leaves two. Written as they are, they
    // would split the value, and NoSound=1 would be read back as a key of its own.
    ini.WriteString("C", "k", "line\r\nbreak\nNoSound=1");
    EXPECT_EQ(ini.ToBytes(), QByteArray("[A]\r\nx=9\r\nNEW=n\r\n\r\n; about B\r\n[B]\r\ny=2\r\nz=3\r\n"
                                        "[C]\r\nk=line  break NoSound=1\r\n"));
    EXPECT_FALSE(Parse(ini.ToBytes()).ValueExists("C", "NoSound"));

    // A section without entries takes a new one after its last line that is
    // not blank: the comment that introduces it, not the blank lines that
    // lead into the next section.
    const struct {
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"[E]\n; intro\n; more\n\n \n[F]\n", "[E]\n; intro\n; more\nk=v\n\n \n[F]\n"},
        {"[E]\r\n; intro\r\n\r\n[F]", "[E]\r\n; intro\r\nk=v\r\n\r\n[F]"},
        {"[E]\n\n\n[F]\n", "[E]\nk=v\n\n\n[F]\n"},
        {"[E]\n; intro", "[E]\n; intro\nk=v\n"},
    };
    // With no comment in the section, the entry follows the header directly, as in the third case.
    // In the last case the comment has no line break and gets one first. A line holding only a
    // blank counts as blank.
    for (const auto &c : cases) {
        TIniFile e = Parse(c.before);
        e.WriteString("E", "k", "v");
        EXPECT_EQ(e.ToBytes(), c.after) << c.before.constData();
        EXPECT_EQ(Parse(e.ToBytes()).ReadString("E", "k", "-"), "v");
    }
}

TEST(IniFile, NumbersAndBooleans)
{
    const TIniFile ini = Parse("[S]\na=12\nb=-3\nc=1x\nd=\ne=99999999999\nf=+4\ng= 0 \nh=7\n");
    const struct {
        const char *key;
        int integer;
        bool boolean;
    } cases[] = {{"a", 12, true}, {"b", -3, true}, {"c", 42, true}, {"d", 42, true},      {"e", 42, true},
                 {"f", 4, true},  {"g", 0, false}, {"h", 7, true},  {"missing", 42, true}};
    // The default 42 stands in for text that is not a whole number (1x), for an empty value, for
    // 99999999999, which does not fit an int, and for a missing key. A sign and surrounding blanks
    // are accepted. As a boolean, any number but 0 is true, -3 included.
    for (const auto &c : cases) {
        EXPECT_EQ(ini.ReadInteger("S", c.key, 42), c.integer) << c.key;
        EXPECT_EQ(ini.ReadBool("S", c.key, true), c.boolean) << c.key;
    }
    // With the other default the same key gives false, so the true in the table came from the
    // default and not from the leading 1.
    EXPECT_FALSE(ini.ReadBool("S", "c", false));
}

TEST(IniFile, Lists)
{
    struct Case {
        QByteArray text;
        QStringList items;
    };
    // Lines is an upper bound, not a promise. A gap before a later item reads as "0", items at or
    // past the count are ignored, and missing items at the end are left out, so a huge count
    // yields just the two that exist. A negative, unreadable or absent count gives an empty list.
    const Case cases[] = {
        {"[P]\nLines=3\nLine0=a\nLine2=c\n", {"a", "0", "c"}},
        {"[P]\nLines=2\nLine0=a\nLine1=b\nLine2=stale\n", {"a", "b"}},
        {"[P]\nLines=2147483647\nLine0=a\nLine1=b\n", {"a", "b"}},
        {"[P]\nLines=5\nLine0=a\nLine007=x\n", {"a"}},
        {"[P]\nLines=-4\nLine0=a\n", {}},
        {"[P]\nLines=x\nLine0=a\n", {}},
        {"[P]\nLine0=a\n", {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Parse(c.text).ReadList("p"), c.items) << c.text.constData();
    }

    TIniFile ini;
    QStringList sixty;
    for (int i = 0; i < 60; ++i) {
        sixty << QStringLiteral("item %1").arg(i);
    }
    // The cap of 50 keeps Line0 to Line49, hence the check that Line50 is absent. Without a cap
    // all sixty are written.
    ini.WriteList("Paths", sixty, 50);
    ini.WriteList("UserTemplatesFolder", sixty);
    EXPECT_EQ(ini.ReadList("Paths"), sixty.mid(0, 50));
    EXPECT_FALSE(ini.ValueExists("Paths", "Line50"));
    EXPECT_EQ(ini.ReadList("UserTemplatesFolder"), sixty);

    // A list written shorter than the file held it (a cap, items removed)
    // leaves no stale items; the section's other keys stay.
    TIniFile longer = Parse("[Paths]\nLines=4\nLine0=a\nLine1=b\nLineup=keep\nLine2=c\nLine3=d\nLine9=old\n"
                            "Other=keep\n[Next]\nLine3=keep\n");
    // The cap drops "z", and Line2, Line3 and Line9 are removed as left over. Lineup stays because
    // no number follows "Line", and Line3 in [Next] belongs to another section.
    longer.WriteList("Paths", {"x", "y", "z"}, 2);
    EXPECT_EQ(longer.ToBytes(), QByteArray("[Paths]\nLines=2\nLine0=x\nLine1=y\nLineup=keep\nOther=keep\n[Next]\n"
                                           "Line3=keep\n"));
}

TEST(IniFile, ClearSectionKeepsItsPlace)
{
    TIniFile ini = Parse("[A]\nx=1\n[Columns]\n; user columns\nLine2=a\nfoo=b\n[B]\ny=2\n");
    // Clearing removes the entries but leaves the header and its comment, so the next write lands
    // between [A] and [B] and not at the end of the text.
    ini.ClearSection("columns");
    ini.WriteString("Columns", "Line2", "c");
    EXPECT_EQ(ini.ToBytes(), QByteArray("[A]\nx=1\n[Columns]\n; user columns\nLine2=c\n[B]\ny=2\n"));
}

TEST(IniFile, DamagedInputNeverBreaksIt)
{
    QByteArray garbage(1 << 20, '\0');
    for (int i = 0; i < garbage.size(); ++i) {
        // The bytes come from a formula, so each run sees the same input. The arithmetic is
        // unsigned, where overflow wraps and is well defined.
        garbage[i] = char((unsigned(i) * 7919u + (unsigned(i) >> 5)) & 0xFFu);
    }
    QByteArray longLine = "[Settings]\nLanguage=" + QByteArray(8 * 1024 * 1024, 'x') + "\nLastModule=3\n";
    QByteArray manyKeys = "[Settings]\n";
    for (int i = 0; i < 100000; ++i) {
        manyKeys += "Key" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\n";
    }
    // The key changed below stands behind 100000 others, so it has to be found at the far end of
    // the section.
    manyKeys += "LastModule=3\n";
    for (const QByteArray *data : {&garbage, &longLine, &manyKeys}) {
        TIniFile ini = Parse(*data);
        EXPECT_EQ(ini.ToBytes(), *data);
        ini.WriteInteger("Settings", "LastModule", 4);
        ini.WriteInteger("Settings", "Added", 1);
        // Reads the written bytes afresh, so the checks cover what a later start would load and
        // not just the state in memory.
        const TIniFile again = Parse(ini.ToBytes());
        EXPECT_EQ(again.ReadInteger("Settings", "LastModule", 0), 4);
        EXPECT_EQ(again.ReadInteger("Settings", "Added", 0), 1);
    }
    EXPECT_EQ(Parse(manyKeys).ReadInteger("settings", "key99999", 0), 99999);
    EXPECT_EQ(Parse(longLine).ReadString("Settings", "Language", "").size(), 8 * 1024 * 1024);
}

TEST(IniFile, LoadAndSave)
{
    TempDir dir;
    const QString path = dir.file("Aurelo.ini");
    TIniFile ini;
    EXPECT_EQ(ini.Load(path), TIniFile::LoadResult::Missing);
    // A folder exists but cannot be read as a file, which is reported differently from a path
    // where nothing exists.
    EXPECT_EQ(ini.Load(dir.path()), TIniFile::LoadResult::Unreadable);

    ASSERT_TRUE(WriteAll(path, "[S]\nk=v\n"));
    // Lets others read the file (mode 0604), so that the check for 0600 below shows that saving
    // narrows the rights to the owner.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    ASSERT_EQ(ini.Load(path), TIniFile::LoadResult::Loaded);
    ini.WriteString("S", "k", "w");
    ASSERT_TRUE(ini.SaveTo(path));
    EXPECT_EQ(ReadAll(path), QByteArray("[S]\nk=w\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Saving does not create missing folders.
    EXPECT_FALSE(ini.SaveTo(dir.file("no/such/folder/Aurelo.ini")));

    // No settings file in use comes near 16 MB: a larger one is not read.
    const QByteArray line = "k=" + QByteArray(97, 'v') + '\n';
    // A line is 100 bytes, so 167772 of them plus the 4-byte header make 16777204 bytes. The next
    // statement adds 12 semicolons to reach exactly 16777216, the largest size still loaded; one
    // byte more is refused.
    QByteArray big = "[S]\n" + line.repeated(TIniFile::MaxFileSize / line.size());
    big.append(QByteArray(TIniFile::MaxFileSize - big.size(), ';'));
    ASSERT_TRUE(WriteAll(path, big));
    EXPECT_EQ(ini.Load(path), TIniFile::LoadResult::Loaded);
    EXPECT_EQ(TIniFile::MaxFileSize, 16 * 1024 * 1024);
    ASSERT_TRUE(WriteAll(path, big + '\n'));
    EXPECT_EQ(ini.Load(path), TIniFile::LoadResult::Unreadable);
}

TEST(IniFile, FullDiskDuringSaveLeavesTheOldFile)
{
    TempDir dir;
    const QString path = dir.file("Aurelo.ini");
    const QByteArray old = "[Settings]\nLanguage=Deutsch\n";
    ASSERT_TRUE(WriteAll(path, old));
    TIniFile ini;
    ASSERT_EQ(ini.Load(path), TIniFile::LoadResult::Loaded);
    // At 64 KB the value is far larger than the 4096 bytes allowed below, so the save is bound to
    // fail.
    ini.WriteString("Settings", "Big", QString(64 * 1024, QLatin1Char('x')));
    {
        // The inner block ends the life of the limit before the checks that follow.
        testsupport::FileSizeLimit limit(4096);
        QString error;
        EXPECT_FALSE(ini.SaveTo(path, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(ReadAll(path), old);
    // Hidden files are listed too, so a temporary file left behind by the failed save would show
    // up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Aurelo.ini"});
}
