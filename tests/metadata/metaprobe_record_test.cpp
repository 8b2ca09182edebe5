// The probe's read and write commands, as outside checks call them.

#include "support/testsupport.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

struct ProbeRun {
    int code = -1;
    QByteArray out;
};

ProbeRun probe(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(MELODEX_METAPROBE), args);
    ProbeRun r;
    if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit) {
        r.code = p.exitCode();
        r.out = p.readAllStandardOutput();
    }
    return r;
}

} // namespace

TEST(MetaprobeRecord, WriteThenReadShowsTheRecord)
{
    testsupport::TempDir dir;
    const QString file = dir.copy(testsupport::CorpusFile("flac.flac"));
    const QString cover = testsupport::CorpusFile("pictures/front.jpg");
    ASSERT_EQ(probe({QStringLiteral("write"), file, QStringLiteral("--set"), QStringLiteral("VorbisBand=BAND"),
                     QStringLiteral("--picture"), cover + QStringLiteral(":3:Vorne"), QStringLiteral("TITLE=Neu"),
                     QStringLiteral("GENRE=")})
                  .code,
              0);
    const ProbeRun readOut = probe({QStringLiteral("read"), QStringLiteral("--pics"), QStringLiteral("--set"),
                                    QStringLiteral("VorbisBand=BAND"), file});
    ASSERT_EQ(readOut.code, 0);
    const auto j = nlohmann::json::parse(readOut.out.toStdString());
    EXPECT_EQ(j["fields"][0], nlohmann::json::array({"TITLE", "Neu"}));
    for (const auto &f : j["fields"]) {
        EXPECT_NE(f[0], "GENRE");
    }
    ASSERT_EQ(j["pictures"].size(), 1u);
    EXPECT_EQ(j["pictures"][0]["description"], "Vorne");
    EXPECT_EQ(j["pictures"][0]["size"], testsupport::ReadAll(cover).size());
    EXPECT_EQ(j["Tagver"], "vorbis");
    EXPECT_EQ(j["FileName"], testsupport::ToStd(file));
    // A file no writer serves: the save fails and says so.
    const QString bad = dir.file(QStringLiteral("bad.flac"));
    ASSERT_TRUE(testsupport::WriteAll(bad, QByteArray(64, 'z')));
    EXPECT_EQ(probe({QStringLiteral("write"), bad, QStringLiteral("TITLE=x")}).code, 1);
}
