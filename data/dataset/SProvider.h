#pragma once
// The suite's dataset provider. The providers the module's datasets name live on the
// application server; this class only carries the audit settings forms store, and an
// audit hook with the shape of a provider's before-update event that does nothing here.

#include "data/dataset/DBTypes.h"

#include <QObject>
#include <QString>

namespace kferrox {

class TDataSet;

class SProvider : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QString Name() const { return objectName(); }
    void SetName(const QString &value) { setObjectName(value); }
    TDataSet *DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet *value) { FDataSet = value; }

    void GenerarAuditoria(QObject *Sender, TDataSet *SourceDS, TDataSet *DeltaDS, TUpdateKind UpdateKind);

    bool SAuditoria = false;
    QString SProgramName, SIPcliente, SMaquinaCliente, SHostNameLog, SDataBaseLog, SUserDataBaseLog,
        SPasswordDataBaseLog;

private:
    TDataSet *FDataSet = nullptr;
};

} // namespace kferrox
