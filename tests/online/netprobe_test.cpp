// netprobe get: one GET from a shell, its outcome as JSON.

#include "online/support/testserver.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

nlohmann::json probe(const std::string &args)
{
    std::string out;
    if (FILE *p = ::popen((std::string(MELODEX_NETPROBE) + " get " + args).c_str(), "r")) {
        char buf[4096];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) {
            out.append(buf, n);
        }
        ::pclose(p);
    }
    return nlohmann::json::parse(out, nullptr, false);
}

TEST(NetprobeTest, GetPrintsWhatCameBackAndNeverTheAddress)
{
    nettest::TTestServer server(/*tls=*/true);
    ASSERT_TRUE(server.Running()) << server.Failure();
    const std::string ca = " --ca " + server.CaFile().toStdString();

    nlohmann::json r = probe("'" + server.TlsUrl(QStringLiteral("/redirect/2?token=s3cret")).toStdString() + "'" + ca);
    EXPECT_EQ(r.value("ok", false), true);
    EXPECT_EQ(r.value("status_line", ""), "HTTP/1.1 200 OK");
    EXPECT_EQ(r.value("scheme", ""), "https");
    EXPECT_EQ(r.value("host", ""), "127.0.0.1");
    EXPECT_EQ(r.value("redirects", 0), 2);
    EXPECT_EQ(r.value("body_size", 0), 7);
    EXPECT_EQ(r.dump().find("s3cret"), std::string::npos);

    r = probe("'" + server.Url(QStringLiteral("/knobs?big=100")).toStdString() +
              "' --max-bytes 99 --proxy socks5:127.0.0.1:" + std::to_string(server.ProxyPort()));
    EXPECT_EQ(r.value("ok", true), false);
    EXPECT_EQ(r.value("error", ""), "The answer is larger than 99 bytes.");
    ASSERT_EQ(server.ProxyLog().size(), 1u);
    EXPECT_EQ(server.ProxyLog()[0].value("kind", ""), "socks5");
}

} // namespace
