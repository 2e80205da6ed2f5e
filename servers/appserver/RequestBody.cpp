#include "servers/appserver/RequestBody.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kferrox::appserver {

namespace {

// Below this a body is an ordinary allocation: giving back part of it would not pay.
constexpr qsizetype kMappedFrom = 1 << 20;

qsizetype PageSize()
{
    static const qsizetype size = qsizetype(::sysconf(_SC_PAGESIZE));
    return size;
}

qsizetype RoundUpToPages(qsizetype size)
{
    const qsizetype page = PageSize();
    return (size + page - 1) / page * page;
}

} // namespace

RequestBody::RequestBody(const QByteArray &bytes)
{
    Reserve(bytes.size());
    Append(bytes.constData(), bytes.size());
}

RequestBody::~RequestBody()
{
    Clear();
}

void RequestBody::Clear()
{
    if (FMapped)
        ::munmap(FData + FReleased, size_t(FCapacity - FReleased));
    else
        std::free(FData);
    FData = nullptr;
    FSize = FCapacity = FReleased = 0;
    FMapped = false;
}

void RequestBody::Grow(qsizetype needed)
{
    if (needed <= FCapacity)
        return;
    if (FReleased > 0)
        throw std::bad_alloc(); // nothing is appended once reading began
    const qsizetype capacity = std::max(needed, FCapacity + FCapacity / 2);
    if (capacity < kMappedFrom) {
        char *grown = static_cast<char *>(std::realloc(FData, size_t(capacity)));
        if (!grown)
            throw std::bad_alloc();
        FData = grown;
        FCapacity = capacity;
        return;
    }
    const qsizetype mapped = RoundUpToPages(capacity);
    void *pages = ::mmap(nullptr, size_t(mapped), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    char *grown = static_cast<char *>(pages);
    if (FSize > 0)
        std::memcpy(grown, FData, size_t(FSize));
    const qsizetype size = FSize;
    Clear();
    FData = grown;
    FSize = size;
    FCapacity = mapped;
    FMapped = true;
}

void RequestBody::Reserve(qsizetype size)
{
    Grow(size);
}

void RequestBody::Append(const char *data, qsizetype size)
{
    if (size <= 0)
        return;
    if (FSize + size > FCapacity)
        Grow(FSize + size);
    std::memcpy(FData + FSize, data, size_t(size));
    FSize += size;
}

void RequestBody::ReleaseBefore(qsizetype offset)
{
    if (!FMapped)
        return;
    const qsizetype page = PageSize();
    const qsizetype end = std::min(offset, FSize) / page * page;
    if (end <= FReleased)
        return;
    ::munmap(FData + FReleased, size_t(end - FReleased));
    FReleased = end;
}

} // namespace kferrox::appserver
