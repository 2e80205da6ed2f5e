#pragma once
// "Digiflags asociados al proceso": the program's DigiFlags variables with their description
// and value for the current company (or every company) and its country (or every country),
// read-only.

#include <QDialog>
#include <QStringList>

class QTableView;

namespace kferrox {

class SClientDataSet;
class SDCOMConnection;
class TDataSetTableModel;

class TDlgDigiflags : public QDialog {
    Q_OBJECT
public:
    TDlgDigiflags(QWidget *parent, const QStringList &pLsVariables, SDCOMConnection &pConexion,
                  int pInEmpresa);

    // The listing's statement for these codes: code number i (from 0) is the parameter
    // NombreParametro(i), so the codes are bound as values.
    static QString SentenciaVariables(const QStringList &pLsVariables);
    static QString NombreParametro(qsizetype pInIndice);
    SClientDataSet *CdsVariables() const { return FCdsVariables; }

private:
    int PaisEmpresa(SDCOMConnection &pConexion, int pInEmpresa);

    SClientDataSet *FCdsVariables = nullptr;
    TDataSetTableModel *FModelo = nullptr;
    QTableView *FGrilla = nullptr;
};

} // namespace kferrox
