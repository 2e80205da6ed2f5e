#pragma once
// Errors a SOAP call ends with. Callers that must not raise turn them into outcome codes;
// all of them carry a message a user can read.

#include "core/Errors.h"

#include <QString>

namespace kferrox {

// The service answered with a SOAP fault. Message() is "<faultstring>" as the service wrote it.
class ESOAPFault : public Exception {
public:
    ESOAPFault(QString faultCode, QString faultString, QString faultActor = {}, QString detail = {});
    const QString &FaultCode() const noexcept { return FFaultCode; } // e.g. "soap:Client" as sent
    const QString &FaultString() const noexcept { return FFaultString; }
    const QString &FaultActor() const noexcept { return FFaultActor; }
    const QString &Detail() const noexcept { return FDetail; } // text content of <detail>

private:
    QString FFaultCode;
    QString FFaultString;
    QString FFaultActor;
    QString FDetail;
};

// The HTTP exchange completed but the status is not a success and carries no SOAP fault.
class ESOAPHttpError : public EInOutError {
public:
    ESOAPHttpError(int status, const QString &reason, const QString &url);
    int Status() const noexcept { return FStatus; }

private:
    int FStatus;
};

// A message that cannot be read or is not what the contract says (not XML, no envelope,
// no result element, a field that does not convert), or one that cannot be written.
class ESOAPMessageError : public Exception {
public:
    using Exception::Exception;
};

} // namespace kferrox
