#pragma once
// A list of files with what went wrong with each: the files the importer window refused when
// they were linked to an entry, or those a transfer run could not store or record. The clerk
// reads it in one place instead of hunting red rows in the tree or lines in the log, and saves
// it as the CSV report kferrox-import writes.

#include "importer/InformeAnexos.h"
#include "ui/UiServices.h"

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;
class QTableWidget;

namespace kferrox {

class TDlgListaAnexos : public QDialog {
    Q_OBJECT
public:
    // `explicacion` is the line above the list; `nombreCsv` the file name proposed on saving.
    TDlgListaAnexos(QWidget *owner, UiServices &ui, const QString &titulo, const QString &explicacion,
                    const QList<TFilaAnexo> &filas, const QString &nombreCsv);

    const QList<TFilaAnexo> &Filas() const { return FFilas; }

public slots:
    // "Guardar CSV…": asks where, writes the report and says where it went.
    void GuardarCsv();

protected:
    void showEvent(QShowEvent *event) override;

private:
    UiServices &FUi;
    QList<TFilaAnexo> FFilas;
    QString FNombreCsv;
    QTableWidget *TblAnexos = nullptr;
    QLabel *LblGuardado = nullptr;
    QPushButton *BtnGuardarCsv = nullptr;
    QPushButton *BtnCerrar = nullptr;
};

} // namespace kferrox
