/*
 * Turns a drop into a single walk for the file workers. DropFiles refuses while a batch runs,
 * otherwise stops the workers, calls the hooks that apply and starts a search with a walker made
 * from the dropped paths. That walker sends folders to the workers' ordinary folder walk, expands
 * playlists and passes other paths on as files.
 */
#include "ui/main/core/filedrop.h"

#include "ui/main/core/playlist.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

bool IsDroppedPlaylist(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("m3u") || suffix == QLatin1String("m3u8") || suffix == QLatin1String("pls");
}

FolderWalkFn DroppedItemsWalker(const QStringList &paths, int ansiCodePage, FolderWalkFn folderWalk)
{
    // The paths and the folder walk are captured by value, because the walker runs on another
    // thread after DropFiles has returned.
    return [paths, ansiCodePage, folderWalk = std::move(folderWalk)](
               const QString &, bool recurse, const std::function<void(const QString &)> &file,
               const std::function<void(const QString &)> &folder, std::stop_token stop) {
        for (const QString &path : paths) {
            // A stop is noticed here between items; within a folder it is up to the folder walk,
            // which gets the same token.
            if (stop.stop_requested()) {
                return;
            }
            const QFileInfo info(path);
            if (info.isDir()) {
                QString root = QDir::cleanPath(info.absoluteFilePath());
                // The root goes to the folder walk with one trailing slash; "/" itself already has
                // it and must not become "//".
                if (!root.endsWith(QLatin1Char('/'))) {
                    root += QLatin1Char('/');
                }
                folderWalk(root, recurse, file, folder, stop);
            } else if (IsDroppedPlaylist(path)) {
                for (const QString &name : ReadPlaylist(info.absoluteFilePath(), ansiCodePage).files) {
                    file(name);
                }
            } else {
                file(info.absoluteFilePath());
            }
        }
    };
}

DropOutcome DropFiles(FileWorkers &workers, int listCount, const QStringList &paths, bool append,
                      int ansiCodePage, const DropHooks &hooks)
{
    if (workers.BatchRunning()) {
        return DropOutcome::Refused;
    }
    workers.StopFileWorkers();
    if (hooks.showFileList) {
        hooks.showFileList();
    }
    // Files added to the list, or a playlist's, keep their order through the
    // next sort (once).
    if ((append || std::any_of(paths.begin(), paths.end(), IsDroppedPlaylist)) && hooks.keepOrder) {
        hooks.keepOrder();
    }
    if (paths.isEmpty()) {
        return DropOutcome::Empty;
    }
    QStringList full;
    full.reserve(paths.size());
    for (const QString &p : paths) {
        // Made absolute now, so that a later change of the working directory cannot alter what the
        // walk opens.
        full << QFileInfo(p).absoluteFilePath();
    }
    const bool emptyList = !append || listCount == 0;
    if (hooks.setWorkPath && (emptyList || (hooks.workPathEmpty && hooks.workPathEmpty()))) {
        // The work path is the folder holding the first item, even when that item is a folder.
        // cleanPath drops a trailing slash first: "/music/a/" becomes "/music/a" and gives
        // "/music/", where the slash would have given "/music/a" again.
        QString folder = QFileInfo(QDir::cleanPath(full.first())).absolutePath();
        if (!folder.endsWith(QLatin1Char('/'))) {
            folder += QLatin1Char('/');
        }
        hooks.setWorkPath(folder);
    }
    workers.SearchWith(DroppedItemsWalker(full, ansiCodePage, workers.Walker()), !append);
    return DropOutcome::Walking;
}
