#pragma once
// Group commit: requests that arrive while a batch is being committed wait, and the first of
// them then commits all that are waiting as the next batch, so one database commit and one
// round of directory syncs serve several uploads. Each request is answered only when its
// batch is done; a request that fails in its batch fails alone.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace kferrox {

template <class Item> class GroupCommit {
public:
    using Batch = std::vector<Item *>;

    // Queues `item` and returns once a batch holding it was committed by `commit` (run on one
    // of the waiting threads, never two at a time). `commit` must settle every item it is given
    // and must not throw.
    void Submit(Item &item, const std::function<void(Batch &)> &commit)
    {
        std::unique_lock lock(FLock);
        FQueue.push_back(&item);
        const std::size_t mine = FQueued++;
        while (FCommitted <= mine) {
            if (FCommitting) {
                FDone.wait(lock);
                continue;
            }
            FCommitting = true;
            Batch batch;
            batch.swap(FQueue);
            const std::size_t last = FQueued;
            lock.unlock();
            commit(batch);
            lock.lock();
            FCommitted = last;
            FCommitting = false;
            FDone.notify_all();
        }
    }

private:
    std::mutex FLock;
    std::condition_variable FDone;
    Batch FQueue;
    std::size_t FQueued = 0;    // items ever queued
    std::size_t FCommitted = 0; // items ever committed (queue order)
    bool FCommitting = false;
};

} // namespace kferrox
