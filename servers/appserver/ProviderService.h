#pragma once
// POST /v1/open and POST /v1/apply: a provider's rows for the command text and parameters a
// dataset sends, and the change log a dataset sends back.

#include "servers/appserver/SessionStore.h"
#include "servers/appserver/SqlDialect.h"
#include "servers/appserver/StatementRunner.h"

#include <QJsonObject>

namespace kferrox::appserver {

class ProviderService {
public:
    ProviderService(StatementRunner &runner, const SqlDialect &dialect);

    QJsonObject Open(const Session &session, const QJsonObject &request);
    QJsonObject Apply(const Session &session, const QJsonObject &request);

private:
    StatementRunner &FRunner;
    const SqlDialect &FDialect;
};

} // namespace kferrox::appserver
