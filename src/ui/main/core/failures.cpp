/*
 * Works out after the fact why a file could not be saved or read, by probing the file, its folder
 * and the free space, and turns the answer into a language text. The probes run in a fixed order
 * and the first that matches gives the reason.
 */
#include "ui/main/core/failures.h"

#include "ui/main/core/langformat.h"
#include "ui/main/core/language.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>
#include <unistd.h>

namespace {

QString text(const char *key)
{
    return Language().Text(QString::fromLatin1(key));
}

bool writable(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

// A rewrite needs room for a whole new copy beside the old one.
bool diskFull(const QString &folder, qint64 needed)
{
    struct statvfs fs {};
    // When the free space cannot be found out, the disk counts as not full and the next reason
    // applies.
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0) {
        return false;
    }
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize.
    return qint64(fs.f_bavail) * qint64(fs.f_frsize) < needed;
}

} // namespace

QString SaveFailureReason(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists()) {
        return text("str_why_gone");
    }
    if (!writable(fileName)) {
        return text("str_why_readonly");
    }
    const QString folder = info.absolutePath();
    if (!writable(folder)) {
        return text("str_why_folder");
    }
    // The margin is added to the file's size: 1,000,000 bytes ask for 1,065,536 free.
    if (diskFull(folder, info.size() + 65536)) {
        return text("str_why_full");
    }
    return text("str_why_content");
}

QString SaveFailedText(const QString &fileName)
{
    return LangFormat(QStringLiteral("str_savefailed"), {QDir::toNativeSeparators(fileName), SaveFailureReason(fileName)});
}

QString ReadFailureReason(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists()) {
        return text("str_why_gone");
    }
    if (::access(QFile::encodeName(fileName).constData(), R_OK) != 0) {
        return text("str_why_unreadable");
    }
    return QString();
}
