#pragma once
// The error kinds the system tells apart. Windows show them through the process
// window's handler, which picks a kind letter by class; services that must not raise
// turn them into codes instead.

#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>

namespace kferrox {

// Base of every error the project raises on purpose. Carries a user-readable message.
class Exception : public std::exception {
public:
    explicit Exception(QString message);
    const QString &Message() const noexcept { return FMessage; }
    void SetMessage(const QString &value);
    const char *what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// A value that cannot be read as the type asked for (text to number, text to date...).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Files and transports: a file that cannot be read or written, a server that cannot be reached.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

// Receives every error that escapes an event handler or a command. The process window
// installs the real one; until then the default writes the message to the log.
using ErrorHandler = std::function<void(std::exception_ptr)>;
void SetApplicationErrorHandler(ErrorHandler handler);
void HandleApplicationError(std::exception_ptr error);

// Runs an event handler or command body. Qt cannot carry exceptions through its event
// loop, so whatever escapes goes to the application error handler here. Returns false
// when the body raised.
bool runGuarded(const std::function<void()> &body) noexcept;

// The message of any caught error, for handlers that only need the text.
QString MessageOf(std::exception_ptr error);

} // namespace kferrox
