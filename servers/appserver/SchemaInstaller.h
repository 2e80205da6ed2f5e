#pragma once
// --init-db and --seed demo: creates every table (db/schema, built into the server) and loads
// the demo data (db/demo). Both run in one transaction each: a failure leaves nothing behind.

#include "servers/appserver/Database.h"

#include <QStringList>

namespace kferrox::appserver {

class SchemaInstaller {
public:
    // Creates the tables that do not exist yet. Returns warnings for the operator (PostgreSQL
    // roles that could not be set up). Throws EDatabaseError.
    static QStringList Install(Database &database);

    // Brings the tables of an older server up to date, keeping every row (SQLite: the error log
    // detail's key gains COD_EMPR). Runs at every start; does nothing on a current database.
    // Throws EDatabaseError, leaving the database as it was.
    static void Upgrade(Database &database);

    // Loads the demo data into an empty database (it refuses one that already has companies).
    // Throws kferrox::Exception / EDatabaseError.
    static void SeedDemo(Database &database);

    // Splits a script at the semicolons that end its statements (not those inside strings or
    // comments, nor those inside the BEGIN ... END of a trigger).
    static QStringList SplitStatements(const QString &script);

    // A script built into the server (":/db/schema/tables.sql" and the like).
    static QString Resource(const QString &path);
};

} // namespace kferrox::appserver
