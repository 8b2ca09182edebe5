// A whole read, edit and save of one file through the two doors, on a real
// file in a private folder. The first byte of the input chooses the format,
// the rest is the file. Whatever the bytes, nothing may crash, a save that
// reports success must read back the title it wrote and change nothing when
// repeated, and no temporary file may be left beside the audio.

#include "metadata/bridge/bridge.h"
#include "metadata/metadata.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

char g_folder[4096];

void removeFolder()
{
    QDir(QString::fromLocal8Bit(g_folder)).removeRecursively();
}

QString privateFolder()
{
    if (!g_folder[0]) {
        const QByteArray tmpl = QDir::tempPath().toLocal8Bit() + "/bridge_fuzz.XXXXXX";
        if (size_t(tmpl.size()) >= sizeof(g_folder)) {
            std::abort();
        }
        std::memcpy(g_folder, tmpl.constData(), size_t(tmpl.size()) + 1);
        if (!::mkdtemp(g_folder)) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit(removeFolder);
    }
    return QString::fromLocal8Bit(g_folder);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const char *const extensions[] = {"mp3", "mpc", "ogg", "ape", "aac", "ofr", "wv",  "flac",
                                             "tta", "wav", "aif", "dsf", "dff", "m4a", "wma"};
    if (size < 1) {
        return 0;
    }
    const char *ext = extensions[data[0] % (sizeof(extensions) / sizeof(extensions[0]))];
    const QString folder = privateFolder();
    const QString file = folder + QStringLiteral("/f.") + QLatin1String(ext);
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1)) != qint64(size - 1)) {
            std::abort();
        }
    }

    auto md = ReadMetaData(file, false);
    md->SetValue(QStringLiteral("TITLE"), QStringLiteral("Fuzzed \u00e9 title"));
    md->SetValue(QStringLiteral("TRACK"), QStringLiteral("7"));
    TMetaDataList undo;
    const bool saved = SaveMetaData(file, *md, false, false, false, &undo);
    const auto back = ReadMetaData(file, true);
    if (saved && back->GetValue(u"TITLE") != QStringLiteral("Fuzzed \u00e9 title")) {
        std::fprintf(stderr, "saved as %s, but the title reads back as \"%s\"\n", ext,
                     qPrintable(back->GetValue(u"TITLE")));
        std::abort();
    }
    if (saved) {
        // The same record saved again changes no byte.
        QFile f(file);
        const QByteArray once = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        f.close();
        // (It may fail when the first save made a damaged tag visible, one
        // the file was too short to show before; then too nothing changes.)
        TMetaData again(*md);
        SaveMetaData(file, again, false, false, false, &undo);
        const QByteArray twice = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        if (twice != once) {
            std::fprintf(stderr, "saved as %s twice, and the second save changed the file\n", ext);
            std::abort();
        }
    }
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    if (left.size() != 1) {
        std::fprintf(stderr, "files left beside the audio: %s\n", qPrintable(left.join(u' ')));
        std::abort();
    }
    QFile::remove(file);
    return 0;
}
