#pragma once
// Makes a batch's files and folders durable together. The syncs are issued at once, one
// thread each, so the file system can serve them with one journal commit and one cache
// flush instead of one after another: on a disk where a flush costs milliseconds, this is
// most of an upload's time. The threads are started once and kept, so a batch does not pay
// for starting them.

#include <QStringList>

#include <condition_variable>
#include <functional>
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

    // At most `threads` syncs in flight besides the caller's own; fewer when the system has
    // no threads to spare (the caller then does the rest).
    explicit SyncThreads(int threads = 16, SyncOne syncOne = &SyncPath);
    ~SyncThreads();
    SyncThreads(const SyncThreads &) = delete;
    SyncThreads &operator=(const SyncThreads &) = delete;

    // Syncs every file and folder while `alongside` runs on the calling thread, and returns
    // once all of them have ended. Raises what `alongside` raised, else EStoreError when a
    // file or folder could not be opened or synced (a folder on a file system that does not
    // sync folders excepted). One batch at a time; callers on several threads take turns.
    void SyncTogether(const QStringList &files, const QStringList &folders,
                      const std::function<void()> &alongside = {});

private:
    struct Job;
    struct Round;
    void Work();
    void RunJobs(Round &round) const;

    std::mutex FTurn; // one batch at a time
    std::mutex FLock;
    std::condition_variable FWake;
    std::condition_variable FIdle;
    Round *FRound = nullptr;
    quint64 FGeneration = 0;
    int FBusy = 0; // threads still inside the current round
    bool FStop = false;
    SyncOne FSyncOne;
    std::vector<std::thread> FThreads;
};

} // namespace kferrox
