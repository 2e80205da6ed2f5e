#pragma once
// Where the server keeps its data: an SQLite file (the default) or a PostgreSQL database
// named by a URL. The PostgreSQL password never travels on the command line: it comes from
// PGPASSWORD or from a password file.

#include "servers/appserver/SqlDialect.h"

#include <QString>

namespace kferrox::appserver {

struct DatabaseConfig {
    SqlEngine engine = SqlEngine::SQLite;
    QString sqlitePath; // absolute
    QString host;
    int port = 5432;
    QString user;
    QString name;
    QString password; // never logged

    // "SQLite /path/file.db" or "PostgreSQL user@host:port/name"; no password.
    QString Describe() const;
    // The database name and server as the login response reports them.
    QString DatabaseName() const;
    QString ServerName() const;

    // `location` is a file path or postgresql://user@host[:port]/dbname. Throws kferrox::Exception
    // with an operator-readable message for a URL that carries a password or lacks a part.
    static DatabaseConfig Parse(const QString &location, const QString &passwordFile);
};

} // namespace kferrox::appserver
