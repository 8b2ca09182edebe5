#pragma once

// Where the program finds its data and keeps the user's settings. Every
// folder ends with "/"; nothing here (nor anywhere else) changes the
// process's current folder: relative names are resolved against these.
//
// A portable copy (a file named "portable" beside the executable) keeps its
// settings beside the executable. Otherwise they live in
// $XDG_CONFIG_HOME/Melodex (~/.config/Melodex when unset), which is seeded on
// first use from $XDG_CONFIG_HOME/Melodex_old when that folder exists, else
// from the program's data folder.

#include <QString>

struct TAppFolders {
    QString ProgramDir;   // folder of the executable
    QString DataDir;      // the program's data (ProgramDataDir of language.h)
    QString LangDir;      // DataDir + "lang/": the language files
    QString SettingsDir;  // folder of the settings file
    QString ScriptsDir;   // SettingsDir + "scripts/": scripts and export templates
    QString SettingsFile; // SettingsDir + "Aurelo.ini"
    QString SeedDir;      // where a missing SettingsDir or ScriptsDir is seeded from; empty when portable
    bool Portable = false;
};

inline constexpr const char *SettingsFileName = "Aurelo.ini";

// The folders for an executable in ProgramDir (QCoreApplication::applicationDirPath()).
TAppFolders LocateAppFolders(const QString &programDir);

// Seeds an installed copy: a missing SettingsDir is created and gets the
// seed's settings file; a missing ScriptsDir gets a copy of the seed's
// "scripts" folder. Whatever fails, start-up goes on (the defaults apply);
// the copies are made private to the user and writable, whatever the seed's
// modes were. Does nothing for a portable copy.
void SeedSettingsFolders(const TAppFolders &folders);
