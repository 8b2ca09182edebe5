/*
 * Works out where the program's folders are and fills missing settings folders from a seed.
 * LocateAppFolders only builds paths and looks at what exists; SeedSettingsFolders takes its
 * result and does the writing, so it has to run second. Copies go through CopyPrivate and
 * CopyFolder, which set the owner-only modes.
 */
#include "ui/main/core/appfolders.h"

#include "ui/main/core/language.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

QString WithSlash(const QString &path)
{
    // cleanPath drops a trailing slash except on the root, so "/opt/x//" gives "/opt/x/" and "/"
    // stays "/".
    QString p = QDir::cleanPath(path);
    if (!p.endsWith(QLatin1Char('/'))) {
        p += QLatin1Char('/');
    }
    return p;
}

// $XDG_CONFIG_HOME when it is an absolute path (the XDG rule: relative ones
// are ignored), else ~/.config.
QString ConfigHome()
{
    const QString env = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!env.isEmpty() && QDir::isAbsolutePath(env)) {
        return WithSlash(env);
    }
    return WithSlash(QDir::homePath() + QStringLiteral("/.config"));
}

constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// A folder needs the execute bit too, or its owner could not enter it.
constexpr QFileDevice::Permissions kPrivateDir =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

bool CopyPrivate(const QString &from, const QString &to)
{
    // QFile::copy never overwrites: an existing target makes this return false and keeps its
    // content. The copy can inherit a read-only mode from the seed, so the mode is set afterwards.
    if (!QFile::copy(from, to)) {
        return false;
    }
    return QFile::setPermissions(to, kPrivateFile);
}

// Copies the regular files and folders under From into To (created).
// Symbolic links are not followed: a seed cannot pull in files from elsewhere.
void CopyFolder(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to)) {
        return;
    }
    QFile::setPermissions(to, kPrivateDir);
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    const QDir source(from);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // The path below From is rebuilt below To: for From "/a/scripts", the file
        // "/a/scripts/x/y.txt" lands in To + "/x/y.txt". A file that fails to copy does not stop
        // the others.
        const QString target = to + QLatin1Char('/') + source.relativeFilePath(info.filePath());
        if (info.isDir()) {
            if (QDir().mkpath(target)) {
                QFile::setPermissions(target, kPrivateDir);
            }
        } else if (info.isFile()) {
            CopyPrivate(info.filePath(), target);
        }
    }
}

} // namespace

TAppFolders LocateAppFolders(const QString &programDir)
{
    TAppFolders f;
    f.ProgramDir = WithSlash(QFileInfo(programDir).absoluteFilePath());

    f.DataDir = WithSlash(ProgramDataDir(f.ProgramDir));
    f.LangDir = f.DataDir + QStringLiteral("lang/");

    f.Portable = QFileInfo::exists(f.ProgramDir + QStringLiteral("portable"));
    if (f.Portable) {
        f.SettingsDir = f.ProgramDir;
    } else {
        const QString config = ConfigHome();
        f.SettingsDir = config + QStringLiteral("Melodex/");
        const QString old = config + QStringLiteral("Melodex_old/");
        f.SeedDir = QFileInfo(old).isDir() ? old : f.DataDir;
    }
    f.ScriptsDir = f.SettingsDir + QStringLiteral("scripts/");
    f.SettingsFile = f.SettingsDir + QLatin1String(SettingsFileName);
    return f;
}

void SeedSettingsFolders(const TAppFolders &folders)
{
    if (folders.Portable || folders.SeedDir.isEmpty()) {
        return;
    }
    // The settings file is seeded only together with its folder: an existing folder without the
    // file is left as it is.
    if (!QFileInfo(folders.SettingsDir).isDir()) {
        if (!QDir().mkpath(folders.SettingsDir)) {
            return;
        }
        QFile::setPermissions(folders.SettingsDir, kPrivateDir);
        const QString seedFile = folders.SeedDir + QLatin1String(SettingsFileName);
        if (QFileInfo(seedFile).isFile()) {
            CopyPrivate(seedFile, folders.SettingsFile);
        }
    }
    // Tested apart from the settings folder, so a scripts folder removed later is copied again on
    // the next call. Anything of that name, even a plain file, prevents the copy.
    if (!QFileInfo(folders.ScriptsDir).exists()) {
        const QString seedScripts = folders.SeedDir + QStringLiteral("scripts");
        if (QFileInfo(seedScripts).isDir()) {
            CopyFolder(seedScripts, QDir::cleanPath(folders.ScriptsDir));
        }
    }
}
