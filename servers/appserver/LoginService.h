#pragma once
// ProgramLogin: checks the credential of the login request and opens a session.
//
// Request (8 elements): 0 login datum 1 (not read), 1 user code, 2 the user's password (the
// host's third login datum), 3 user type, 4 company code, 5 program, 6 client IP, 7 protocol.
// Response (16 elements): engine, database, server, message, stop, (unused), has companies,
// company codes, company names, server version, server date, permission string, user name,
// date format, worker threads, trace mode.
// Result: 0 accepted; 2 accepted, the program must have been launched from the menu; 1 refused.
// Failures are counted per user and per client address (LoginThrottle); a locked-out user or
// address is refused before any password is checked. An inactive user is refused with the same
// text whatever the password, so the refusal never confirms it.

#include "core/Variant.h"
#include "servers/appserver/LoginThrottle.h"
#include "servers/appserver/ServerSettings.h"
#include "servers/appserver/SessionStore.h"
#include "servers/appserver/StatementRunner.h"

namespace kferrox::appserver {

class LoginService {
public:
    struct Outcome {
        int result = 1;
        Variant response = VariantArray();
        QString error;
        QString token; // when accepted
    };

    LoginService(StatementRunner &runner, SessionStore &sessions, const ServerSettings &settings);

    // `address`: the client's address as the connection shows it (never the request's own).
    // `serverAddress`: where the client reached this server; the answer names it as the
    // database server of the embedded engine, whose file lives here.
    Outcome Login(const Variant &request, const QString &address, const QString &serverAddress = QString());
    // Whether `user` may work in `company` (GN_UEMPR).
    bool HasCompany(const QString &user, int company);

private:
    struct Company {
        int code;
        QString name;
        QString type;
        QString permissions;
    };
    QList<Company> Companies(QSqlDatabase &db, const QString &user);
    Variant Response(const QString &userName, const QList<Company> &companies, int requestedCompany,
                     const QString &serverAddress) const;

    StatementRunner &FRunner;
    SessionStore &FSessions;
    const ServerSettings &FSettings;
    LoginThrottle FThrottle;
};

} // namespace kferrox::appserver
