/*
 * Checks the language store, the language list and the script function that reads translated
 * names. The store tests write small language files with LangFolder, load them and ask for texts
 * and facts. English.lng decides which keys exist, a chosen file replaces the texts it fills in,
 * and any other key gives (n/a), while a store not loaded yet gives empty texts. Stores are local
 * to their test except in the last one, which uses the program-wide store and a script lookup that
 * has to be installed before a pattern is expanded.
 */
#include "ui/main/core/language.h"

#include "metadata/metadata.h"
#include "script/pattern.h"
#include "script/scriptfuncs.h"
#include "support/testsupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using testsupport::TempDir;
using testsupport::WriteAll;

namespace {

QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Five entries stand under [data], which is the count the store must report even with a
// translation over it. The doubled backslash puts a backslash and an n into the file, not a line
// feed.
const char *const kEnglish = "\xEF\xBB\xBF"
                             "[info]\n"
                             "lang_version=810\n"
                             "lang_local=English\n"
                             "[data]\n"
                             "str_ok=OK\n"
                             "str_empty_elsewhere=Only in English\n"
                             "str_lines=First\\nSecond\n"
                             "Str_Mixed=Mixed case key\n"
                             "str_spaced  =   padded   \n";

// A translation: upper-case keys, an empty text, a key English lacks,
// comments, Windows line ends.
const char *const kGerman = "; a translation\r\n"
                            "[INFO]\r\n"
                            "LANG_VERSION=805\r\n"
                            "lang_local=Deutsch\r\n"
                            "lang_author_name=Jemand\r\n"
                            "lang_author_mail=jemand@example.org\r\n"
                            "lang_author_www=https://example.org\r\n"
                            "lang_info=Zeile 1\\nZeile 2\r\n"
                            "[Data]\r\n"
                            "STR_OK=Gut\r\n"
                            "str_empty_elsewhere=\r\n"
                            "str_only_german=Nur hier\r\n"
                            "str_mixed=Gemischt\r\n";

// The lang folder is not there until the first put(), which lets a test look at a missing folder
// first.
struct LangFolder {
    TempDir dir;
    QString lang() const { return dir.path() + QStringLiteral("/lang/"); }
    void put(const QString &name, const QByteArray &bytes) const
    {
        QDir().mkpath(lang());
        // A failed assertion leaves put() but not the calling test, which goes on with the failure
        // recorded.
        ASSERT_TRUE(WriteAll(lang() + name, bytes));
    }
};

} // namespace

// An empty text stands for a store not loaded yet, as opposed to the (n/a) of a loaded store that
// lacks the key.
TEST(LanguageStore, BeforeAnyLoadEveryTextIsEmpty)
{
    TLanguageStore store;
    EXPECT_FALSE(store.IsLoaded());
    EXPECT_EQ(store.Text(QStringLiteral("str_ok")), QString());
    EXPECT_EQ(store.Text(QStringLiteral("anything")), QString());
}

TEST(LanguageStore, ChosenFileOverEnglishWithItsFallbacks)
{
    LangFolder f;
    f.put(QStringLiteral("English.lng"), kEnglish);
    f.put(QStringLiteral("German.lng"), kGerman);
    TLanguageStore store;
    ASSERT_TRUE(store.Load(f.lang(), QStringLiteral("German"), 1252));

    struct Case {
        const char *key;
        const char *text;
    };
    const Case cases[] = {
        {"str_ok", "Gut"},                          // upper-case key in the chosen file
        {"STR_OK", "Gut"},                          // the caller's case does not matter
        {"Str_Ok", "Gut"},                          //
        {"str_empty_elsewhere", "Only in English"}, // empty in the chosen file
        {"str_only_german", "(n/a)"},               // a key English lacks is ignored
        {"str_missing", "(n/a)"},                   // no such key anywhere
        {"str_lines", "First\nSecond"},             // "\n" is a line break
        {"str_mixed", "Gemischt"},                  // English writes it Str_Mixed
        {"str_spaced", "padded"},                   // blanks around key and text are not part of them
    };
    for (const Case &c : cases) {
        EXPECT_EQ(store.Text(QString::fromLatin1(c.key)), U(c.text)) << c.key;
    }
    EXPECT_FALSE(store.Has(QStringLiteral("str_only_german")));
    // Counts the English keys: str_only_german adds none, and the empty str_empty_elsewhere in the
    // translation takes none away.
    EXPECT_EQ(store.Count(), 5);

    const TLanguageInfo info = store.Info();
    EXPECT_EQ(info.Version, 805);
    EXPECT_FALSE(info.Outdated());
    EXPECT_EQ(info.Local, QStringLiteral("Deutsch"));
    EXPECT_EQ(info.AuthorName, QStringLiteral("Jemand"));
    EXPECT_EQ(info.AuthorMail, QStringLiteral("jemand@example.org"));
    EXPECT_EQ(info.AuthorWww, QStringLiteral("https://example.org"));
    EXPECT_EQ(info.Info, QStringLiteral("Zeile 1\nZeile 2"));
    EXPECT_EQ(store.ChosenFile(), f.lang() + QStringLiteral("German.lng"));
}

TEST(LanguageStore, ALoadReplacesTheWholeDictionary)
{
    LangFolder f;
    f.put(QStringLiteral("English.lng"), kEnglish);
    f.put(QStringLiteral("German.lng"), kGerman);
    TLanguageStore store;
    ASSERT_TRUE(store.Load(f.lang(), QStringLiteral("German"), 1252));
    // Makes sure German was in effect first; otherwise the check for OK after the second load
    // would prove nothing.
    ASSERT_EQ(store.Text(QStringLiteral("str_ok")), QStringLiteral("Gut"));
    ASSERT_TRUE(store.Load(f.lang(), QStringLiteral("English"), 1252));
    EXPECT_EQ(store.Text(QStringLiteral("str_ok")), QStringLiteral("OK"));
    EXPECT_EQ(store.Info().Local, QStringLiteral("English"));
}

TEST(LanguageStore, MissingOrUnsafeNamesLoadEnglish)
{
    LangFolder f;
    f.put(QStringLiteral("English.lng"), kEnglish);
    // A file outside the language folder that a crafted name would reach.
    ASSERT_TRUE(WriteAll(f.dir.file(QStringLiteral("Evil.lng")), kGerman));
    QDir().mkpath(f.lang() + QStringLiteral("sub"));
    ASSERT_TRUE(WriteAll(f.lang() + QStringLiteral("sub/Deep.lng"), kGerman));

    // ../Evil and sub/Deep lead to files that exist, so accepting such a name would show as Gut
    // instead of OK. sub is a folder, with no language file of that name.
    const char *names[] = {"Klingon", "../Evil", "sub/Deep", "sub\\Deep", "", ".", "..", "sub"};
    for (const char *name : names) {
        TLanguageStore store;
        // Load succeeds although the requested language was not used; ChosenFile() is what tells
        // the difference.
        EXPECT_TRUE(store.Load(f.lang(), QString::fromLatin1(name), 1252)) << name;
        EXPECT_EQ(store.Text(QStringLiteral("str_ok")), QStringLiteral("OK")) << name;
        EXPECT_EQ(store.ChosenFile(), f.lang() + QStringLiteral("English.lng")) << name;
    }
}

TEST(LanguageStore, WithoutEnglishEveryTextIsNotAvailable)
{
    LangFolder f;
    f.put(QStringLiteral("German.lng"), kGerman);
    TLanguageStore store;
    // Load reports failure, yet the store counts as loaded. With no English keys, the entries of
    // German.lng are all dropped, which leaves a count of 0 and (n/a) even for str_ok.
    EXPECT_FALSE(store.Load(f.lang(), QStringLiteral("German"), 1252));
    EXPECT_TRUE(store.IsLoaded());
    EXPECT_EQ(store.Text(QStringLiteral("str_ok")), QStringLiteral("(n/a)"));
    EXPECT_EQ(store.Text(QStringLiteral("str_only_german")), QStringLiteral("(n/a)"));
    EXPECT_EQ(store.Count(), 0);
    // The facts still come from the file that was asked for.
    EXPECT_EQ(store.Info().Local, QStringLiteral("Deutsch"));

    TLanguageStore none;
    EXPECT_FALSE(none.Load(f.dir.file(QStringLiteral("no-such-folder")), QStringLiteral("English"), 1252));
    EXPECT_EQ(none.Text(QStringLiteral("str_ok")), QStringLiteral("(n/a)"));
    EXPECT_TRUE(none.ChosenFile().isEmpty());
}

TEST(LanguageStore, VersionDecidesOutdated)
{
    struct Case {
        const char *line;
        int version;
        bool outdated;
    };
    // The limit lies between 799 and 800. A missing, empty, non-numeric or overflowing version
    // counts as 0 and so as outdated; 8OO is written with letters O. The 810 of English.lng is not
    // borrowed.
    const Case cases[] = {
        {"lang_version=799\n", 799, true},
        {"lang_version=800\n", 800, false},
        {"lang_version= 812 \n", 812, false},
        {"", 0, true},
        {"lang_version=\n", 0, true},
        {"lang_version=8OO\n", 0, true},
        {"lang_version=99999999999\n", 0, true},
    };
    for (const Case &c : cases) {
        LangFolder f;
        f.put(QStringLiteral("English.lng"), kEnglish);
        f.put(QStringLiteral("Test.lng"), QByteArray("[info]\n") + c.line + "[data]\nstr_ok=x\n");
        TLanguageStore store;
        ASSERT_TRUE(store.Load(f.lang(), QStringLiteral("Test"), 1252));
        EXPECT_EQ(store.Info().Version, c.version) << c.line;
        EXPECT_EQ(store.Info().Outdated(), c.outdated) << c.line;
    }
}

TEST(LanguageStore, EncodingByByteOrderMarkElseUtf8ElseAnsiCodePage)
{
    const QString text = U("Café € „ok“");
    const QString line = QStringLiteral("[data]\r\nstr_ok=") + text + QStringLiteral("\r\n");

    // Writes each 16-bit unit as two bytes after the matching mark: C, 0x0043, becomes 43 00 in
    // little endian and 00 43 in big endian.
    auto utf16 = [&](bool bigEndian) {
        QByteArray b = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
        for (QChar c : line) {
            const char hi = char(c.unicode() >> 8);
            const char lo = char(c.unicode() & 0xFF);
            b.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
        }
        return b;
    };
    struct Case {
        const char *what;
        QByteArray bytes;
        int ansiCodePage;
        QString expected;
    };
    // Rows with a mark or valid UTF-8 are given 1251, a page that would garble the text, to show
    // that it is ignored there. In the 1252 row, E9 is followed by a blank, which UTF-8 does not
    // allow, so the page decides.
    const Case cases[] = {
        {"UTF-16 LE with mark", utf16(false), 1251, text},
        {"UTF-16 BE with mark", utf16(true), 1251, text},
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + line.toUtf8(), 1251, text},
        {"UTF-8 without mark", line.toUtf8(), 1251, text},
        // Bytes that are no UTF-8: the ANSI code page decides.
        {"1252 without mark", QByteArray("[data]\nstr_ok=Caf\xE9 \x80 \x84ok\x93\n"), 1252, text},
        {"1251 without mark", QByteArray("[data]\nstr_ok=\xCF\xF0\xE8\xE2\xE5\xF2\n"), 1251, U("Привет")},
        // An overlong form is not UTF-8.
        {"overlong UTF-8", QByteArray("[data]\nstr_ok=\xC0\xAF\n"), 1252, U("À¯")},
        // A surrogate encoded in UTF-8 is not UTF-8 either.
        {"encoded surrogate", QByteArray("[data]\nstr_ok=\xED\xA0\x80\n"), 1252, U("í\xC2\xA0€")},
    };
    for (const Case &c : cases) {
        LangFolder f;
        f.put(QStringLiteral("English.lng"), c.bytes);
        TLanguageStore store;
        ASSERT_TRUE(store.Load(f.lang(), QStringLiteral("English"), c.ansiCodePage)) << c.what;
        EXPECT_EQ(store.Text(QStringLiteral("str_ok")), c.expected) << c.what;
    }
}

TEST(LanguageStore, DamagedFilesNeverBreakTheLoad)
{
    const QByteArray inputs[] = {
        QByteArray(),
        QByteArray("\xFF\xFE", 2),
        QByteArray("\xFF\xFE[\0", 4), // odd UTF-16 length
        QByteArray("no section=1\n[data\nstr_ok\n=novalue\n[data]\n=x\nstr_ok=yes"),
        QByteArray("[data]\nstr_ok=a\0b\n", 17),
        QByteArray(100000, '['),
        QByteArray(100000, '='),
    };
    // Getting through without a crash is all that counts here; the results of Load and Text are
    // left unchecked.
    for (const QByteArray &bytes : inputs) {
        LangFolder f;
        f.put(QStringLiteral("English.lng"), bytes);
        TLanguageStore store;
        store.Load(f.lang(), QStringLiteral("English"), 1252);
        (void)store.Text(QStringLiteral("str_ok"));
    }
    // The one line that is a proper entry still counts.
    LangFolder f;
    // Index 3 is the mixed input, so the order of inputs matters. Lines outside [data], without an
    // equals sign or without a key are dropped, and str_ok=yes counts although no line end follows
    // it.
    f.put(QStringLiteral("English.lng"), inputs[3]);
    TLanguageStore store;
    ASSERT_TRUE(store.Load(f.lang(), QStringLiteral("English"), 1252));
    EXPECT_EQ(store.Text(QStringLiteral("str_ok")), QStringLiteral("yes"));
    EXPECT_EQ(store.Count(), 1);
}

TEST(LanguageStore, LookupsFromOtherThreadsDuringReloads)
{
    LangFolder f;
    f.put(QStringLiteral("English.lng"), kEnglish);
    f.put(QStringLiteral("German.lng"), kGerman);
    TLanguageStore store;
    // Loaded before the reader starts, so an empty text is no valid result for it. The assertion
    // also has to stay ahead of the thread, as leaving the test with an unjoined thread ends the
    // program.
    ASSERT_TRUE(store.Load(f.lang(), QStringLiteral("English"), 1252));
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!stop) {
            const QString t = store.Text(QStringLiteral("str_ok"));
            // Each lookup has to see one complete dictionary, the old or the new; an empty text or
            // (n/a) would mean a half-done swap.
            if (t != QStringLiteral("OK") && t != QStringLiteral("Gut")) {
                ++bad;
            }
        }
    });
    for (int i = 0; i < 20; ++i) {
        store.Load(f.lang(), i % 2 ? QStringLiteral("English") : QStringLiteral("German"), 1252);
    }
    // The reader runs until it sees stop, so setting the flag after join() would hang the test.
    stop = true;
    reader.join();
    EXPECT_EQ(bad, 0);
}

TEST(LanguageList, SortedNamesOrEnglishAlone)
{
    LangFolder f;
    EXPECT_EQ(ListLanguages(f.lang()), QStringList{QStringLiteral("English")});
    for (const char *name : {"russian.lng", "English.lng", "Deutsch.lng", "notes.txt", "Magyar.lng.bak"}) {
        f.put(QString::fromLatin1(name), "[data]\n");
    }
    // A folder is left out even when its name ends in .lng, as are the files above with another
    // ending.
    QDir().mkpath(f.lang() + QStringLiteral("Folder.lng"));
    EXPECT_EQ(ListLanguages(f.lang()),
              (QStringList{QStringLiteral("Deutsch"), QStringLiteral("English"), QStringLiteral("russian")}));
}

TEST(LanguageList, SettingNamesALanguageOfTheList)
{
    const QStringList available{QStringLiteral("Deutsch"), QStringLiteral("English"), QStringLiteral("Magyar")};
    EXPECT_EQ(LanguageToLoad(QStringLiteral("Magyar"), available), QStringLiteral("Magyar"));
    // Case is ignored in the match, but the list's spelling is returned, which matters where file
    // names are case-sensitive.
    EXPECT_EQ(LanguageToLoad(QStringLiteral("deutsch"), available), QStringLiteral("Deutsch"));
    EXPECT_EQ(LanguageToLoad(QStringLiteral("Klingon"), available), QStringLiteral("English"));
    EXPECT_EQ(LanguageToLoad(QString(), available), QStringLiteral("English"));
}

TEST(LanguageList, DataFolderBesideTheProgramElseInstalled)
{
    TempDir dir;
    // A build tree: lang beside the program.
    const QString build = dir.file(QStringLiteral("build"));
    QDir().mkpath(build + QStringLiteral("/lang"));
    // A lang folder beside the program wins, and the result is the folder that holds it, without a
    // trailing slash; LanguageDir adds /lang/.
    EXPECT_EQ(ProgramDataDir(build), build);
    EXPECT_EQ(LanguageDir(build), build + QStringLiteral("/lang/"));
    // An installed copy: <prefix>/bin and <prefix>/share/melodex/lang.
    const QString prefix = dir.file(QStringLiteral("prefix"));
    QDir().mkpath(prefix + QStringLiteral("/bin"));
    QDir().mkpath(prefix + QStringLiteral("/share/melodex/lang"));
    // From bin the search goes to share in the parent folder, and the result comes back without a
    // .. in it.
    EXPECT_EQ(ProgramDataDir(prefix + QStringLiteral("/bin")), prefix + QStringLiteral("/share/melodex"));
    // Neither: the prefix the program was built for.
    const QString bare = dir.file(QStringLiteral("bare"));
    QDir().mkpath(bare);
    // The prefix depends on how the program was built, so the test compares just the end of the
    // path.
    EXPECT_TRUE(ProgramDataDir(bare).endsWith(QStringLiteral("/share/melodex")));
}

TEST(LanguageStore, ScriptNameFunctionReadsTheProgramLanguage)
{
    LangFolder f;
    f.put(QStringLiteral("English.lng"), "[data]\nstr_field_artist=Performer\n");
    ASSERT_TRUE(Language().Load(f.lang(), QStringLiteral("English"), 1252));
    // Connects $name to the program-wide store loaded above: ARTIST is looked up as
    // str_field_artist, whatever its case, and gives Performer.
    InstallScriptLanguageLookup();
    const TMetaData record;
    EXPECT_EQ(ExpandPattern(QStringLiteral("$name(ARTIST)"), record), QStringLiteral("Performer"));
    EXPECT_EQ(ExpandPattern(QStringLiteral("$name(nosuch)"), record), QStringLiteral("(n/a)"));
    EXPECT_EQ(GetLangStr(QStringLiteral("STR_FIELD_ARTIST")), QStringLiteral("Performer"));
    // Removes the installed lookup, which would otherwise still be in place for later tests in the
    // same process.
    SetLanguageLookup({});
}
