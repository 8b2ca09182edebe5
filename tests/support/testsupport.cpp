/*
 * Gives the tests their file paths, scratch copies, parsed manifest and the verdicts of outside
 * programs, along with lookups into JSON. Failures to read, start or parse come back as empty or
 * null values rather than exceptions, so the caller's own expectation has to notice them.
 * SampleFile and Member also record a test failure themselves. The manifest and the check for
 * samples are worked out once per process and then reused.
 */
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <map>
#include <mutex>

namespace testsupport {

QString SharedDir()
{
    // MELODEX_SHARED_DIR in the environment overrides the folder found at
    // configure time: set it to a missing folder to see what a checkout alone
    // runs.
    return QDir::cleanPath(qEnvironmentVariable("MELODEX_SHARED_DIR", QString::fromUtf8(MELODEX_SHARED_DIR)));
}

bool SamplesPresent()
{
    // Found once per process: a later change of the environment variable moves SharedDir() but not
    // this answer.
    static const bool present = QFileInfo(SharedDir() + QStringLiteral("/corpus/taglib")).isDir();
    return present;
}

QString CorpusDir()
{
    return QString::fromUtf8(MELODEX_CORPUS_DIR);
}

QString CorpusFile(const QString &relative)
{
    return CorpusDir() + QLatin1Char('/') + relative;
}

const nlohmann::json &Manifest()
{
    static std::once_flag once;
    static nlohmann::json manifest;
    // The last argument of parse turns exceptions off. A missing file reads as empty data, which
    // does not parse, so the manifest becomes an empty object and lookups simply find nothing.
    std::call_once(once, [] {
        const QByteArray data = ReadAll(CorpusFile(QStringLiteral("manifest.json")));
        manifest = nlohmann::json::parse(data.constData(), data.constData() + data.size(), nullptr, false);
        if (manifest.is_discarded()) {
            manifest = nlohmann::json::object();
        }
    });
    return manifest;
}

const nlohmann::json &ManifestEntry(const QString &variant)
{
    // The result is a reference into the static manifest or to this static null, so it stays valid
    // until the process ends.
    static const nlohmann::json none;
    const auto &m = Manifest();
    // Must come before m["files"]: on a const object, operator[] with a missing key is undefined.
    if (!m.contains("files")) {
        return none;
    }
    for (const auto &f : m["files"]) {
        if (f.value("variant", std::string()) == variant.toStdString()) {
            return f;
        }
    }
    return none;
}

QString SampleFile(const QString &relative)
{
    // An empty path asks for the corpus folder itself and is let through. The failure is not
    // fatal, so the path is returned either way.
    if (!relative.isEmpty() && !SamplesPresent()) {
        ADD_FAILURE() << "sample file " << relative.toStdString()
                      << " asked for without MELODEX_NEED_SAMPLES(): the test would fail on a checkout alone";
    }
    return SharedDir() + QStringLiteral("/corpus/") + relative;
}

TempDir::TempDir() : dir_(QDir::tempPath() + QStringLiteral("/melodex-test-XXXXXX")) {}

QString TempDir::copy(const QString &source, const QString &name) const
{
    const QString target = file(name.isEmpty() ? QFileInfo(source).fileName() : name);
    // QFile::copy refuses to overwrite, so an earlier copy has to go first.
    QFile::remove(target);
    if (!QFile::copy(source, target)) {
        return QString();
    }
    // The copy inherits the source's permissions; a read-only source would otherwise give a file
    // the test cannot change.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return target;
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return f.readAll();
}

bool WriteAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    // A short write counts as a failure, as does the -1 of a write error.
    return f.write(data) == data.size();
}

nlohmann::json OracleDump(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(MELODEX_TOOLS_DIR "/oracle-dump"), QStringLiteral("--no-ffprobe"), path});
    // False both when the program could not start and when it ran past 60 seconds.
    if (!p.waitForFinished(60000)) {
        return nlohmann::json();
    }
    const QByteArray out = p.readAllStandardOutput();
    auto j = nlohmann::json::parse(out.constData(), out.constData() + out.size(), nullptr, false);
    return j.is_discarded() ? nlohmann::json() : j;
}

nlohmann::json OracleDumpAll(const QStringList &paths)
{
    // A single result is wrapped so that callers get an array either way. A failed dump gives
    // [null] here, but an empty array when there are several paths.
    if (paths.size() == 1) {
        return nlohmann::json::array({OracleDump(paths.front())});
    }
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral(MELODEX_TOOLS_DIR "/oracle-dump"), QStringLiteral("--no-ffprobe")} + paths);
    if (!p.waitForFinished(120000)) {
        return nlohmann::json::array();
    }
    const QByteArray out = p.readAllStandardOutput();
    auto j = nlohmann::json::parse(out.constData(), out.constData() + out.size(), nullptr, false);
    return j.is_array() ? j : nlohmann::json::array();
}

bool AudioDecodes(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                       QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("null"),
                                       QStringLiteral("-")});
    if (!p.waitForFinished(60000)) {
        return false;
    }
    // ffmpeg can report decoding errors and still exit with 0, so its error output must be empty
    // too.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
           p.readAllStandardError().trimmed().isEmpty();
}

// The result points into j, which must outlive it. A missing key and a member that is null look
// the same here; Member() tells them apart.
const nlohmann::json &MemberOrNull(const nlohmann::json &j, std::string_view key)
{
    static const nlohmann::json none;
    if (!j.is_object()) {
        return none;
    }
    const auto it = j.find(key);
    return it == j.end() ? none : *it;
}

const nlohmann::json &Member(const nlohmann::json &j, std::string_view key)
{
    const nlohmann::json &m = MemberOrNull(j, key);
    // A member that is present but null is accepted; only an absent one fails the test.
    if (m.is_null() && !(j.is_object() && j.contains(key))) {
        ADD_FAILURE() << "no member \"" << key << "\" in " << j.dump().substr(0, 400);
    }
    return m;
}

QString ToQString(const nlohmann::json &j)
{
    return j.is_string() ? QString::fromStdString(j.get<std::string>()) : QString();
}

std::string ToStd(const QString &s)
{
    return s.toStdString();
}

} // namespace testsupport

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang announces the sanitizer through __has_feature, GCC through the macro tested below.
#define MELODEX_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define MELODEX_ASAN 1
#endif

#ifdef MELODEX_ASAN
// Leaks inside system libraries that load once per process are not ours.
extern "C" const char *__lsan_default_suppressions()
{
    // The leak checker looks this function up by its C name and ignores leaks whose stack matches
    // one of these patterns.
    return "leak:libfontconfig\nleak:libglib\nleak:libgobject\nleak:libdbus\nleak:libicuuc\nleak:libgio\n";
}
#endif
