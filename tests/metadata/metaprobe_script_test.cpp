// The probe's mask and transform commands, as outside checks call them.

#include "support/testsupport.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

QString probe(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(MELODEX_METAPROBE), args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        return QStringLiteral("<failed>");
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(MetaprobeScript, MaskPrintsFieldPairs)
{
    EXPECT_EQ(probe({QStringLiteral("mask"), QStringLiteral("%artist% - %title%"), QStringLiteral("Иван - B - C")}),
              QStringLiteral("[[\"ARTIST\",\"Иван\"],[\"TITLE\",\"B - C\"]]"));
}

TEST(MetaprobeScript, TransformAppliesARuleList)
{
    testsupport::TempDir dir;
    const QString rules = dir.file(QStringLiteral("rules.txt"));
    ASSERT_TRUE(testsupport::WriteAll(rules, QByteArray("# swap two words, then upper-case\n"
                                                        "script TITLE fmt=%_field% (%year%)\n"
                                                        "replace (\\w+) (\\w+)\t$2 $1\tre\n"
                                                        "script --all case=2\n")));
    EXPECT_EQ(probe({QStringLiteral("transform"), rules, QStringLiteral("TITLE"), QStringLiteral("x"),
                     QStringLiteral("TITLE=иван петров"), QStringLiteral("YEAR=2021")}),
              QStringLiteral("ПЕТРОВ ИВАН (2021)"));
}
