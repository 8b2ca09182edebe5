#include "ui/main/core/playlist.h"

#include "metadata/metainfo.h"
#include "metadata/toolkit/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') {
            continue;
        }
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') {
            ++i;
        }
        start = i + 1;
    }
    if (start < n) {
        lines.append(text.mid(start));
    }
    return lines;
}

QString decodeStrict(QStringConverter::Encoding encoding, QByteArrayView bytes, bool *ok)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (ok != nullptr) {
        *ok = !decoder.hasError();
    }
    return text;
}

// A named file that exists and is of a supported type.
bool listable(const QString &name)
{
    const QFileInfo info(name);
    return info.isFile() && !GetFileType(name).isEmpty();
}

// Name taken against Folder and cleaned. QDir::cleanPath keeps the ".." of an
// absolute path that climbs above "/"; the system stops there, and so does
// this: "/../../a" is "/a".
QString resolvedName(const QDir &folder, const QString &name)
{
    QString full = QDir::cleanPath(folder.absoluteFilePath(name));
    while (full.startsWith(u"/..") && (full.size() == 3 || full[3] == u'/')) {
        full.remove(0, 3);
    }
    return full.isEmpty() ? QStringLiteral("/") : full;
}

} // namespace

QStringList DecodePlaylistLines(const QByteArray &data, bool utf8WithoutBom, int ansiCodePage)
{
    const QByteArrayView bytes(data);
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = decodeStrict(QStringConverter::Utf8, bytes.sliced(3), nullptr);
    } else if (bytes.startsWith("\xFF\xFE")) {
        text = decodeStrict(QStringConverter::Utf16LE, bytes.sliced(2), nullptr);
    } else if (bytes.startsWith("\xFE\xFF")) {
        text = decodeStrict(QStringConverter::Utf16BE, bytes.sliced(2), nullptr);
    } else {
        bool valid = false;
        text = decodeStrict(QStringConverter::Utf8, bytes, &valid);
        if (!valid && !utf8WithoutBom) {
            text = CodePageToUnicode(bytes, ansiCodePage);
        }
    }
    return splitLines(text);
}

TPlaylistResult ReadPlaylist(const QString &fileName, int ansiCodePage)
{
    TPlaylistResult result;
    // Only a regular file: opening a pipe named like a playlist would block.
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly) || file.size() > kPlaylistSizeLimit) {
        return result;
    }
    const QByteArray data = file.read(kPlaylistSizeLimit);
    file.close();
    result.opened = true;

    const QFileInfo info(fileName);
    const bool m3u8 = info.suffix().compare(u"m3u8", Qt::CaseInsensitive) == 0;
    // Names resolve against the playlist's own folder; the process's current
    // folder is never changed for it.
    const QDir folder = info.absoluteDir();
    for (const QString &line : DecodePlaylistLines(data, m3u8, ansiCodePage)) {
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        QString name = line;
        if (line.startsWith(u"File")) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq >= 0) {
                name = line.mid(eq + 1);
            }
        }
        if (name.isEmpty()) {
            continue;
        }
        QString full = resolvedName(folder, name);
        if (!listable(full) && name.contains(u'\\')) {
            // A playlist written on Windows: "\" separates its folders.
            QString slashed = name;
            slashed.replace(u'\\', u'/');
            const QString alt = resolvedName(folder, slashed);
            if (listable(alt)) {
                full = alt;
            }
        }
        if (listable(full)) {
            result.files.append(full);
        }
    }
    return result;
}
