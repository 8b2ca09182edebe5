#pragma once

// Shared by the batch tools' tests: the English texts, a folder's files with
// their bytes, and a tool host over a busy state, a log, an undo list and a
// record of the list entries it refreshed.

#include "tools/toolhost.h"
#include "ui/main/core/busystate.h"
#include "ui/main/core/language.h"
#include "ui/main/core/resultslog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>

#include <map>
#include <unistd.h>
#include <vector>

namespace toolstest {

inline void LoadEnglish()
{
    Language().Load(QStringLiteral(MELODEX_SOURCE_DIR "/lang/"), QStringLiteral("English"), 1252);
}

// Every file below Folder (hidden ones too) by its path relative to Folder,
// with its bytes; a link's value is "-> target".
inline std::map<QString, QByteArray> Tree(const QString &folder)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (info.isSymLink()) {
            char target[4096];
            const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
            out[base.relativeFilePath(path)] = "-> " + QByteArray(target, n < 0 ? 0 : int(n));
            continue;
        }
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        out[base.relativeFilePath(path)] = f.readAll();
    }
    return out;
}

struct RowUpdate {
    QString file;
    QString newName;
    bool reread = false;
    bool passed = false;
};

// A host as the window makes one, with an undo list of its own.
struct Host {
    // The names the list holds (an update finds only these).
    QStringList listed;
    BusyState busy;
    ResultsLog log;
    TMetaDataList undo;
    std::vector<RowUpdate> rows;
    QStringList relisted;
    std::vector<std::pair<QString, QString>> folders;
    QString cleanedWith;
    TToolHost host;

    Host()
    {
        host.busy = &busy;
        host.log = &log;
        host.undo = &undo;
        host.undoClean = [this](const QString &key) {
            cleanedWith = key;
            undo.clear();
        };
        host.updateListItem = [this](const QString &fn, const QString &newName, bool reread, bool passed) {
            rows.push_back({fn, newName, reread, passed});
            const qsizetype at = listed.indexOf(fn);
            if (at >= 0 && !newName.isEmpty()) {
                listed[at] = newName;
            }
            return at >= 0;
        };
        host.relist = [this](const QString &fn) { relisted << fn; };
        host.folderRenamed = [this](const QString &from, const QString &to) { folders.emplace_back(from, to); };
    }
};

} // namespace toolstest
