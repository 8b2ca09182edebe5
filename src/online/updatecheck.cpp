/*
 * Fetches a site's version file, compares its version text with the program's own and tells the
 * outcome through the hooks. Start queues one upGet on the checker's own session; the answer
 * reaches onAnswer, which parses and judges it, and the session's answerHandled then leads to
 * end(). The flag automatic_ is shared with the session through two callbacks and chooses the
 * quiet or the boxed report, so it has to last until the answer has been dealt with.
 */
#include "online/updatecheck.h"

#include "online/onlinesession.h"
#include "ui/main/core/langformat.h"

#include <nlohmann/json.hpp>

namespace {

QString SiteBase(const QString &site)
{
    // " site// " becomes "site", so the version file is asked for at "site/ver.txt".
    QString base = site.trimmed();
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base;
}

QString JsonText(const nlohmann::json &object, const char *name)
{
    // The type is tested before get(), which throws on a number or null; such a value counts as
    // missing.
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string()) {
        return {};
    }
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

QString VersionFileUrl(const QString &site)
{
    return SiteBase(site) + QStringLiteral("/ver.txt");
}

QString DownloadPageUrl(const QString &site)
{
    return SiteBase(site) + QStringLiteral("/en/download.htm");
}

TVersionFile ParseVersionFile(const QByteArray &body)
{
    TVersionFile file;
    // The last argument turns exceptions off: a malformed body gives a discarded value, which is
    // no object and so leaves Readable false.
    const nlohmann::json json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (!json.is_object()) {
        return file;
    }
    file.Version = JsonText(json, "version");
    file.Date = JsonText(json, "date");
    // Without a version there is nothing to compare: offering a download
    // for it would be a false alarm.
    file.Readable = !file.Version.isEmpty();
    return file;
}

TUpdateVerdict JudgeVersionFile(const TVersionFile &file, const QString &ownVersion)
{
    TUpdateVerdict verdict;
    if (!file.Readable) {
        return verdict;
    }
    // A text of 50 characters still passes, one of 51 does not, and Announced then stays empty.
    if (file.Version.size() > MaxVersionLength) {
        verdict.What = TUpdateVerdict::Kind::TooLong;
        return verdict;
    }
    verdict.Announced = file.Version + QStringLiteral(" [") + file.Date + QLatin1Char(']');
    // Equality of texts, not of numbers: "6.1.0" against an own "6.1" counts as new.
    verdict.What = file.Version == ownVersion ? TUpdateVerdict::Kind::UpToDate : TUpdateVerdict::Kind::NewVersion;
    return verdict;
}

TUpdateChecker::TUpdateChecker(QObject *parent) : QObject(parent), session_(std::make_unique<TOnlineSession>())
{
    session_->SetHandler(TReqType::upGet, [this](const TWebAnswer &a) { return onAnswer(a); });
    // Every answer, good, unreadable or failed, ends the check.
    connect(session_.get(), &TOnlineSession::answerHandled, this, [this] { end(); });
    // Gives the session its two automatic_ callbacks even when the owner sets no hooks.
    SetHooks({});
}

TUpdateChecker::~TUpdateChecker()
{
    StopAndWait();
}

void TUpdateChecker::SetHooks(TUpdateHooks hooks)
{
    hooks_ = std::move(hooks);
    TOnlineHooks session;
    session.netOptions = hooks_.netOptions;
    session.showStatus = hooks_.showStatus;
    session.showWarning = hooks_.showWarning;
    session.text = hooks_.text;
    // The automatic check tells of a failure in the status line only.
    session.updateCheckPending = [this] { return automatic_; };
    session.endUpdateCheckPending = [this] { automatic_ = false; };
    // No busy state to leave: the check never entered one.
    session_->SetHooks(std::move(session));
}

QString TUpdateChecker::text(const char *key) const
{
    const QString k = QString::fromLatin1(key);
    return hooks_.text ? hooks_.text(k) : k;
}

void TUpdateChecker::Start(const QString &site, const QString &ownVersion, bool automatic)
{
    site_ = site;
    ownVersion_ = ownVersion;
    automatic_ = automatic;
    running_ = true;
    session_->ReplaceWorker();
    // An id of 0 means refused: no answer will come to end the check, so it ends here.
    if (session_->Queue(TWebRequest(VersionFileUrl(site_), TReqType::upGet)) == 0) {
        end();
    }
}

bool TUpdateChecker::onAnswer(const TWebAnswer &answer)
{
    const TUpdateVerdict verdict = JudgeVersionFile(ParseVersionFile(answer.Body), ownVersion_);
    switch (verdict.What) {
    case TUpdateVerdict::Kind::Unreadable:
        return false; // the session says so in the status line
    case TUpdateVerdict::Kind::TooLong:
        break;
    case TUpdateVerdict::Kind::NewVersion:
        if (hooks_.offerDownload) {
            hooks_.offerDownload(FormatLangText(text("msg_update1"), {verdict.Announced}), DownloadPageUrl(site_));
        }
        break;
    case TUpdateVerdict::Kind::UpToDate:
        if (automatic_) {
            if (hooks_.showStatus) {
                hooks_.showStatus(text("msg_update0"));
            }
        } else if (hooks_.showInformation) {
            hooks_.showInformation(text("msg_update0"));
        }
        break;
    }
    return true;
}

void TUpdateChecker::end()
{
    // Lets a check end once, even if a further answer is reported afterwards.
    if (!running_) {
        return;
    }
    // Both flags are cleared before the hook and the signal, so that a check started from there
    // keeps the values Start gives it.
    running_ = false;
    automatic_ = false;
    if (hooks_.ended) {
        hooks_.ended();
    }
    Q_EMIT finished();
}

void TUpdateChecker::StopAndWait()
{
    session_->StopAndWait();
}
