#pragma once
// The application-server calls of kferrox-import made for many files at once: one look-up for
// the persons, one for the records and one statement for the GUIDs of a batch, where the
// importer's data module makes one call per file. The rows written are those the data
// module writes (the same columns and values); every value travels as a bound parameter,
// never as text of the statement. Table and column names come from the program's
// definitions and must be plain identifiers, as the data module requires.

#include "core/TDateTime.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>

namespace kferrox {
class SClientDataSet;
class SDCOMConnection;
} // namespace kferrox

namespace kferrox::tools {

class BatchRecords {
public:
    explicit BatchRecords(SDCOMConnection &connection);
    ~BatchRecords();

    // The number of values a look-up or a write carries at most; longer lists go in parts.
    static constexpr qsizetype kPorSentencia = 200;

    // The ids of `ids` that are persons of the company: employees (BI_EMPLE) or applicants
    // (RL_EMPLE). Raises the server's errors.
    QSet<qint64> PersonasExistentes(int empresa, bool empleados, const QList<qint64> &ids);

    struct Fila {
        bool Existe = false;
        QString Guid; // ADJ_GUID as stored ("" when null)
    };
    struct Documento {
        double CodEmpl = 0;
        int CodDocu = 0;
    };
    // The BI_EMPDO rows of the (employee, document type) pairs, by ClaveDocumento.
    QHash<QString, Fila> FilasBiEmpdo(int empresa, const QList<Documento> &documentos);
    // The rows of a program's table for the employees, by FerroxSql::NumeroSql of the employee.
    QHash<QString, Fila> FilasTabla(int empresa, const QString &tabla, const QString &columna,
                                    const QList<double> &empleados);
    static QString ClaveDocumento(double codEmpl, int codDocu);
    // Which of `guids` a row of the company's `tabla` holds in ADJ_GUID, in lower case: the
    // record a write whose answer was lost did write. Raises the server's errors.
    QSet<QString> GuidsRegistrados(int empresa, const QString &tabla, const QList<QString> &guids);

    struct Guid {
        double CodEmpl = 0;
        int CodDocu = 0; // BI_EMPDO only
        QString Valor;
    };
    // The writes, each one statement: the new BI_EMPDO rows, the GUID of existing ones, the
    // GUID of a program table's rows. Raise EDatabaseError with the server's reason; then
    // nothing of that statement was written.
    void InsertarBiEmpdo(int empresa, const QList<Guid> &guids, const QString &usuario, TDateTime ahora);
    void ActualizarBiEmpdo(int empresa, const QList<Guid> &guids, const QString &usuario, TDateTime ahora);
    void ActualizarTabla(int empresa, const QString &tabla, const QString &columna, const QList<Guid> &guids,
                         const QString &usuario, TDateTime ahora);

private:
    SDCOMConnection &FConnection;
    std::unique_ptr<SClientDataSet> FConsulta;
};

} // namespace kferrox::tools
