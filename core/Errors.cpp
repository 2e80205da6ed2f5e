/*
 * Holds the base error class and the single route by which escaped exceptions reach the user.
 * runGuarded catches what a body throws and passes it to HandleApplicationError, which calls the
 * installed handler or, failing that, logs the text from MessageOf.
 */
#include "core/Errors.h"

#include "core/Console.h"

#include <QDebug>

#include <mutex>
#include <new>

namespace kferrox {

// FUtf8 is built from the member, since `message` has been moved from. It is stored so that the
// pointer what() returns outlives the call.
Exception::Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}

void Exception::SetMessage(const QString &value)
{
    FMessage = value;
    FUtf8 = value.toUtf8();
}

namespace {

std::mutex gHandlerLock;
ErrorHandler gHandler;

} // namespace

void SetApplicationErrorHandler(ErrorHandler handler)
{
    std::lock_guard lock(gHandlerLock);
    gHandler = std::move(handler);
}

QString MessageOf(std::exception_ptr error)
{
    if (!error)
        return QString();
    // Rethrowing recovers the type. Exception is caught ahead of std::exception, its base, to take
    // the QString without decoding what().
    try {
        std::rethrow_exception(error);
    } catch (const Exception &e) {
        return e.Message();
    } catch (const std::bad_alloc &) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void HandleApplicationError(std::exception_ptr error)
{
    ErrorHandler handler;
    {
        // The handler is copied under the lock and called outside it, so it may itself install
        // another handler without a deadlock.
        std::lock_guard lock(gHandlerLock);
        handler = gHandler;
    }
    if (handler) {
        try {
            handler(error);
            return;
        } catch (...) {
            // A failing handler must not take the event loop down; fall back to the log.
            error = std::current_exception();
        }
    }
    qCritical().noquote() << ForTerminal(MessageOf(error));
}

bool runGuarded(const std::function<void()> &body) noexcept
{
    try {
        body();
        return true;
    } catch (...) {
        HandleApplicationError(std::current_exception());
        return false;
    }
}

} // namespace kferrox
