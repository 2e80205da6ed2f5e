// The session start-up of the process window, run when it is shown.

#include "components/notas/KNotas.h"
#include "components/qbe/KDBQBE.h"
#include "core/Errors.h"
#include "core/TDateTime.h"
#include "core/TextUtils.h"
#include "data/dataset/SClientDataSet.h"
#include "data/remote/SDCOMConnection.h"
#include "framework/gnproce/UGnProce.h"
#include "language/UKLngDefi.h"

#include <QApplication>
#include <QComboBox>
#include <QHostAddress>
#include <QLabel>
#include <QMenu>
#include <QNetworkInterface>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// The server's usual limits, restored once the start-up is over.
constexpr int kConexionMs = 5000;
// Five minutes for a call against five seconds to connect, because a call may do long work on the
// server while a failed connection should show soon.
constexpr int kLlamadaMs = 300000;

// The first IPv4 address of this machine: an interface that is up and not the loopback
// when there is one (resolving the host name could wait on a name server), else the loopback.
QString PrimeraDireccionIPv4()
{
    // Kept only as a fallback: an address outside the loopback returns at once from the inner
    // loop, so this value is answered only after all interfaces have been looked at.
    QString loopback;
    for (const QNetworkInterface &interfaz : QNetworkInterface::allInterfaces()) {
        if (!interfaz.flags().testFlag(QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry &entrada : interfaz.addressEntries()) {
            const QHostAddress ip = entrada.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            if (!ip.isLoopback())
                return ip.toString();
            if (loopback.isEmpty())
                loopback = ip.toString();
        }
    }
    // Reached when no interface that is up has an IPv4 address. The exception leaves FormCreate
    // before the connection is opened.
    if (loopback.isEmpty())
        throw EInOutError(u"Este equipo no tiene ninguna dirección IPv4; revise su conexión de red."_s);
    return loopback;
}

QString CuentaDelSistema()
{
    // The effective user id decides the account. USER is read only when this lookup gives no name,
    // and an unset USER yields an empty text.
    if (const passwd *cuenta = getpwuid(geteuid()); cuenta && cuenta->pw_name)
        return QString::fromLocal8Bit(cuenta->pw_name);
    return qEnvironmentVariable("USER");
}

// Restores the connection's usual limits when the start-up ends, however it ends.
class TPlazoArranque {
public:
    // Holds just a reference, so the connection must outlive this object, whose destructor writes
    // to it once more.
    TPlazoArranque(SDCOMConnection &conexion, int plazoMs) : FConexion(conexion)
    {
        // Connecting may not take longer than the start-up limit itself: with plazoMs at 3000 both
        // limits are 3000, with 20000 the connection keeps 5000 and calls get 20000.
        FConexion.SetTimeouts(std::min(kConexionMs, plazoMs), plazoMs);
    }
    ~TPlazoArranque() { FConexion.SetTimeouts(kConexionMs, kLlamadaMs); }

private:
    SDCOMConnection &FConexion;
};

} // namespace

void TFrmFormaProcesos::FormCreate()
{
    FApplication.SetTitle(TituloForma());
    FSession.gLsVariablesDigiflags.clear();
    FDigiflags = true;
    FCerrada = false;
    FSession.gStIpCliente = PrimeraDireccionIPv4();
    DarGlifosYEfectos();
    DerivarSesion();
    InstalarManejadores();

    const TPlazoArranque plazo(*FDCOMCnction, FPlazoArranqueMs);
    FDCOMCnction->Open();
    if (FSession.gStProtocolo != u"DCOM") {
        Variant protocolo(FSession.gStProtocolo);
        Variant servidor(FSession.gStServidor);
        FDCOMCnction->GetAppServer().Call(u"Set_Appserver"_s, {&protocolo, &servidor});
    }
    int resultado = 0;
    const Variant respuestaLogin = IniciarSesion(resultado);
    const TRespuestaLogin respuesta = LeerRespuestaLogin(respuestaLogin);

    ListaBeforePost.clear();
    gStMaquina = QSysInfo::machineHostName();

    const bool conMarca = FMarca->Consumir();
    if (!conMarca && resultado == 2)
        throw Exception(u"No ha ejecutado el programa a través del Menú ZELNOR HCM o el tiempo de sesión ha "
                        u"sido superado."_s);

    if (!VerificarMensajesLogin(respuesta)) {
        Terminar();
        return;
    }

    FApplication.SetTitle(TituloForma());
    FSession.gStEmpresaTipo = respuesta.Permisos;
    PgnVerificarPermisos();
    // A refused user goes no further: the application is ending.
    if (FApplication.Terminated())
        return;
    CablearComponentes();
    if (!respuesta.TieneEmpresas) {
        Ui().MessageDlg(u"El Usuario \"%1\" no tiene permisos para la(s) empresa(s) del sistema."_s.arg(
                            FSession.gStUsuario),
                        MsgDlgType::Error, mbOK, FApplication.Title());
        return;
    }

    LlenarEmpresas(respuesta);
    AplicarFormatoFecha(respuesta.FormatoFecha);
    IniciarSeleccion();
    // The platform's help cursor ("AYUDA") has no counterpart here; the default cursor stays.
    QApplication::restoreOverrideCursor();
    pnlPrograma->setText(FSession.gStPrograma);
    ActualizarGlifoNotas();
    gStSvrVersion = respuesta.VersionServidor;
    gStSvrDate = respuesta.FechaServidor;
    gSmCantHilos = respuesta.CantHilos;
    gBoTraza = respuesta.Traza;
    MostrarEstado(respuesta);
    CargarIdioma();
}

// Step 5: the session values, the host's filter and the connection's identity.
void TFrmFormaProcesos::DerivarSesion()
{
    FSession.gStUsuarioWindows = CuentaDelSistema();

    FSession.gBoFiltroQbe = false;
    // The host's filter counts only when its text contains the name of a field of the selection.
    // Both sides are trimmed and put in upper case, so the filter "cod_empl = 5" matches a field
    // COD_EMPL.
    const QString filtro = Trim(FSession.gStFiltro).toUpper();
    if (!filtro.isEmpty() && DataSetSeleccion()) {
        for (const QString &campo : DataSetSeleccion()->FieldNames()) {
            if (filtro.contains(Trim(campo).toUpper())) {
                FSession.gBoFiltroQbe = true;
                break;
            }
        }
    }

    // Emptied first so that nothing from an earlier start remains. They are refilled only from
    // values that are present, and a user still empty at the login check is refused by
    // VerificarMensajesLogin.
    FSession.gStUsuario.clear();
    FStDatoLogin3.clear();
    FSession.gStEmpresa.clear();
    if (!FSession.gStUsuarioHost.isEmpty()) {
        FSession.gStUsuario = FSession.gStUsuarioHost;
        pnlUsuario->setText(FSession.gStUsuarioWindows + u':' + FSession.gStUsuario);
        NotasZelnor->SetUsuario(FSession.gStUsuario);
    }
    if (!FSession.gStDatoLogin3.isEmpty())
        FStDatoLogin3 = FSession.gStDatoLogin3;

    if (!FSession.gStEmpresaTipo.isEmpty()) {
        const TTipoUsuario tipo = SepararTipoUsuario(FSession.gStEmpresaTipo);
        FSession.gSmPosTipo = tipo.PosTipo;
        FSession.gStEmpresa = tipo.Empresa;
        FSession.gStEmpresaInicial = tipo.Empresa;
        FSession.gStTipoUsuario = tipo.Tipo;
    }
    ConfigurarConexion();
}

// Writes the complete DCOM identity first and then replaces what differs for another protocol, so
// the Net values of an earlier configuration do not survive a change to DCOM.
void TFrmFormaProcesos::ConfigurarConexion()
{
    SDCOMConnection &c = *FDCOMCnction;
    c.SetComputerName(FSession.gStServidor);
    c.SetServerGUID(QUuid::fromString(FSession.gStGuidServidor));
    c.SetServerName(FSession.gStNombreServidor);
    c.SetServerGUIDNet(QString());
    c.SetServerNameNet(QString());
    c.SetPublicKeyToken(QString());
    if (FSession.gStProtocolo == u"DCOM")
        return;
    // Any other protocol goes through the local bridge, told the protocol and the server later.
    c.SetComputerName(QString());
    // The same GUID goes in twice, here as a parsed QUuid and below as text. Text that cannot be
    // parsed gives a null QUuid, not an exception.
    c.SetServerGUID(QUuid::fromString(FSession.gStGuidServidorNet));
    c.SetServerGUIDNet(FSession.gStGuidServidorNet);
    c.SetServerName(FSession.gStNombreServidorNet);
    c.SetServerNameNet(FSession.gStNombreServidorNet);
    c.SetPublicKeyToken(FSession.gStTokenPublico);
}

// Steps 9: ProgramLogin. Raises when the server refuses the program.
Variant TFrmFormaProcesos::IniciarSesion(int &pInResultado)
{
    // The three arguments go by address: respuesta and error start empty and are read after the
    // call. A result of 1 raises with the server's text, and the others return to FormCreate,
    // which judges 2 together with the mark.
    Variant pedido = PedidoLogin(FSession, FStDatoLogin3);
    Variant respuesta = VariantArray();
    Variant error = QString();
    pInResultado =
        FDCOMCnction->GetAppServer().Call(u"ProgramLogin"_s, {&pedido, &respuesta, &error}).ToInt();
    if (pInResultado == 1)
        throw Exception(u"Error al iniciar sesión: "_s + error.ToString());
    return respuesta;
}

// Step 13: false when the session cannot go on (no user, or the server says stop).
bool TFrmFormaProcesos::VerificarMensajesLogin(const TRespuestaLogin &pRespuesta)
{
    // Tested before the server's wish to stop, so a missing user gets its own message even when
    // both apply.
    if (FSession.gStUsuario.isEmpty()) {
        Ui().MessageDlg(u"ZelnoR\rNo Existe Usuario de Conexión a ZelnoR!!"_s, MsgDlgType::Error, mbOK,
                        QString());
        return false;
    }
    if (!pRespuesta.Detener)
        return true;
    // If showing the server's text fails, a fixed text takes its place, and the answer is false
    // either way.
    try {
        Ui().MessageDlg(u"ZelnoR\r"_s + pRespuesta.Mensaje, MsgDlgType::Error, mbOK, FApplication.Title());
    } catch (...) {
        Ui().MessageDlg(u"ZelnoR\rVerifique Permisos de Usuarios y Empresas. Bloqueado Acceso!"_s,
                        MsgDlgType::Error, mbOK, FApplication.Title());
    }
    return false;
}

void TFrmFormaProcesos::LlenarEmpresas(const TRespuestaLogin &pRespuesta)
{
    const QList<TEmpresa> empresas = ListaEmpresas(pRespuesta.Codigos, pRespuesta.Nombres);
    // Rebuilding the list changes the current index, which would announce companies before the
    // list is complete. IniciarSeleccion calls cmbEmpresaChange itself afterwards.
    const QSignalBlocker bloqueo(cmbEmpresa);
    cmbEmpresa->clear();
    FCodigosEmpresa.clear();
    for (const TEmpresa &empresa : empresas) {
        // Codes and names are appended in the same pass, so one index means the same company in
        // both. Sorting or inserting in just one of them would pair names with the wrong codes.
        FCodigosEmpresa.append(empresa.Codigo);
        cmbEmpresa->addItem(empresa.Nombre);
    }
    const qsizetype actual = FCodigosEmpresa.indexOf(FSession.gStEmpresa);
    // Falls back to the first company when the session's is not listed, and to -1 for an empty
    // list. With codes 1, 4 and 9, company 4 gives index 1 and company 7 gives index 0.
    cmbEmpresa->setCurrentIndex(actual >= 0 ? int(actual) : (FCodigosEmpresa.isEmpty() ? -1 : 0));
}

// The session's date format becomes the module's short date format.
void TFrmFormaProcesos::AplicarFormatoFecha(const QString &pStFormato)
{
    // The client's date is parsed before ShortDateFormat changes and written back after it. Zero
    // stands for no date, so a text that cannot be read is left untouched.
    TDateTime fechaCliente(0);
    if (!TryStrToDateTime(FSession.gStFechaCliente, fechaCliente))
        fechaCliente = TDateTime(0);
    if (!Trim(pStFormato).isEmpty())
        FormatSettings().ShortDateFormat = pStFormato;
    if (fechaCliente.Value() != 0)
        FSession.gStFechaCliente = DateTimeToStr(fechaCliente);
    FormatoFechaComponentes(FormatSettings().ShortDateFormat);
}

// Step 19: the selection in the session's company, with the host's filter when it names a
// field of the selection.
void TFrmFormaProcesos::IniciarSeleccion()
{
    InicializarSeleccion();
    cmbEmpresaChange();
    SClientDataSet *seleccion = DataSetSeleccion();
    if (!FSession.gBoFiltroQbe || !seleccion)
        return;
    QString comando = seleccion->CommandText();
    comando += KSDBQbe1->Tag() != 0 ? u" AND COD_EMPR = "_s : u" WHERE COD_EMPR = "_s;
    comando += FSession.gStEmpresa + u' ' + FSession.gStFiltro;
    seleccion->SetCommandText(comando);
    seleccion->Open();
    // Cleared once applied, so a later call does not add the filter a second time.
    FSession.gBoFiltroQbe = false;
}

void TFrmFormaProcesos::MostrarEstado(const TRespuestaLogin &pRespuesta)
{
    Vacio01->setTitle(
        LineaEstado(pRespuesta.Motor, pRespuesta.Base, pRespuesta.Servidor, FSession.gStProtocolo));
    const QColor color = ColorMotor(pRespuesta.Motor, gBoTraza);
    QPalette paleta = PnlMotor->palette();
    // An engine without a valid colour gets the window's button colour, which also replaces the
    // colour of an earlier engine.
    paleta.setColor(QPalette::Window, color.isValid() ? color : palette().color(QPalette::Button));
    PnlMotor->setPalette(paleta);
    PnlMotor->setToolTip(u"Motor: %1%2"_s.arg(pRespuesta.Motor, gBoTraza ? u" (traza activa)"_s : QString()));
}

void TFrmFormaProcesos::CargarIdioma()
{
    try {
        InicLanguage(FCdsTemporal, FSession.gStUsuario, FSession.gStPrograma);
        Traducir(this);
        // Every data module of the application (the library's too), then any the window
        // names itself, each once.
        QList<QObject *> modulos = FApplication.DataModules();
        for (QObject *modulo : ModulosDeDatos())
            if (!modulos.contains(modulo))
                modulos.append(modulo);
        for (QObject *modulo : std::as_const(modulos))
            Traducir(modulo);
    } catch (...) {
        // The window keeps its built-in texts.
    }
}

void TFrmFormaProcesos::Terminar()
{
    FApplication.Terminate();
}

} // namespace kferrox
