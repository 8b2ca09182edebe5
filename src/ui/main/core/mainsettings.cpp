/*
 * Supplies the values a first start works with. SetBuiltInSettings replaces the window's settings
 * with a fresh TMainSettings, whose constructor takes its texts from the constants here, and then
 * sets the shared settings one by one. The shared code page comes from LocaleAnsiCodePage, while
 * AnsiCodePageOrDefault checks a number that was stored earlier.
 */
#include "ui/main/core/mainsettings.h"

#include "script/settings.h"

#include <QDir>
#include <QLocale>

#include <algorithm>

// An entry is width, position and shown flag: 187:11:0 is a hidden column 187 wide at position 11.
// The positions 1 to 34 each occur once, and the last entry ends in a comma too.
const char *const DefaultListColumns =
    "296:1:1,400:25:1,170:2:1,186:3:1,46:5:1,181:4:1,45:7:1,104:8:1,187:11:0,98:33:1,113:26:1,52:27:1,70:29:1,"
    "67:28:1,83:30:1,73:31:1,97:32:1,117:6:1,118:34:1,55:16:1,120:9:1,50:10:1,120:21:0,120:24:0,120:22:0,120:12:0,"
    "120:18:0,120:15:0,120:13:1,120:14:0,120:19:0,120:20:0,120:23:0,57:17:1,";
const char *const DefaultCddbServer = "http://gnudb.gnudb.org/~cddb/cddb.cgi";
const char *const DefaultCddbServerPort80 = "http://gnudb.gnudb.org:80/~cddb/cddb.cgi";
const char *const DefaultMusicBrainzServer = "musicbrainz.org";
const char *const DefaultCddbMail = "aurelo@localhost";
const char *const DefaultUpdateSite = "https://melodex.example.org";

TMainSettings::TMainSettings()
    : UpdateSite(QString::fromLatin1(DefaultUpdateSite)), ListColumns(QString::fromLatin1(DefaultListColumns)),
      CddbServer(QString::fromLatin1(DefaultCddbServerPort80)),
      MusicBrainzServer(QString::fromLatin1(DefaultMusicBrainzServer)), CddbMail(QString::fromLatin1(DefaultCddbMail))
{
}

int LocaleAnsiCodePage(const QLocale &locale)
{
    // The code page a Windows system of the language reads and writes
    // single-byte text in.
    switch (locale.language()) {
    case QLocale::Russian:
    case QLocale::Ukrainian:
    case QLocale::Belarusian:
    case QLocale::Bulgarian:
    case QLocale::Macedonian:
    case QLocale::Kazakh:
    case QLocale::Kyrgyz:
    case QLocale::Mongolian:
    case QLocale::Tatar:
    case QLocale::Bashkir:
    case QLocale::Tajik:
        return 1251;
    case QLocale::Serbian:
    case QLocale::Bosnian:
        // These languages are written in two alphabets, so the script decides: Serbian in Cyrillic
        // gives 1251, in Latin 1250.
        return locale.script() == QLocale::CyrillicScript ? 1251 : 1250;
    case QLocale::Polish:
    case QLocale::Czech:
    case QLocale::Slovak:
    case QLocale::Hungarian:
    case QLocale::Croatian:
    case QLocale::Slovenian:
    case QLocale::Romanian:
    case QLocale::Albanian:
        return 1250;
    case QLocale::Greek:
        return 1253;
    case QLocale::Turkish:
    case QLocale::Azerbaijani:
    case QLocale::Uzbek:
        return 1254;
    case QLocale::Hebrew:
        return 1255;
    case QLocale::Arabic:
    case QLocale::Persian:
    case QLocale::Urdu:
        return 1256;
    case QLocale::Estonian:
    case QLocale::Latvian:
    case QLocale::Lithuanian:
        return 1257;
    case QLocale::Vietnamese:
        return 1258;
    case QLocale::Thai:
        return 874;
    case QLocale::Japanese:
        return 932;
    case QLocale::Korean:
        return 949;
    case QLocale::Chinese:
        // Either sign of traditional writing is enough, the script or one of three territories:
        // zh_HK gives 950, zh_CN 936.
        return locale.script() == QLocale::TraditionalChineseScript || locale.territory() == QLocale::Taiwan ||
                       locale.territory() == QLocale::HongKong || locale.territory() == QLocale::Macao
                   ? 950
                   : 936;
    default:
        return 1252;
    }
}

// The fallback is returned unchecked, so the caller has to pass a listed page, such as the result
// of LocaleAnsiCodePage.
int AnsiCodePageOrDefault(int stored, int fallback)
{
    return std::find(kConversionCodePages.begin(), kConversionCodePages.end(), stored) != kConversionCodePages.end()
               ? stored
               : fallback;
}

void SetBuiltInSettings(TSettings &shared, TMainSettings &main)
{
    // Overwrites all members, histories and keyring secrets included, so this must run before such
    // values are filled in.
    main = TMainSettings();
    shared.AnsiCodePage = LocaleAnsiCodePage(QLocale::system());

    // The shared settings are not replaced as a whole: a member not set here keeps the value it
    // had, which is why texts are cleared explicitly.
    shared.DarkMode = false;
    shared.KeepDate = false;
    shared.UpdateID3 = true;
    shared.ID3v2Unicode = true;
    shared.ReduceFlacPadding = false;
    shared.ID3v2Version = 3;
    shared.SetTagReadMode(2);
    shared.TrackFormat = QString::fromLatin1(kDefaultTrackFormat);
    shared.DiscFormat = QString::fromLatin1(kDefaultDiscFormat);
    shared.SetVorbisBand(QStringLiteral("ALBUMARTIST"));
    shared.SetVorbisRemixed(QStringLiteral("REMIXEDBY"));
    // The home folder stands for the root of the system drive.
    shared.StartFolder = QDir::homePath() + QLatin1Char('/');
    shared.CoverMode = 0;
    shared.CoverFile.clear();
    shared.CoverWidth = 600;
    shared.CoverHeight = 600;
    shared.CoverQuality = 75;
    // Left, top, width and height; the size differs from DesignedWindowWidth and
    // DesignedWindowHeight, which stand in for missing keys of an existing file.
    shared.MainBounds = QRect(50, 50, 920, 620);
    shared.StartMaximized = false;
    shared.WebSaveTag = true;
    shared.WebSaveCover = true;
    shared.WebSaveFile = false;
    shared.WebFullDate = false;
    shared.DiscogsVinyl = false;
    shared.DiscogsAddFeat = true;
    shared.DiscogsMoveThe = true;
    shared.ImportExcludedFields.clear();
}
