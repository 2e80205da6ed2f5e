#pragma once
// POST /v1/open and POST /v1/apply: a provider's rows for the command text and parameters a
// dataset sends (written while they are read, in the format the request asks for), and the
// change log a dataset sends back.

#include "servers/appserver/RowStream.h"
#include "servers/appserver/SessionStore.h"
#include "servers/appserver/SqlDialect.h"
#include "servers/appserver/StatementRunner.h"
#include "servers/appserver/WireRequest.h"

#include <QJsonObject>

#include <memory>

namespace kferrox::appserver {

class ProviderService {
public:
    ProviderService(StatementRunner &runner, const SqlDialect &dialect);

    // The query runs here: a statement the database refuses raises EDatabaseError before any
    // answer is written.
    std::unique_ptr<RowStream> Open(const Session &session, const WireRequest &request);
    QJsonObject Apply(const Session &session, const QJsonObject &request);

private:
    StatementRunner &FRunner;
    const SqlDialect &FDialect;
};

} // namespace kferrox::appserver
