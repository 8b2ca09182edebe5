#include "script/filefunc.h"

#include "metadata/toolkit/safefile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates Name as a new, empty file; never opens one that exists.
bool createExclusive(const QString &name)
{
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

} // namespace

bool ReplaceFileSafe(const QString &source, const QString &dest)
{
    const QString same = QFileInfo(source).canonicalFilePath();
    if (!same.isEmpty() && same == QFileInfo(dest).canonicalFilePath()) {
        return true; // removing Source would remove Dest
    }
    bool ok = false;
    {
        SafeRewrite rewrite(dest);
        // A copy written beside the destination is renamed into place; one
        // that lies elsewhere is copied into a temporary file there first.
        if (rewrite.adopt(source)) {
            ok = rewrite.commit();
        } else {
            const int64_t size = FileSizeOf(source);
            ok = size >= 0 && rewrite.open() && rewrite.copyFrom(source, 0, size) && rewrite.commit();
        }
    }
    QFile::remove(source);
    return ok;
}

QString TempFileNameFor(const QString &fileName)
{
    const QFileInfo fi(fileName);
    const QString dir = fi.absolutePath();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = QStringLiteral("%1/.MX%2.tmp")
                                 .arg(dir)
                                 .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        if (createExclusive(name)) {
            return name;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    // A temporary file in another folder could not be renamed into place, so
    // the only fallback is the name beside the file, and only when it is new.
    const QString fallback = fileName + QLatin1Char('~');
    (void)createExclusive(fallback);
    return fallback;
}

bool ClearReadOnly(const QString &fileName)
{
    const QByteArray n = QFile::encodeName(fileName);
    struct stat st {};
    if (fileName.isEmpty() || ::stat(n.constData(), &st) != 0) {
        return false;
    }
    if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & S_IWUSR) == 0) {
        (void)::chmod(n.constData(), (st.st_mode & 07777) | S_IWUSR);
    }
    return ::access(n.constData(), W_OK) == 0;
}

QString SanitizeFileName(const QString &s, bool keepTrailing)
{
    if (s.isEmpty()) {
        return s;
    }
    QString r;
    r.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar ch = s[i];
        if (ch.isSurrogate()) {
            // Half a character (text cut inside a surrogate pair) would reach
            // the file system as U+FFFD: it is dropped, a whole pair is kept.
            if (ch.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
                r += ch;
                r += s[++i];
            }
            continue;
        }
        switch (ch.unicode()) {
        case ':':
        case '*':
        case '<':
        case '>':
        case '|':
        case '\\':
            r += QLatin1Char('-');
            break;
        case '/':
            r += QLatin1Char(',');
            break;
        case '?':
            r += QLatin1Char('!');
            break;
        case '"':
            r += QLatin1Char('\'');
            break;
        default:
            // A line break or tab from a tag value would make a name that
            // no shell or file dialog shows sensibly.
            if (ch.unicode() < 0x20 || ch.unicode() == 0x7F) {
                r += QLatin1Char(' ');
            } else {
                r += ch;
            }
            break;
        }
    }
    // No leading dot: "." and ".." (and hidden files) can never come out.
    qsizetype start = 0;
    while (start < r.size() && (r[start] == QLatin1Char('.') || r[start] == QLatin1Char(' '))) {
        ++start;
    }
    qsizetype end = r.size();
    if (!keepTrailing) {
        while (end > start && (r[end - 1] == QLatin1Char('.') || r[end - 1] == QLatin1Char(' '))) {
            --end;
        }
    }
    return r.mid(start, end - start);
}

QString ParentFolderName(const QString &path, int level)
{
    const QString p = StripLongPathPrefix(path);
    if (!p.contains(QLatin1Char('/'))) {
        return QString();
    }
    // The words between runs of "/"; a trailing "/" leaves an empty name as
    // the last word, as a name without its file part.
    QStringList words = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (p.endsWith(QLatin1Char('/'))) {
        words.append(QString());
    }
    const qsizetype index = words.size() - 1 - level;
    if (level < 0 || index < 0 || index >= words.size()) {
        return QString();
    }
    return words[index];
}

QString AddLongPathPrefix(const QString &path)
{
    return path;
}

QString StripLongPathPrefix(const QString &path)
{
    return path;
}
