#pragma once
// The importer's data module: the datasets through which the importer reads a company's
// attachment settings and document types, and the record operations that tie a stored file
// to an employee. Created first at load, before any window binds to its datasets.

#include "host/SessionContext.h"
#include "ui/UiServices.h"

#include <QObject>
#include <QString>

namespace kferrox {

class TDtmFerrox : public QObject {
    Q_OBJECT
public:
    TDtmFerrox(QObject *owner, TSessionContext &session, UiServices &ui);

    // Result of the last look-up of the employee's row in the program's table.
    bool RegistroBase() const { return FRegistroBase; }
    void SetRegistroBase(bool value) { FRegistroBase = value; }
    // ADJ_GUID of that row; the transfer also keeps each GUID the store answers here.
    const QString &Identificador() const { return FIdentificador; }
    void SetIdentificador(const QString &value) { FIdentificador = value; }
    // User code written into ACT_USUA; set by the caller before it writes.
    const QString &Usuario() const { return FUsuario; }
    void SetUsuario(const QString &value) { FUsuario = value; }

    TSessionContext &Session() const { return FSession; }

private:
    TSessionContext &FSession;
    UiServices &FUi;
    bool FRegistroBase = false;
    QString FIdentificador;
    QString FUsuario;
};

} // namespace kferrox
