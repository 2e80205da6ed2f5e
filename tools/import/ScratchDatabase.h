#pragma once
// A private scratch database for what a run would otherwise hold in memory for every file.
// It is SQLite's own temporary database: the page cache stays small and what does not fit goes
// to a file in the temporary folder ($SQLITE_TMPDIR or $TMPDIR, else /var/tmp or /tmp) that
// SQLite deletes from the folder as soon as it has opened it, so the space comes back when the
// database closes, however the process ends (kill -9 included), and nothing is left to clean.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace kferrox::tools {

class ScratchDatabase {
public:
    // `uso` names what it holds in error messages ("la lista de archivos"). Raises EInOutError.
    ScratchDatabase(const QString &uso, const QStringList &esquema);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase &) = delete;
    ScratchDatabase &operator=(const ScratchDatabase &) = delete;

    // A statement to run many times. Raises EInOutError.
    QSqlQuery Prepare(const QString &sql) const;
    // Runs a prepared statement with these values; raises EInOutError with the reason.
    void Run(QSqlQuery &consulta, const QVariantList &valores = {}) const;

    // Many writes at once are much faster inside one transaction.
    void Begin();
    void Commit();

private:
    [[noreturn]] void Fail(const QString &razon) const;

    QString FUso;
    QString FConexion;
};

} // namespace kferrox::tools
