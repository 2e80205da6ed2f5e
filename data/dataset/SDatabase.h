#pragma once
// The suite's local database connection, over QtSql. The driver name is the suite's
// engine name ("SQLite", "PG"; "MSSQL" and "ORA" where a Qt driver for them is installed),
// which is also what the "{IF ...}" blocks of SQuery texts test. Connection settings come
// from the caller's settings; none is built in.

#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace kferrox {

class SDatabase : public QObject {
    Q_OBJECT
public:
    explicit SDatabase(QObject *owner = nullptr);
    ~SDatabase() override;

    QString Name() const { return objectName(); }
    void SetName(const QString &value) { setObjectName(value); }

    const QString &DriverName() const { return FDriverName; }
    void SetDriverName(const QString &value);
    // The engine name in upper case, as "{IF ...}" blocks spell it.
    QString Engine() const { return FDriverName.toUpper(); }
    const QString &DatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const QString &value);
    const QString &Server() const { return FServer; }
    void SetServer(const QString &value);
    int Port() const { return FPort; }
    void SetPort(int value);
    const QString &UserName() const { return FUserName; }
    void SetUserName(const QString &value);
    void SetPassword(const QString &value); // never read back

    bool Connected() const;
    void SetConnected(bool value); // raises EDatabaseError naming the database
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return FInTransaction; }

    // Runs one statement that returns no rows, after expanding its blocks; returns the
    // number of rows it touched.
    int ExecSQL(const QString &sql);

    QSqlDatabase Database() const;

    // Settings the forms carry, without behaviour.
    QString SProgramName, SUser, SPassword;
    bool STransac = false;
    int SIsolationLevel = 0;

    std::function<void(SDatabase &)> BeforeConnect, AfterConnect;

private:
    void CheckDisconnected(const QString &what) const;
    QString QtDriver() const;

    QString FConnectionName;
    QString FDriverName = QStringLiteral("SQLite");
    QString FDatabaseName;
    QString FServer;
    int FPort = 0;
    QString FUserName;
    QString FPassword;
    bool FInTransaction = false;
};

} // namespace kferrox
