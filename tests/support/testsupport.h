#pragma once

// Shared by the tests: temporary folders, the generated corpus, the sample
// files, the independent reader and the decoder check.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string_view>

// The sample files live beside the checkout (../shared), not in it: a test
// that reads them starts with this line and is skipped, with the reason, on a
// checkout alone.
#define MELODEX_NEED_SAMPLES()                                                                                         \
    do {                                                                                                               \
        if (!testsupport::SamplesPresent()) {                                                                          \
            GTEST_SKIP() << "sample files not found at " << testsupport::ToStd(testsupport::SampleFile({}));           \
        }                                                                                                              \
    } while (false)

namespace testsupport {

// ../shared beside the checkout: the sample files. The tests do without it.
QString SharedDir();
// True when the sample files are there.
bool SamplesPresent();
// The corpus that make-corpus writes into the build folder before the tests.
QString CorpusDir();
// A file of the corpus by its path inside it ("flac.flac").
QString CorpusFile(const QString &relative);
// The corpus manifest.
const nlohmann::json &Manifest();
// The manifest entry of one variant ("mp3-id3v24"); null when missing.
const nlohmann::json &ManifestEntry(const QString &variant);
// A sample of the tag library's test suite ("taglib/click.mpc"). A test that
// calls it without MELODEX_NEED_SAMPLES() fails on a checkout alone.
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

// What the independent reader (tests/tools/oracle-dump) sees in a file (no
// ffprobe).
nlohmann::json OracleDump(const QString &path);
// The same for several files in one run of the reader: one entry per path.
nlohmann::json OracleDumpAll(const QStringList &paths);
// True when ffmpeg decodes the whole file without an error.
bool AudioDecodes(const QString &path);

// The member Key of a JSON object. nlohmann's operator[] on a const object
// asserts when the key is missing, which ends the whole test program and
// every test after the one at fault; this fails only the running test,
// naming the key, and gives null. MemberOrNull gives null without failing,
// for members that may rightly be absent.
const nlohmann::json &Member(const nlohmann::json &j, std::string_view key);
const nlohmann::json &MemberOrNull(const nlohmann::json &j, std::string_view key);

QString ToQString(const nlohmann::json &j);
std::string ToStd(const QString &s);

} // namespace testsupport
