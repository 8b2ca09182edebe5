#pragma once

// Watches the scripts folder with its transformation scripts and export
// templates, on the main thread, and asks for them to be read again when a
// file there is added, removed, renamed or written. Changes that come in a
// burst (an editor that writes a temporary file and renames it) make one
// reload; while the watcher is held (a command runs) the reload waits.

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

class ScriptsWatcher : public QObject {
    Q_OBJECT
public:
    explicit ScriptsWatcher(QObject *parent = nullptr);

    // Watches Folder (not its subfolders) and every template file in it.
    // False when the folder cannot be watched: the templates then stay as
    // loaded, and nothing is reported.
    bool Watch(const QString &folder);
    void Stop();
    bool Watching() const { return !folder_.isEmpty(); }
    // The quiet time after the last change before the reload (ms).
    void SetDebounce(int ms) { debounce_.setInterval(ms); }
    // While held, a reload is remembered and asked for once released.
    void SetHeld(bool held);
    bool Held() const { return held_; }

    // The file names that are watched for writes (scripts and templates).
    static QStringList TemplatePatterns() { return {QStringLiteral("*.mxe"), QStringLiteral("*.mxt")}; }

Q_SIGNALS:
    // Reload every export template (the batch tools do it).
    void reloadTemplates();

private:
    void changed();
    void fire();
    void watchFiles();

    QFileSystemWatcher watcher_;
    QTimer debounce_;
    QString folder_;
    bool held_ = false;
    bool pending_ = false;
};
