/*
 * Decides from the program's arguments what the list shows at start: a folder to scan, a single
 * file, or nothing. A name given as argument takes precedence over the saved start folder, and
 * relative names are resolved against the given working directory before the disk is asked about
 * them.
 */
#include "ui/main/core/commandline.h"

#include "metadata/metainfo.h"
#include "metadata/toolkit/nativename.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString WithSlash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString Absolute(const QString &name, const QString &workingDir)
{
    if (name.isEmpty()) {
        return name;
    }
    return QDir::cleanPath(QDir::isAbsolutePath(name) ? name : QDir(workingDir).filePath(name));
}

// The folder part of a name, with its trailing "/"; empty for an empty name.
QString FolderPart(const QString &name)
{
    if (name.isEmpty()) {
        return QString();
    }
    return WithSlash(QFileInfo(name).path());
}

} // namespace

TStartAction StartActionFromArgs(const QStringList &args, const QString &workingDir, bool lastFolderAutoopen,
                                 const QString &startFolder)
{
    TStartAction a;
    QString arg = args.value(0);
    if (!arg.isEmpty()) {
        if (arg.compare(QLatin1String("--folder"), Qt::CaseInsensitive) == 0) {
            const QString second = Absolute(args.value(1), workingDir);
            // A file after "--folder" stands for its folder: "/music/a.mp3" gives "/music/". With
            // no second argument the name stays empty and the outcome is an empty list, not the
            // saved folder.
            arg = QFileInfo(second).isDir() ? second : FolderPart(second);
        } else {
            arg = Absolute(arg, workingDir);
        }
        if (HoldsEscapedBytes(arg)) {
            a.refused = arg;
            return a;
        }
        const QFileInfo info(arg);
        if (!arg.isEmpty() && info.isDir()) {
            a.kind = TStartAction::Kind::ScanFolder;
            a.workPath = WithSlash(QDir::cleanPath(arg));
            return a;
        }
        // The folder is kept even when the file is missing or its type is not recognised.
        a.workPath = FolderPart(arg);
        if (info.isFile() && !GetFileType(arg).isEmpty()) {
            a.kind = TStartAction::Kind::ListFile;
            a.file = arg;
        } else {
            a.kind = TStartAction::Kind::EmptyList;
        }
        return a;
    }
    if (lastFolderAutoopen && !startFolder.isEmpty()) {
        a.kind = TStartAction::Kind::ScanFolder;
        a.workPath = WithSlash(startFolder);
        a.fromSettings = true;
    }
    return a;
}
