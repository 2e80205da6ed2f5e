#pragma once
// Makes files and folders durable on a few kept threads. Syncs issued together are served by
// the file system with one journal commit and one cache flush instead of one after another:
// on a disk where a flush costs milliseconds, this is most of an upload's time. The threads
// are started once and kept, so an upload does not pay for starting them.

#include <QByteArray>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kferrox {

class SyncThreads {
public:
    // Makes one file or folder durable; 0, or the errno that kept it from being synced.
    using SyncOne = std::function<int(const QByteArray &path, bool folder)>;
    // open(2) and fsync(2).
    static int SyncPath(const QByteArray &path, bool folder);

    // Syncs in flight; fewer threads when the system has none to spare (then the caller syncs).
    explicit SyncThreads(int threads = 16, SyncOne syncOne = &SyncPath);
    ~SyncThreads();
    SyncThreads(const SyncThreads &) = delete;
    SyncThreads &operator=(const SyncThreads &) = delete;

    // Syncs that were started together; Wait() tells how they ended.
    class Ticket;
    // Starts syncing every file and folder at once and returns without waiting.
    std::shared_ptr<Ticket> Start(const QStringList &files, const QStringList &folders);
    // Returns once every sync of `ticket` has ended. Raises EStoreError when a file or folder
    // could not be opened or synced (a folder on a file system that does not sync folders
    // excepted).
    void Wait(Ticket &ticket);

    // Start, then `alongside` on the calling thread, then Wait. Raises what `alongside`
    // raised, else what Wait raises.
    void SyncTogether(const QStringList &files, const QStringList &folders,
                      const std::function<void()> &alongside = {});

private:
    void Work();

    SyncOne FSyncOne;
    std::mutex FLock;
    std::condition_variable FWake;
    std::condition_variable FDone;
    std::deque<std::pair<std::shared_ptr<Ticket>, size_t>> FQueue; // (ticket, job)
    bool FStop = false;
    std::vector<std::thread> FThreads;
};

} // namespace kferrox
