#pragma once
// The pick-list window of the list-of-values lookups: one instance shared by every lookup,
// which configures it (caption, columns, query) and opens it modally for each run.

#include "ui/UiServices.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QTableView;

namespace kferrox {

class TCaptura : public QDialog {
    Q_OBJECT
public:
    TCaptura(QWidget *parent, UiServices &ui);

private:
    void CrearComponentes();

    UiServices &FUi;
    QComboBox *CmbCampos = nullptr;
    QLineEdit *edtBusqueda = nullptr;
    QLineEdit *edtValor = nullptr;
    QTableView *DBGrid1 = nullptr;
};

} // namespace kferrox
