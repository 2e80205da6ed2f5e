/*
 * Packs text into malloc blocks that callers hold by the first code unit, so freeing and measuring
 * step back over the prefix. "ab" takes 4 + 4 + 2 = 10 bytes; its prefix holds 4, read back as 4 /
 * 2 = 2 units.
 */
#include "host/LumoStrings.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace kferrox::lumo {

namespace {

constexpr size_t kPrefix = sizeof(uint32_t);

uint32_t *PrefixOf(LumoBStr value)
{
    return reinterpret_cast<uint32_t *>(reinterpret_cast<char *>(value) - kPrefix);
}

} // namespace

LumoBStr AllocCounted(QStringView text) noexcept
{
    // The prefix counts bytes, so it caps a string at 2 GiB of code units.
    if (size_t(text.size()) > std::numeric_limits<uint32_t>::max() / sizeof(LumoWChar))
        return nullptr;
    const size_t bytes = size_t(text.size()) * sizeof(LumoWChar);
    auto *block = static_cast<char *>(std::malloc(kPrefix + bytes + sizeof(LumoWChar)));
    if (!block)
        return nullptr;
    const uint32_t count = uint32_t(bytes);
    std::memcpy(block, &count, kPrefix);
    auto *units = reinterpret_cast<LumoWChar *>(block + kPrefix);
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (bytes)
        std::memcpy(units, text.utf16(), bytes);
    units[text.size()] = 0;
    return units;
}

void FreeCounted(LumoBStr value) noexcept
{
    // free() needs the address malloc returned, which is the prefix, not the first unit.
    if (value)
        std::free(PrefixOf(value));
}

uint32_t CountedLength(LumoBStr value) noexcept
{
    if (!value)
        return 0;
    uint32_t bytes = 0;
    std::memcpy(&bytes, PrefixOf(value), kPrefix);
    return bytes / sizeof(LumoWChar);
}

QString FromCounted(LumoBStr value)
{
    if (!value)
        return QString();
    // The length comes from the prefix, so nulls inside the text survive, unlike in FromWide.
    return QString(reinterpret_cast<const QChar *>(value), qsizetype(CountedLength(value)));
}

QString FromWide(const LumoWChar *value)
{
    if (!value)
        return QString();
    return QString::fromUtf16(value);
}

} // namespace kferrox::lumo
