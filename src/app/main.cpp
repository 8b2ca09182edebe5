#include "ui/main/core/appfolders.h"
#include "ui/main/core/language.h"
#include "ui/main/core/secretstore.h"
#include "ui/main/core/settingsfile.h"
#include "ui/main/mainwindow.h"
#include "ui/main/mediapreview.h"
#include "ui/online/onlinehttp.h"
#include "ui/online/onlineupdate.h"

#include "metadata/toolkit/safefile.h"

#include <QApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onTerminate(int)
{
    const char c = 1;
    (void)::write(signalPipe[1], &c, 1);
}

// A session logout or "kill" sends SIGTERM: close the window the normal way so
// that the shutdown steps (settings, running workers) still happen.
void closeOnTerminationSignals(QApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        return;
    }
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char c;
        (void)::read(signalPipe[0], &c, 1);
        QApplication::closeAllWindows();
        QApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

} // namespace

int main(int argc, char *argv[])
{
    // A file-size limit must turn into a write error that the save handles
    // (the file left as it was), not kill the program in the middle of it.
    std::signal(SIGXFSZ, SIG_IGN);
    // A server that closes a connection while a request is written must turn
    // into a failed transfer, not end the program.
    std::signal(SIGPIPE, SIG_IGN);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Melodex"));
    QApplication::setApplicationDisplayName(QStringLiteral("Melodex"));
    // The desktop matches the window to melodex.desktop for its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("melodex"));
    closeOnTerminationSignals(app);

    const TAppFolders folders = LocateAppFolders(QCoreApplication::applicationDirPath());
    SeedSettingsFolders(folders);
    // Without a seed the folder is still made, so templates saved there later
    // are watched.
    QDir().mkpath(folders.ScriptsDir);

    // Before any file is read: files a killed save left half written get
    // their old contents back, and its temporary files go.
    const QString pending = folders.SettingsDir + QStringLiteral("pending-saves");
    QDir().mkpath(pending);
    RecoverPendingSaves(pending);
    SetPendingSaveFolder(pending);

    // The keyring waits at most a few seconds at start and at the end.
    KeychainSecretStore secrets(5000);
    TSettingsFile settings(folders.SettingsFile, &secrets);
    // Outlives the window, whose shutdown ends its worker.
    TOnlineHttp online;
    TOnlineUpdateCheck updates;
    TMainEnvironment env;
    env.settingsFile = &settings;
    env.dataDir = folders.DataDir;
    env.scriptsDir = folders.ScriptsDir;
    env.makePreview = [] { return std::make_unique<TMediaPreview>(); };
    env.http = &online;
    env.updateCheck = &updates;
    TMain window(env);
    online.Attach(window);
    updates.Attach(window);
    window.show();
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    QTimer::singleShot(0, &window, [&window, args] { window.FirstActivation(args); });
    return app.exec();
}

#if defined(__SANITIZE_ADDRESS__)
// Under the sanitizers: one-time allocations of the desktop's system libraries
// (D-Bus, fontconfig, GLib) are not leaks of ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libdbus\nleak:libfontconfig\nleak:libglib\nleak:libgobject\nleak:libgio\n";
}
#endif
