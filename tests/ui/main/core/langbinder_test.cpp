/*
 * Checks how rows of the main window's binding table and a loaded language store combine into the
 * texts the window shows. Texts writes small language files to a temporary folder and loads one;
 * findBinding picks a row, and BindingText or BindingItems composes the result from row and store.
 * A composed text belongs to the language loaded at that moment, so the tests compose again after
 * a reload. Further tests cover captions, counts and links, including input to be refused or shown
 * as written.
 */
#include "ui/main/core/langbinder.h"

#include "ui/main/core/langformat.h"
#include "ui/main/core/language.h"

#include "support/testsupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <map>

using testsupport::TempDir;
using testsupport::WriteAll;

namespace {

// A store loaded from a small English.lng and an optional translation.
class Texts {
public:
    // English.lng is written in both cases because the store falls back to it. With a second file
    // given, Other is the language loaded; otherwise English itself is.
    explicit Texts(const QByteArray &english, const QByteArray &other = {})
    {
        QDir().mkpath(lang());
        WriteAll(lang() + QStringLiteral("English.lng"), english);
        if (!other.isEmpty()) {
            WriteAll(lang() + QStringLiteral("Other.lng"), other);
        }
        load(other.isEmpty() ? QStringLiteral("English") : QStringLiteral("Other"));
    }
    void load(const QString &name) { store.Load(lang(), name, 1252); }
    QString lang() const { return dir.path() + QStringLiteral("/lang/"); }

    TempDir dir;
    TLanguageStore store;
};

// Returns the first row with this target and property, or null. The index is not compared, so for
// a control with several columns it finds whichever the table lists first.
const TLangBinding *findBinding(const char *target, TLangProperty property)
{
    for (const TLangBinding &b : MainWindowBindings()) {
        if (QLatin1String(b.target) == QLatin1String(target) && b.property == property) {
            return &b;
        }
    }
    return nullptr;
}

} // namespace

// Keep and KeepOrFirst leave the text alone, as they steer the index of a rebuilt combo box
// instead. Upper-casing may lengthen a text: Größe has five letters, GRÖSSE six.
TEST(LangBinder, Decorations)
{
    using D = TLangDecoration;
    struct Case {
        D decoration;
        const char *expected;
    };
    const Case cases[] = {
        {D::None, "Editor"},        {D::ModuleTab, "  EDITOR  "}, {D::Padded, "  Editor  "},
        {D::Title, "Editor  "},     {D::EditLabel, "Editor:"},    {D::Section, " Editor"},
        {D::Ellipsis, "Editor..."}, {D::Keep, "Editor"},          {D::KeepOrFirst, "Editor"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DecorateLangText(QStringLiteral("Editor"), c.decoration), QString::fromLatin1(c.expected))
            << int(c.decoration);
    }
    // Upper case of the module tabs follows the letters of any script.
    EXPECT_EQ(DecorateLangText(QString::fromUtf8("Größe"), D::ModuleTab), QString::fromUtf8("  GRÖSSE  "));
}

TEST(LangBinder, TableTextsOfTheMainWindow)
{
    Texts t("[data]\n"
            "dlg_main_but_editor_c=Editor\n"
            "dlg_main_but_browse_h=Open a folder\n"
            "dlg_proc_but_exec_h=Write tags\n"
            "dlg_main_tab_log=Results\n"
            "dlg_procweb_lbl_search=Search by\n"
            "str_field_album=Album\n"
            "str_field_artist=Artist\n"
            "str_field_year=Year\n"
            "str_field_albumartist=Album artist\n"
            "dlg_placehold_ren02=Optional part\n"
            "dlg_set03_grid01_rep=Replace\n"
            "mnu_order_shuffle=Shuffle\n");
    struct Case {
        const char *target;
        TLangProperty property;
        const char *expected;
    };
    // Words come from the store; shortcuts and separators are fixed parts of the table, so
    // IBtn_gen and IBtn_import show one entry with different shortcuts. MainTab1 shows the store's
    // (n/a) after the padding and upper-casing of a module tab.
    const Case cases[] = {
        {"MainTab2", TLangProperty::Text, "  EDITOR  "},
        {"toolbtn_openfolder", TLangProperty::Hint, "Open a folder (Ctrl+O)"},
        {"IBtn_gen", TLangProperty::Hint, "Write tags (Ctrl+G)"},
        {"IBtn_import", TLangProperty::Hint, "Write tags (Ctrl+I)"},
        {"toolbtn_tab_log", TLangProperty::Text, "  Results  "},
        {"fd_search", TLangProperty::CueText, "Search by Album, Artist, ID"},
        {"grp_item2", TLangProperty::Text, "Artist/Year/Album"},
        {"lbl_vorbis_albumartist", TLangProperty::Text, "Album artist (Vorbis, APE) = "},
        {"dlg_placehold_ren02", TLangProperty::Text, "\u00BB [...] Optional part"},
        {"BoxISetV", TLangProperty::Header, nullptr},
        {"FileBoxV", TLangProperty::HeaderHint, "Shuffle"},
        // A key the file lacks shows as such, decorated like any text.
        {"MainTab1", TLangProperty::Text, "  (N/A)  "},
    };
    for (const Case &c : cases) {
        const TLangBinding *b = findBinding(c.target, c.property);
        ASSERT_NE(b, nullptr) << c.target;
        // BoxISetV has no expected text because findBinding cannot choose among its columns; here
        // the row just has to exist.
        if (c.expected) {
            EXPECT_EQ(BindingText(*b, t.store), QString::fromUtf8(c.expected)) << c.target;
        }
    }
    // Counts the matching rows, since the loop would pass without a single check if column 1 were
    // gone from the table.
    int headers = 0;
    for (const TLangBinding &b : MainWindowBindings()) {
        if (QLatin1String(b.target) == QLatin1String("BoxISetV") && b.index == 1) {
            EXPECT_EQ(BindingText(b, t.store), QStringLiteral("Replace"));
            ++headers;
        }
    }
    EXPECT_EQ(headers, 1);
}

TEST(LangBinder, TableIsWellFormed)
{
    std::map<std::pair<QString, int>, int> seen;
    for (const TLangBinding &b : MainWindowBindings()) {
        ASSERT_NE(b.target, nullptr);
        EXPECT_FALSE(QByteArray(b.target).isEmpty());
        EXPECT_FALSE(b.pieces.empty()) << b.target;
        // A row made of literals alone would show the same text in every language, so at least one
        // piece has to be a key.
        bool hasKey = false;
        for (const TLangPiece &p : b.pieces) {
            hasKey = hasKey || !p.literal;
            if (b.property == TLangProperty::Items) {
                EXPECT_FALSE(p.literal) << b.target;
            }
        }
        EXPECT_TRUE(hasKey) << b.target;
        // The equality works both ways: header rows need a column of zero or more, and rows for
        // other properties need a negative index.
        const bool column = b.property == TLangProperty::Header || b.property == TLangProperty::HeaderHint;
        EXPECT_EQ(column, b.index >= 0) << b.target;
        const bool comboDecoration =
            b.decoration == TLangDecoration::Keep || b.decoration == TLangDecoration::KeepOrFirst;
        EXPECT_EQ(b.property == TLangProperty::Items, comboDecoration) << b.target;
        // One binding per property of a control, or a later one would undo it.
        const std::pair<QString, int> slot{QString::fromLatin1(b.target), int(b.property) * 100 + b.index};
        // The slot number is property times 100 plus index, so property 2, column 3 gives 203.
        // Indexes from -1 to 98 keep properties apart, while column 99 of property 2 would meet
        // index -1 of property 3 at 299. A new map entry starts at 0, so a second row in the same
        // slot counts 2 and fails.
        EXPECT_EQ(++seen[slot], 1) << b.target << " " << int(b.property);
    }
}

TEST(LangBinder, ComboRebuildsKeepTheirIndex)
{
    Texts t("[data]\ndlg_procgen_mnu_tag01_c=Fill empty\ndlg_procgen_mnu_tag02_c=Overwrite\n",
            "[data]\ndlg_procgen_mnu_tag01_c=Leere füllen\ndlg_procgen_mnu_tag02_c=Überschreiben\n");
    const TLangBinding *exist = findBinding("cbb_exist", TLangProperty::Items);
    ASSERT_NE(exist, nullptr);
    EXPECT_EQ(BindingItems(*exist, t.store),
              (QStringList{QString::fromUtf8("Leere füllen"), QString::fromUtf8("Überschreiben")}));
    t.load(QStringLiteral("English"));
    EXPECT_EQ(BindingItems(*exist, t.store), (QStringList{QStringLiteral("Fill empty"), QStringLiteral("Overwrite")}));

    using D = TLangDecoration;
    struct Case {
        int old;
        int count;
        D decoration;
        int expected;
    };
    // An old index from 0 to count - 1 is kept under both decorations. Outside that range Keep
    // gives -1, no selection, while KeepOrFirst picks 0, as with old 3 and count 2. An empty list
    // has no first item, so KeepOrFirst gives -1 there as well.
    const Case cases[] = {
        {1, 2, D::Keep, 1},         {0, 2, D::Keep, 0},        {-1, 2, D::Keep, -1},      {5, 2, D::Keep, -1},
        {-1, 2, D::KeepOrFirst, 0}, {1, 2, D::KeepOrFirst, 1}, {3, 2, D::KeepOrFirst, 0}, {-1, 0, D::KeepOrFirst, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RebuiltComboIndex(c.old, c.count, c.decoration), c.expected) << c.old << " " << c.count;
    }
}

TEST(LangBinder, FieldCaptionsSortItemsAndCounts)
{
    Texts t("[data]\n"
            "str_field_artist=Artist\n"
            "str_field__cover=Cover\n"
            "str_field_shuffle=Shuffle\n"
            "dlg_edit_but_allfld_h=Switch %s on or off\n"
            "str_filescount=Files: %d\n"
            "mnu_coversz_0=None\n"
            "mnu_coversz_1=Recompress\n"
            "mnu_coversz_3=Override\n");
    // The name is matched without regard to case, so ARTIST finds str_field_artist. Mood has no
    // entry and comes back as given rather than as the missing text; FieldSwitchCaption
    // upper-cases it to MOOD.
    EXPECT_EQ(FieldDisplayName(QStringLiteral("ARTIST"), t.store), QStringLiteral("Artist"));
    EXPECT_EQ(FieldDisplayName(QStringLiteral("Mood"), t.store), QStringLiteral("Mood"));
    EXPECT_EQ(FieldSwitchCaption(QStringLiteral("artist"), t.store), QStringLiteral("Artist"));
    EXPECT_EQ(FieldSwitchCaption(QStringLiteral("Mood"), t.store), QStringLiteral("MOOD"));
    EXPECT_EQ(FieldSwitchHint(QStringLiteral("Artist"), t.store), QStringLiteral("Switch Artist on or off"));
    // The part after m_sortf_ is put after str_field_ to form the key, so the double underscore in
    // m_sortf__cover leads to str_field__cover.
    EXPECT_EQ(SortItemCaption(QStringLiteral("m_sortf_artist"), t.store), QStringLiteral("Artist"));
    EXPECT_EQ(SortItemCaption(QStringLiteral("m_sortf__cover"), t.store), QStringLiteral("Cover"));
    EXPECT_EQ(SortItemCaption(QStringLiteral("m_sortf_shuffle"), t.store), QStringLiteral("Shuffle"));
    EXPECT_EQ(FileCountText(1234, t.store), QStringLiteral("Files: 1234"));

    const QStringList fixed{QStringLiteral("200x200"), QStringLiteral("300x300"), QStringLiteral("400x400"),
                            QStringLiteral("500x500")};
    // Modes 1 to 4 pick fixed[mode - 1], so 4 gives 500x500, and 5 joins the custom width and
    // height. Modes 6 and 7 read mnu_coversz_1 and mnu_coversz_3, whose numbers differ from the
    // modes. Values outside 0 to 7 fall back to None.
    const std::pair<int, const char *> modes[] = {{0, "None"},       {1, "200x200"},  {4, "500x500"}, {5, "640x480"},
                                                  {6, "Recompress"}, {7, "Override"}, {-3, "None"},   {99, "None"}};
    for (const auto &[mode, expected] : modes) {
        EXPECT_EQ(CoverSizeCaption(mode, fixed, QStringLiteral("640"), QStringLiteral("480"), t.store),
                  QString::fromLatin1(expected))
            << mode;
    }
    // Mode 3 needs the third fixed size; with an empty list the caption is empty.
    EXPECT_EQ(CoverSizeCaption(3, {}, {}, {}, t.store), QString());
}

TEST(LangBinder, HostileFormatTextsInATranslation)
{
    Texts t("[data]\ndlg_edit_but_allfld_h=Switch %s\nstr_filescount=Files: %d\n",
            "[data]\ndlg_edit_but_allfld_h=%s%s%s%n%p\nstr_filescount=%s %n %99999d %d%d\n");
    // The one argument fills the first %s. The other two find none left, and %n and %p are kinds
    // the formatter does not know, so they stay as written.
    EXPECT_EQ(FieldSwitchHint(QStringLiteral("Artist"), t.store), QStringLiteral("Artist%s%s%n%p"));
    EXPECT_EQ(FileCountText(5, t.store), QStringLiteral("5 %n %99999d %d%d"));
}

TEST(LangBinder, SwitchingTheLanguageNeedsOnlyTheTable)
{
    Texts t("[data]\ndlg_main_but_renamer_c=Renamer\ndlg_main_but_renamer_h=Rename files\nstr_filescount=%d files\n",
            "[data]\ndlg_main_but_renamer_c=Umbenennen\ndlg_main_but_renamer_h=Dateien umbenennen\n"
            "str_filescount=%d Dateien\n");
    // Composes every row anew from whatever t.store holds at the time of the call. Items are
    // joined into one string, so each row gives one list entry.
    auto texts = [&] {
        QStringList all;
        for (const TLangBinding &b : MainWindowBindings()) {
            all += b.property == TLangProperty::Items ? BindingItems(b, t.store).join(u'|') : BindingText(b, t.store);
        }
        return all;
    };
    const QStringList german = texts();
    EXPECT_TRUE(german.contains(QStringLiteral("  UMBENENNEN  ")));
    EXPECT_TRUE(german.contains(QStringLiteral("Dateien umbenennen (Ctrl+1)")));
    EXPECT_EQ(FileCountText(3, t.store), QStringLiteral("3 Dateien"));
    t.load(QStringLiteral("English"));
    const QStringList english = texts();
    EXPECT_TRUE(english.contains(QStringLiteral("  RENAMER  ")));
    EXPECT_TRUE(english.contains(QStringLiteral("Rename files (Ctrl+1)")));
    EXPECT_FALSE(english.contains(QStringLiteral("  UMBENENNEN  ")));
    EXPECT_EQ(FileCountText(3, t.store), QStringLiteral("3 files"));
}

TEST(LangBinder, TranslationFactsAndTheirLinks)
{
    Texts t("[info]\nlang_version=810\n[data]\ndlg_set01_lbl_outdated=Outdated\n",
            "[info]\nlang_version=700\nlang_local=Deutsch\nlang_author_name=Jemand\n"
            "lang_author_mail=jemand@example.org\nlang_author_www=https://example.org/melodex\n"
            "lang_info=Danke\n[data]\n");
    // Version 700 is below the limit of 800, which brings up the notice. Its wording comes from
    // English.lng, as the translation has no such entry.
    TTranslationFacts facts = TranslationFacts(t.store);
    EXPECT_EQ(facts.outdated, QStringLiteral("Outdated"));
    EXPECT_EQ(facts.local, QStringLiteral("[ Deutsch ]"));
    EXPECT_EQ(facts.authorName, QStringLiteral("Jemand"));
    EXPECT_EQ(facts.info, QStringLiteral("Danke"));
    EXPECT_EQ(facts.mailLink.toString(QUrl::FullyEncoded),
              QStringLiteral("mailto:jemand@example.org?subject=Melodex%20Translations"));
    EXPECT_EQ(facts.webLink.toString(), QStringLiteral("https://example.org/melodex"));
    t.load(QStringLiteral("English"));
    facts = TranslationFacts(t.store);
    EXPECT_TRUE(facts.outdated.isEmpty());
    EXPECT_TRUE(facts.mailLink.isEmpty());

    // Addresses that would make the mail program do more than start a mail.
    for (const char *mail : {"", "someone", "a@b.org?attach=/etc/passwd", "a@b.org&body=x", "a@b.org, c@d.org",
                             "a b@c.org", "a@b.org%0Abcc:c@d.org", "a@b.org#x", "@b.org", "a@", "a@-b.org"}) {
        // Each address is refused whole, giving an empty link rather than a trimmed one. Refused
        // are additions to the link (?, & or #), a second address, a blank, an encoded line break
        // that would start a Bcc header, a missing side of the @, and a domain beginning with a
        // hyphen.
        EXPECT_TRUE(TranslatorMailLink(QString::fromLatin1(mail)).isEmpty()) << mail;
    }
    EXPECT_FALSE(TranslatorMailLink(QStringLiteral("first.last+tag@mail.example.co.uk")).isEmpty());
    for (const char *www : {"", "example.org", "file:///etc/passwd", "javascript:alert(1)", "ftp://example.org",
                            "http://", "mailto:a@b.org"}) {
        EXPECT_TRUE(TranslatorWebLink(QString::fromLatin1(www)).isEmpty()) << www;
    }
    EXPECT_FALSE(TranslatorWebLink(QStringLiteral("http://example.org")).isEmpty());
}
