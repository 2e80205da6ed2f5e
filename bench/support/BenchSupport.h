#pragma once
// What the whole-road benchmarks share: memory readings, loopback ports and test files.

#include <QString>
#include <QStringList>

namespace kferrox::bench {

// A field of /proc/<pid>/status in KiB ("VmHWM:", "VmRSS:"); -1 when it cannot be read.
// pid 0 means this process.
qint64 ProcStatusKiB(const char *field, qint64 pid = 0);

// Resets the VmHWM of this process (pid 0) or another to its current RSS, so each case's
// peak is its own.
void ResetPeakMemory(qint64 pid = 0);

quint16 FreeLoopbackPort();
bool WaitForPort(quint16 port, int timeoutMs = 10000);

// A file of `size` pseudo-random bytes (xorshift from `seed`), written in 1 MiB blocks.
void WritePseudoRandomFile(const QString &path, qint64 size, quint32 seed = 2463534242u);

// Writes back everything dirty on the file system that holds `path`, so the files a case just
// wrote are not flushed during the timed part, competing with the syncs being measured.
void SyncFileSystem(const QString &path);

// The disk's own pace for `files` with `threads` writers, in seconds: each file read, written
// to a temporary name under `target`, synced, renamed into place and its folder synced, as a
// durable store must before it answers. `target` is removed afterwards.
double DurableWriteLoopSeconds(const QStringList &files, const QString &target, int threads);

// ADMIN's password of the demo data, from db/demo/passwords.txt under `sourceDir`.
QString DemoPassword(const QString &sourceDir);

// Bulk-load names "ID_TYPE_anexoN.pdf" over `employees` and document types 1 to 12, each a PDF
// of `bytes` bytes whose content differs from every other file's, written a minute ago (settled).
QStringList WriteScans(const QString &folder, const QList<double> &employees, int count, qint64 bytes,
                       int first);

} // namespace kferrox::bench
