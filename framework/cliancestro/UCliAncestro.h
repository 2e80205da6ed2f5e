#pragma once
// The common ancestor of the suite's client windows: an empty window carrying the
// services every client window uses. The generic remote call, the loading of the
// user's language texts and the translation of windows and data modules, an option
// dialog, and tools for control trees, page controls, centring, substrings and
// variant arrays. The class-level ones need no window.

#include "core/Variant.h"
#include "framework/cliancestro/KDatasetToExport.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QTabWidget;

namespace kferrox {

class IRemoteFunctions;
class SClientDataSet;
class SDCOMConnection;
class TKLngDefi;
class UiServices;

class TFrmCliAncestro : public QWidget {
    Q_OBJECT

public:
    explicit TFrmCliAncestro(UiServices &ui, QWidget *parent = nullptr);

    UiServices &Ui() const { return FUi; }

    // The generic remote call: [FunctionName, inputs...] goes to the server's Generic,
    // which answers [error text, outputs...]. Never raises: a failure is result 1 with
    // pStError saying what happened. On the suite's connection, or any that offers Generic.
    int ExecRemoteFunction(SDCOMConnection *DCOMConn, const QString &FunctionName, const Variant &pDataIn,
                           Variant &pDataOut, QString &pStError);
    int ExecRemoteFunction(IRemoteFunctions *DCOMConn, const QString &FunctionName, const Variant &pDataIn,
                           Variant &pDataOut, QString &pStError);
    static int ExecRemoteFunctionTS(SDCOMConnection *DCOMConn, const QString &FunctionName,
                                    const Variant &pDataIn, Variant &pDataOut, QString &pStError);
    static int ExecRemoteFunctionTS(IRemoteFunctions *DCOMConn, const QString &FunctionName,
                                    const Variant &pDataIn, Variant &pDataOut, QString &pStError);

    // Reads the user's language and the translation service's address through
    // pCdsTemporal, fetches the program's definition and hands it to KLngDefiZelnor and
    // to this window's own language components. Query failures raise; a failing service
    // is ignored and the window keeps its texts.
    void InicLanguage(SClientDataSet *pCdsTemporal, const QString &gStCodiUsua, const QString &gStNombProg);
    // Translates a window or a data module with KLngDefiZelnor, then with this window's
    // own language components.
    void Traducir(QObject *aFormOrDataModule);

    // A modal choice among options: the chosen index, or -1 (cancelled, or none chosen).
    int InputOptionSelect(const QString &aCaption, const QStringList &aOptions, const QString &aGroupCaption,
                          int aDefault);

    // Enables or disables a control and everything inside it, recolouring the controls
    // that have a colour; an invalid QColor means "none" (keep the colour).
    static void PropagateEnable(QWidget *pControl, bool Value, const QColor &aClEnabled = QColor(),
                                const QColor &aClDisabled = QColor());
    static void PropagateEnable(const QList<QWidget *> &pControls, bool Value,
                                const QColor &aClEnabled = QColor(), const QColor &aClDisabled = QColor());
    static void SetPageControlTab(QTabWidget *aPageControl, int aPageIndex, bool ActivePageTabVisible,
                                  bool HideTabs);
    static void CenterControl(QWidget *aControl, const QWidget *aParent, bool doVertical);
    // The part of S between the first A and the first B after it ("[BOF]": from the
    // start, "[EOF]": to the end); with IncludeAB the markers too. Empty when a marker is
    // missing.
    static QString CopyFromTo(const QString &S, const QString &A, const QString &B, bool IncludeAB);
    // Element ValIndex of an array when it exists and holds a value, else the default
    // (when it holds one), else Empty.
    static Variant ValOfVarArray(const Variant &Value, int ValIndex, const Variant &DefaultValue = Variant());

    void ExportarConDetalle_Agregar(SClientDataSet *aDataSet, const QString &aTitulo,
                                    TKBeforeExportEvent aOnBeforeExport = {});
    void ExportarConDetalle_Eliminar(SClientDataSet *aDataSet);

    // The language components of this window, of class exactly TKLngDefi.
    QList<TKLngDefi *> LngComponentes() const;

private:
    UiServices &FUi;
};

} // namespace kferrox
