/*
 * Moves the settings between an ini file and the two structures TSettings and TMainSettings, and
 * the secrets between the structures and a keyring. Load parses the file, then ReadSettingsValues
 * takes the plain values and ReadSecrets the secrets. Save parses the file again, lays the present
 * values over it, lets WriteSecrets update the secrets and writes the result. For a secret kept in
 * the keyring the file holds a marker whose id names the entry. loadedSecrets_ ties the two ways
 * together: Load notes there what it delivered, and Save compares with it, so Load belongs before
 * Save on the same object.
 */
#include "ui/main/core/settingsfile.h"

#include "metadata/metainfo.h"
#include "script/settings.h"
#include "ui/main/core/secretstore.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QFileInfo>
#include <QRandomGenerator>

#include <limits>
#include <unistd.h>

namespace {

const QString S = QStringLiteral("Settings");
const QString G = QStringLiteral("Generator");
const QString F = QStringLiteral("Freedb");

// The sections of the pattern and folder histories; each keeps its first 50
// items.
constexpr int HistoryCap = 50;

// Ties an ini section to the member that holds its list, so that reading and writing loop over the
// same table. A new history needs only a new row.
struct HistorySection {
    const char *section;
    QStringList TMainSettings::*list;
};
const HistorySection kHistories[] = {
    {"Paths", &TMainSettings::PathHistory},
    {"Destination", &TMainSettings::DestinationHistory},
    {"Renamer", &TMainSettings::RenamerHistory},
    {"Generator", &TMainSettings::GeneratorHistory},
    {"Generator2", &TMainSettings::Generator2History},
    {"Generator3", &TMainSettings::Generator3History},
    {"Generator4", &TMainSettings::Generator4History},
};

// An integer key whose value must lie in [Lo, Hi] (the range of the control
// that holds it); anything else is a damaged value and takes the default.
int ReadRanged(const TIniFile &ini, const QString &section, const char *key, int def, int lo, int hi)
{
    // The default is not checked itself, so the caller must pass a usable one. For CoverHeight (1
    // to 65535, default 600) a stored 0 gives 600, not 1.
    const int v = ini.ReadInteger(section, QLatin1String(key), def);
    return v < lo || v > hi ? def : v;
}

// The control's range clamps a value that is out of it.
int ReadClamped(const TIniFile &ini, const QString &section, const char *key, int def, int lo, int hi)
{
    // Unlike ReadRanged this keeps the nearest limit: for CoverQuality (10 to 100) a stored 5
    // gives 10 and 120 gives 100.
    return std::clamp(ini.ReadInteger(section, QLatin1String(key), def), lo, hi);
}

// Def is taken as UTF-8, while the key must be plain Latin-1.
QString Str(const TIniFile &ini, const QString &section, const char *key, const char *def)
{
    return ini.ReadString(section, QLatin1String(key), QString::fromUtf8(def));
}

// Reads genre numbers parted by commas and keeps the order of their first appearance. Items that
// are no number, are out of range or repeat are dropped: "3, 3,x,5," gives 3 and 5. The empty item
// after the last comma, which the writer leaves there, falls out in the same way.
QList<int> ParseHiddenGenres(const QString &text)
{
    QList<int> out;
    bool seen[kGenreCount] = {};
    for (QStringView item : QStringView(text).split(QLatin1Char(','))) {
        bool ok = false;
        const int n = item.trimmed().toInt(&ok);
        // The range test must come before seen[n], which has room for kGenreCount entries only.
        if (ok && n >= 0 && n < kGenreCount && !seen[n]) {
            seen[n] = true;
            out.append(n);
        }
    }
    return out;
}

} // namespace

// Takes each plain value from its key, or its default when the key is missing, so an empty ini
// yields a usable set of defaults. The secrets are not read here: ReadSecrets does that. A key
// added here needs its counterpart in WriteSettingsValues with the same offset or encoding, or the
// value shifts with each save and load.
void ReadSettingsValues(const TIniFile &ini, TSettings &shared, TMainSettings &main)
{
    // [Settings], variables.
    main.LanguageName = Str(ini, S, "Language", "English");
    shared.DarkMode = ini.ReadBool(S, QStringLiteral("DarkTheme"), false);
    main.Recurse = ini.ReadBool(S, QStringLiteral("Recurse"), true);
    main.Grouping = ini.ReadInteger(S, QStringLiteral("Grouping"), 1);
    main.GroupingPattern = Str(ini, S, "GroupingPattern", "");
    main.ShowTransformation = ini.ReadBool(S, QStringLiteral("ShowTransformation"), false);
    main.ShowFilters = ini.ReadBool(S, QStringLiteral("ShowFilters"), false);
    main.LastFolderAutoopen = ini.ReadBool(S, QStringLiteral("LastFolderAutoopen"), false);
    main.CheckUpdates = ini.ReadBool(S, QStringLiteral("CheckUpdates"), true);
    // A text of blanks only is trimmed to nothing and then takes the default, just as an empty one
    // does.
    main.UpdateSite = Str(ini, S, "UpdateSite", DefaultUpdateSite).trimmed();
    if (main.UpdateSite.isEmpty()) {
        main.UpdateSite = QString::fromLatin1(DefaultUpdateSite);
    }
    shared.KeepDate = ini.ReadBool(S, QStringLiteral("KeepDate"), false);
    main.NatSorting = ini.ReadBool(S, QStringLiteral("NatSorting"), true);
    main.SelectNextFile = ini.ReadBool(S, QStringLiteral("SelectNextFile"), true);
    shared.UpdateID3 = ini.ReadBool(S, QStringLiteral("UpdateID3"), true);
    // Read as a number, not as a flag: whatever is above 0 means on, while 0 and negative numbers
    // mean off.
    shared.ID3v2Unicode = ini.ReadInteger(S, QStringLiteral("ID3v2_unicode"), 1) > 0;
    shared.ReduceFlacPadding = ini.ReadBool(S, QStringLiteral("ReduceFlacPadding"), false);
    // The writer knows versions 3 and 4 only.
    shared.ID3v2Version = ReadRanged(ini, S, "ID3v2Version", 3, 3, 4);
    main.FilelistAutosize = ini.ReadBool(S, QStringLiteral("FilelistAutosize"), false);
    // Stored as the index plus 1; values the program never writes give the default.
    shared.SetTagReadMode(uint8_t(ReadRanged(ini, S, "tag_rd", 2, 1, 3) - 1));
    shared.TrackFormat = Str(ini, S, "TrackFormat", kDefaultTrackFormat);
    // The default passed to Str stands in for a missing key; this test covers a key that is there
    // but holds nothing.
    if (shared.TrackFormat.isEmpty()) {
        shared.TrackFormat = QString::fromLatin1(kDefaultTrackFormat);
    }
    shared.DiscFormat = Str(ini, S, "DiscFormat", kDefaultDiscFormat);
    if (shared.DiscFormat.isEmpty()) {
        shared.DiscFormat = QString::fromLatin1(kDefaultDiscFormat);
    }
    shared.SetVorbisBand(Str(ini, S, "VorbisBand", "ALBUMARTIST"));
    shared.SetVorbisRemixed(Str(ini, S, "VorbisRemixed", "REMIXEDBY"));
    // Read into StartFolder but written from WorkPath, so the folder in use at the save is where
    // the next run starts. The home folder gets a slash at its end when the key is missing.
    shared.StartFolder = ini.ReadString(S, QStringLiteral("LastFolder"), QDir::homePath() + QLatin1Char('/'));
    shared.CoverMode = ReadRanged(ini, S, "CoverMode", 0, 0, 7);
    // Linux has no system code page: the user's choice, else the locale's.
    shared.AnsiCodePage = AnsiCodePageOrDefault(ini.ReadInteger(S, QStringLiteral("AnsiCodePage"), 0),
                                                LocaleAnsiCodePage(QLocale::system()));
    shared.CoverFile = Str(ini, S, "CoverFile", "");
    main.CoverPath = Str(ini, S, "CoverPath", "");
    // Clamped rather than reset: a stored 150 plays at 100, not at the default of 80.
    main.PlaybackVolume = ReadClamped(ini, S, "PlaybackVolume", 80, 0, 100);
    main.PlaybackLoop = ini.ReadBool(S, QStringLiteral("PlaybackLoop"), true);
    main.AutonumResetGroup = ini.ReadBool(S, QStringLiteral("AutonumResetGroup"), true);
    main.AutonumSaveTotal = ini.ReadBool(S, QStringLiteral("AutonumSaveTotal"), true);
    // Stored as the mode less 1.
    main.ListSort =
        ReadRanged(ini, S, "ListSort", 2, std::numeric_limits<int>::min() + 1, std::numeric_limits<int>::max() - 1) + 1;
    main.ListSortOrder = ini.ReadInteger(S, QStringLiteral("ListSortOrder"), 1);
    main.ListSortPattern = Str(ini, S, "ListSortPattern", "");
    // The default comes from a freshly made TMainSettings, so it is kept in one place only.
    main.EditorExtFields = ini.ReadString(S, QStringLiteral("EditorExtFields"), TMainSettings().EditorExtFields);
    // wd_x holds the top edge and wd_y the left one: files of other copies say so.
    // Values no screen has are damaged ones.
    constexpr int far = 1 << 20;
    // The limit is 1048576 either way. Positions may be negative, as a screen can lie left of or
    // above the main one; the sizes below start at 0.
    const int top = ReadRanged(ini, S, "wd_x", 0, -far, far);
    const int left = ReadRanged(ini, S, "wd_y", 0, -far, far);
    const int width = ReadRanged(ini, S, "wd_w", DesignedWindowWidth, 0, far);
    const int height = ReadRanged(ini, S, "wd_h", DesignedWindowHeight, 0, far);
    shared.MainBounds = QRect(left, top, width, height);
    shared.StartMaximized = ini.ReadBool(S, QStringLiteral("wd_max"), false);
    main.ActiveModule = ini.ReadInteger(S, QStringLiteral("LastModule"), 1);
    main.FolderNameMask = Str(ini, S, "FolderNameMask", "(%year%) %album% - %artist%");
    main.QuickFormatMask = Str(ini, S, "QuickFormatMask", "$caps2(%artist%)");
    main.QuickFormatField = Str(ini, S, "QuickFormatField", "ARTIST");
    main.PlaylistName = Str(ini, S, "PlaylistName", "play");
    main.LyricsName = Str(ini, S, "LyricsName", "%filename%.txt");
    main.NoSound = ini.ReadBool(S, QStringLiteral("NoSound"), false);
    main.NativeFrame = ini.ReadBool(S, QStringLiteral("NativeFrame"), false);

    // [Settings], control states.
    main.AutorenameSupport = ini.ReadBool(S, QStringLiteral("AutorenameSupport"), true);
    main.ExistTags = ReadRanged(ini, S, "ExistTags", 1, 0, 1);
    main.RenameSupportExt = Str(ini, S, "RenameSupportExt", "*.cdg");
    main.CoverName = Str(ini, S, "CoverName", "cover");
    shared.CoverHeight = ReadRanged(ini, S, "CoverHeight", 600, 1, 65535);
    shared.CoverWidth = ReadRanged(ini, S, "CoverWidth", 600, 1, 65535);
    shared.CoverQuality = ReadClamped(ini, S, "CoverQuality", 70, 10, 100);
    main.RestructMode = ini.ReadBool(S, QStringLiteral("RestructMode"), false);
    main.RestructMoveAll = ini.ReadBool(S, QStringLiteral("RestructMoveAll"), false);
    main.RestructDelEmpty = ini.ReadBool(S, QStringLiteral("RestructDelEmpty"), false);
    main.RestructType = ReadRanged(ini, S, "RestructType", 0, 0, 1);
    main.RestructRootFolder = Str(ini, S, "RestructRootFolder", "");
    main.RenameMask = Str(ini, S, "RenameMask", "%artist% - %title%");
    main.FilenameMask = Str(ini, S, "FilenameMask", "%artist% - %title%");
    main.TextFileFormat = Str(ini, S, "TextFileFormat", "%track%;%artist%;%album%;%title%");
    main.TagMixerSource = Str(ini, S, "TagMixerSource", "%artist%~%title%");
    main.TagMixerFormat = Str(ini, S, "TagMixerFormat", "%title%~%artist%");
    main.RightPanelWidth = ini.ReadInteger(S, QStringLiteral("wd_splitter1"), 350);
    main.ScriptPanelHeight = ini.ReadInteger(S, QStringLiteral("wd_splitter2"), 70);
    main.ListColumns = Str(ini, S, "listColumns", DefaultListColumns);
    main.EditorGroups = Str(ini, S, "editorGroups", "11111");

    // [Generator]
    main.GeneratorMode = ini.ReadInteger(G, QStringLiteral("Action"), 0);

    // [Freedb]
    main.DiscogsPlace = Str(ini, F, "Discogs_place", "");
    shared.DiscogsMoveThe = ini.ReadBool(F, QStringLiteral("Discogs_MoveThe"), true);
    shared.DiscogsAddFeat = ini.ReadBool(F, QStringLiteral("Discogs_AddFeat"), true);
    shared.DiscogsVinyl = ini.ReadBool(F, QStringLiteral("Discogs_Vinyl"), false);
    shared.WebFullDate = ini.ReadBool(F, QStringLiteral("FullDate"), false);
    shared.WebSaveTag = ini.ReadBool(F, QStringLiteral("SaveTag"), true);
    shared.WebSaveCover = ini.ReadBool(F, QStringLiteral("SaveCover"), true);
    shared.WebSaveFile = ini.ReadBool(F, QStringLiteral("SaveFile"), false);
    shared.ImportExcludedFields = Str(ini, F, "ExcludedFields", "");
    main.CddbServer = Str(ini, F, "Server", DefaultCddbServer);
    main.MusicBrainzServer = Str(ini, F, "MBServer", DefaultMusicBrainzServer);
    main.CddbMail = Str(ini, F, "Mail", DefaultCddbMail);
    main.ProxyType = ReadRanged(ini, F, "UseProxy", 0, 0, 4);
    main.ProxyHost = Str(ini, F, "Proxy", "");
    main.ProxyPort = Str(ini, F, "ProxyPort", "");
    main.ProxyUser = Str(ini, F, "ProxyUser", "");
    // The two sides are treated differently: a number above 2 becomes 2, a negative one goes back
    // to the default 1, and 0 to 2 stay.
    main.LookupService = ini.ReadInteger(F, QStringLiteral("CService"), 1);
    if (main.LookupService > 2) {
        main.LookupService = 2;
    } else if (main.LookupService < 0) {
        main.LookupService = 1;
    }
    main.RequestPattern = Str(ini, F, "RequestPattern", "%foldername%");
    main.UsePattern = ini.ReadBool(F, QStringLiteral("UsePattern"), false);

    // Histories.
    for (const HistorySection &h : kHistories) {
        main.*h.list = ini.ReadList(QLatin1String(h.section));
    }
    // The list is never left empty after a read: without stored paths it holds one empty item.
    if (main.PathHistory.isEmpty()) {
        main.PathHistory.append(QString());
    }
    main.FolderTemplates = ini.ReadList(QStringLiteral("UserTemplatesFolder"));
    // Entries are appended below, so what the list held before must go first, or a second read
    // would double it.
    main.FilterHistory.clear();
    // Only the values count; the key names are not looked at.
    for (const auto &[key, value] : ini.Entries(QStringLiteral("Filters"))) {
        main.FilterHistory.append(value);
    }

    // [UserGenres]
    main.UserGenres = ini.ReadList(QStringLiteral("UserGenres"));
    // The hidden numbers share the section with the user's own genres, under a key of their own.
    main.HiddenGenres = ParseHiddenGenres(Str(ini, QStringLiteral("UserGenres"), "HiddenGenres", ""));

    // [Columns]: every key in file order, whatever its name.
    main.UserColumns.clear();
    for (const auto &[key, value] : ini.Entries(QStringLiteral("Columns"))) {
        // Columns beyond MaxUserColumns are not taken over, and since a save clears the section,
        // they are gone from the file after it.
        if (main.UserColumns.size() >= MaxUserColumns) {
            break;
        }
        main.UserColumns.append(value);
    }

    // [Export]
    main.ExportFormat = Str(ini, QStringLiteral("Export"), "Format", "html - simple");
    // A format that was merely read is not a choice: while this stays false, a save leaves the
    // Export key as the file has it.
    main.ExportFormatChosen = false;
}

// Writes over what Ini already holds, so a key that is not mentioned here stays in the file as
// found, apart from the sections cleared below. The secrets are left to WriteSecrets. Offsets must
// undo those of ReadSettingsValues.
void WriteSettingsValues(TIniFile &ini, const TSettings &shared, const TMainSettings &main)
{
    // These three take the key as a Latin-1 literal and fix the type written, which keeps the long
    // list below to one line for each key.
    auto str = [&](const QString &section, const char *key, const QString &v) {
        ini.WriteString(section, QLatin1String(key), v);
    };
    auto num = [&](const QString &section, const char *key, int v) {
        ini.WriteInteger(section, QLatin1String(key), v);
    };
    auto flag = [&](const QString &section, const char *key, bool v) { ini.WriteBool(section, QLatin1String(key), v); };

    str(S, "Language", main.LanguageName);
    flag(S, "DarkTheme", shared.DarkMode);
    flag(S, "Recurse", main.Recurse);
    num(S, "Grouping", main.Grouping);
    str(S, "GroupingPattern", main.GroupingPattern);
    flag(S, "ShowTransformation", main.ShowTransformation);
    flag(S, "ShowFilters", main.ShowFilters);
    flag(S, "LastFolderAutoopen", main.LastFolderAutoopen);
    flag(S, "CheckUpdates", main.CheckUpdates);
    str(S, "UpdateSite", main.UpdateSite);
    flag(S, "KeepDate", shared.KeepDate);
    flag(S, "NatSorting", main.NatSorting);
    flag(S, "SelectNextFile", main.SelectNextFile);
    flag(S, "UpdateID3", shared.UpdateID3);
    flag(S, "ID3v2_unicode", shared.ID3v2Unicode);
    flag(S, "ReduceFlacPadding", shared.ReduceFlacPadding);
    num(S, "ID3v2Version", shared.ID3v2Version);
    flag(S, "FilelistAutosize", main.FilelistAutosize);
    // The reader takes 1 off again: index 1 is stored as 2, and the stored range 1 to 3 stands for
    // the indexes 0 to 2.
    num(S, "tag_rd", shared.TagReadMode() + 1);
    num(S, "tag_wr", shared.TagWriteMode);
    str(S, "TrackFormat", shared.TrackFormat);
    str(S, "DiscFormat", shared.DiscFormat);
    str(S, "VorbisBand", shared.VorbisBand());
    str(S, "VorbisRemixed", shared.VorbisRemixed());
    // The present working folder, not StartFolder, is stored: the next read delivers it as
    // StartFolder.
    str(S, "LastFolder", shared.WorkPath);
    num(S, "CoverMode", shared.CoverMode);
    num(S, "AnsiCodePage", shared.AnsiCodePage);
    str(S, "CoverFile", shared.CoverFile);
    str(S, "CoverPath", main.CoverPath);
    num(S, "PlaybackVolume", main.PlaybackVolume);
    flag(S, "PlaybackLoop", main.PlaybackLoop);
    flag(S, "AutonumResetGroup", main.AutonumResetGroup);
    flag(S, "AutonumSaveTotal", main.AutonumSaveTotal);
    // Undoes the 1 added by the reader: the stored default 2 means mode 3. The reader leaves out
    // both ends of the int range, so neither its addition nor this subtraction can overflow for a
    // value that was read.
    num(S, "ListSort", main.ListSort - 1);
    num(S, "ListSortOrder", main.ListSortOrder);
    str(S, "ListSortPattern", main.ListSortPattern);
    str(S, "EditorExtFields", main.EditorExtFields);
    // The top edge goes under wd_x and the left one under wd_y, crossed just as the reader
    // expects. Straightening only one side would swap the window's position at each start.
    num(S, "wd_x", shared.MainBounds.top());
    num(S, "wd_y", shared.MainBounds.left());
    num(S, "wd_w", shared.MainBounds.width());
    num(S, "wd_h", shared.MainBounds.height());
    flag(S, "wd_max", shared.StartMaximized);
    num(S, "LastModule", main.ActiveModule);
    str(S, "FolderNameMask", main.FolderNameMask);
    str(S, "QuickFormatMask", main.QuickFormatMask);
    str(S, "QuickFormatField", main.QuickFormatField);
    str(S, "PlaylistName", main.PlaylistName);
    str(S, "LyricsName", main.LyricsName);
    flag(S, "NativeFrame", main.NativeFrame);

    flag(S, "AutorenameSupport", main.AutorenameSupport);
    num(S, "ExistTags", main.ExistTags);
    str(S, "RenameSupportExt", main.RenameSupportExt);
    str(S, "CoverName", main.CoverName);
    num(S, "CoverHeight", shared.CoverHeight);
    num(S, "CoverWidth", shared.CoverWidth);
    num(S, "CoverQuality", shared.CoverQuality);
    flag(S, "RestructMode", main.RestructMode);
    flag(S, "RestructMoveAll", main.RestructMoveAll);
    flag(S, "RestructDelEmpty", main.RestructDelEmpty);
    num(S, "RestructType", main.RestructType);
    str(S, "RestructRootFolder", main.RestructRootFolder);
    str(S, "RenameMask", main.RenameMask);
    str(S, "FilenameMask", main.FilenameMask);
    str(S, "TextFileFormat", main.TextFileFormat);
    str(S, "TagMixerSource", main.TagMixerSource);
    str(S, "TagMixerFormat", main.TagMixerFormat);
    num(S, "wd_splitter1", main.RightPanelWidth);
    num(S, "wd_splitter2", main.ScriptPanelHeight);
    str(S, "ListColumns", main.ListColumns);
    str(S, "EditorGroups", main.EditorGroups);

    // The same section also holds the list of GeneratorHistory, written further down.
    num(G, "Action", main.GeneratorMode);

    flag(F, "Discogs_MoveThe", shared.DiscogsMoveThe);
    flag(F, "Discogs_AddFeat", shared.DiscogsAddFeat);
    flag(F, "Discogs_Vinyl", shared.DiscogsVinyl);
    flag(F, "FullDate", shared.WebFullDate);
    str(F, "Discogs_place", main.DiscogsPlace);
    flag(F, "SaveTag", shared.WebSaveTag);
    flag(F, "SaveCover", shared.WebSaveCover);
    flag(F, "SaveFile", shared.WebSaveFile);
    str(F, "ExcludedFields", shared.ImportExcludedFields);
    str(F, "Server", main.CddbServer);
    str(F, "MBServer", main.MusicBrainzServer);
    str(F, "Mail", main.CddbMail);
    num(F, "UseProxy", main.ProxyType);
    str(F, "Proxy", main.ProxyHost);
    str(F, "ProxyPort", main.ProxyPort);
    str(F, "ProxyUser", main.ProxyUser);
    num(F, "CService", main.LookupService);
    str(F, "RequestPattern", main.RequestPattern);
    flag(F, "UsePattern", main.UsePattern);

    // Without a choice in this session the key is not touched, so a default that was only read
    // does not become a stored setting.
    if (main.ExportFormatChosen) {
        ini.WriteString(QStringLiteral("Export"), QStringLiteral("Format"), main.ExportFormat);
    }

    for (const HistorySection &h : kHistories) {
        // The cap is applied to the text written only; the list in memory keeps its length until
        // the next read.
        ini.WriteList(QLatin1String(h.section), main.*h.list, HistoryCap);
    }
    ini.WriteList(QStringLiteral("UserTemplatesFolder"), main.FolderTemplates);

    const QString genres = QStringLiteral("UserGenres");
    // The count goes with keys numbered from 0: three genres give Lines=3 and Line0 to Line2.
    ini.WriteInteger(genres, QStringLiteral("Lines"), int(main.UserGenres.size()));
    for (int i = 0; i < main.UserGenres.size(); ++i) {
        ini.WriteString(genres, QStringLiteral("Line%1").arg(i), main.UserGenres[i]);
    }
    QString hidden;
    for (int n : main.HiddenGenres) {
        // Each number is followed by a comma, the last one too: 3 and 5 give "3,5,".
        // ParseHiddenGenres skips the empty item this leaves.
        hidden += QString::number(n) + QLatin1Char(',');
    }
    ini.WriteString(genres, QStringLiteral("HiddenGenres"), hidden);

    // A user column's key is "Line" and its file-list index less 33.
    const QString columns = QStringLiteral("Columns");
    // The reader takes every key of this section, so without the clearing a removed column would
    // come back from its old line.
    ini.ClearSection(columns);
    for (int i = 0; i < main.UserColumns.size(); ++i) {
        ini.WriteString(columns, QStringLiteral("Line%1").arg(BuiltInListColumns + i - 33), main.UserColumns[i]);
    }
    const QString filters = QStringLiteral("Filters");
    // Cleared for the same reason as the columns: the reader takes all entries, and a shorter list
    // would otherwise keep the old tail.
    ini.ClearSection(filters);
    for (int i = 0; i < main.FilterHistory.size(); ++i) {
        ini.WriteString(filters, QStringLiteral("Line%1").arg(i), main.FilterHistory[i]);
    }
}

// --- Secrets -----------------------------------------------------------------

namespace {

// Indexed by the number of a SecretKey, as is kOlderKeys below, so the order of both tables must
// follow that enumeration. A null in the second table means that the secret has no older key.
const char *const kSecretKeys[SecretKeyCount] = {"ProxyPass", "DO_key", "DO_sec", "Discogs_ConsumerKey",
                                                 "Discogs_ConsumerSecret"};
// The keys the consumer credentials had in files of earlier builds; their
// keyring entries keep these names.
const char *const kOlderKeys[SecretKeyCount] = {nullptr, nullptr, nullptr, "DO_consumer_key", "DO_consumer_secret"};

// The keyring entry of a secret: its key and the marker's id, so that two
// settings files (two portable copies) never share an entry by accident.
QString EntryName(SecretKey key, const QString &id)
{
    // The older name wins even for an entry made now, so the entry's name does not depend on which
    // ini key held the marker. That is why WriteSecrets can move a marker to the present key
    // without touching the keyring.
    const char *name = kOlderKeys[int(key)] != nullptr ? kOlderKeys[int(key)] : SecretKeyName(key);
    return QLatin1String(name) + QLatin1Char(' ') + id;
}

// Gives 64 random bits as exactly 16 hexadecimal digits, filled up with zeros on the left: 255
// becomes 00000000000000ff. The digits and letters used are ones that KeyringMarkerId accepts.
QString NewMarkerId()
{
    const quint64 n = QRandomGenerator::system()->generate64();
    return QString::number(n, 16).rightJustified(16, QLatin1Char('0'));
}

// The older unprotected forms: the Discogs token was Base64 of one byte per
// character; the rest were plain text.
QString DecodeOlderForm(SecretKey key, const QString &raw)
{
    if (key != SecretKey::DiscogsTokenKey && key != SecretKey::DiscogsTokenSecret) {
        return raw;
    }
    for (QChar c : raw) {
        // Base64 is pure ASCII, so a text with another character cannot be the encoded form and is
        // returned as it stands. The test also keeps toLatin1 below from losing characters.
        if (c.unicode() >= 0x80) {
            return raw;
        }
    }
    // Decoding is strict: one wrong character gives the raw text back instead of a partly decoded
    // one. For example "YWJj" becomes "abc", while "a-b" stays as it is.
    const auto decoded = QByteArray::fromBase64Encoding(raw.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? QString::fromLatin1(*decoded) : raw;
}

} // namespace

const char *SecretKeyName(SecretKey key)
{
    return kSecretKeys[int(key)];
}

// Maps a key to its member, so that the loops over the secrets can read and set them alike. The
// result refers into Main and is valid only as long as Main is.
QString &SecretValue(TMainSettings &main, SecretKey key)
{
    switch (key) {
    case SecretKey::ProxyPass:
        return main.ProxyPass;
    case SecretKey::DiscogsTokenKey:
        return main.DiscogsTokenKey;
    case SecretKey::DiscogsTokenSecret:
        return main.DiscogsTokenSecret;
    case SecretKey::DiscogsConsumerKey:
        return main.DiscogsConsumerKey;
    case SecretKey::DiscogsConsumerSecret:
        // The last key leaves the switch for the return below it, so that every path returns a
        // reference.
        break;
    }
    return main.DiscogsConsumerSecret;
}

const QString &SecretValue(const TMainSettings &main, SecretKey key)
{
    // The other overload only picks a member and changes nothing, and the result is const again,
    // so dropping const here does not let a caller write to Main.
    return SecretValue(const_cast<TMainSettings &>(main), key);
}

// Returns the id inside a marker, or an empty text when Value is none, which callers take as a
// secret in clear form. "{keyring:ab12}" has 14 characters: less the 9 of the prefix and the
// closing brace, 4 remain, "ab12". An empty id, as in "{keyring:}", counts as no marker too.
QString KeyringMarkerId(const QString &value)
{
    static const QLatin1String prefix("{keyring:");
    if (!value.startsWith(prefix) || !value.endsWith(QLatin1Char('}'))) {
        return QString();
    }
    const QString id = value.mid(prefix.size(), value.size() - prefix.size() - 1);
    for (QChar c : id) {
        // Only ASCII letters and digits pass; the second test shuts out letters of other scripts,
        // which isLetterOrNumber accepts.
        if (!c.isLetterOrNumber() || c.unicode() >= 0x80) {
            return QString();
        }
    }
    return id;
}

QString KeyringMarker(const QString &id)
{
    return QStringLiteral("{keyring:") + id + QLatin1Char('}');
}

// Store may be null: markers then read as empty secrets, and a secret changed to a new text is
// reported as not stored.
TSettingsFile::TSettingsFile(const QString &path, SecretStore *store) : path_(path), store_(store) {}

// A missing file is not read-only, as a save may create it. Only the owner's write bit counts
// here, not whether this user could write.
bool TSettingsFile::IsReadOnly(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.permission(QFileDevice::WriteOwner);
}

// Without a readable file both structures stay untouched, so the caller's values remain in force.
// The status is also kept in loadStatus_, from which NoticeKey tells whether the file could be
// read.
TSettingsFile::LoadStatus TSettingsFile::Load(TSettings &shared, TMainSettings &main)
{
    TIniFile ini;
    switch (ini.Load(path_)) {
    case TIniFile::LoadResult::Missing:
        return loadStatus_ = LoadStatus::NoFile;
    case TIniFile::LoadResult::Unreadable:
        return loadStatus_ = LoadStatus::Unreadable;
    case TIniFile::LoadResult::Loaded:
        break;
    }
    ReadSettingsValues(ini, shared, main);
    ReadSecrets(ini, main);
    return loadStatus_ = LoadStatus::Loaded;
}

// Gives the text key of the notice to show, or an empty text when a save should work. An
// unreadable file comes first, because Save refuses to write over it.
QString TSettingsFile::NoticeKey() const
{
    if (loadStatus_ == LoadStatus::Unreadable) {
        return QLatin1String(SettingsNotReadTextKey);
    }
    // A save writes a new file beside the old one and renames it over it:
    // the folder must take a new file (the first existing one up the path,
    // when the save is to create it), and an existing file be writable.
    const QFileInfo file(path_);
    QString folder = file.absolutePath();
    // Climbs to the nearest folder that exists: with /a there and /a/b/c missing, /a is tested. A
    // path that is its own parent is the root, where the climb ends.
    while (!QFileInfo::exists(folder)) {
        const QString up = QFileInfo(folder).absolutePath();
        if (up == folder) {
            break;
        }
        folder = up;
    }
    // Making an entry in a folder takes both the write and the search right, hence the two flags.
    const bool folderWritable = QFileInfo(folder).isDir() &&
                                ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
    // The rename itself does not need a writable target, so the file is tested on its own: Save
    // respects a read-only mark as well.
    const bool fileWritable = !file.exists() || (!IsReadOnly(path_) &&
                                                 ::access(QFile::encodeName(path_).constData(), W_OK) == 0);
    return folderWritable && fileWritable ? QString() : QLatin1String(SettingsNotSavedTextKey);
}

void TSettingsFile::ReadSecrets(const TIniFile &ini, TMainSettings &main)
{
    for (int i = 0; i < SecretKeyCount; ++i) {
        const auto key = SecretKey(i);
        QString raw = ini.ReadString(F, QLatin1String(SecretKeyName(key)), QString());
        // The older key is looked at only when the present one is missing or empty, so a present
        // value has precedence.
        if (raw.isEmpty() && kOlderKeys[i] != nullptr) {
            raw = ini.ReadString(F, QLatin1String(kOlderKeys[i]), QString());
        }
        QString value;
        const QString id = KeyringMarkerId(raw);
        if (!id.isEmpty()) {
            if (store_ != nullptr && store_->Read(EntryName(key, id), value) != SecretStore::Result::Ok) {
                // Nothing that a failed read may have left in Value can pass as the secret: it is
                // empty then.
                value.clear();
            }
        } else {
            value = DecodeOlderForm(key, raw);
        }
        SecretValue(main, key) = value;
        // After a failed keyring read this is empty, just like the member. WriteSecrets then sees
        // no change and leaves the marker in the file for a session in which the keyring answers.
        loadedSecrets_[i] = value;
    }
}

// Brings each secret's key in Ini up to date, in this order: move an older key, then keep, clear
// or store the value. NotStored receives the key names of the secrets that could not go into the
// keyring.
void TSettingsFile::WriteSecrets(TIniFile &ini, const TMainSettings &main, QStringList &notStored)
{
    for (int i = 0; i < SecretKeyCount; ++i) {
        const auto key = SecretKey(i);
        const QString name = QLatin1String(SecretKeyName(key));
        // Asked anew for each secret, since a time-out on one may make the store unavailable for
        // those after it.
        const bool available = store_ != nullptr && store_->Available();
        if (kOlderKeys[i] != nullptr && available) {
            // A value under the key of earlier builds moves to the present
            // key, as it stands (a marker keeps its keyring entry); without
            // a keyring the file stays as found.
            const QString older = QLatin1String(kOlderKeys[i]);
            const QString was = ini.ReadString(F, older, QString());
            if (ini.ValueExists(F, older)) {
                // An empty present key takes over the older text. If both hold something, the
                // present one stays, and the keyring entry named by the older marker is removed,
                // because its marker goes away with the key.
                if (ini.ReadString(F, name, QString()).isEmpty()) {
                    ini.WriteString(F, name, was);
                } else if (const QString oldId = KeyringMarkerId(was); !oldId.isEmpty()) {
                    store_->Remove(EntryName(key, oldId));
                }
                ini.DeleteKey(F, older);
            }
        }
        // Read only after the move above, so that a value just taken from the older key is seen
        // here.
        const QString present = ini.ReadString(F, name, QString());
        const QString id = KeyringMarkerId(present);
        const QString &value = SecretValue(main, key);
        const bool changed = value != loadedSecrets_[i];

        if (!changed) {
            // An older clear form moves into the keyring when one answers;
            // otherwise what the file holds stays as found.
            if (id.isEmpty() && !present.isEmpty() && available) {
                const QString newId = NewMarkerId();
                // The file's text is decoded first, so the keyring gets the secret itself. The
                // marker replaces the clear text only after the write succeeded; if it fails, the
                // text stays and the next save tries again.
                if (store_->Write(EntryName(key, newId), DecodeOlderForm(key, present)) == SecretStore::Result::Ok) {
                    ini.WriteString(F, name, KeyringMarker(newId));
                }
            }
            continue;
        }
        if (value.isEmpty()) {
            // Clearing a secret reveals nothing.
            ini.WriteString(F, name, QString());
            if (!id.isEmpty() && available) {
                store_->Remove(EntryName(key, id));
            }
            continue;
        }
        // A known id is used again, so the new secret replaces the old one in the same entry and
        // no unused entry is left behind.
        const QString useId = id.isEmpty() ? NewMarkerId() : id;
        if (available && store_->Write(EntryName(key, useId), value) == SecretStore::Result::Ok) {
            ini.WriteString(F, name, KeyringMarker(useId));
        } else {
            // The secret is not written to the file in clear form: the key keeps what it held, and
            // the new value lives on in memory only.
            notStored.append(name);
        }
    }
}

// The file is parsed again rather than kept from Load, so keys that others added meanwhile
// survive. A missing file is no obstacle: the values then go into an empty ini. Both refusals come
// before WriteSecrets, so a file that cannot be saved leaves the keyring unchanged.
TSettingsFile::SaveResult TSettingsFile::Save(const TSettings &shared, const TMainSettings &main)
{
    SaveResult result;
    TIniFile ini;
    if (ini.Load(path_) == TIniFile::LoadResult::Unreadable) {
        result.status = SaveStatus::Unreadable;
        return result;
    }
    // Replacing a file by a rename needs rights on the folder only, so without this test a
    // read-only file would be overwritten.
    if (IsReadOnly(path_)) {
        result.status = SaveStatus::ReadOnly;
        return result;
    }
    WriteSettingsValues(ini, shared, main);
    WriteSecrets(ini, main, result.secretsNotStored);
    // The folder may have gone while the program ran.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    if (!ini.SaveTo(path_, &result.error)) {
        result.status = SaveStatus::Failed;
    }
    return result;
}

// Returns true at most once for each object, when no keyring is at hand. While one is available it
// returns false without using up the notice, which can therefore still come if the keyring stops
// answering later.
bool TSettingsFile::TakeSessionOnlyNotice()
{
    if (noticeGiven_ || (store_ != nullptr && store_->Available())) {
        return false;
    }
    noticeGiven_ = true;
    return true;
}
