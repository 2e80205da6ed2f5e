/*
 * Wraps one named entry in QtSql's global connection registry, looked up by a generated name when
 * needed instead of being held as a handle. Settings are only stored until SetConnected(true)
 * registers the driver, copies them in and opens it; StartTransaction and ExecSQL do that on
 * demand. FInTransaction records a transaction started here, so Commit and Rollback do nothing
 * without one. Failures to connect, begin, commit or execute surface as EDatabaseError.
 */
#include "data/dataset/SDatabase.h"

#include "core/Errors.h"
#include "data/dataset/SqlText.h"

#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace kferrox {

namespace {

QString NextConnectionName()
{
    // QtSql replaces an existing connection when its name is added again, so each object needs its
    // own; the first gets "kferrox-sdatabase-1". The atomic counter keeps names distinct across
    // threads.
    static std::atomic<int> counter{0};
    return QStringLiteral("kferrox-sdatabase-%1").arg(++counter);
}

} // namespace

SDatabase::SDatabase(QObject *owner) : QObject(owner), FConnectionName(NextConnectionName()) {}

SDatabase::~SDatabase()
{
    {
        // The inner scope ends this handle's life before removeDatabase, which requires that no
        // QSqlDatabase copy is still in use. Passing false avoids opening the connection just to
        // close it.
        QSqlDatabase db = QSqlDatabase::database(FConnectionName, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(FConnectionName))
        QSqlDatabase::removeDatabase(FConnectionName);
}

void SDatabase::CheckDisconnected(const QString &what) const
{
    // Settings reach the driver only while connecting, so a change on an open connection would
    // silently have no effect.
    if (Connected())
        throw EDatabaseError(
            QStringLiteral("%1: desconecte la base de datos antes de cambiar %2").arg(Name(), what));
}

void SDatabase::SetDriverName(const QString &value)
{
    CheckDisconnected(QStringLiteral("el motor"));
    FDriverName = value;
}

void SDatabase::SetDatabaseName(const QString &value)
{
    CheckDisconnected(QStringLiteral("la base de datos"));
    FDatabaseName = value;
}

void SDatabase::SetServer(const QString &value)
{
    CheckDisconnected(QStringLiteral("el servidor"));
    FServer = value;
}

void SDatabase::SetPort(int value)
{
    CheckDisconnected(QStringLiteral("el puerto"));
    FPort = value;
}

void SDatabase::SetUserName(const QString &value)
{
    CheckDisconnected(QStringLiteral("el usuario"));
    FUserName = value;
}

void SDatabase::SetPassword(const QString &value)
{
    CheckDisconnected(QStringLiteral("la contraseña"));
    FPassword = value;
}

QString SDatabase::QtDriver() const
{
    // Engine() is upper case, so "SQLite" and "sqlite" both select QSQLITE. An unknown engine
    // yields an empty name, which SetConnected reports.
    const QString engine = Engine();
    if (engine == u"SQLITE")
        return QStringLiteral("QSQLITE");
    if (engine == u"PG" || engine == u"POSTGRES" || engine == u"POSTGRESQL")
        return QStringLiteral("QPSQL");
    if (engine == u"MSSQL")
        return QStringLiteral("QODBC");
    if (engine == u"ORA")
        return QStringLiteral("QOCI");
    return QString();
}

bool SDatabase::Connected() const
{
    if (!QSqlDatabase::contains(FConnectionName))
        return false;
    return QSqlDatabase::database(FConnectionName, false).isOpen();
}

void SDatabase::SetConnected(bool value)
{
    if (value == Connected())
        return;
    if (!value) {
        QSqlDatabase::database(FConnectionName, false).close();
        FInTransaction = false;
        return;
    }
    // Runs before the driver and settings are read and while still disconnected, so the handler
    // may change them.
    if (BeforeConnect)
        BeforeConnect(*this);
    const QString driver = QtDriver();
    if (driver.isEmpty() || !QSqlDatabase::isDriverAvailable(driver))
        throw EDatabaseError(QStringLiteral("%1: el motor de base de datos '%2' no está disponible en esta "
                                            "instalación (motores disponibles: SQLite, PG)")
                                 .arg(Name(), FDriverName));
    // Closing leaves the name registered; dropping the old entry lets a reopen use a changed
    // driver and settings.
    if (QSqlDatabase::contains(FConnectionName))
        QSqlDatabase::removeDatabase(FConnectionName);
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, FConnectionName);
    db.setDatabaseName(FDatabaseName);
    if (!FServer.isEmpty())
        db.setHostName(FServer);
    if (FPort > 0)
        db.setPort(FPort);
    if (!FUserName.isEmpty())
        db.setUserName(FUserName);
    if (!FPassword.isEmpty())
        db.setPassword(FPassword);
    if (!db.open()) {
        const QString reason = db.lastError().text();
        // The local handle must let go before the entry is removed; the error text is read first
        // because it goes with the handle.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(FConnectionName);
        throw EDatabaseError(QStringLiteral("%1: no se pudo conectar con la base de datos '%2': %3")
                                 .arg(Name(), FDatabaseName, reason));
    }
    if (AfterConnect)
        AfterConnect(*this);
}

QSqlDatabase SDatabase::Database() const
{
    return QSqlDatabase::database(FConnectionName, false);
}

void SDatabase::StartTransaction()
{
    Open();
    if (!Database().transaction())
        throw EDatabaseError(QStringLiteral("%1: no se pudo iniciar la transacción: %2")
                                 .arg(Name(), Database().lastError().text()));
    FInTransaction = true;
}

void SDatabase::Commit()
{
    if (!FInTransaction)
        return;
    FInTransaction = false;
    if (!Database().commit())
        throw EDatabaseError(QStringLiteral("%1: no se pudo confirmar la transacción: %2")
                                 .arg(Name(), Database().lastError().text()));
}

void SDatabase::Rollback()
{
    if (!FInTransaction)
        return;
    FInTransaction = false;
    // The driver's result is not reported, so a catch block can roll back and rethrow its own
    // error.
    Database().rollback();
}

int SDatabase::ExecSQL(const QString &sql)
{
    Open();
    QSqlQuery query(Database());
    if (!query.exec(ExpandConditionalBlocks(sql, Engine())))
        throw EDatabaseError(query.lastError().text());
    return query.numRowsAffected();
}

} // namespace kferrox
