#pragma once

// Process-wide settings that the metadata library and the windows share.
// The main window gives them their built-in values at start-up (the
// constructor here), the settings file reads and writes them; everything is
// touched on the main thread only, except the three values the tag reader
// takes on the scan thread through ReadOptions().

#include "metadata/metadata.h"
#include "metadata/toolkit/codepage.h"
// The palette of the custom-drawn interface (plain data); the main window
// keeps ThemeColors below equal to the theme painter's.
#include "controls/themecolors.h"

#include <QHash>
#include <QLocale>
#include <QRect>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// One transformation script (rule group).
struct TActGrp {
    bool check = false;
    int8_t cc = 0; // case mode: 0 none, 1 lower, 2 upper, 3 words, 4 lines
    int pos = 0;
    int id = 0;
    QString alias;
    QString target;
    QString fmt;
};

// One replacement action of a script.
struct TActItem {
    bool cs = false;
    bool ww = false;
    bool re = false;
    int pos = 0;
    int idx = 0;
    QString str1;
    QString str2;
};

// One level of an export template; filled by the list export.
struct TExpItem;


// One online store used to build cover addresses.
struct TOnlineStore {
    QString domain;
    QString pictureHost;
    QString locale;
};

// What the tag reader needs, taken whole at the start of each read.
struct TReadOptions {
    uint8_t TagReadMode = 1;
    QString VorbisBand;
    QString VorbisRemixed;
};

// What the tag writer needs, taken whole at the start of each save: a save
// on a worker thread never reads the settings object.
struct TWriteOptions {
    bool KeepDate = false;
    bool UpdateID3 = true;
    bool ID3v2Unicode = true;
    int ID3v2Version = 3;
    bool ReduceFlacPadding = false;
    int CoverMode = 0;
    QString CoverFile;
    int CoverWidth = 600;
    int CoverHeight = 600;
    int CoverQuality = 70;
    // The album-artist and remixer keys, and the mode the undo copy is read in.
    TReadOptions Read;
};

class TSettings {
public:
    TSettings();
    ~TSettings();
    TSettings(const TSettings &) = delete;
    TSettings &operator=(const TSettings &) = delete;

    // Puts every variable back to its built-in value.
    void ResetToDefaults();

    // The values the tag reader uses, seen whole: the old or the new ones.
    TReadOptions ReadOptions() const;
    uint8_t TagReadMode() const { return tagReadMode_.load(std::memory_order_relaxed); }
    QString VorbisBand() const;
    QString VorbisRemixed() const;
    void SetTagReadMode(uint8_t mode);
    void SetVorbisBand(const QString &key);
    void SetVorbisRemixed(const QString &key);
    // The values the tag writer uses (main thread).
    TWriteOptions WriteOptions() const;

    double DpiScale = 1.0;
    QRect MainBounds;
    TExpItem *CurrentExportItem = nullptr;
    std::vector<std::unique_ptr<TActGrp>> ActGroups;
    std::vector<std::unique_ptr<TActItem>> ActItems;
    std::vector<std::shared_ptr<TExpItem>> ExpItems;
    QString TrackFormat;
    QString DiscFormat;
    QLocale AppFormatSettings;
    QString WorkPath;
    QString CurrentFile;
    QString LastPictureFile;
    QString PlayingFile;
    QString StartFolder;
    QString ImportExcludedFields;
    int ProgressCounter = 0;
    uint8_t TagWriteMode = 6;
    TEmbeddedArt EditorPicture;
    TThemeColors ThemeColors;
    bool VistaOrLater = false;
    bool StartMaximized = false;
    bool WebSaveCover = true;
    bool WebSaveTag = true;
    bool WebSaveFile = false;
    bool FreedbCompilation = false;
    bool WebFullDate = false;
    bool DiscogsVinyl = false;
    bool DiscogsAddFeat = true;
    bool DiscogsMoveThe = true;
    bool DarkMode = false;
    QHash<QString, QString> LanguageStrings;

    // Settings the tag writer reads.
    bool KeepDate = false;
    bool UpdateID3 = true;
    bool ID3v2Unicode = true;
    int ID3v2Version = 3;
    bool ReduceFlacPadding = false;
    int CoverMode = 0;
    QString CoverFile;
    int CoverWidth = 600;
    int CoverHeight = 600;
    int CoverQuality = 70;

    // Code page of single-byte ("ANSI") tag text; Linux has no system one.
    // Kept by the code-page converter, where the tag readers' threads see it.
    TAnsiCodePageSetting AnsiCodePage;

private:
    std::atomic<uint8_t> tagReadMode_{1};
    mutable std::mutex readMutex_;
    QString vorbisBand_;
    QString vorbisRemixed_;
};

// The one settings object of the process.
TSettings &Settings();

// The stored value of each tag read mode index.
inline constexpr std::array<uint8_t, 8> TagModeValues{1, 2, 3, 4, 5, 6, 7, 8};

extern const std::array<const char *, 71> StandardFieldNames;
extern const std::array<const char *, 42> FunctionSignatures;
// Code pages of the tag code-page conversion, in the order of its list.
inline constexpr std::array<int, 14> kConversionCodePages{1256, 1257, 936, 950, 1251, 1250, 1253,
                                                          1255, 932,  949,  1252, 874, 1254, 1258};
extern const std::array<TOnlineStore, 7> kOnlineStores;

inline constexpr const char *kDefaultTrackFormat = "%.2d";
inline constexpr const char *kDefaultDiscFormat = "%d";
