#pragma once

// The update check: the version file fetched from the program's web site
// and what the user is told about it.
//
// The version file is a JSON object with the strings "version" and "date"
// at "/ver.txt" of the site; the download page is "/en/download.htm" of the
// same site. The site is a setting (DefaultUpdateSite, https); nothing of the
// answer ever becomes an address. The check compares the published version
// with the program's own as texts: any other version, an older one
// included, is offered.
//
// The check runs on a worker of its own, so that it never ends a lookup nor
// a lookup it, and it never enters or leaves the window's busy state. The
// automatic check of a start reports quietly in the status line (an error
// too); the check the user asks for answers in a box. A new version is
// offered in a box either way.

#include "online/netoptions.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TOnlineSession;
struct TWebAnswer;

// A longer version text is no version: the check then shows nothing.
inline constexpr int MaxVersionLength = 50;

// Site + "/ver.txt" and site + "/en/download.htm" (a "/" at the end of the
// site is not doubled).
QString VersionFileUrl(const QString &site);
QString DownloadPageUrl(const QString &site);

struct TVersionFile {
    bool Readable = false; // a JSON object with a non-empty "version" text
    QString Version;
    QString Date;
};
TVersionFile ParseVersionFile(const QByteArray &body);

// What the check shows for a version file.
struct TUpdateVerdict {
    enum class Kind {
        Unreadable, // not a version file: the status line says so
        TooLong,    // nothing
        NewVersion, // the question box: open the download page?
        UpToDate,   // the status line (automatic) or an information box
    };
    Kind What = Kind::Unreadable;
    // The version and the date as the message shows them: "6.1.16 [2024-05-01]".
    QString Announced;
};
TUpdateVerdict JudgeVersionFile(const TVersionFile &file, const QString &ownVersion);

// What the check asks of the window. Every hook may be empty.
struct TUpdateHooks {
    std::function<QString(const QString &)> text; // the language text of a key
    std::function<TNetOptions()> netOptions;      // the proxy settings of the moment
    std::function<void(const QString &)> showStatus;
    // A box, opened and not waited for: a warning (a failed download), an
    // information, or the question whether to open the download page, with
    // the page's address.
    std::function<void(const QString &)> showWarning;
    std::function<void(const QString &)> showInformation;
    std::function<void(const QString &message, const QString &downloadPage)> offerDownload;
    // The check ended, whatever its outcome.
    std::function<void()> ended;
};

class TUpdateChecker : public QObject {
    Q_OBJECT
public:
    explicit TUpdateChecker(QObject *parent = nullptr);
    // Ends the worker and waits for it.
    ~TUpdateChecker() override;

    void SetHooks(TUpdateHooks hooks);
    // Starts a check (a check that still runs is ended first). Automatic:
    // the quiet check of a start. OwnVersion is the program's version.
    void Start(const QString &site, const QString &ownVersion, bool automatic);
    // A check runs.
    bool Running() const { return running_; }
    // Ends the worker and waits for it (the window's shutdown).
    void StopAndWait();

    TOnlineSession &Session() { return *session_; }

Q_SIGNALS:
    void finished();

private:
    bool onAnswer(const TWebAnswer &answer);
    void end();
    QString text(const char *key) const;

    TUpdateHooks hooks_;
    std::unique_ptr<TOnlineSession> session_;
    QString site_;
    QString ownVersion_;
    bool automatic_ = false;
    bool running_ = false;
};
