#pragma once
// The list-of-values lookup: a flat button that carries the description of a pick list (the
// SQL that fills it, the columns to take from the chosen row, the fields of a target dataset
// that receive them, the window title and the column headings) and, when run, lets the user
// pick one row in the capture window.
//
// How a lookup reaches the capture window. The module has one capture window, created by the
// load entry point after the windows, and shared by every lookup. It is injected, never found
// through a global: each lookup holds it as its Captura property. The load entry point hands
// it to every lookup of the importer window with AsignarCaptura right after creating it (as the
// process window's start-up hands every lookup its Servidor), so a window only creates its
// TKPField buttons in its constructor and, later, calls EjecutarLupa from their click handlers.
// A lookup created after the load must be given the window with SetCaptura by its creator.
// The property is watched: once the capture window is released, a run raises instead of
// reaching freed memory.

#include "ui/UiServices.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QToolButton>

#include <functional>

namespace kferrox {

class SDCOMConnection;
class TDataSet;
class TKPField;

// What a lookup needs of the capture window: run it once for the lookup's settings and tell
// whether the user chose a row (importer/DLLUFORM.h holds the window itself).
class TCapturaLupa : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    virtual bool EjecutarLupa(TKPField &pLookup) = 0;
};

class TKPField : public QToolButton {
    Q_OBJECT
public:
    TKPField(QWidget *owner, UiServices &ui);
    ~TKPField() override;

    // The application-server connection the pick list is read through (the process window's
    // start-up sets it on every lookup of the window).
    SDCOMConnection *Servidor() const;
    void SetServidor(SDCOMConnection *value);
    TCapturaLupa *Captura() const { return FCaptura.data(); }
    void SetCaptura(TCapturaLupa *value) { FCaptura = value; }

    // Column names of the pick list to take from the chosen row, in order.
    const QStringList &Variables() const { return FVariables; }
    void SetVariables(const QStringList &value) { FVariables = value; }
    // Out: the values taken from the chosen row by the last run that produced any.
    const QStringList &Valores() const { return FValores; }
    void SetValores(const QStringList &value) { FValores = value; }
    // The query of the pick list, one line per entry.
    const QStringList &SQL() const { return FSQL; }
    void SetSQL(const QStringList &value) { FSQL = value; }
    // Field names of DataSet that receive the values, by position in Variables.
    const QStringList &Destino() const { return FDestino; }
    void SetDestino(const QStringList &value) { FDestino = value; }
    const QString &Titulo() const { return FTitulo; }
    void SetTitulo(const QString &value) { FTitulo = value; }
    // Column headings, one per query column; empty shows the column names.
    const QStringList &Titulos() const { return FTitulos; }
    void SetTitulos(const QStringList &value) { FTitulos = value; }
    TDataSet *DataSet() const;
    void SetDataSet(TDataSet *value);
    // Optional column whose value in the chosen row is kept in LookUpValue.
    const QString &LookUpField() const { return FLookUpField; }
    void SetLookUpField(const QString &value) { FLookUpField = value; }
    const QString &LookUpValue() const { return FLookUpValue; }
    void SetLookUpValue(const QString &value) { FLookUpValue = value; }

    // Stored with the window; nothing in the module reads them.
    const QString &DataBaseName() const { return FDataBaseName; }
    void SetDataBaseName(const QString &value) { FDataBaseName = value; }
    const QString &AliasField() const { return FAliasField; }
    void SetAliasField(const QString &value) { FAliasField = value; }
    bool Validate() const { return FValidate; }
    void SetValidate(bool value) { FValidate = value; }
    bool AbortOnError() const { return FAbortOnError; }
    void SetAbortOnError(bool value) { FAbortOnError = value; }

    // 0 opens the list with every row; any other value asks for criteria first.
    int Tag() const { return FTag; }
    void SetTag(int value) { FTag = value; }

    UiServices &Ui() const { return FUi; }

    // Called by the owner window to fill SQL just before a run.
    std::function<void(TKPField &Sender)> AssignSQL;

    // Shows the capture window with this lookup's list; true when the user chose a row.
    // Raises when no capture window was given.
    bool EjecutarLupa();

private:
    UiServices &FUi;
    QPointer<TCapturaLupa> FCaptura;
    QPointer<SDCOMConnection> FServidor;
    QPointer<TDataSet> FDataSet;
    QStringList FVariables;
    QStringList FValores;
    QStringList FSQL;
    QStringList FDestino;
    QStringList FTitulos;
    QString FTitulo;
    QString FLookUpField;
    QString FLookUpValue;
    QString FDataBaseName;
    QString FAliasField;
    bool FValidate = false;
    bool FAbortOnError = false;
    int FTag = 0;
};

// Gives the capture window to every lookup button that `ventana` holds, at any depth.
void AsignarCaptura(QObject *ventana, TCapturaLupa *captura);

} // namespace kferrox
