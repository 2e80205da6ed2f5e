#include "tools/import/ScratchDatabase.h"

#include "core/Errors.h"

#include <QSqlError>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace kferrox::tools {

ScratchDatabase::ScratchDatabase(const QString &uso, const QStringList &esquema)
    : FUso(uso), FConexion(u"kferrox-scratch-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    {
        // An empty name is SQLite's private temporary database.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, FConexion);
        if (!db.open()) {
            const QString razon = db.lastError().text();
            db = {};
            QSqlDatabase::removeDatabase(FConexion);
            Fail(razon);
        }
    }
    try {
        // Nothing to recover after a crash: no rollback journal. A page cache of 128 KiB keeps
        // the memory flat; what is read back goes in order or by key.
        for (const QString &sentencia :
             QStringList{u"PRAGMA journal_mode = OFF"_s, u"PRAGMA cache_size = -128"_s,
                         u"PRAGMA temp_store = FILE"_s} +
                 esquema) {
            QSqlQuery consulta = Prepare(sentencia);
            Run(consulta);
        }
    } catch (...) {
        QSqlDatabase::database(FConexion, false).close();
        QSqlDatabase::removeDatabase(FConexion);
        throw;
    }
}

ScratchDatabase::~ScratchDatabase()
{
    QSqlDatabase::database(FConexion, false).close();
    QSqlDatabase::removeDatabase(FConexion);
}

QSqlQuery ScratchDatabase::Prepare(const QString &sql) const
{
    QSqlQuery consulta(QSqlDatabase::database(FConexion, false));
    consulta.setForwardOnly(true);
    if (!consulta.prepare(sql))
        Fail(consulta.lastError().text());
    return consulta;
}

void ScratchDatabase::Run(QSqlQuery &consulta, const QVariantList &valores) const
{
    for (qsizetype i = 0; i < valores.size(); ++i)
        consulta.bindValue(int(i), valores.at(i));
    if (!consulta.exec())
        Fail(consulta.lastError().text());
}

void ScratchDatabase::Begin()
{
    QSqlDatabase db = QSqlDatabase::database(FConexion, false);
    if (!db.transaction())
        Fail(db.lastError().text());
}

void ScratchDatabase::Commit()
{
    QSqlDatabase db = QSqlDatabase::database(FConexion, false);
    if (!db.commit())
        Fail(db.lastError().text());
}

void ScratchDatabase::Fail(const QString &razon) const
{
    throw EInOutError(u"No se pudo guardar %1 en la carpeta temporal: %2; revise su espacio libre (o indique "
                      u"otra con TMPDIR) y vuelva a ejecutar la misma orden."_s.arg(FUso, razon));
}

} // namespace kferrox::tools
