/*
 * Checks that settings survive the way from file to memory and back: defaults, value conversion,
 * list caps, damaged or read-only files, and secrets kept in a keyring. Most tests write a file at
 * path_, call Load, which fills shared_ and main_, change some of those values, and call Save to
 * compare the bytes that come out. Both steps go through file_, so a Save needs a Load before it.
 * The settings folder lies in a temporary directory, which keeps the user's own configuration out
 * of the tests.
 */
#include "ui/main/core/settingsfile.h"

#include "fakesecretstore.h"
#include "script/settings.h"
#include "script/textutil.h"
#include "support/faults.h"
#include "support/testsupport.h"
#include "ui/main/core/appfolders.h"
#include "ui/main/core/settingsapply.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>
#include <QFile>

#include <functional>

#include <sys/stat.h>

using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

namespace {

// A temporary XDG_CONFIG_HOME with the settings folder of an installed copy.
class SettingsFileTest : public ::testing::Test {
protected:
    // The variable has to be set before LocateAppFolders runs, since the settings folder it
    // returns is meant to lie inside config_. The program folder is a second temporary directory.
    void SetUp() override
    {
        oldConfig_ = qgetenv("XDG_CONFIG_HOME");
        hadConfig_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
        folders_ = LocateAppFolders(program_.path());
        QDir().mkpath(folders_.SettingsDir);
        path_ = folders_.SettingsFile;
    }
    void TearDown() override
    {
        // hadConfig_ tells a variable that was set but empty from one that was not set at all; the
        // byte array alone is empty in both cases.
        if (hadConfig_) {
            qputenv("XDG_CONFIG_HOME", oldConfig_);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
    }

    // Reads the file as the window's creation does: built-in values first.
    TSettingsFile::LoadStatus Load(SecretStore *store = nullptr)
    {
        // Two sets of defaults are in play. These values remain when no file can be read, while a
        // file that lacks a key gives that key's own default: ActiveModule is 2 in the first case
        // and 1 in the second.
        SetBuiltInSettings(shared_, main_);
        // A new object for each Load means nothing remembered from an earlier read can reach the
        // next one. The store is passed as a plain pointer, so it stays owned by the test.
        file_ = std::make_unique<TSettingsFile>(path_, store);
        return file_->Load(shared_, main_);
    }
    // Uses the object the last Load created, so calling it first would dereference a null pointer.
    TSettingsFile::SaveResult Save() { return file_->Save(shared_, main_); }

    TempDir config_;
    TempDir program_;
    TAppFolders folders_;
    QString path_;
    TSettings shared_;
    TMainSettings main_;
    std::unique_ptr<TSettingsFile> file_;
    QByteArray oldConfig_;
    bool hadConfig_ = false;
};

} // namespace

TEST_F(SettingsFileTest, NoFileGivesTheFirstStartValues)
{
    // The values below are those of a first start, and many differ from the key defaults in the
    // next test: CoverQuality is 75 here and 70 there, RightPanelWidth 356 and 350.
    ASSERT_EQ(Load(), TSettingsFile::LoadStatus::NoFile);
    EXPECT_EQ(main_.ActiveModule, 2);
    EXPECT_TRUE(main_.ShowTransformation);
    EXPECT_EQ(shared_.MainBounds, QRect(50, 50, 920, 620));
    EXPECT_EQ(shared_.TagReadMode(), 2);
    EXPECT_EQ(main_.ListSort, 2);
    EXPECT_EQ(main_.CddbServer, DefaultCddbServerPort80);
    EXPECT_EQ(main_.RenameSupportExt, "*cdg;*.txt");
    EXPECT_EQ(shared_.CoverQuality, 75);
    EXPECT_EQ(main_.RightPanelWidth, 356);
    EXPECT_EQ(main_.ScriptPanelHeight, 71);
    EXPECT_EQ(main_.RenameMask, "%track%. %artist% - %title%");
    EXPECT_EQ(main_.FilenameMask, "");
    EXPECT_EQ(main_.DiscogsPlace, "Releases");
    EXPECT_EQ(main_.ListColumns, DefaultListColumns);
    EXPECT_EQ(main_.LanguageName, "English");

    // The file is created at the save, private to the user.
    shared_.WorkPath = "/music/";
    ASSERT_EQ(Save().status, TSettingsFile::SaveStatus::Written);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path_).constData(), &st), 0);
    // The mask drops the file type bits, leaving owner read and write as the only permissions
    // allowed.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // These structures do not get the built-in values first, so the first-start values found in
    // them must have come through the file. An ActiveModule that was not written would read as 1,
    // not 2.
    TSettings shared2;
    TMainSettings main2;
    TSettingsFile again(path_, nullptr);
    ASSERT_EQ(again.Load(shared2, main2), TSettingsFile::LoadStatus::Loaded);
    EXPECT_EQ(main2.ActiveModule, 2);
    EXPECT_EQ(shared2.MainBounds, QRect(50, 50, 920, 620));
    EXPECT_EQ(shared2.TagReadMode(), 2);
    EXPECT_EQ(main2.ListSort, 2);
    // The folder went in as WorkPath and comes back as StartFolder.
    EXPECT_EQ(shared2.StartFolder, "/music/");
}

TEST_F(SettingsFileTest, MissingKeysTakeTheirKeyDefaults)
{
    // The section heading alone makes the file count as loaded, so the key defaults apply and not
    // the first-start values.
    ASSERT_TRUE(WriteAll(path_, "[Settings]\n"));
    ASSERT_EQ(Load(), TSettingsFile::LoadStatus::Loaded);
    EXPECT_EQ(main_.ActiveModule, 1);
    EXPECT_FALSE(main_.ShowTransformation);
    EXPECT_EQ(shared_.MainBounds, QRect(0, 0, DesignedWindowWidth, DesignedWindowHeight));
    EXPECT_EQ(shared_.TagReadMode(), 1);
    EXPECT_EQ(main_.ListSort, 3);
    EXPECT_EQ(main_.CddbServer, DefaultCddbServer);
    EXPECT_EQ(main_.RenameSupportExt, "*.cdg");
    EXPECT_EQ(shared_.CoverQuality, 70);
    EXPECT_EQ(main_.RightPanelWidth, 350);
    EXPECT_EQ(main_.ScriptPanelHeight, 70);
    EXPECT_EQ(main_.RenameMask, "%artist% - %title%");
    EXPECT_EQ(main_.FilenameMask, "%artist% - %title%");
    EXPECT_EQ(main_.DiscogsPlace, "");
    // Without a stored list the history holds one empty string; it is not an empty list.
    EXPECT_EQ(main_.PathHistory, QStringList{QString()});
    EXPECT_EQ(main_.ExportFormat, "html - simple");
    EXPECT_EQ(shared_.StartFolder, QDir::homePath() + "/");
    EXPECT_EQ(shared_.TrackFormat, "%.2d");
    EXPECT_EQ(main_.LookupService, 1);
    EXPECT_EQ(main_.EditorGroups, "11111");
}

TEST_F(SettingsFileTest, ValueConversions)
{
    // Pairs a line with what a save makes of it. ID3v2_unicode is forced to 0 or 1,
    // CoverQuality=500 is cut to 100 and an empty TrackFormat becomes its default. tag_rd=3 and
    // ListSort=2 stay as written although they load as other numbers, whereas tag_rd=9 is replaced
    // by 2.
    const struct {
        const char *line;
        const char *writtenBack; // the line after a save
    } cases[] = {
        {"tag_rd=3", "tag_rd=3"},
        {"ListSort=2", "ListSort=2"},
        {"ID3v2_unicode=5", "ID3v2_unicode=1"},
        {"ID3v2_unicode=-1", "ID3v2_unicode=0"},
        {"CoverQuality=500", "CoverQuality=100"},
        {"TrackFormat=", "TrackFormat=%.2d"},
        {"tag_rd=9", "tag_rd=2"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(WriteAll(path_, QByteArray("[Settings]\n") + c.line + "\n"));
        ASSERT_EQ(Load(), TSettingsFile::LoadStatus::Loaded);
        ASSERT_EQ(Save().status, TSettingsFile::SaveStatus::Written);
        // The line break on both sides makes the search match a whole line, so "ID3v2_unicode=1"
        // cannot be found inside a longer value.
        EXPECT_TRUE(ReadAll(path_).contains(QByteArray("\n") + c.writtenBack + "\n")) << c.line;
    }

    ASSERT_TRUE(WriteAll(path_, "[Settings]\ntag_rd=3\nListSort=2\nID3v2_unicode=5\n[Freedb]\nCService=7\n"));
    ASSERT_EQ(Load(), TSettingsFile::LoadStatus::Loaded);
    EXPECT_EQ(shared_.TagReadMode(), 2); // "APE > ID3v2 > ID3v1"
    // The number in the file is not the number in memory: ListSort=2 loads as 3 here. The
    // first-start test shows the other side, where a 2 in memory is still 2 after a save and a
    // load.
    EXPECT_EQ(main_.ListSort, 3);
    EXPECT_TRUE(shared_.ID3v2Unicode);
    // A service number above the range is taken as the highest one, and the corrected number is
    // what the save writes.
    EXPECT_EQ(main_.LookupService, 2); // MusicBrainz
    ASSERT_EQ(Save().status, TSettingsFile::SaveStatus::Written);
    EXPECT_TRUE(ReadAll(path_).contains("\nCService=2\n"));
}

// The code page of text without a Unicode mark: the user's choice when it is
// one the program offers, else the locale's.
TEST_F(SettingsFileTest, AnsiCodePageFromTheFileElseTheLocale)
{
    // The code page setting lives outside the fixture, so it would carry over into other tests;
    // the old value is put back at the end.
    const int saved = AnsiCodePageSetting();
    const int locale = LocaleAnsiCodePage(QLocale::system());
    const struct {
        const char *line;
        int expected;
    } cases[] = {
        {"AnsiCodePage=1251", 1251}, {"AnsiCodePage=932", 932}, {"AnsiCodePage=65001", locale},
        {"AnsiCodePage=x", locale},  {"Language=English", locale},
    };
    for (const auto &c : cases) {
        // Clears the choice of the case before, otherwise a line without a usable code page could
        // seem to work by keeping the earlier one.
        SetAnsiCodePageSetting(0);
        ASSERT_TRUE(WriteAll(path_, QByteArray("[Settings]\n") + c.line + "\n"));
        ASSERT_EQ(Load(), TSettingsFile::LoadStatus::Loaded);
        EXPECT_EQ(AnsiCodePage(), c.expected) << c.line;
        // The save writes the page in effect, so after a rejected value or an absent key the file
        // holds the locale's page.
        ASSERT_EQ(Save().status, TSettingsFile::SaveStatus::Written);
        EXPECT_TRUE(ReadAll(path_).contains("\nAnsiCodePage=" + QByteArray::number(c.expected) + "\n")) << c.line;
    }
    SetAnsiCodePageSetting(saved);
}

TEST(LocaleAnsiCodePage, TheCodePageOfTheLanguage)
{
    // The language alone does not decide: Serbian gives 1251, but 1250 when the locale names the
    // Latin script, and Chinese gives 936 or 950 depending on the territory. The "C" locale falls
    // to 1252.
    const std::pair<const char *, int> cases[] = {
        {"ru_RU", 1251}, {"uk_UA", 1251}, {"sr_RS", 1251},  {"sr_Latn_RS", 1250}, {"pl_PL", 1250}, {"cs_CZ", 1250},
        {"el_GR", 1253}, {"tr_TR", 1254}, {"he_IL", 1255},  {"ar_EG", 1256},      {"lt_LT", 1257}, {"vi_VN", 1258},
        {"th_TH", 874},  {"ja_JP", 932},  {"zh_CN", 936},   {"zh_TW", 950},       {"ko_KR", 949},  {"de_DE", 1252},
        {"en_US", 1252}, {"C", 1252},
    };
    for (const auto &[name, cp] : cases) {
        EXPECT_EQ(LocaleAnsiCodePage(QLocale(QString::fromLatin1(name))), cp) << name;
        // A locale's page must also be one the program can convert, or the fallback would name a
        // page that the setting itself does not offer.
        EXPECT_TRUE(std::find(kConversionCodePages.begin(), kConversionCodePages.end(), cp) !=
                    kConversionCodePages.end());
    }
}

TEST_F(SettingsFileTest, MixedCaseNamesAndListsAndBounds)
{
    // One file with many irregular forms: section and key names in other letter cases, a path list
    // with a gap, filters and columns without a Lines count, and a genre list with entries that
    // must be dropped.
    ASSERT_TRUE(WriteAll(path_,
                         "[SETTINGS]\nlastmodule=4\nLISTCOLUMNS=50:2:1,80:1:0,\nwd_x=3000\nwd_y=10\n"
                         "wd_w=900\nwd_h=5000\nEDITORGROUPS=01011\n[paths]\nLINES=3\nline0=/a/\nLine2=/c/\n"
                         "[Filters]\nfoo=x\nLine0=y\n[columns]\nLine2=%album%\t\t1\nzzz=%year%\n"
                         "[UserGenres]\nLines=2\nLine0=Chiptune\nLine1=Vaporwave\nHiddenGenres=3,191,192,x,3,\n"));
    ASSERT_EQ(Load(), TSettingsFile::LoadStatus::Loaded);
    EXPECT_EQ(main_.ActiveModule, 4);
    // Lines=3 fixes the length, so the absent Line1 keeps its place as "0" instead of letting
    // "/c/" move up.
    EXPECT_EQ(main_.PathHistory, (QStringList{"/a/", "0", "/c/"}));
    // Without a Lines count the entries are taken in file order whatever their keys are called, so
    // foo comes before Line0.
    EXPECT_EQ(main_.FilterHistory, (QStringList{"x", "y"}));
    EXPECT_EQ(main_.UserColumns, (QStringList{"%album%\t\t1", "%year%"}));
    EXPECT_EQ(main_.UserGenres, (QStringList{"Chiptune", "Vaporwave"}));
    // Of "3,191,192,x,3," the number 192 is out of range, x is no number and the second 3 is a
    // duplicate, which leaves 3 and 191.
    EXPECT_EQ(main_.HiddenGenres, (QList<int>{3, 191}));

    // wd_x is the top edge, wd_y the left one.
    EXPECT_EQ(shared_.MainBounds, QRect(10, 3000, 900, 5000));
    // Loading keeps the stored bounds; fitting them to the desktop is a separate step. The top
    // edge 3000 lies below the desktop and becomes 0, the height 5000 becomes 1050, and the left
    // edge 10 stays.
    EXPECT_EQ(ClampWindowBounds(shared_.MainBounds, QRect(0, 0, 1920, 1080), QSize(1920, 1080)),
              QRect(10, 0, 900, 1050));

    // Each item reads width:position:visible, and its place in the text is the column number. The
    // first item, 50:2:1, puts column 1 at position 2, so the result, ordered by position, starts
    // with column 2.
    const auto placed = PlaceListColumns(main_.ListColumns, 35);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].column, 2);
    EXPECT_EQ(placed[0].position, 1);
    EXPECT_EQ(placed[0].width, 80);
    EXPECT_FALSE(placed[0].visible);
    EXPECT_EQ(placed[1].column, 1);
    EXPECT_EQ(placed[1].position, 2);
    const auto groups = EditorGroupsCollapsed(main_.EditorGroups);
    ASSERT_TRUE(groups);
    // A 0 stands for a collapsed group, so the first four characters 0, 1, 0, 1 give true, false,
    // true, false.
    EXPECT_EQ(*groups, (std::array<bool, 4>{true, false, true, false}));

    // The file's own spelling of a key is kept: one entry, not two.
    ASSERT_EQ(Save().status, TSettingsFile::SaveStatus::Written);
    const QByteArray out = ReadAll(path_);
    EXPECT_TRUE(out.contains("\nLISTCOLUMNS=50:2:1,80:1:0,\n"));
    EXPECT_FALSE(out.contains("ListColumns"));
    // The section heading keeps its lower case, but the entries are renumbered: zzz is written as
    // Line3, after Line2.
    EXPECT_TRUE(out.contains("[columns]\nLine2=%album%\t\t1\nLine3=%year%\n"));
    EXPECT_TRUE(out.contains("HiddenGenres=3,191,\n"));
}

TEST_F(SettingsFileTest, HistoriesAreCappedWhereTheyShouldBe)
{
    // No file exists yet, but the Load is still needed to create the object that Save uses.
    ASSERT_EQ(Load(), TSettingsFile::LoadStatus::NoFile);
    QStringList sixty;
    for (int i = 0; i < 60; ++i) {
        sixty << QStringLiteral("/music/%1/").arg(i);
    }
    main_.PathHistory = sixty;
    main_.RenamerHistory = sixty;
    main_.Generator4History = sixty;
    main_.FolderTemplates = sixty;
    main_.FilterHistory = sixty;
    ASSERT_EQ(Save().status, TSettingsFile::SaveStatus::Written);
    ASSERT_EQ(Load(), TSettingsFile::LoadStatus::Loaded);
    // The cap keeps the front of the list, so items 0 to 49 remain. The folder templates and
    // filters below have no such cap and come back with all 60.
    EXPECT_EQ(main_.PathHistory, sixty.mid(0, 50));
    EXPECT_EQ(main_.RenamerHistory, sixty.mid(0, 50));
    EXPECT_EQ(main_.Generator4History, sixty.mid(0, 50));
    EXPECT_EQ(main_.FolderTemplates, sixty);
    EXPECT_EQ(main_.FilterHistory, sixty);
}

// A history capped at 50 on write leaves none of the items above the cap in
// the file, also where an older copy wrote them.
TEST_F(SettingsFileTest, CappedHistoriesLeaveNoStaleItems)
{
    QByteArray text = "[Paths]\nLines=60\n";
    for (int i = 0; i < 60; ++i) {
        text += "Line" + QByteArray::number(i) + "=/music/" + QByteArray::number(i) + "/\n";
    }
    ASSERT_TRUE(WriteAll(path_, text));
    ASSERT_EQ(Load(), TSettingsFile::LoadStatus::Loaded);
    // Reading does not cap the list; the 60 entries are in memory, and the cut to 50 happens in
    // the save.
    EXPECT_EQ(main_.PathHistory.size(), 60);
    ASSERT_EQ(Save().status, TSettingsFile::SaveStatus::Written);
    const QByteArray after = ReadAll(path_);
    EXPECT_TRUE(after.contains("\nLines=50\n"));
    EXPECT_TRUE(after.contains("\nLine49=/music/49/\n"));
    // Lowering the Lines count alone would leave Line50 to Line59 behind in the file, so the
    // absence of those keys is checked as well.
    EXPECT_FALSE(after.contains("\nLine50="));
    EXPECT_FALSE(after.contains("\nLine59="));
}

// Settings that were not read, or will not be saved, are told once: the
// window shows the text of NoticeKey.
TEST_F(SettingsFileTest, NoticeSaysWhenTheSettingsAreNotReadOrNotSaved)
{
    const QString notRead = QLatin1String(SettingsNotReadTextKey);
    const QString notSaved = QLatin1String(SettingsNotSavedTextKey);
    // Each case prepares the file system in make, which may also point path_ elsewhere. The size
    // case adds MaxFileSize bytes to the heading and so goes over the cap. An ASSERT failing
    // inside a lambda leaves only the lambda, and the loop carries on with that case.
    const struct {
        const char *why;
        std::function<void()> make; // of path_ and its folders
        TSettingsFile::LoadStatus status;
        QString notice;
    } cases[] = {
        {"no file yet", [] {}, TSettingsFile::LoadStatus::NoFile, QString()},
        {"a file read", [&] { ASSERT_TRUE(WriteAll(path_, "[Settings]\nLastModule=3\n")); },
         TSettingsFile::LoadStatus::Loaded, QString()},
        {"no folder yet", [&] { path_ = config_.file(QStringLiteral("new/deeper/Aurelo.ini")); },
         TSettingsFile::LoadStatus::NoFile, QString()},
        {"over the size cap",
         [&] { ASSERT_TRUE(WriteAll(path_, "[Settings]\n" + QByteArray(TIniFile::MaxFileSize, ';'))); },
         TSettingsFile::LoadStatus::Unreadable, notRead},
        {"a folder in its place", [&] { ASSERT_TRUE(QDir().mkpath(path_)); }, TSettingsFile::LoadStatus::Unreadable,
         notRead},
        {"read-only",
         [&] {
             // The file has to be written before its permissions are taken away. It can still be
             // read, so the status is Loaded and only the notice tells that changes will be lost.
             ASSERT_TRUE(WriteAll(path_, "[Settings]\n"));
             ASSERT_TRUE(QFile::setPermissions(path_, QFileDevice::ReadOwner));
         },
         TSettingsFile::LoadStatus::Loaded, notSaved},
        {"a file where its folder would be",
         [&] {
             ASSERT_TRUE(WriteAll(config_.file(QStringLiteral("plain")), "x"));
             path_ = config_.file(QStringLiteral("plain/Melodex/Aurelo.ini"));
         },
         TSettingsFile::LoadStatus::NoFile, notSaved},
    };
    // Remembers the usual path, because two of the cases replace path_ with one of their own.
    const QString home = path_;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // The case before may have left a read-only file, a plain file or a folder at this path.
        // Write permission comes back first, then a folder or a file is removed, so the next case
        // starts with nothing there.
        QFile::setPermissions(home, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QDir(home).removeRecursively();
        QFile::remove(home);
        path_ = home;
        c.make();
        EXPECT_EQ(Load(), c.status);
        EXPECT_EQ(file_->NoticeKey(), c.notice);
        // The notice is given at load time, so an actual save is tried to confirm that it foretold
        // the outcome.
        if (c.notice == notSaved) {
            EXPECT_NE(Save().status, TSettingsFile::SaveStatus::Written);
        }
    }
}

// A file written by hand with every key: a read and a write change only what
// must change.
TEST_F(SettingsFileTest, ReadThenWriteChangesOnlyWhatItMust)
{
    // Besides known keys the text holds a comment line, an unknown key, an unknown section and
    // keys such as listColumns in an unusual letter case, all of which must survive.
    // ID3v2_unicode=5 and CService=7 are the two values out of range.
    const QStringList lines = {
        "; written by hand",
        "[Settings]",
        "Language=Deutsch",
        "DarkTheme=1",
        "Recurse=0",
        "Grouping=3",
        "GroupingPattern=%album%",
        "ShowTransformation=1",
        "ShowFilters=1",
        "LastFolderAutoopen=1",
        "CheckUpdates=0",
        "UpdateSite=https://updates.example",
        "KeepDate=1",
        "NatSorting=0",
        "SelectNextFile=0",
        "UpdateID3=0",
        "ID3v2_unicode=5",
        "ReduceFlacPadding=1",
        "ID3v2Version=4",
        "FilelistAutosize=1",
        "tag_rd=1",
        "tag_wr=6",
        "TrackFormat=%.3d",
        "DiscFormat=%.2d",
        "VorbisBand=BAND",
        "VorbisRemixed=MIXARTIST",
        "LastFolder=/music/old/",
        "CoverMode=7",
        "AnsiCodePage=1251",
        "CoverFile=/pics/front.jpg",
        "CoverPath=/pics/",
        "PlaybackVolume=55",
        "PlaybackLoop=0",
        "AutonumResetGroup=0",
        "AutonumSaveTotal=0",
        "ListSort=98",
        "ListSortOrder=0",
        "ListSortPattern=%year%",
        "EditorExtFields=composer,isrc",
        "wd_x=20",
        "wd_y=30",
        "wd_w=1000",
        "wd_h=700",
        "wd_max=1",
        "LastModule=5",
        "FolderNameMask=%album%",
        "QuickFormatMask=$upper(%title%)",
        "QuickFormatField=TITLE",
        "PlaylistName=mix",
        "LyricsName=%title%.txt",
        "NativeFrame=0",
        "NoSound=1",
        "SomethingNewer=keep me",
        "AutorenameSupport=0",
        "ExistTags=0",
        "RenameSupportExt=*.lrc",
        "CoverName=folder",
        "CoverHeight=500",
        "CoverWidth=400",
        "CoverQuality=90",
        "RestructMode=1",
        "RestructMoveAll=1",
        "RestructDelEmpty=1",
        "RestructType=1",
        "RestructRootFolder=/sorted/",
        "RenameMask=%artist%/%title%",
        "FilenameMask=%track% %title%",
        "TextFileFormat=%title%",
        "TagMixerSource=%album%",
        "TagMixerFormat=%comment%",
        "wd_splitter1=400",
        "wd_splitter2=90",
        "listColumns=50:2:1,80:1:0,",
        "editorGroups=01011",
        "",
        "[Generator]",
        "Action=4",
        "Lines=1",
        "Line0=%artist% - %title%",
        "[Freedb]",
        "Discogs_MoveThe=0",
        "Discogs_AddFeat=0",
        "Discogs_Vinyl=1",
        "FullDate=1",
        "Discogs_place=Vinyl",
        "SaveTag=0",
        "SaveCover=0",
        "SaveFile=1",
        "ExcludedFields=GENRE",
        "Server=http://cddb.example/~cddb/cddb.cgi",
        "MBServer=mb.example",
        "Mail=me@example.org",
        "UseProxy=4",
        "Proxy=proxy.example",
        "ProxyPort=1080",
        "ProxyUser=me",
        "ProxyPass=",
        "CService=7",
        "RequestPattern=%album%",
        "UsePattern=1",
        "DO_key=",
        "DO_sec=",
        "Discogs_ConsumerKey=",
        "Discogs_ConsumerSecret=",
        "[Paths]",
        "Lines=2",
        "Line0=/music/a/",
        "Line1=/music/b/",
        "[Destination]",
        "Lines=0",
        "[Renamer]",
        "Lines=1",
        "Line0=%artist%",
        "[Generator2]",
        "Lines=0",
        "[Generator3]",
        "Lines=0",
        "[Generator4]",
        "Lines=0",
        "[UserTemplatesFolder]",
        "Lines=1",
        "Line0=%year%",
        "[Filters]",
        "Line0=beatles",
        "[UserGenres]",
        "Lines=1",
        "Line0=Chiptune",
        "HiddenGenres=0,5,",
        "[Columns]",
        "Line2=%album%\t\t2",
        "[Export]",
        "Format=csv - plain",
        "[Unknown]",
        "Anything=at all",
    };
    const QByteArray original = lines.join('\n').toUtf8() + '\n';
    ASSERT_TRUE(WriteAll(path_, original));
    ASSERT_EQ(Load(), TSettingsFile::LoadStatus::Loaded);
    // The save takes LastFolder from WorkPath, which loading leaves to the window; without this
    // copy the byte comparison would fail on that line.
    shared_.WorkPath = shared_.StartFolder; // the list still shows the remembered folder
    ASSERT_EQ(Save().status, TSettingsFile::SaveStatus::Written);

    // The expected text is the input with two lines replaced, 5 by 1 and 7 by 2. Comparing the
    // whole text also checks the order of lines, the spelling of keys, the comment and the unknown
    // entries.
    QStringList expected = lines;
    expected.replace(expected.indexOf("ID3v2_unicode=5"), "ID3v2_unicode=1");
    expected.replace(expected.indexOf("CService=7"), "CService=2");
    EXPECT_EQ(QString::fromUtf8(ReadAll(path_)), expected.join('\n') + '\n');

    // A second save changes no byte.
    const QByteArray first = ReadAll(path_);
    ASSERT_EQ(Load(), TSettingsFile::LoadStatus::Loaded);
    shared_.WorkPath = shared_.StartFolder;
    ASSERT_EQ(Save().status, TSettingsFile::SaveStatus::Written);
    EXPECT_EQ(ReadAll(path_), first);

    // LastFolder is written from the folder the list shows; [Export] only
    // when a template is selected.
    shared_.WorkPath = "/music/new/";
    main_.ExportFormat = "html - simple";
    // The name alone is not enough to have the format written; this flag marks it as selected. The
    // earlier saves ran without it and kept the "csv - plain" of the file.
    main_.ExportFormatChosen = true;
    ASSERT_EQ(Save().status, TSettingsFile::SaveStatus::Written);
    const QByteArray after = ReadAll(path_);
    EXPECT_TRUE(after.contains("\nLastFolder=/music/new/\n"));
    EXPECT_TRUE(after.contains("\nFormat=html - simple\n"));
    EXPECT_TRUE(after.contains("\nNoSound=1\n"));
}

TEST_F(SettingsFileTest, ReadOnlyFileIsLeftAlone)
{
    const QByteArray original = "[Settings]\nNoSound=1\nLastModule=3\n";
    ASSERT_TRUE(WriteAll(path_, original));
    ASSERT_TRUE(QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    ASSERT_EQ(Load(), TSettingsFile::LoadStatus::Loaded);
    EXPECT_TRUE(main_.NoSound);
    // Both values now differ from what was loaded, so the unchanged bytes below show that the save
    // held back and not that there was nothing to write.
    main_.ActiveModule = 1;
    main_.LanguageName = "Français";
    EXPECT_EQ(Save().status, TSettingsFile::SaveStatus::ReadOnly);
    EXPECT_EQ(ReadAll(path_), original);
}

TEST_F(SettingsFileTest, FullDiskDuringSaveLeavesTheOldFile)
{
    const QByteArray original = "[Settings]\nLastModule=3\n";
    ASSERT_TRUE(WriteAll(path_, original));
    ASSERT_EQ(Load(), TSettingsFile::LoadStatus::Loaded);
    main_.ActiveModule = 4;
    TSettingsFile::SaveResult r;
    {
        // A limit on file size stands in for the full disk: writing past 1024 bytes fails. The
        // inner block ends the limit before the checks, so it affects only the save.
        testsupport::FileSizeLimit limit(1024);
        r = Save();
    }
    EXPECT_EQ(r.status, TSettingsFile::SaveStatus::Failed);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(ReadAll(path_), original);
    // Hidden files are listed too, so a temporary file left by the broken save would show up here,
    // whatever its name.
    EXPECT_EQ(QDir(folders_.SettingsDir).entryList(QDir::Files | QDir::Hidden), QStringList{"Aurelo.ini"});
}

TEST_F(SettingsFileTest, UnreadableFileIsNeverOverwritten)
{
    // A folder where the file should be stands for any file that cannot be read.
    ASSERT_TRUE(QDir().mkpath(path_));
    EXPECT_EQ(Load(), TSettingsFile::LoadStatus::Unreadable);
    // The value is 2, the first-start one, so a failed read leaves the built-in settings in force.
    EXPECT_EQ(main_.ActiveModule, 2);
    // The save refuses as well: what the path holds was not read, and writing would replace
    // content the program does not know.
    EXPECT_EQ(Save().status, TSettingsFile::SaveStatus::Unreadable);
    EXPECT_TRUE(QFileInfo(path_).isDir());
}

TEST_F(SettingsFileTest, DamagedFilesGiveDefaults)
{
    // The bytes come from unsigned arithmetic that wraps around, so the noise is the same on each
    // run and a failure can be repeated.
    QByteArray garbage(256 * 1024, '\0');
    for (int i = 0; i < garbage.size(); ++i) {
        garbage[i] = char((i * 2654435761u) >> 13);
    }
    QByteArray manyKeys = "[Settings]\n";
    QByteArray manyColumns = "[Columns]\n";
    for (int i = 0; i < 100000; ++i) {
        manyKeys += "Key" + QByteArray::number(i) + "=x\n";
        manyColumns += "Line" + QByteArray::number(i) + "=c\n";
    }
    // Noise, single values of several megabytes, a hundred thousand keys or columns, list counts
    // far above the entries present, and invalid UTF-8 with numbers at the ends of the int range.
    // The last file must stay last, because the checks after the loop look at what it left in
    // main_ and shared_.
    const QByteArray files[] = {
        garbage,
        "[Settings]\nLanguage=" + QByteArray(8 * 1024 * 1024, 'x') + "\n",
        "[Settings]\nlistColumns=" + QByteArray(8 * 1024 * 1024, ',') + "\n",
        "[Settings]\nlistColumns=" + QByteArray(1024 * 1024, ':').replace(":", "1:99999999:0,") + "\n",
        manyKeys,
        manyColumns,
        "[Paths]\nLines=2147483647\nLine0=/a/\nLine1=/b/\n[Filters]\nLines=999999999\n",
        "[Settings]\nLanguage=\xff\xfe\xc3\nLastModule=\xc3\x28\nwd_w=2147483647\nwd_x=-2147483648\n"
        "ListSort=2147483647\nPlaybackVolume=-5\nCoverMode=99\ntag_rd=0\n[Freedb]\nCService=-3\nUseProxy=9\n",
    };
    for (const QByteArray &data : files) {
        ASSERT_TRUE(WriteAll(path_, data));
        ASSERT_EQ(Load(), TSettingsFile::LoadStatus::Loaded);
        EXPECT_GE(main_.PlaybackVolume, 0);
        EXPECT_LE(main_.PlaybackVolume, 100);
        EXPECT_LE(shared_.TagReadMode(), 2);
        EXPECT_LE(main_.UserColumns.size(), MaxUserColumns);
        // The count in the file says 2147483647 but only two lines follow, so the list must be
        // sized by what is there and not by the count.
        EXPECT_LE(main_.PathHistory.size(), 2);
        EXPECT_GE(main_.LookupService, 0);
        EXPECT_LE(main_.LookupService, 2);
        EXPECT_LE(PlaceListColumns(main_.ListColumns, 35).size(), 34u);
        // The result is not looked at; the call is there to run the arithmetic on whatever bounds
        // the file gave, including widths near the int limit.
        ClampWindowBounds(shared_.MainBounds, QRect(0, 0, 1280, 800), QSize(1280, 800));
        main_.ActiveModule = 3;
        ASSERT_EQ(Save().status, TSettingsFile::SaveStatus::Written);
        EXPECT_GT(QFileInfo(path_).size(), 0);
    }
    // The last file: bad values took their defaults.
    EXPECT_EQ(main_.ListSort, 3);
    EXPECT_EQ(shared_.MainBounds.width(), DesignedWindowWidth);
    // wd_x holds the top edge, so its value of -2147483648 ends up as a top of 0.
    EXPECT_EQ(shared_.MainBounds.top(), 0);
    EXPECT_EQ(main_.PlaybackVolume, 0);
    EXPECT_EQ(shared_.CoverMode, 0);
    EXPECT_EQ(shared_.TagReadMode(), 1);
    EXPECT_EQ(main_.ProxyType, 0);
    // A negative service number takes the default 1, unlike the 7 of an earlier test, which became
    // the highest service 2.
    EXPECT_EQ(main_.LookupService, 1);
}

TEST_F(SettingsFileTest, NumberFormatsGoThroughTheSafeFormatter)
{
    ASSERT_TRUE(WriteAll(path_, "[Settings]\nTrackFormat=%s%s%s%n\nDiscFormat=%.3d\n"));
    ASSERT_EQ(Load(), TSettingsFile::LoadStatus::Loaded);
    EXPECT_EQ(shared_.TrackFormat, "%s%s%s%n"); // kept as written: it is the user's text
    // Given to printf, this text would make it read arguments that were not passed. The formatter
    // falls back on the default pattern instead, so 7 becomes "07", while the valid "%.3d" of the
    // disc format gives "007".
    EXPECT_EQ(FormatIntPattern(shared_.TrackFormat, 7, kDefaultTrackFormat), "07");
    EXPECT_EQ(FormatIntPattern(shared_.DiscFormat, 7, kDefaultDiscFormat), "007");
    // The index is the number of digits less one, so "%.3d" gives 2; a text that is no such format
    // gives 0.
    EXPECT_EQ(NumberFormatIndex(shared_.TrackFormat), 0);
    EXPECT_EQ(NumberFormatIndex(shared_.DiscFormat), 2);
}

// --- Secrets -------------------------------------------------------------------

namespace {

// The form without a keyring: the password and the consumer values are plain text, the two token
// values are Base64. The block is one unbroken piece of text, so a later test can search the saved
// file for it as a whole.
const QByteArray kOlderSecrets = "[Freedb]\nProxyPass=hunter2\nDO_key=" + QByteArray("tokenkey").toBase64() +
                                 "\nDO_sec=" + QByteArray("tokensecret").toBase64() +
                                 "\nDO_consumer_key=ck01234567890123456\nDO_consumer_secret=cs\n";

// The token values are compared in decoded form, so this also checks that loading undoes the
// Base64.
void ExpectOlderValues(const TMainSettings &m)
{
    EXPECT_EQ(m.ProxyPass, "hunter2");
    EXPECT_EQ(m.DiscogsTokenKey, "tokenkey");
    EXPECT_EQ(m.DiscogsTokenSecret, "tokensecret");
    EXPECT_EQ(m.DiscogsConsumerKey, "ck01234567890123456");
    EXPECT_EQ(m.DiscogsConsumerSecret, "cs");
}

} // namespace

TEST_F(SettingsFileTest, SecretsMoveIntoTheKeyring)
{
    FakeSecretStore store;
    ASSERT_TRUE(WriteAll(path_, kOlderSecrets));
    ASSERT_EQ(Load(&store), TSettingsFile::LoadStatus::Loaded);
    ExpectOlderValues(main_);
    ASSERT_EQ(Save().status, TSettingsFile::SaveStatus::Written);

    const QByteArray out = ReadAll(path_);
    // The list holds plain values and also the start of the Base64 form of "tokenkey", since
    // keeping the encoded token would give it away just as well. The line break after "cs" keeps
    // those two letters from matching inside another word.
    for (const char *secret : {"hunter2", "tokenkey", "dG9rZW5rZXk", "ck0123", "cs\n"}) {
        EXPECT_FALSE(out.contains(secret)) << secret;
    }
    EXPECT_EQ(store.Entries.size(), 5);
    // Each of the five secrets has one entry in the store and one marker in the file that stands
    // in its place.
    EXPECT_EQ(out.count("{keyring:"), 5);

    // Read back through the markers; a changed one reuses its entry.
    ASSERT_EQ(Load(&store), TSettingsFile::LoadStatus::Loaded);
    ExpectOlderValues(main_);
    main_.ProxyPass = "correct horse";
    main_.DiscogsTokenKey.clear();
    auto r = Save();
    EXPECT_TRUE(r.secretsNotStored.isEmpty());
    // Five entries less the cleared token leave four. The changed password did not add one,
    // because it went into the entry its marker already named.
    EXPECT_EQ(store.Entries.size(), 4); // the cleared token's entry is gone
    EXPECT_TRUE(ReadAll(path_).contains("\nDO_key=\n"));
    EXPECT_FALSE(ReadAll(path_).contains("correct horse"));
    ASSERT_EQ(Load(&store), TSettingsFile::LoadStatus::Loaded);
    EXPECT_EQ(main_.ProxyPass, "correct horse");
    EXPECT_EQ(main_.DiscogsTokenKey, "");
    // The notice concerns changes that cannot be kept; with a keyring that answers there is
    // nothing to tell.
    EXPECT_FALSE(file_->TakeSessionOnlyNotice());

    // A marker whose entry is gone reads as empty.
    store.Entries.clear();
    ASSERT_EQ(Load(&store), TSettingsFile::LoadStatus::Loaded);
    EXPECT_EQ(main_.ProxyPass, "");
}

TEST_F(SettingsFileTest, ConsumerCredentialsMoveFromTheirEarlierKeys)
{
    // A marker under the earlier key keeps its keyring entry; a value under
    // both keys leaves only the present one.
    FakeSecretStore store;
    ASSERT_TRUE(WriteAll(path_, "[Freedb]\nDO_consumer_key=ck01234567890123456\n"));
    ASSERT_EQ(Load(&store), TSettingsFile::LoadStatus::Loaded);
    ASSERT_EQ(Save().status, TSettingsFile::SaveStatus::Written);
    QByteArray out = ReadAll(path_);
    EXPECT_FALSE(out.contains("DO_consumer_key")) << out.toStdString();
    // Saving moves the value to the present key name and puts it into the keyring in the same
    // step.
    EXPECT_TRUE(out.contains("\nDiscogs_ConsumerKey={keyring:")) << out.toStdString();
    ASSERT_EQ(store.Entries.size(), 1);

    const qsizetype at = out.indexOf("{keyring:");
    // Cuts the marker out of the saved text, both braces included, so that it can be placed under
    // the earlier key as if written there.
    const QByteArray marker = out.mid(at, out.indexOf('}', at) + 1 - at);
    ASSERT_TRUE(WriteAll(path_, "[Freedb]\nDO_consumer_key=" + marker +
                                    "\nDO_consumer_secret=cs\nDiscogs_ConsumerSecret=cs2\n"));
    ASSERT_EQ(Load(&store), TSettingsFile::LoadStatus::Loaded);
    EXPECT_EQ(main_.DiscogsConsumerKey, "ck01234567890123456");
    // With a value under both names the present key wins over the earlier one, so cs2 is loaded
    // and cs is dropped.
    EXPECT_EQ(main_.DiscogsConsumerSecret, "cs2");
    ASSERT_EQ(Save().status, TSettingsFile::SaveStatus::Written);
    out = ReadAll(path_);
    EXPECT_FALSE(out.contains("DO_consumer")) << out.toStdString();
    EXPECT_FALSE(out.contains("cs\n")) << out.toStdString();
    // The marker brought its existing entry along, so only the consumer secret adds a new one,
    // which makes two.
    EXPECT_EQ(store.Entries.size(), 2);
    ASSERT_EQ(Load(&store), TSettingsFile::LoadStatus::Loaded);
    EXPECT_EQ(main_.DiscogsConsumerKey, "ck01234567890123456");
    EXPECT_EQ(main_.DiscogsConsumerSecret, "cs2");
}

TEST_F(SettingsFileTest, WithoutAKeyringSecretsStayAsFoundAndChangesLastTheSession)
{
    // Having no store at all and having one that does not answer must lead to the same behaviour,
    // so both go through the same checks.
    for (bool noStoreAtAll : {true, false}) {
        FakeSecretStore down;
        down.Up = false;
        SecretStore *store = noStoreAtAll ? nullptr : &down;
        ASSERT_TRUE(WriteAll(path_, kOlderSecrets));
        ASSERT_EQ(Load(store), TSettingsFile::LoadStatus::Loaded);
        ExpectOlderValues(main_);
        ASSERT_EQ(Save().status, TSettingsFile::SaveStatus::Written);
        // The search for the whole block shows that the Base64 form and the earlier key names stay
        // too: without a keyring the move to the present names does not happen either.
        EXPECT_TRUE(ReadAll(path_).contains(kOlderSecrets)); // as found

        main_.ProxyPass = "new password";
        EXPECT_TRUE(file_->TakeSessionOnlyNotice());
        EXPECT_FALSE(file_->TakeSessionOnlyNotice()); // said once
        const auto r = Save();
        // The result names the key whose new value was not stored, so the caller can tell the
        // user.
        EXPECT_EQ(r.secretsNotStored, QStringList{"ProxyPass"});
        const QByteArray out = ReadAll(path_);
        EXPECT_FALSE(out.contains("new password"));
        // The file keeps the older password, so the next session starts with "hunter2" again and
        // the new one is not written in plain text.
        EXPECT_TRUE(out.contains("\nProxyPass=hunter2\n"));
    }

    // A marker of a keyring that does not answer now stays for a later session.
    FakeSecretStore up;
    ASSERT_TRUE(WriteAll(path_, kOlderSecrets));
    ASSERT_EQ(Load(&up), TSettingsFile::LoadStatus::Loaded);
    ASSERT_EQ(Save().status, TSettingsFile::SaveStatus::Written);
    const QByteArray withMarkers = ReadAll(path_);
    // The entries stay in the store while it stops answering, as with a keyring that is locked or
    // not running.
    up.Up = false;
    ASSERT_EQ(Load(&up), TSettingsFile::LoadStatus::Loaded);
    EXPECT_EQ(main_.ProxyPass, "");
    ASSERT_EQ(Save().status, TSettingsFile::SaveStatus::Written);
    // The password reads as empty here, just as if the user had cleared it. The save must tell the
    // two apart, since taking it as cleared would wipe the marker and lose the way back to the
    // stored secret.
    EXPECT_EQ(ReadAll(path_), withMarkers);
}
