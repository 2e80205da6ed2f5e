#pragma once
// What a failed libcurl call of the module's clients (the SOAP transport, the application-server
// wire) tells about its request: a request that went out whole and got no whole answer may have
// been applied by the server, and must never be sent again without looking first.

#include "core/Errors.h"

#include <curl/curl.h>

#include <QString>

namespace kferrox {

// The request was sent whole but its answer never came (time-out, connection closed or reset):
// whether the server applied it is unknown.
class ECallOutcomeUnknown : public EInOutError {
public:
    using EInOutError::EInOutError;
};

// Whether the failed call's request may have reached the server whole: its body was handed to
// libcurl to the end (`bodySent` of `bodySize`), or libcurl wanted to send it again.
bool RequestMayHaveArrived(CURLcode code, qint64 bodySent, qint64 bodySize);

// The message of such a call: what came instead of the answer, the server's address and what to
// do. `stallSeconds` names the time-out that ended a call that stopped moving.
QString NoAnswerText(CURLcode code, const QString &detail, const QString &address, int stallSeconds);

// The message of a call that stopped moving before its request went out whole: nothing applied.
QString StalledSendText(const QString &detail, const QString &address, int stallSeconds);

// The message of a call that gave up connecting after `connectSeconds`.
QString ConnectTimeoutText(const QString &detail, const QString &address, int connectSeconds);

} // namespace kferrox
