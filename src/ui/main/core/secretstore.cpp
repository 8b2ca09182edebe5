/*
 * Keeps secrets in the desktop keyring by running asynchronous QtKeychain jobs as blocking calls.
 * Read, Write and Remove check Available(), run a job through RunJob and translate its error with
 * ResultOf. They share unavailable_, which is set on a time-out and never reset, so later calls
 * return at once.
 */
#include "ui/main/core/secretstore.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace {

// Entries are looked up under this name: with another one, those already stored would no longer be
// found.
const QString kService = QStringLiteral("Melodex");

// Runs Job to its end or the time-out; true when it ended. A job that timed
// out deletes itself whenever its answer comes.
bool RunJob(QKeychain::Job *job, int timeoutMs)
{
    // The caller still reads the error and text after the job has ended, so the job must not
    // delete itself before that.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    job->start();
    timer.start(timeoutMs);
    // An answer that came before the loop runs would have quit nothing, and the wait would then
    // last the full time-out.
    if (!finished) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!finished) {
        // The lambda refers to locals of this call, so a late answer must not reach it. From here
        // the job owns itself and the caller must not touch it.
        QObject::disconnect(job, nullptr, &loop, nullptr);
        job->setAutoDelete(true);
    }
    return finished;
}

SecretStore::Result ResultOf(const QKeychain::Job &job)
{
    switch (job.error()) {
    case QKeychain::NoError:
        return SecretStore::Result::Ok;
    case QKeychain::EntryNotFound:
        return SecretStore::Result::NotFound;
    default:
        return SecretStore::Result::Unavailable;
    }
}

} // namespace

SecretStore::~SecretStore() = default;

KeychainSecretStore::KeychainSecretStore(int timeoutMs) : timeoutMs_(timeoutMs) {}

bool KeychainSecretStore::SessionBusPresent()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return true;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

bool KeychainSecretStore::Available() const
{
    return !unavailable_ && QCoreApplication::instance() != nullptr && SessionBusPresent();
}

KeychainSecretStore::Result KeychainSecretStore::Read(const QString &name, QString &value)
{
    if (!Available()) {
        return Result::Unavailable;
    }
    auto *job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(name);
    if (!RunJob(job, timeoutMs_)) {
        // The job is not deleted here: after a time-out it deletes itself.
        unavailable_ = true;
        return Result::Unavailable;
    }
    const Result r = ResultOf(*job);
    if (r == Result::Ok) {
        // Value is set only on Ok; otherwise the caller's text stays as it was.
        value = job->textData();
    } else if (r == Result::Unavailable) {
        unavailable_ = true;
    }
    delete job;
    return r;
}

KeychainSecretStore::Result KeychainSecretStore::Write(const QString &name, const QString &value)
{
    if (!Available()) {
        return Result::Unavailable;
    }
    auto *job = new QKeychain::WritePasswordJob(kService);
    job->setKey(name);
    job->setTextData(value);
    if (!RunJob(job, timeoutMs_)) {
        unavailable_ = true;
        return Result::Unavailable;
    }
    // NotFound has no meaning for a write, so whatever is not Ok counts as Unavailable.
    const Result r = ResultOf(*job) == Result::Ok ? Result::Ok : Result::Unavailable;
    if (r != Result::Ok) {
        unavailable_ = true;
    }
    delete job;
    return r;
}

KeychainSecretStore::Result KeychainSecretStore::Remove(const QString &name)
{
    if (!Available()) {
        return Result::Unavailable;
    }
    auto *job = new QKeychain::DeletePasswordJob(kService);
    job->setKey(name);
    if (!RunJob(job, timeoutMs_)) {
        unavailable_ = true;
        return Result::Unavailable;
    }
    const Result r = ResultOf(*job);
    delete job;
    return r;
}
