#include "servers/docstore/DurableSync.h"

#include "servers/docstore/StoreErrors.h"

#include <QFile>

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace kferrox {

class SyncThreads::Ticket {
public:
    struct Job {
        QByteArray Path;
        bool Folder = false;
        int Error = 0;
    };
    std::vector<Job> Jobs;
    size_t Left = 0; // jobs not ended yet, under the threads' lock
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
            break; // no thread to spare: Wait() syncs what no thread takes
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

void SyncThreads::Work()
{
    std::unique_lock lock(FLock);
    while (true) {
        FWake.wait(lock, [&] { return FStop || !FQueue.empty(); });
        if (FStop && FQueue.empty())
            return;
        auto [ticket, index] = std::move(FQueue.front());
        FQueue.pop_front();
        lock.unlock();
        Ticket::Job &job = ticket->Jobs[index];
        job.Error = FSyncOne(job.Path, job.Folder);
        lock.lock();
        if (--ticket->Left == 0)
            FDone.notify_all();
    }
}

std::shared_ptr<SyncThreads::Ticket> SyncThreads::Start(const QStringList &files, const QStringList &folders)
{
    auto ticket = std::make_shared<Ticket>();
    ticket->Jobs.reserve(size_t(files.size() + folders.size()));
    for (const QString &file : files)
        ticket->Jobs.push_back({QFile::encodeName(file), false, 0});
    for (const QString &folder : folders)
        ticket->Jobs.push_back({QFile::encodeName(folder), true, 0});
    ticket->Left = ticket->Jobs.size();
    if (ticket->Jobs.empty())
        return ticket;
    {
        std::lock_guard lock(FLock);
        for (size_t i = 0; i < ticket->Jobs.size(); ++i)
            FQueue.emplace_back(ticket, i);
    }
    FWake.notify_all();
    return ticket;
}

void SyncThreads::Wait(Ticket &ticket)
{
    std::unique_lock lock(FLock);
    // Without threads, or with all of them busy, this caller syncs its own jobs still queued.
    for (auto it = FQueue.begin(); it != FQueue.end();) {
        if (it->first.get() != &ticket || !FThreads.empty()) {
            ++it;
            continue;
        }
        const size_t index = it->second;
        it = FQueue.erase(it);
        lock.unlock();
        Ticket::Job &job = ticket.Jobs[index];
        job.Error = FSyncOne(job.Path, job.Folder);
        lock.lock();
        --ticket.Left;
        it = FQueue.begin();
    }
    FDone.wait(lock, [&] { return ticket.Left == 0; });
    lock.unlock();
    for (const Ticket::Job &job : ticket.Jobs) {
        // A file system that cannot sync a folder (EINVAL) keeps its names by other means.
        if (job.Error == 0 || (job.Folder && job.Error == EINVAL))
            continue;
        ThrowSystemError(job.Folder ? "no se pudo asegurar la carpeta en disco"
                                    : "no se pudo asegurar el archivo en disco",
                         job.Error);
    }
}

void SyncThreads::SyncTogether(const QStringList &files, const QStringList &folders,
                               const std::function<void()> &alongside)
{
    const std::shared_ptr<Ticket> ticket = Start(files, folders);
    std::exception_ptr failure;
    if (alongside) {
        try {
            alongside();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    try {
        Wait(*ticket);
    } catch (...) {
        if (!failure)
            throw;
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace kferrox
