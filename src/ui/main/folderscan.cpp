/*
 * Runs WalkFolder on a jthread and turns its callbacks into Found and Finished signals on the
 * object's own thread. Start, Stop and the queued deliver and finish calls share walk_ and
 * running_ there; the worker uses neither and only carries its copy of the number.
 */
#include "ui/main/folderscan.h"

#include "ui/main/core/folderwalk.h"

TFolderScan::TFolderScan(QObject *parent) : QObject(parent) {}

TFolderScan::~TFolderScan()
{
    Stop();
}

void TFolderScan::Start(const QString &folder, bool recurse)
{
    Stop();
    const quint64 walk = ++walk_;
    running_ = true;
    TFolderScan *self = this; // joined before it goes away
    worker_ = std::jthread([self, walk, folder, recurse](std::stop_token stop) {
        QStringList batch;
        auto flush = [&] {
            if (!batch.isEmpty()) {
                QMetaObject::invokeMethod(
                    self, [self, walk, names = batch] { self->deliver(walk, names); }, Qt::QueuedConnection);
                batch.clear();
            }
        };
        TFolderWalkSink sink;
        sink.file = [&](const QString &name) {
            batch.append(name);
            // Full batches go out during the walk and the rest by the last flush: 600 names arrive
            // as 256, 256 and 88.
            if (batch.size() >= 256) {
                flush();
            }
        };
        const TFolderWalkResult result = WalkFolder(folder, recurse, sink, stop);
        flush();
        const bool stopped = result.stopped;
        QMetaObject::invokeMethod(
            self, [self, walk, stopped] { self->finish(walk, stopped); }, Qt::QueuedConnection);
    });
}

void TFolderScan::Stop()
{
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
    if (running_) {
        running_ = false;
        ++walk_; // what the stopped walk still has queued is dropped
        Q_EMIT Finished(true);
    }
}

void TFolderScan::deliver(quint64 walk, const QStringList &names)
{
    if (walk == walk_) {
        Q_EMIT Found(names);
    }
}

void TFolderScan::finish(quint64 walk, bool stopped)
{
    // A finish left in the queue by a stopped walk must not join the worker of the next one.
    if (walk != walk_) {
        return;
    }
    if (worker_.joinable()) {
        worker_.join();
    }
    running_ = false;
    Q_EMIT Finished(stopped);
}
