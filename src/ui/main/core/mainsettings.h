#pragma once

// The main window's own settings: the values the settings file keeps besides
// the shared ones of TSettings (script/settings.h). A plain struct, owned by
// the main window on the main thread; workers get copies of what they need.
// Its member initialisers are the values of a first start without a settings
// file; keys missing from an existing file take their key defaults instead
// (settingsfile.cpp).

#include <QList>
#include <QString>
#include <QStringList>

class QLocale;

class TSettings;

struct TMainSettings {
    // [Settings], held in variables.
    QString LanguageName = QStringLiteral("English");
    bool Recurse = true;
    int Grouping = 1;
    QString GroupingPattern;
    bool ShowTransformation = true;
    bool ShowFilters = false;
    bool LastFolderAutoopen = false;
    bool CheckUpdates = true;
    // Where the update check finds the version file and the download page.
    QString UpdateSite; // set by the constructor
    bool NatSorting = true;
    bool SelectNextFile = true;
    bool FilelistAutosize = false;
    QString CoverPath;
    int PlaybackVolume = 80; // 0 to 100
    bool PlaybackLoop = true;
    bool AutonumResetGroup = true;
    bool AutonumSaveTotal = true;
    int ListSort = 2; // the stored value plus 1; 99 is the custom sort
    int ListSortOrder = 1;
    QString ListSortPattern;
    QString EditorExtFields = QStringLiteral(
        "origartist,remixedby,composer,conductor,contentgroup,subtitle,isrc,publisher,copyright,www,encodedby");
    int ActiveModule = 2; // 1 renamer, 2 editor, 3 tag processor, 4 list maker, 5 online
    QString FolderNameMask = QStringLiteral("(%year%) %album% - %artist%");
    QString QuickFormatMask = QStringLiteral("$caps2(%artist%)");
    QString QuickFormatField = QStringLiteral("ARTIST");
    QString PlaylistName = QStringLiteral("play");
    QString LyricsName = QStringLiteral("%filename%.txt");
    // The desktop's window frame instead of the window's own caption row.
    bool NativeFrame = false;
    // Read only: the sound library is not started. Never written.
    bool NoSound = false;

    // [Settings], held in the state of option controls.
    bool AutorenameSupport = true;
    int ExistTags = 1; // item of the existing-values combo
    QString RenameSupportExt = QStringLiteral("*cdg;*.txt");
    QString CoverName = QStringLiteral("cover");
    bool RestructMode = false;
    bool RestructMoveAll = false;
    bool RestructDelEmpty = false;
    int RestructType = 0; // 0 move, 1 copy
    QString RestructRootFolder;
    QString RenameMask = QStringLiteral("%track%. %artist% - %title%");
    QString FilenameMask;
    QString TextFileFormat = QStringLiteral("%track%;%artist%;%album%;%title%");
    QString TagMixerSource = QStringLiteral("%artist%~%title%");
    QString TagMixerFormat = QStringLiteral("%title%~%artist%");
    int RightPanelWidth = 356;  // wd_splitter1
    int ScriptPanelHeight = 71; // wd_splitter2
    // Widths, positions and visibility of the file-list columns; the window
    // sets it before the save (ListColumnsText) and applies it after the read
    // (PlaceListColumns).
    QString ListColumns;
    // Collapsed state of the editor's four field groups (EditorGroupsText).
    QString EditorGroups = QStringLiteral("11111");

    // [Generator]
    int GeneratorMode = 0; // 0 file name, 1 source string, 4 text file

    // [Freedb]
    QString DiscogsPlace = QStringLiteral("Releases");
    QString CddbServer; // set by the constructor
    QString MusicBrainzServer;
    QString CddbMail;
    int ProxyType = 0; // 0 none, 1 HTTP, 2 SOCKS4, 3 SOCKS4A, 4 SOCKS5
    QString ProxyHost;
    QString ProxyPort;
    QString ProxyUser;
    int LookupService = 1; // 0 CDDB, 1 Discogs, 2 MusicBrainz
    QString RequestPattern = QStringLiteral("%foldername%");
    bool UsePattern = false;

    // Secrets: kept in the desktop keyring, never in the file (settingsfile.h).
    QString ProxyPass;
    QString DiscogsTokenKey;
    QString DiscogsTokenSecret;
    QString DiscogsConsumerKey;
    QString DiscogsConsumerSecret;

    // Favourites of the pattern and folder edits, most recent first.
    QStringList PathHistory;        // [Paths], never empty after a read
    QStringList DestinationHistory; // [Destination]
    QStringList RenamerHistory;     // [Renamer]
    QStringList GeneratorHistory;   // [Generator]
    QStringList Generator2History;  // [Generator2]
    QStringList Generator3History;  // [Generator3]
    QStringList Generator4History;  // [Generator4]
    QStringList FolderTemplates;    // [UserTemplatesFolder]
    QStringList FilterHistory;      // [Filters]

    // [UserGenres]
    QStringList UserGenres;
    QList<int> HiddenGenres; // standard genre numbers 0 to 191, in tree order

    // [Columns]: definition texts of the user columns (file-list column 35 on).
    QStringList UserColumns;

    // [Export]: the template to select. Written only when ExportFormatChosen
    // (a template row was selected at shutdown).
    QString ExportFormat = QStringLiteral("html - simple");
    bool ExportFormatChosen = false;

    TMainSettings();
};

// Gives the shared variables that have a settings key their values of a first
// start without a settings file, and Main its own (a fresh TMainSettings).
void SetBuiltInSettings(TSettings &shared, TMainSettings &main);

// The Windows code page of a language's single-byte text ("ANSI"), as a
// system of that locale would use it for text without a Unicode mark:
// 1251 for Russian, 1250 for Polish, 932 for Japanese; 1252 for the others
// and for the C locale. Always one of the code-page list's (kConversionCodePages).
int LocaleAnsiCodePage(const QLocale &locale);
// The AnsiCodePage setting as read: a value not in that list gives Default.
int AnsiCodePageOrDefault(int stored, int fallback);

// The designed client size of the main window; the default of a missing
// wd_w or wd_h.
inline constexpr int DesignedWindowWidth = 911;
inline constexpr int DesignedWindowHeight = 602;
// The minimum size of the main window.
inline constexpr int MinimumWindowWidth = 800;
inline constexpr int MinimumWindowHeight = 560;
// The number of user columns taken from [Columns]; more cannot be ours.
inline constexpr int MaxUserColumns = 256;
// Built-in file-list columns (indexes 0 to 34); user columns follow.
inline constexpr int BuiltInListColumns = 35;

extern const char *const DefaultListColumns;
extern const char *const DefaultCddbServer;       // without a port
extern const char *const DefaultCddbServerPort80; // the same with ":80"
extern const char *const DefaultMusicBrainzServer;
extern const char *const DefaultCddbMail;
extern const char *const DefaultUpdateSite;
