#pragma once

// The online tests' server: tests/online/server/testserver.py started on free
// ports of 127.0.0.1 for the life of this object (see the script's first
// comment for its listeners, routes and knobs). The tests never reach
// anything else.
//
//   nettest::TTestServer server(/*tls=*/true);
//   ASSERT_TRUE(server.Running()) << server.Failure();
//   server.SetRoutes({{{"path", "/ws/2/release/"}, {"file", "mb/search.xml"}}});
//   ... GET server.Url("/ws/2/release/?query=x") ...
//   EXPECT_EQ(nettest::Header(server.Requests().at(0), "User-Agent"), "Melodex/6.1.15");
//
// A client of a later service adds its answers as files under
// tests/online/fixtures/ (written by us from the formats the services
// document) and routes to them with SetRoutes, or asks for built-in answers
// through /knobs?status=...&delay_ms=... URLs.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QTemporaryDir>

#include "online/support/qstringprint.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

extern char **environ;


namespace nettest {

enum class TTls { Good, WrongName, Untrusted };

// The certificates, made once per test program.
inline QString CertificateFolder()
{
    static QTemporaryDir dir;
    return dir.path() + QStringLiteral("/certs");
}

class TTestServer {
public:
    explicit TTestServer(bool tls = false)
    {
        if (!dir_.isValid()) {
            failure_ = "no temporary folder";
            return;
        }
        routes_ = dir_.filePath(QStringLiteral("routes.json"));
        log_ = dir_.filePath(QStringLiteral("log.jsonl"));
        SetRoutes(nlohmann::json::array());
        start(tls);
    }

    ~TTestServer()
    {
        if (stdinFd_ >= 0) {
            ::close(stdinFd_); // the server ends when its input closes
        }
        if (stdoutFd_ >= 0) {
            ::close(stdoutFd_);
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    TTestServer(const TTestServer &) = delete;
    TTestServer &operator=(const TTestServer &) = delete;

    bool Running() const { return failure_.empty(); }
    const std::string &Failure() const { return failure_; }

    int Port(const char *listener) const { return ports_.value(listener, 0); }
    int ProxyPort() const { return Port("proxy"); }
    int SilentPort() const { return Port("silent"); }
    QString CaFile() const { return QString::fromStdString(ports_.value("ca", std::string())); }

    // http://127.0.0.1:PORT followed by PathAndQuery ("/knobs?status=404").
    QString Url(const QString &pathAndQuery) const { return base("http", Port("http")) + pathAndQuery; }
    QString TlsUrl(const QString &pathAndQuery, TTls which = TTls::Good) const
    {
        const char *name = which == TTls::Good        ? "https"
                           : which == TTls::WrongName ? "https_wrongname"
                                                      : "https_untrusted";
        return base("https", Port(name)) + pathAndQuery;
    }
    QString SilentUrl(const char *scheme = "http") const { return base(scheme, SilentPort()) + QStringLiteral("/"); }

    // Replaces the routes; the server reads them for every request.
    void SetRoutes(const nlohmann::json &routes) const
    {
        QSaveFile f(routes_);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(QByteArray::fromStdString(routes.dump()));
            f.commit();
        }
    }

    // Everything logged since the start or the last ClearLog.
    std::vector<nlohmann::json> Log() const
    {
        std::vector<nlohmann::json> out;
        QFile f(log_);
        if (!f.open(QIODevice::ReadOnly)) {
            return out;
        }
        for (const QByteArray &line : f.readAll().split('\n')) {
            // A line the server is still writing reads as no object.
            nlohmann::json entry = nlohmann::json::parse(line.toStdString(), nullptr, false);
            if (entry.is_object()) {
                out.push_back(std::move(entry));
            }
        }
        return out;
    }
    // The HTTP requests the server (not the proxy) received.
    std::vector<nlohmann::json> Requests() const
    {
        return select([](const nlohmann::json &e) { return e.contains("method"); });
    }
    std::vector<nlohmann::json> ProxyLog() const
    {
        return select([](const nlohmann::json &e) { return e.value("listener", "") == "proxy"; });
    }
    // The request targets in order ("/knobs?x=1").
    std::vector<std::string> Targets() const
    {
        std::vector<std::string> out;
        for (const auto &r : Requests()) {
            out.push_back(r.value("target", ""));
        }
        return out;
    }
    void ClearLog() const { QFile::resize(log_, 0); }

private:
    static QString base(const char *scheme, int port)
    {
        return QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(port);
    }

    template <typename Pred> std::vector<nlohmann::json> select(Pred pred) const
    {
        std::vector<nlohmann::json> out;
        for (auto &e : Log()) {
            if (pred(e)) {
                out.push_back(std::move(e));
            }
        }
        return out;
    }

    void start(bool tls)
    {
        const std::string script = MELODEX_SOURCE_DIR "/tests/online/server/testserver.py";
        const std::string fixtures = MELODEX_SOURCE_DIR "/tests/online/fixtures";
        const std::string python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? "/usr/bin/python3" : "python3";
        std::vector<std::string> args = {
            python, script, "--fixtures", fixtures, "--log", log_.toStdString(), "--routes", routes_.toStdString()};
        if (tls) {
            args.push_back("--certs");
            args.push_back(CertificateFolder().toStdString());
        }
        std::vector<char *> argv;
        for (auto &a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);

        int in[2] = {-1, -1};
        int out[2] = {-1, -1};
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            failure_ = "no pipe";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const int rc = ::posix_spawnp(&pid_, python.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        stdinFd_ = in[1];
        stdoutFd_ = out[0];
        if (rc != 0) {
            pid_ = -1;
            failure_ = "cannot start " + python;
            return;
        }
        // The first line holds the ports; making the certificates takes a
        // moment the first time.
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (line.find('\n') == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{stdoutFd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) {
                failure_ = "the test server did not start";
                return;
            }
            char buf[512];
            const ssize_t n = ::read(stdoutFd_, buf, sizeof buf);
            if (n <= 0) {
                failure_ = "the test server ended at start";
                return;
            }
            line.append(buf, size_t(n));
        }
        ports_ = nlohmann::json::parse(line.substr(0, line.find('\n')), nullptr, false);
        if (!ports_.is_object() || ports_.value("http", 0) == 0) {
            failure_ = "the test server said: " + line;
        }
    }

    QTemporaryDir dir_;
    QString routes_;
    QString log_;
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    int stdoutFd_ = -1;
    nlohmann::json ports_;
    std::string failure_;
};

// A request's header by name, compared without regard to case; empty when
// the request has none.
inline std::string Header(const nlohmann::json &request, const std::string &name)
{
    auto lower = [](std::string s) {
        for (char &c : s) {
            c = char(std::tolower(static_cast<unsigned char>(c)));
        }
        return s;
    };
    for (const auto &h : request.value("headers", nlohmann::json::array())) {
        if (h.size() == 2 && lower(h[0].get<std::string>()) == lower(name)) {
            return h[1].get<std::string>();
        }
    }
    return {};
}

// A port of 127.0.0.1 where nothing listens (a connection is refused).
inline int ClosedPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0) {
        port = ntohs(a.sin_port);
    }
    ::close(s);
    return port;
}

} // namespace nettest
