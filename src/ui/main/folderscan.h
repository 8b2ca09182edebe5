#pragma once

// The window's folder walk on a worker thread. The worker gets a copy of
// what it needs and hands the names back in batches by queued calls, keyed
// by the walk's number, so a result of an earlier walk is never mixed in.
// Stopping asks the worker to end at its next entry and joins it; the
// worker never waits on the main thread, so the join cannot deadlock.

#include <QObject>
#include <QStringList>

#include <thread>

class TFolderScan : public QObject {
    Q_OBJECT
public:
    explicit TFolderScan(QObject *parent = nullptr);
    ~TFolderScan() override;

    void Start(const QString &folder, bool recurse);
    void Stop(); // waits for the worker's current entry
    bool Running() const { return running_; }

Q_SIGNALS:
    void Found(const QStringList &fileNames);
    void Finished(bool stopped);

private:
    void deliver(quint64 walk, const QStringList &names);
    void finish(quint64 walk, bool stopped);

    std::jthread worker_;
    quint64 walk_ = 0;
    bool running_ = false;
};
