// netprobe discid, xmcd and version: the CDDB and update-check engines from
// a shell, JSON lines out.

#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

std::vector<nlohmann::json> probe(const std::string &args)
{
    std::string out;
    if (FILE *p = ::popen((std::string(MELODEX_NETPROBE) + " " + args).c_str(), "r")) {
        char buf[4096];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) {
            out.append(buf, n);
        }
        ::pclose(p);
    }
    std::vector<nlohmann::json> lines;
    size_t start = 0;
    // Each entry is one line ended by "\n"; text after the last one is dropped. A line that isn't
    // JSON still counts, as a discarded value, so the size checks see it.
    for (size_t end = out.find('\n'); end != std::string::npos; start = end + 1, end = out.find('\n', start)) {
        lines.push_back(nlohmann::json::parse(out.substr(start, end - start), nullptr, false));
    }
    return lines;
}

TEST(NetprobeVerbsTest, DiscIdXmcdAndVersion)
{
    auto r = probe("discid 300 241 185 422");
    ASSERT_EQ(r.size(), 1u);
    // The last byte is the 4 tracks, and 047c is the length, 300 + 241 + 185 + 422 = 1148 seconds.
    // The first byte sums the digits of the start seconds 2, 302, 543 and 728: 2 + 5 + 12 + 17 =
    // 36, or 24 in hex.
    EXPECT_EQ(r[0].value("id", ""), "24047c04");
    // Offsets are in frames, 75 to a second, starting at 150: 150 + 300 * 75 = 22650. The last
    // number is 1148 + 2 = 1150 seconds.
    EXPECT_EQ(r[0].value("toc", ""), "24047c04 4 150 22650 40725 54600 1150");

    r = probe("xmcd " MELODEX_SOURCE_DIR "/tests/online/fixtures/cddb/read-rock.txt --key k");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0]["release"].value("tracks", 0), 2);
    EXPECT_EQ(r[0]["release"].value("key", ""), "k");
    EXPECT_EQ(r[1]["record"].value("TITLE", ""), "Long title");
    EXPECT_EQ(r[2]["record"].value("ALBUM", ""), "B / C");

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file = dir.filePath(QStringLiteral("ver.txt")).toStdString();
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // the probe reads it.
    std::ofstream(file) << R"({"version":"6.1.15","date":"2024-05-01"})";
    r = probe("version " + file + " --own 6.1.15");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].value("verdict", ""), "same");
    EXPECT_EQ(r[0].value("automatic", ""), "status line: latest version");
    // The own version is now the higher one, and the published 6.1.15 is still offered.
    r = probe("version " + file + " --own 6.1.16");
    EXPECT_EQ(r[0].value("automatic", ""), "offer download");
    EXPECT_EQ(r[0].value("message", ""), "Version 6.1.15 [2024-05-01] is available.");
}

} // namespace
