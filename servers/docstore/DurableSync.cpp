#include "servers/docstore/DurableSync.h"

#include "servers/docstore/FileStore.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kferrox {

namespace {

// More syncs than this in flight gain nothing: they end in the same commit anyway.
constexpr qsizetype kMaxThreads = 16;

struct SyncJob {
    QByteArray Path;
    bool Folder = false;
    int Error = 0;
};

void Sync(SyncJob &job)
{
    const int fd =
        ::open(job.Path.constData(), job.Folder ? O_RDONLY | O_DIRECTORY | O_CLOEXEC : O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        job.Error = errno;
        return;
    }
    if (::fsync(fd) != 0)
        job.Error = errno;
    ::close(fd);
}

} // namespace

void SyncTogether(const QStringList &files, const QStringList &folders)
{
    std::vector<SyncJob> jobs;
    jobs.reserve(size_t(files.size() + folders.size()));
    for (const QString &file : files)
        jobs.push_back({QFile::encodeName(file), false, 0});
    for (const QString &folder : folders)
        jobs.push_back({QFile::encodeName(folder), true, 0});
    if (jobs.empty())
        return;

    // Job i goes to lane i % lanes; lane 0 runs on this thread.
    const qsizetype lanes = qMin<qsizetype>(qsizetype(jobs.size()), kMaxThreads);
    const auto runLane = [&](qsizetype lane) {
        for (size_t i = size_t(lane); i < jobs.size(); i += size_t(lanes))
            Sync(jobs[i]);
    };
    std::vector<std::thread> threads;
    threads.reserve(size_t(lanes - 1));
    for (qsizetype lane = 1; lane < lanes; ++lane) {
        try {
            threads.emplace_back(runLane, lane);
        } catch (const std::system_error &) {
            runLane(lane); // no thread to spare: the syncs still happen, one after another
        }
    }
    runLane(0);
    for (std::thread &thread : threads)
        thread.join();

    for (const SyncJob &job : jobs) {
        // A file system that cannot sync a folder (EINVAL) keeps its names by other means.
        if (job.Error == 0 || (job.Folder && job.Error == EINVAL))
            continue;
        ThrowSystemError(job.Folder ? "no se pudo asegurar la carpeta en disco"
                                    : "no se pudo asegurar el archivo en disco",
                         job.Error);
    }
}

} // namespace kferrox
