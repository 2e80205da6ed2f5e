#include "servers/docstore/StoreErrors.h"

#include "core/Console.h"

#include <QString>

#include <cstring>

namespace kferrox {

std::string SystemErrorText(int error)
{
    const QString words = SpanishSystemErrors(QString::fromLocal8Bit(std::strerror(error)));
    const char *name = ::strerrorname_np(error);
    return words.toStdString() + " (" + (name ? name : std::to_string(error)) + ')';
}

void ThrowSystemError(const std::string &what, int error)
{
    throw EStoreError(what + ": " + SystemErrorText(error), error);
}

} // namespace kferrox
