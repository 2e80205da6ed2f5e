#pragma once
// The importer's main window, the one whose handle the host embeds in its frame. The process
// window shell gives it the frame, the session start-up, the company list and the status
// panel; the importer adds the tree of programs, persons, document types and bulk loads, its
// context menu with the six commands, the three hidden lookups that pick persons and document
// types, and the linking of files (from the file picker or dropped from the file manager) and
// their hand-over to the transfer window.

#include "framework/gnproce/UGnProce.h"
#include "host/ModuleApplication.h"
#include "host/SessionContext.h"
#include "importer/DFerrox.h"
#include "importer/InformeAnexos.h"
#include "ui/UiServices.h"

#include <QHash>
#include <QStringList>

class QAction;
class QLabel;
class QMenu;
class QPushButton;

namespace kferrox {

class SClientDataSet;
class TArbolConIconos;
class TArbolFerrox;
class TArbolVista;
class TKPField;
class TNodoFerrox;
class TZelnorDBgrid;

class TFrmFerrox : public TFrmFormaProcesos {
    Q_OBJECT
public:
    TFrmFerrox(QWidget *parent, TSessionContext &session, ModuleApplication &application,
               TDtmFerrox &dtmFerrox, UiServices &ui);
    ~TFrmFerrox() override;

    TDtmFerrox &DtmFerrox() const { return FDtmFerrox; }
    TArbolFerrox &Arbol() const;
    // The selected node, or nullptr.
    TNodoFerrox *NodoSeleccionado() const;
    void Seleccionar(TNodoFerrox *nodo);

    const QString &URLService() const { return FURLService; }
    bool ServiceOnline() const { return FServiceOnline; }

    // The file checks of "Vincular Anexos".
    bool FBoIsValidAnexo(const QString &aFilename) const;
    static qint64 FileSize(const QString &aFilename);

    // The files refused when they were linked to the current entry (the selected person or bulk
    // load, else the last one linked to), kept after its hand-over until the next link.
    QList<TFilaAnexo> Rechazados() const;

public slots:
    // Names the program, then runs the shell's start-up.
    void FormCreate() override;
    // The shell's company change, then the company's settings, store address and tree.
    void cmbEmpresaChange() override;

    void PopupMenuOpcionesPopup();
    void CargaMasivaProgramaClick();
    void CargaMasivaDocumentoClick();
    void AdiiconarFuncionarioClick();
    void AdicionarTipoDocumentoClick();
    void KPFldCodEmplClick();
    void KPFldCodExteClick();
    void KPFldBiDocumClick();
    void KPFldBiDocumAssignSQL();
    void AdicionarAnexos1Click();
    void CargarAnexos1Click();
    // Files dropped on a document type or a bulk load: linked as "Vincular Anexos" does.
    void ArchivosSoltados(kferrox::TNodoFerrox *nodo, const QStringList &archivos);
    // "Ver rechazados": the list of Rechazados(), which can be saved as CSV.
    void BtnRechazadosClick();

    // "Aceptar": the selected node's next step (UFerroxSeleccion.cpp).
    void BitBtnAceptaClick();

    void LeerURLServicio();
    void VerificarServicio();
    bool FBoGetParametersFromDB();
    bool FGetTipoDocumenetoMasivo();

protected:
    QList<QObject *> ModulosDeDatos() const override;
    // Linked files not handed over are not dropped by "Cancelar" without asking.
    bool PuedeCerrar() override;

private:
    void CrearComponentes();
    void CrearMenu();
    void CrearLupas();
    void CrearSeleccion();
    void PrepararSeleccion();
    void AgregarSeleccion(TNodoFerrox *programa);
    TKPField *CrearLupa(const QString &nombre, SClientDataSet &destino, const QStringList &titulos);
    void MostrarMenu(const QPoint &pos);
    void Conectar(QAction *accion, void (TFrmFerrox::*comando)());
    // Steps 1 and 4 of the lookups that add a node: the target in insert mode while `paso`
    // runs, then the insert cancelled and the target closed, however the step ended.
    void ConDestino(SClientDataSet &destino, const std::function<void()> &paso);
    void AgregarPersona(SClientDataSet &destino);
    void VincularArchivos(TNodoFerrox *entrada, const QStringList &archivos);
    QStringList LineasLupa(const QString &seleccion, const QString &tabla) const;
    // The status panel's text, whole in its tooltip; empty: its idle caption.
    void Avisar(const QString &texto);
    void CrearListaRechazados();
    void ActualizarRechazados();
    // The person or bulk load the node's files are handed over with; nullptr for other kinds.
    static const TNodoFerrox *EntregaDe(const TNodoFerrox *nodo);
    const TNodoFerrox *EntradaActual() const;
    int AnexosVinculados() const;

    TDtmFerrox &FDtmFerrox;
    TArbolConIconos *FArbol = nullptr;
    TArbolVista *VirtualStringTree = nullptr;
    QLabel *LblAyudaArbol = nullptr;
    QLabel *LblSeleccion = nullptr;
    TZelnorDBgrid *DBGrdSeleccion = nullptr;
    QMenu *PopupMenuOpciones = nullptr;
    QAction *CargaMasivaPrograma = nullptr;
    QAction *CargaMasivaDocumento = nullptr;
    QAction *AdiiconarFuncionario = nullptr;
    QAction *AdicionarTipoDocumento = nullptr;
    QAction *AdicionarAnexos1 = nullptr;
    QAction *CargarAnexos1 = nullptr;
    TKPField *KPFldBiDocum = nullptr;
    TKPField *KPFldCodEmpl = nullptr;
    TKPField *KPFldCodExte = nullptr;
    FileDialogOptions OpenDialog;

    // The node the running lookup adds under, and whether its user chose a row.
    TNodoFerrox *FNodoLupa = nullptr;
    QString FURLService;
    bool FServiceOnline = false;

    struct TRechazosEntrada {
        QList<TFilaAnexo> Filas;
        bool Entregada = false; // the next link starts a new list
    };
    QHash<const TNodoFerrox *, TRechazosEntrada> FRechazos;
    const TNodoFerrox *FUltimaEntrada = nullptr;
    QPushButton *BtnRechazados = nullptr;
};

} // namespace kferrox
