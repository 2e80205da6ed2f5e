#pragma once
// What the whole-road benchmarks share: memory readings, loopback ports and test files.

#include <QString>

namespace kferrox::bench {

// A field of /proc/<pid>/status in KiB ("VmHWM:", "VmRSS:"); -1 when it cannot be read.
// pid 0 means this process.
qint64 ProcStatusKiB(const char *field, qint64 pid = 0);

// Resets this process's VmHWM to its current RSS, so each case's peak is its own.
void ResetPeakMemory();

quint16 FreeLoopbackPort();
bool WaitForPort(quint16 port, int timeoutMs = 10000);

// A file of `size` pseudo-random bytes (xorshift from `seed`), written in 1 MiB blocks.
void WritePseudoRandomFile(const QString &path, qint64 size, quint32 seed = 2463534242u);

} // namespace kferrox::bench
