#pragma once

// Shared by the tests: temporary folders, the generated corpus, the sample
// files, the independent reader and the decoder check.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

namespace testsupport {

// ../shared beside the checkout.
QString SharedDir();
// The corpus that make-corpus writes into the build folder before the tests.
QString CorpusDir();
// A file of the corpus by its path inside it ("flac.flac").
QString CorpusFile(const QString &relative);
// The corpus manifest.
const nlohmann::json &Manifest();
// The manifest entry of one variant ("mp3-id3v24"); null when missing.
const nlohmann::json &ManifestEntry(const QString &variant);
// A sample of the tag library's test suite ("taglib/click.mpc").
QString SampleFile(const QString &relative);

// A temporary folder removed with the object.
class TempDir {
public:
    TempDir();
    QString path() const { return dir_.path(); }
    QString file(const QString &name) const { return dir_.filePath(name); }
    // Copies Source into the folder (under Name, else its own name).
    QString copy(const QString &source, const QString &name = QString()) const;

private:
    QTemporaryDir dir_;
};

QByteArray ReadAll(const QString &path);
bool WriteAll(const QString &path, const QByteArray &data);

// What the independent reader sees in a file (no ffprobe).
nlohmann::json OracleDump(const QString &path);
// The same for several files in one run of the reader: one entry per path.
nlohmann::json OracleDumpAll(const QStringList &paths);
// True when ffmpeg decodes the whole file without an error.
bool AudioDecodes(const QString &path);

QString ToQString(const nlohmann::json &j);
std::string ToStd(const QString &s);

} // namespace testsupport
