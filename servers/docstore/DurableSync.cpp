#include "servers/docstore/DurableSync.h"

#include "servers/docstore/FileStore.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace kferrox {

struct SyncThreads::Job {
    QByteArray Path;
    bool Folder = false;
    int Error = 0;
};

struct SyncThreads::Round {
    std::vector<Job> Jobs;
    std::atomic<size_t> Next{0};
};

int SyncThreads::SyncPath(const QByteArray &path, bool folder)
{
    const int fd =
        ::open(path.constData(), folder ? O_RDONLY | O_DIRECTORY | O_CLOEXEC : O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = ::fsync(fd) != 0 ? errno : 0;
    ::close(fd);
    return error;
}

SyncThreads::SyncThreads(int threads, SyncOne syncOne) : FSyncOne(std::move(syncOne))
{
    FThreads.reserve(size_t(threads));
    for (int i = 0; i < threads; ++i) {
        try {
            FThreads.emplace_back([this] { Work(); });
        } catch (const std::system_error &) {
            break; // no thread to spare: the caller syncs what the others do not take
        }
    }
}

SyncThreads::~SyncThreads()
{
    {
        std::lock_guard lock(FLock);
        FStop = true;
    }
    FWake.notify_all();
    for (std::thread &thread : FThreads)
        thread.join();
}

void SyncThreads::RunJobs(Round &round) const
{
    for (size_t i = round.Next++; i < round.Jobs.size(); i = round.Next++) {
        Job &job = round.Jobs[i];
        job.Error = FSyncOne(job.Path, job.Folder);
    }
}

void SyncThreads::Work()
{
    quint64 seen = 0;
    std::unique_lock lock(FLock);
    while (true) {
        FWake.wait(lock, [&] { return FStop || (FRound && FGeneration != seen); });
        if (FStop)
            return;
        seen = FGeneration;
        Round &round = *FRound;
        ++FBusy;
        lock.unlock();
        RunJobs(round);
        lock.lock();
        if (--FBusy == 0)
            FIdle.notify_all();
    }
}

void SyncThreads::SyncTogether(const QStringList &files, const QStringList &folders,
                               const std::function<void()> &alongside)
{
    std::lock_guard turn(FTurn);
    Round round;
    round.Jobs.reserve(size_t(files.size() + folders.size()));
    for (const QString &file : files)
        round.Jobs.push_back({QFile::encodeName(file), false, 0});
    for (const QString &folder : folders)
        round.Jobs.push_back({QFile::encodeName(folder), true, 0});

    if (!round.Jobs.empty()) {
        std::lock_guard lock(FLock);
        FRound = &round;
        ++FGeneration;
    }
    FWake.notify_all();
    std::exception_ptr failure;
    if (alongside) {
        try {
            alongside();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    RunJobs(round); // whatever no thread has taken yet
    {
        std::unique_lock lock(FLock);
        FIdle.wait(lock, [&] { return FBusy == 0; });
        FRound = nullptr;
    }
    if (failure)
        std::rethrow_exception(failure);

    for (const Job &job : round.Jobs) {
        // A file system that cannot sync a folder (EINVAL) keeps its names by other means.
        if (job.Error == 0 || (job.Folder && job.Error == EINVAL))
            continue;
        ThrowSystemError(job.Folder ? "no se pudo asegurar la carpeta en disco"
                                    : "no se pudo asegurar el archivo en disco",
                         job.Error);
    }
}

} // namespace kferrox
