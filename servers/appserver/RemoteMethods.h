#pragma once
// POST /v1/call: the late-bound methods of the server's automation interface. Every argument
// is by reference, so the answer carries all of them back after the call.

#include "core/Variant.h"
#include "servers/appserver/LoginService.h"
#include "servers/appserver/SessionStore.h"
#include "servers/appserver/SqlDialect.h"
#include "servers/appserver/StatementRunner.h"

#include <QJsonObject>

namespace kferrox::appserver {

class RemoteMethods {
public:
    RemoteMethods(StatementRunner &runner, const SqlDialect &dialect, SessionStore &sessions,
                  const ServerSettings &settings);

    // `method` and `args` as the request names them; `token` is the request's session;
    // `clientAddress` the address of the connection it came on, `serverAddress` where that
    // connection reached this server.
    QJsonObject Call(const QString &method, VariantArray args, const QString &token,
                     const QString &clientAddress, const QString &serverAddress = QString());

    // The names of the functions Generic dispatches to.
    static QStringList GenericFunctions();

private:
    struct Result {
        Variant value;
        QString session;
    };
    Result Dispatch(const QString &method, VariantArray &args, const QString &token,
                    const QString &clientAddress, const QString &serverAddress);
    Session RequireSession(const QString &token);

    Variant AsignaEmpresa(const Session &session, const QString &token, VariantArray &args);
    Variant Generic(const Session &session, VariantArray &args);
    Variant EjecutarSQL(const Session &session, VariantArray &args);
    Variant DiviPol(const Session &session, VariantArray &args);

    StatementRunner &FRunner;
    const SqlDialect &FDialect;
    SessionStore &FSessions;
    const ServerSettings &FSettings;
    LoginService FLogin;
};

} // namespace kferrox::appserver
