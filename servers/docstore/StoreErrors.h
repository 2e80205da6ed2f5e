#pragma once
// The store's own failures (disk, database) and the system's words for them.

#include <stdexcept>
#include <string>

namespace kferrox {

// A failure of the store itself (disk, database); the service answers it as its own error.
class EStoreError : public std::runtime_error {
public:
    explicit EStoreError(const std::string &text, int systemError = 0)
        : std::runtime_error(text), FSystemError(systemError)
    {
    }
    // The errno behind it (ENOSPC: the disk is full), 0 when there is none.
    int SystemError() const { return FSystemError; }

private:
    int FSystemError;
};

// The system's words for `error` and its name, "No queda espacio en el dispositivo (ENOSPC)",
// so that an operator finds it in the log and can look it up.
std::string SystemErrorText(int error);
// Raises EStoreError "<what>: <SystemErrorText(error)>".
[[noreturn]] void ThrowSystemError(const std::string &what, int error);

} // namespace kferrox
