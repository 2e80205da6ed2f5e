/*
 * Holds disk space by keeping a file of allocated blocks, so that unlinking the file hands the
 * space back at once. Refill creates the file or adopts one already there, Release removes it, and
 * FHeld carries the outcome from one call to the next.
 */
#include "servers/docstore/SpaceReserve.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kferrox {

SpaceReserve::SpaceReserve(QString path, qint64 size) : FPath(std::move(path)), FSize(size) {}

bool SpaceReserve::Refill()
{
    if (FHeld)
        return true;
    const QByteArray path = QFile::encodeName(FPath);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Allocated blocks, not a sparse file: the space must really be taken.
    struct stat status {};
    // st_blocks counts units of 512 bytes, so a reserve of 1 MiB is whole from 2048 blocks on. A
    // file that already has its blocks is adopted without allocating again.
    const bool whole = ::fstat(fd, &status) == 0 && status.st_blocks * 512 >= FSize;
    FHeld = whole || ::posix_fallocate(fd, 0, off_t(FSize)) == 0;
    // A failed allocation may have taken some blocks, and on a full disk those are needed
    // elsewhere, so the file is emptied and removed.
    if (!FHeld && ::ftruncate(fd, 0) == 0)
        ::unlink(path.constData());
    ::close(fd);
    return FHeld;
}

bool SpaceReserve::Release()
{
    // A reserve file from an earlier run can be released too, even when Refill has not succeeded
    // in this object.
    const bool held = FHeld || QFile::exists(FPath);
    FHeld = false;
    return held && ::unlink(QFile::encodeName(FPath).constData()) == 0;
}

} // namespace kferrox
