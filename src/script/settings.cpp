/*
 * Builds the process-wide settings object and holds the fixed tables that go with it. The
 * constructor runs ResetToDefaults, which assigns the public fields directly and sends the three
 * tag-reader values through their locking setters. ReadOptions and WriteOptions then copy groups
 * of values into plain structs, so a read or a save works on its own snapshot while the settings
 * change. The reader values are guarded by readMutex_; the public fields have no lock of their
 * own.
 */
#include "script/settings.h"

#include <QDir>

// Several fields, TrackFormat and AppFormatSettings among them, get their built-in value here and
// not from an initialiser in the class.
TSettings::TSettings()
{
    ResetToDefaults();
}

TSettings::~TSettings() = default;

void TSettings::ResetToDefaults()
{
    DpiScale = 1.0;
    MainBounds = QRect();
    // This pointer owns nothing. It is nulled before ExpItems gives up its shared references, so
    // it cannot be left pointing at a level that goes with them.
    CurrentExportItem = nullptr;
    ActGroups.clear();
    ActItems.clear();
    ExpItems.clear();
    TrackFormat = QString::fromLatin1(kDefaultTrackFormat);
    DiscFormat = QString::fromLatin1(kDefaultDiscFormat);
    // Takes the system locale as it is at this moment.
    AppFormatSettings = QLocale::system();
    WorkPath.clear();
    CurrentFile.clear();
    LastPictureFile.clear();
    PlayingFile.clear();
    // The home folder stands for the root of the system drive.
    StartFolder = QDir::homePath() + QLatin1Char('/');
    ImportExcludedFields.clear();
    ProgressCounter = 0;
    TagWriteMode = 6;
    EditorPicture.Clean();
    ThemeColors = TThemeColors{};
    VistaOrLater = false;
    StartMaximized = false;
    WebSaveCover = true;
    WebSaveTag = true;
    WebSaveFile = false;
    FreedbCompilation = false;
    WebFullDate = false;
    DiscogsVinyl = false;
    DiscogsAddFeat = true;
    DiscogsMoveThe = true;
    DarkMode = false;
    LanguageStrings.clear();

    // The writer defaults from here to CoverQuality also stand as initialisers in TSettings and in
    // TWriteOptions; a changed default belongs in all three places.
    KeepDate = false;
    UpdateID3 = true;
    ID3v2Unicode = true;
    ID3v2Version = 3;
    ReduceFlacPadding = false;
    CoverMode = 0;
    CoverFile.clear();
    CoverWidth = 600;
    CoverHeight = 600;
    CoverQuality = 70;
    AnsiCodePage = 1252;

    // These setters lock readMutex_ themselves. The mutex is not recursive, so it must not be held
    // here.
    SetTagReadMode(1);
    SetVorbisBand(QStringLiteral("ALBUMARTIST"));
    SetVorbisRemixed(QStringLiteral("REMIXEDBY"));
}

// The plain fields are copied without a lock, which is why this belongs on the main thread. The
// finished struct holds values only and can be handed to a worker.
TWriteOptions TSettings::WriteOptions() const
{
    TWriteOptions o;
    o.KeepDate = KeepDate;
    o.UpdateID3 = UpdateID3;
    o.ID3v2Unicode = ID3v2Unicode;
    o.ID3v2Version = ID3v2Version;
    o.ReduceFlacPadding = ReduceFlacPadding;
    o.CoverMode = CoverMode;
    o.CoverFile = CoverFile;
    o.CoverWidth = CoverWidth;
    o.CoverHeight = CoverHeight;
    o.CoverQuality = CoverQuality;
    o.Read = ReadOptions();
    return o;
}

TReadOptions TSettings::ReadOptions() const
{
    std::lock_guard lock(readMutex_);
    TReadOptions o;
    // Relaxed order is enough because the mutex orders this load against the setters. The value is
    // atomic for TagReadMode(), which reads it without the mutex.
    o.TagReadMode = tagReadMode_.load(std::memory_order_relaxed);
    o.VorbisBand = vorbisBand_;
    o.VorbisRemixed = vorbisRemixed_;
    return o;
}

QString TSettings::VorbisBand() const
{
    // The copy is made while the lock is held; returning a reference would let the caller read the
    // string during a later SetVorbisBand.
    std::lock_guard lock(readMutex_);
    return vorbisBand_;
}

QString TSettings::VorbisRemixed() const
{
    std::lock_guard lock(readMutex_);
    return vorbisRemixed_;
}

void TSettings::SetTagReadMode(uint8_t mode)
{
    // An atomic store would do alone, but the lock keeps the mode from changing halfway through
    // the copies in ReadOptions.
    std::lock_guard lock(readMutex_);
    tagReadMode_.store(mode, std::memory_order_relaxed);
}

void TSettings::SetVorbisBand(const QString &key)
{
    std::lock_guard lock(readMutex_);
    vorbisBand_ = key;
}

void TSettings::SetVorbisRemixed(const QString &key)
{
    std::lock_guard lock(readMutex_);
    vorbisRemixed_ = key;
}

TSettings &Settings()
{
    // Built on the first call, with the language guarding against two threads building it at once.
    // Nothing that the constructor reaches may call Settings(), since re-entering this
    // initialisation is undefined.
    static TSettings settings;
    return settings;
}

// The size is repeated in the header's declaration. A count larger than the list would leave null
// pointers at the end.
const std::array<const char *, 71> StandardFieldNames{
    "ALBUM",          "ALBUMARTIST",     "ARTIST",         "TITLE",          "TRACK",
    "DISC",           "YEAR",            "GENRE",          "COMPOSER",       "REMIXEDBY",
    "CONTENTGROUP",   "CONDUCTOR",       "BPM",            "INITIALKEY",     "IGNORE",
    "CATALOGNUMBER",  "COMPILATION",     "COPYRIGHT",      "ENCODEDBY",      "ENCODERSETTINGS",
    "ENCODINGTIME",   "ISRC",            "LYRICIST",       "LYRICS",         "PUBLISHER",
    "SETSUBTITLE",    "SUBTITLE",        "TAGGINGTIME",    "TOTALDISCS",     "TOTALTRACKS",
    "COMMENT",        "FILEOWNER",       "INVOLVEDPEOPLE", "LANGUAGE",       "LENGTH",
    "MEDIATYPE",      "MUSICIANCREDITS", "ORIGALBUM",      "ORIGARTIST",     "ORIGFILENAME",
    "ORIGLYRICIST",   "ORIGYEAR",        "RADIOOWNER",     "RADIOSTATION",   "RELEASETIME",
    "RATING",         "ALBUMARTISTSORT", "ALBUMSORT",      "ARTISTSORT",     "COMPOSERSORT",
    "TITLESORT",      "WWW",             "WWWARTIST",      "WWWAUDIOFILE",   "WWWCOMMERCIAL",
    "WWWCOPYRIGHT",   "WWWPAYMENT",      "WWWPUBLISHER",   "WWWRADIO",       "WWWSOURCE",
    "PODCAST",        "PODCASTCATEGORY", "PODCASTDESC",    "PODCASTID",      "PODCASTKEYWORD",
    "PODCASTURL",     "TVEPISODE",       "TVEPISODENUM",   "TVNETWORK",      "TVSEASON",
    "TVSHOW"};

const std::array<const char *, 42> FunctionSignatures{
    "upper(x)",       "lower(x)",     "caps(x)",        "caps2(x)",          "if(x,a,b)",
    "if2(x1,x2,x3,...)", "left(x,n)", "right(x,n)",     "cut(x,n)",          "trim(x)",
    "padleft(x,n)",   "padright(x,n)", "len(x)",        "strpos(x,y)",       "substr(a,x,y)",
    "getpart(x,n)",   "insert(a,b,n)", "char(x)",       "ansi(x)",           "num(x,n)",
    "cutmix(x)",      "swapprefix(x)", "stripprefix(x)", "replace(x,from,to)", "equal(x,y)",
    "nequal(x,y)",    "and(x,y)",     "or(x,y)",        "not(x)",            "isnumber(x)",
    "greater(x,y)",   "longer(x,y)",  "in(x,y)",        "add(x,y)",          "sub(x,y)",
    "mul(x,y)",       "div(x,y)",     "mod(x,y)",       "min(x,y)",          "max(x,y)",
    "round(x)",       "name(field)"};

// The domain is what tells the rows apart: the .co.uk and .de rows share a picture host and differ
// in "02" and "03", while the .com and .ca rows share both host and "01".
const std::array<TOnlineStore, 7> kOnlineStores{{
    {QStringLiteral("amazon.com"), QStringLiteral("images.amazon.com"), QStringLiteral("01")},
    {QStringLiteral("amazon.co.uk"), QStringLiteral("images-eu.amazon.com"), QStringLiteral("02")},
    {QStringLiteral("amazon.de"), QStringLiteral("images-eu.amazon.com"), QStringLiteral("03")},
    {QStringLiteral("amazon.fr"), QStringLiteral("images-eu.amazon.com"), QStringLiteral("08")},
    {QStringLiteral("amazon.co.jp"), QStringLiteral("images-jp.amazon.com"), QStringLiteral("09")},
    {QStringLiteral("amazon.ca"), QStringLiteral("images.amazon.com"), QStringLiteral("01")},
    {QStringLiteral("amazon.it"), QStringLiteral("images-eu.amazon.com"), QStringLiteral("29")},
}};
