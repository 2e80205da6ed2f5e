#pragma once
// Whether the store can serve now, asked by a load balancer's health checks at any rate: the
// probe (which waits on the network) runs at most once per interval, on the caller's thread and
// without a lock held, while the other callers take the last verdict. A probe that hangs past
// `hungMs` makes the store unavailable meanwhile, so a dead peer does not look fine for as long
// as its time-outs last.

#include <QString>

#include <chrono>
#include <functional>
#include <mutex>

namespace kferrox::objectstore {

class StoreHealth {
public:
    // `probe` answers why the store cannot serve, empty when it can (what it raises says why too).
    explicit StoreHealth(std::function<QString()> probe,
                         std::chrono::milliseconds intervalMs = std::chrono::seconds(1),
                         std::chrono::milliseconds hungMs = std::chrono::seconds(5));

    // Empty when the store can serve; else why not.
    QString Unavailable();

private:
    using Clock = std::chrono::steady_clock;
    const std::function<QString()> FProbe;
    const std::chrono::milliseconds FInterval;
    const std::chrono::milliseconds FHung;
    std::mutex FLock;
    QString FVerdict;
    Clock::time_point FStarted; // of the last probe
    bool FProbing = false;
    bool FProbed = false;
};

} // namespace kferrox::objectstore
