// netprobe get: one GET from a shell, its outcome as JSON.

#include "online/support/testserver.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Runs the program through a shell, so args must already be quoted for it. Output that isn't JSON,
// or none because popen failed, gives a discarded value instead of a parse exception.
nlohmann::json probe(const std::string &args)
{
    std::string out;
    if (FILE *p = ::popen((std::string(MELODEX_NETPROBE) + " get " + args).c_str(), "r")) {
        char buf[4096];
        // fread returns 0 at the end of the output, which ends the loop; a short read appends just
        // its n bytes.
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

    // The single quotes keep the shell from acting on the "?" in the address. The test server's
    // certificate can be verified because its CA file is passed along.
    nlohmann::json r = probe("'" + server.TlsUrl(QStringLiteral("/redirect/2?token=s3cret")).toStdString() + "'" + ca);
    EXPECT_EQ(r.value("ok", false), true);
    EXPECT_EQ(r.value("status_line", ""), "HTTP/1.1 200 OK");
    EXPECT_EQ(r.value("scheme", ""), "https");
    EXPECT_EQ(r.value("host", ""), "127.0.0.1");
    EXPECT_EQ(r.value("redirects", 0), 2);
    EXPECT_EQ(r.value("body_size", 0), 7);
    // Searches the whole output, so the token may not turn up in any field, an error text
    // included.
    EXPECT_EQ(r.dump().find("s3cret"), std::string::npos);

    // 100 bytes against a limit of 99: a single byte too many must already fail.
    r = probe("'" + server.Url(QStringLiteral("/knobs?big=100")).toStdString() +
              "' --max-bytes 99 --proxy socks5:127.0.0.1:" + std::to_string(server.ProxyPort()));
    // The default is the opposite of the expected value, so a missing "ok" fails as well.
    EXPECT_EQ(r.value("ok", true), false);
    EXPECT_EQ(r.value("error", ""), "The answer is larger than 99 bytes.");
    ASSERT_EQ(server.ProxyLog().size(), 1u);
    EXPECT_EQ(server.ProxyLog()[0].value("kind", ""), "socks5");
}

nlohmann::json probeVerb(const std::string &verbAndArgs)
{
    std::string out;
    if (FILE *p = ::popen((std::string(MELODEX_NETPROBE) + " " + verbAndArgs).c_str(), "r")) {
        char buf[4096];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) {
            out.append(buf, n);
        }
        ::pclose(p);
    }
    return nlohmann::json::parse(out, nullptr, false);
}

TEST(NetprobeTest, ServiceAnswersReadAsTheClientsReadThem)
{
    const std::string fixtures = MELODEX_SOURCE_DIR "/tests/online/fixtures/";
    // The answer comes from a fixture file; --server sets the host that appears in the printed
    // request address.
    nlohmann::json r = probeVerb("mb-search " + fixtures + "musicbrainz/search.xml --server 127.0.0.1:9");
    // The size is asserted before indexing: on a non-const json array, operator[] past the end
    // adds null elements instead of failing.
    ASSERT_EQ(r["requests"].size(), 1u) << r.dump();
    EXPECT_EQ(r["requests"][0].value("url", ""),
              "https://127.0.0.1:9/ws/2/release/0b000000-0000-4000-8000-000000000034?fmt=xml&inc=artist-credits+"
              "labels+isrcs+recordings+url-rels++release-groups");

    r = probeVerb("mb-release " + fixtures + "musicbrainz/release.xml");
    EXPECT_EQ(r.value("thumbnail", ""),
              "https://coverartarchive.org/release/0b000000-0000-4000-8000-000000000034/front-250");
    ASSERT_EQ(r["releases"].size(), 1u) << r.dump();
    EXPECT_EQ(r["releases"][0]["rows"].size(), 5u);
    EXPECT_EQ(r["records"].size(), 3u);

    r = probeVerb("discogs-release " + fixtures + "discogs/release.json --the-to-end");
    EXPECT_EQ(r.value("thumbnail", ""), "https://i.example.org/p-150.jpg");
    ASSERT_EQ(r["records"].size(), 5u) << r.dump();
    EXPECT_EQ(r["records"][0]["fields"][0], nlohmann::json::array({"ALBUMARTIST", "Band, The & Second"}));

    r = probeVerb("discogs-search " + fixtures + "discogs/search.json --filter cd");
    ASSERT_EQ(r["requests"].size(), 2u) << r.dump();
    EXPECT_EQ(r["requests"][1].value("url", ""), "https://api.discogs.com/releases/106");
}

} // namespace
