// The update check's reading of the version file and its verdict.

#include "online/updatecheck.h"
#include "ui/main/core/mainsettings.h"

#include <gtest/gtest.h>

namespace {

using Kind = TUpdateVerdict::Kind;

// Feeds version files as raw bytes through ParseVersionFile and JudgeVersionFile and checks the
// verdict against a running version of 6.1.15. Any different version counts as new, a lower one
// included, while unreadable input gives a verdict of its own and no announcement. The addresses
// built from a site's base are checked separately. No network is involved.
TEST(UpdateCheckTest, VerdictsOfVersionFiles)
{
    const QByteArray fifty(50, '9');
    const QByteArray fiftyOne(51, '9');
    struct Case {
        QByteArray body;
        Kind what;
        // A null pointer leaves the announcement unchecked, as for the version of 50 characters;
        // an empty string demands that it be empty.
        const char *announced;
        const char *why;
    } cases[] = {
        {R"({"version":"6.1.15","date":"2024-05-01"})", Kind::UpToDate, "6.1.15 [2024-05-01]", "the same version"},
        {R"({"version":"6.1.16","date":"2024-06-01","notes":"x"})", Kind::NewVersion, "6.1.16 [2024-06-01]",
         "a newer version; other members ignored"},
        {R"({"version":"6.1.14","date":"2023"})", Kind::NewVersion, "6.1.14 [2023]", "an older one is offered too"},
        {R"({"version":"6.1.16"})", Kind::NewVersion, "6.1.16 []", "no date"},
        {R"({"version":")" + fifty + R"("})", Kind::NewVersion, nullptr, "50 characters are a version"},
        {R"({"version":")" + fiftyOne + R"("})", Kind::TooLong, "", "51 characters are none: nothing shown"},
        {R"({"date":"2024"})", Kind::Unreadable, "", "no version: no false alarm"},
        {R"({"version":6})", Kind::Unreadable, "", "a version that is no text"},
        {R"(["6.1.16"])", Kind::Unreadable, "", "not an object"},
        {"<html>Moved</html>", Kind::Unreadable, "", "not JSON"},
        {"", Kind::Unreadable, "", "empty"},
    };
    for (const Case &c : cases) {
        const TUpdateVerdict v = JudgeVersionFile(ParseVersionFile(c.body), QStringLiteral("6.1.15"));
        EXPECT_EQ(v.What, c.what) << c.why;
        if (c.announced) {
            EXPECT_EQ(v.Announced, QString::fromLatin1(c.announced)) << c.why;
        }
    }
}

TEST(UpdateCheckTest, AddressesOnTheSite)
{
    EXPECT_EQ(VersionFileUrl(QString::fromLatin1(DefaultUpdateSite)),
              QStringLiteral("https://melodex.example.org/ver.txt"));
    EXPECT_EQ(VersionFileUrl(QStringLiteral("https://example.org/x/")),
              QStringLiteral("https://example.org/x/ver.txt"));
    EXPECT_EQ(DownloadPageUrl(QStringLiteral("https://example.org")),
              QStringLiteral("https://example.org/en/download.htm"));
}

} // namespace
