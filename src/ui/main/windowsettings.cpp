/*
 * Loads and saves the window's settings as keys under Main in an INI file. Read overwrites a field
 * only with a usable value, so the caller's structure supplies the defaults; Write sets the same
 * keys and reports whether they reached the disk.
 */
#include "ui/main/windowsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

void TIniWindowSettingsStore::Read(TWindowSettings &s)
{
    // Without a file the settings stay untouched.
    if (!QFileInfo(fileName_).isFile()) {
        return;
    }
    QSettings ini(fileName_, QSettings::IniFormat);
    // Goes through text so that a bad entry can be told from a number: a missing key or "12abc"
    // fails to parse and gives the fallback, not 0.
    auto integer = [&](const char *key, int fallback) {
        bool ok = false;
        const int v = ini.value(QString::fromLatin1(key)).toString().toInt(&ok);
        return ok ? v : fallback;
    };
    // Any number but 0 is true; a word such as "true" is no number and gives the fallback.
    auto flag = [&](const char *key, bool fallback) { return integer(key, fallback ? 1 : 0) != 0; };
    s.ActiveModule = integer("Main/LastModule", s.ActiveModule);
    // Copied first, since its parts serve as fallbacks while MainBounds is replaced. A stored
    // width of 0 or -5 becomes 1.
    const QRect b = s.MainBounds;
    s.MainBounds =
        QRect(integer("Main/Left", b.left()), integer("Main/Top", b.top()),
              std::max(1, integer("Main/Width", b.width())), std::max(1, integer("Main/Height", b.height())));
    s.StartMaximized = flag("Main/StartMaximized", s.StartMaximized);
    s.ShowTransformation = flag("Main/ShowTransformation", s.ShowTransformation);
    s.ShowFilters = flag("Main/ShowFilters", s.ShowFilters);
    s.Recurse = flag("Main/Recurse", s.Recurse);
    s.LastFolderAutoopen = flag("Main/LastFolderAutoopen", s.LastFolderAutoopen);
    s.StartFolder = ini.value(QStringLiteral("Main/StartFolder"), s.StartFolder).toString();
    s.LanguageName = ini.value(QStringLiteral("Main/LanguageName"), s.LanguageName).toString();
    s.NoSound = integer("Main/NoSound", s.NoSound);
    s.SplitRight = integer("Main/SplitRight", s.SplitRight);
}

bool TIniWindowSettingsStore::Write(const TWindowSettings &s)
{
    const QFileInfo info(fileName_);
    if (info.exists() && !info.isWritable()) {
        return false;
    }
    // The first save may find no folder yet.
    QDir().mkpath(info.absolutePath());
    QSettings ini(fileName_, QSettings::IniFormat);
    ini.setValue(QStringLiteral("Main/LastModule"), s.ActiveModule);
    ini.setValue(QStringLiteral("Main/Left"), s.MainBounds.left());
    ini.setValue(QStringLiteral("Main/Top"), s.MainBounds.top());
    ini.setValue(QStringLiteral("Main/Width"), s.MainBounds.width());
    ini.setValue(QStringLiteral("Main/Height"), s.MainBounds.height());
    ini.setValue(QStringLiteral("Main/StartMaximized"), s.StartMaximized ? 1 : 0);
    ini.setValue(QStringLiteral("Main/ShowTransformation"), s.ShowTransformation ? 1 : 0);
    ini.setValue(QStringLiteral("Main/ShowFilters"), s.ShowFilters ? 1 : 0);
    ini.setValue(QStringLiteral("Main/Recurse"), s.Recurse ? 1 : 0);
    ini.setValue(QStringLiteral("Main/LastFolderAutoopen"), s.LastFolderAutoopen ? 1 : 0);
    ini.setValue(QStringLiteral("Main/StartFolder"), s.StartFolder);
    ini.setValue(QStringLiteral("Main/LanguageName"), s.LanguageName);
    ini.setValue(QStringLiteral("Main/NoSound"), s.NoSound);
    ini.setValue(QStringLiteral("Main/SplitRight"), s.SplitRight);
    // Writes now instead of in the destructor, so that status() can still tell of a failure.
    ini.sync();
    return ini.status() == QSettings::NoError;
}

QString DefaultSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Melodex/Melodex.ini");
}
