#pragma once
// Counts a scope while it runs: the counter goes up on entry and down on leaving, however the
// scope is left.

namespace kferrox {

class ScopedCount {
public:
    explicit ScopedCount(int &counter) : FCounter(counter) { ++FCounter; }
    ~ScopedCount() { --FCounter; }
    ScopedCount(const ScopedCount &) = delete;
    ScopedCount &operator=(const ScopedCount &) = delete;

private:
    int &FCounter;
};

} // namespace kferrox
