/*
 * Turns file system events in one folder into a single reload request. Each event goes to
 * changed(), which restarts a one-shot timer; when that runs out, fire() renews the watched paths
 * and emits reloadTemplates(), or notes the request in pending_ while held. An empty folder_ means
 * that nothing is watched, and events are then ignored.
 */
#include "ui/main/core/scriptswatcher.h"

#include <QDir>
#include <QFileInfo>

ScriptsWatcher::ScriptsWatcher(QObject *parent) : QObject(parent)
{
    debounce_.setSingleShot(true);
    debounce_.setInterval(200);
    connect(&debounce_, &QTimer::timeout, this, &ScriptsWatcher::fire);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &ScriptsWatcher::changed);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &ScriptsWatcher::changed);
}

bool ScriptsWatcher::Watch(const QString &folder)
{
    // Stopping first drops the former folder's paths, so a Watch that fails leaves nothing
    // watched.
    Stop();
    if (folder.isEmpty() || !QFileInfo(folder).isDir() || !watcher_.addPath(folder)) {
        return false;
    }
    folder_ = folder;
    watchFiles();
    return true;
}

void ScriptsWatcher::Stop()
{
    debounce_.stop();
    folder_.clear();
    const QStringList paths = watcher_.files() + watcher_.directories();
    if (!paths.isEmpty()) {
        watcher_.removePaths(paths);
    }
}

void ScriptsWatcher::changed()
{
    if (!folder_.isEmpty()) {
        // Starting a running timer restarts it: with 200 ms, events at 0 and 150 ms give one
        // reload at 350 ms.
        debounce_.start();
    }
}

void ScriptsWatcher::watchFiles()
{
    // A file replaced by a rename is a new file to the watcher: the set is
    // taken again after every change.
    const QStringList old = watcher_.files();
    if (!old.isEmpty()) {
        watcher_.removePaths(old);
    }
    const QDir dir(folder_);
    QStringList files;
    for (const QString &name : dir.entryList(TemplatePatterns(), QDir::Files)) {
        files << dir.filePath(name);
    }
    if (!files.isEmpty()) {
        watcher_.addPaths(files);
    }
}

void ScriptsWatcher::SetHeld(bool held)
{
    held_ = held;
    if (!held_ && pending_) {
        // Cleared first, so one release asks once, however many changes came while held.
        pending_ = false;
        changed();
    }
}

void ScriptsWatcher::fire()
{
    if (folder_.isEmpty()) {
        return;
    }
    if (held_) {
        pending_ = true;
        return;
    }
    if (!watcher_.directories().contains(folder_)) {
        watcher_.addPath(folder_); // the folder was replaced
    }
    watchFiles();
    Q_EMIT reloadTemplates();
}
