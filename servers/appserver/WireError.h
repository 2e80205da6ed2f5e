#pragma once
// A failure the server answers with an error status and kind of the wire protocol
// (docs/appserver-protocol.md). Database errors are EDatabaseError and answer 422 "database";
// anything else that escapes answers 500 "internal".

#include "core/Errors.h"

namespace kferrox::appserver {

class WireError : public Exception {
public:
    WireError(int status, QString kind, QString message)
        : Exception(std::move(message)), FStatus(status), FKind(std::move(kind))
    {
    }
    int Status() const { return FStatus; }
    const QString &Kind() const { return FKind; }

    static WireError Malformed(const QString &message) { return {400, QStringLiteral("malformed"), message}; }
    static WireError Session(const QString &message) { return {401, QStringLiteral("session"), message}; }
    static WireError Forbidden(const QString &message) { return {403, QStringLiteral("forbidden"), message}; }
    static WireError Unknown(const QString &message) { return {404, QStringLiteral("unknown"), message}; }
    static WireError Transport(const QString &message) { return {502, QStringLiteral("transport"), message}; }
    static WireError Busy(const QString &message) { return {503, QStringLiteral("busy"), message}; }

private:
    int FStatus;
    QString FKind;
};

} // namespace kferrox::appserver
