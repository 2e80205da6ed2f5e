#pragma once
// The ancestor of every process window of the suite. It gives each one the same frame (top
// band with the company list and the logo, work area, status panel, main menu) and the same
// session start-up, run when the window is shown: it completes the session values, connects
// to the application server, logs the program in, checks the launch marker and the user's
// rights, offers the user's companies, wires the window's components to the connection and
// loads the language texts. It also installs the application-wide error display.

#include "core/TDateTime.h"
#include "framework/cliancestro/KListComponents.h"
#include "framework/cliancestro/UCliAncestro.h"
#include "framework/gnproce/GnProceErrores.h"
#include "framework/gnproce/GnProceMarca.h"
#include "framework/gnproce/GnProceSesion.h"
#include "host/ModuleApplication.h"
#include "host/SessionContext.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kferrox {

class SClientDataSet;
class SDCOMConnection;
class SDataSource;
class TDataSet;
class TKNotas;
class TKSDBQbe;
class TPBJustOne;

class TFrmFormaProcesos : public TFrmCliAncestro {
    Q_OBJECT

public:
    TFrmFormaProcesos(QWidget *parent, TSessionContext &session, ModuleApplication &application,
                      UiServices &ui);
    ~TFrmFormaProcesos() override;

    // The host's frame sizes: the window may use the frame less 18 pixels of height and
    // 2 of width.
    void CambiarAltura(int Alto);
    void CambiarTamano(int Alto, int Ancho);

    using TFrmCliAncestro::ExecRemoteFunction;
    // The generic remote call on this window's connection.
    int ExecRemoteFunction(const QString &FunctionName, const Variant &pDataIn, Variant &pDataOut,
                           QString &pStError);

    // A modal dialog is open: the handler that opened it is still running below it.
    bool ModalAbierto() const { return FModales > 0; }
    // The start-up or the error display is running (it may wait in a dialog).
    bool Ocupada() const { return FOcupada > 0; }

    // Trace mode reported by the server at login.
    bool TrazaActiva() const { return gBoTraza; }

    // The dataset the selection button works on; set by the descendant.
    SClientDataSet *DataSetSeleccion() const;
    void SetDataSetSeleccion(SClientDataSet *value);

    // How long each call of the start-up may wait for the server (connecting, logging in,
    // the company change), in milliseconds; the first that fails ends the start-up.
    int PlazoArranque() const { return FPlazoArranqueMs; }
    void SetPlazoArranque(int value) { FPlazoArranqueMs = value; }

    // Where the start-up finds the host's libraries and the launch marker; tests point them
    // elsewhere.
    void SetMarcaArranque(std::unique_ptr<TMarcaArranque> value) { FMarca = std::move(value); }
    void SetMostradorErrores(std::unique_ptr<TMostradorErrores> value) { FErrores = std::move(value); }

    // Descendants register a dataset's own before-post handler; BeforePostMaestro calls it.
    void RegistrarBeforePost(TDataSet *pDataSet, std::function<void(TDataSet &)> pHandler);

    // Document numbering on the work dataset CdsTemporal (see TConsecutivo); never raise.
    int Leer_Consecutivo(quint16 Empresa, quint16 Documento, TDateTime Fecha);
    bool Actualizar_Consecutivo(quint16 Empresa, quint16 Documento, TDateTime Fecha);

    SDCOMConnection *DCOMCnction() const { return FDCOMCnction; }
    SDataSource *DtsFrm() const { return FDtsFrm; }
    SClientDataSet *CdsTemporal() const { return FCdsTemporal; }
    SClientDataSet *CdsGnEmpre() const { return FCdsGnEmpre; }
    TSessionContext &Sesion() const { return FSession; }
    ModuleApplication &Aplicacion() const { return FApplication; }
    const QString &SvrVersion() const { return gStSvrVersion; }
    const QString &SvrDate() const { return gStSvrDate; }
    qint16 CantHilos() const { return gSmCantHilos; }
    // The company codes behind the entries of cmbEmpresa, in the same order.
    const QStringList &CodigosEmpresa() const { return FCodigosEmpresa; }

public slots:
    // The session start-up; runs each time the window is shown.
    virtual void FormCreate();
    // The user picked a company (also run once by the start-up).
    virtual void cmbEmpresaChange();
    void PgnVerificarPermisos();
    void PEjePerm();
    // The application-wide handler of errors that nothing else caught.
    void AppException(std::exception_ptr E);
    void BeforePostMaestro(TDataSet &DataSet);
    void ImgZelnoRClick();
    // "Exportar Datos": the dataset of DtsFrm as tab-separated text or as an XML data packet.
    void Texto1Click();
    void XML1Click();
    // The DigiFlags list of the program's variables; nothing when the program has none.
    void MnuIGnDigifClick();
    // The program's help file from help.ini (the button shows only where a descendant shows it).
    void BitBtnAyudaClick();
    // Brings the suite's task administrator forward when the host made one known.
    void MostrarAdmonTareas(QObject *Sender);
    // Hooks every report (TKReporte) owned by the given components, at any depth, so that its
    // preview runs DwRptPreview (UGnProceReportes.cpp).
    void DwAsignarRptPreview(const QList<QObject *> &components);
    // A hooked report opening its preview: the window keeps only the system menu and its
    // close box, and takes the application's title as its caption.
    void DwRptPreview(QObject *Sender);
    void MnuParametrosDependInfoClick();
    void NotasZelnorClick();
    void ObjectMouseEnter(QObject *Sender);
    void ObjectMouseLeave(QObject *Sender);
    void MostrarAyuda(const QString &pStHint);
    void ApplicationEventsModalBegin();
    void ApplicationEventsModalEnd();
    // "Cancelar": closes the window; in the host's frame the program then ends.
    void BitBtnCancelaClick();

protected:
    // Whether "Cancelar" may close the window now: a descendant holding unsaved work asks first.
    virtual bool PuedeCerrar() { return true; }
    // The area descendants fill with their own controls, above the accept panel.
    QVBoxLayout *AreaTrabajo() const { return FAreaTrabajo; }
    // The window's title for the application (the notes button's form title).
    QString TituloForma() const;
    // Data modules of the window's own, translated at start-up with the application's.
    virtual QList<QObject *> ModulosDeDatos() const { return {}; }

    void FormClose();
    void FormDestroy();
    void FormResize();

    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

    // Components of the layout, by the system's names.
    QMenuBar *MnMnuPrincipal = nullptr;
    QMenu *MnuExportar = nullptr;
    QAction *Texto1 = nullptr;
    QAction *XML1 = nullptr;
    QMenu *MnuParametros = nullptr;
    QAction *MnuIGnDigif = nullptr;
    QAction *MnuParametrosDependInfo = nullptr;
    QMenu *Vacio01 = nullptr;
    QFrame *GridPanel1 = nullptr;
    QFrame *PnlMenu = nullptr;
    QComboBox *cmbEmpresa = nullptr;
    TKNotas *NotasZelnor = nullptr;
    QFrame *PnlZelnoR = nullptr;
    QLabel *ImgZelnoR = nullptr;
    QScrollArea *ScBFrm = nullptr;
    QFrame *PnlOkCancel = nullptr;
    TKSDBQbe *KSDBQbe1 = nullptr;
    QPushButton *BitBtnAcepta = nullptr;
    QPushButton *BitBtnAyuda = nullptr;
    QPushButton *BitBtnCancela = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QFrame *PnlStatus = nullptr;
    QLabel *PD = nullptr;
    QLabel *pnlEmpresa = nullptr;
    QLabel *pnlUsuario = nullptr;
    QLabel *pnlPrograma = nullptr;
    QFrame *PnlMotor = nullptr;
    TPBJustOne *PBJustOne1 = nullptr;

    TSessionContext &FSession;
    ModuleApplication &FApplication;

private:
    void GnProceFormCreate();
    void CrearMenu();
    void CrearBandaSuperior();
    void CrearAreaTrabajo();
    void CrearPanelEstado();
    void CrearComponentesNoVisuales();
    void LlenarPadre();

    // The steps of the start-up.
    void DerivarSesion();
    void ConfigurarConexion();
    void InstalarManejadores();
    void RetirarManejadores();
    Variant IniciarSesion(int &pInResultado);
    bool VerificarMensajesLogin(const TRespuestaLogin &pRespuesta);
    bool SinEmpresas();
    void LlenarEmpresas(const TRespuestaLogin &pRespuesta);
    void AplicarFormatoFecha(const QString &pStFormato);
    void IniciarSeleccion();
    void MostrarEstado(const TRespuestaLogin &pRespuesta);
    void CargarIdioma();
    void ColorearEstado();
    void LlenarDigiflags();
    void MostrarEmpresa();
    void Terminar();

    // The wiring of the maker's components, kept in one place (UGnProceComponentes.cpp).
    void DarGlifosYEfectos();
    void CablearComponentes();
    void InicializarSeleccion();
    void AbrirSeleccionVacia();
    void FormatoFechaComponentes(const QString &pStFormato);
    void ActualizarGlifoNotas();
    void ConectarEfectos(QWidget *pControl);
    // The maker's components of this window, in the window's component order.
    template <typename T> QList<T *> Componentes() const;

    bool TeclaTab(QKeyEvent *e);
    bool TeclaEnter(QObject *watched, QKeyEvent *e);
    // Disables pControl, or, when the modal dialog belongs to it, its other controls.
    void DeshabilitarFuera(QWidget *pControl, const QWidget *pModal);

    QString gStSvrVersion;
    QString gStSvrDate;
    bool gBoTraza = false;
    QString gStMaquina;
    qint16 gSmCantHilos = 1;
    QString FStDatoLogin3; // the working copy the login request sends

    struct TRegistroBeforePost {
        QPointer<TDataSet> DataSet;
        std::function<void(TDataSet &)> Handler;
    };
    QList<TRegistroBeforePost> ListaBeforePost;

    SDCOMConnection *FDCOMCnction = nullptr;
    SDataSource *FDtsFrm = nullptr;
    SClientDataSet *FCdsTemporal = nullptr;
    SClientDataSet *FCdsGnEmpre = nullptr;
    QVBoxLayout *FAreaTrabajo = nullptr;
    QStringList FCodigosEmpresa;

    std::unique_ptr<TKListComponents> FListaComponentes;
    std::unique_ptr<TMarcaArranque> FMarca;
    std::unique_ptr<TMostradorErrores> FErrores;
    int FPlazoArranqueMs = 10000;
    int FModales = 0;
    QPointer<QWidget> FModal;                 // the dialog that disabled the window
    QList<QPointer<QWidget>> FDeshabilitadas; // what it disabled
    QPointer<QWidget> FFocoPrevio;            // the control that had the focus before it
    bool FManejadores = false;
    bool FDigiflags = false;
    bool FCerrada = false; // the server was told the program left
    int FOcupada = 0;
};

} // namespace kferrox
