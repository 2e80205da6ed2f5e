#include "host/ModuleFerrox.h"

#include "core/Errors.h"
#include "core/TextUtils.h"
#include "host/SessionArgs.h"
#include "reports/rpterrores/VistaPreviaRptErrores.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <algorithm>

namespace kferrox {

namespace {

// Closes every modal dialog on the screen; each one's loop returns to its caller.
void CerrarModales()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !w->isModal())
            continue;
        // Closed by the program: a dialog that asks before leaving does not ask now.
        w->setProperty("kfSinPreguntar", true);
        if (auto *dialogo = qobject_cast<QDialog *>(w))
            dialogo->reject();
        else
            w->hide();
    }
}

// The host's sizes are decimal: StrToInt's hexadecimal forms ("$1F", "0x1F") are refused too.
int EnteroDecimal(const QString &pStTexto)
{
    // Leading blanks and one sign are allowed: " +12" becomes "+12", the digit test starts at
    // index 1 and the result is 12. A lone "-", an empty text and "12 " with its trailing space
    // are refused.
    const QString texto = TrimLeft(pStTexto);
    const qsizetype inicio = texto.startsWith(u'-') || texto.startsWith(u'+') ? 1 : 0;
    const bool decimal = texto.size() > inicio && std::all_of(texto.begin() + inicio, texto.end(),
                                                              [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!decimal)
        throw EConvertError(u'\'' + pStTexto + QStringLiteral("' is not a valid integer value"));
    return StrToInt(texto);
}

} // namespace

TModuleFerrox::TModuleFerrox(TSessionContext &session, ModuleApplication &application, UiServices &ui)
    : FSession(session), FApplication(application), FUi(ui)
{
    FApplication.SetFallbackTerminate([this] {
        if (FMainWindow)
            FMainWindow->setEnabled(false);
    });
}

TModuleFerrox::~TModuleFerrox()
{
    // The fallback captures this, and the application object is only referenced here, so it must
    // not keep the lambda after destruction.
    FApplication.SetFallbackTerminate({});
    UnLoad();
}

WId TModuleFerrox::Load(const TArgumentosCarga &pArgumentos)
{
    if (FMainWindow)
        return FMainWindow->winId();

    FSession.gStServidor = pArgumentos[3];
    FSession.gStUsuarioHost = pArgumentos[4];
    FSession.gStDatoLogin3 = pArgumentos[5];
    FSession.gStEmpresaTipo = pArgumentos[6];
    FSession.gStFiltro = ReducirFiltro(pArgumentos[7]);
    FSession.gStDatoLogin1 = pArgumentos[2];
    FSession.gStProtocolo = pArgumentos[1];

    FSession.gStGuidServidor = QString::fromUtf16(kGuidServidor);
    FSession.gStNombreServidor = QString::fromUtf16(kNombreServidor);
    FSession.gStGuidServidorNet = QString::fromUtf16(kGuidServidorNet);
    FSession.gStNombreServidorNet = QString::fromUtf16(kNombreServidorNet);
    FSession.gStTokenPublico = QString::fromUtf16(kTokenPublico);

    const TVersionFecha versionFecha = SepararVersionFecha(pArgumentos[8]);
    FSession.gStVersionCliente = versionFecha.Version;
    FSession.gStFechaCliente = versionFecha.Fecha;

    FApplication.ResetTerminated();
    try {
        // The windows' components bind to the data modules' datasets: data modules first.
        FDtmFerrox = std::make_unique<TDtmFerrox>(nullptr, FSession, FUi);
        FApplication.AddDataModule(FDtmFerrox.get());
        Creado(FDtmFerrox.get());
        FDtmGnLibre = std::make_unique<TDtmGnLibre>(nullptr, FSession, FUi);
        TVistaPreviaRptErrores::Instalar(*FDtmGnLibre, nullptr, FUi);
        FApplication.AddDataModule(FDtmGnLibre.get());
        Creado(FDtmGnLibre.get());
        FFrmFerrox = new TFrmFerrox(nullptr, FSession, FApplication, *FDtmFerrox, FUi);
        Creado(FFrmFerrox);
        FCaptura = new TCaptura(nullptr, FUi);
        Creado(FCaptura);
        // The capture window comes last, so the importer window's lookups get it now.
        AsignarCaptura(FFrmFerrox, FCaptura);
        FMainWindow = FFrmFerrox;
        return FMainWindow->winId();
    } catch (...) {
        UnLoad();
        throw;
    }
}

void TModuleFerrox::UnLoad()
{
    TFrmFerrox *ventana = FFrmFerrox.data();
    if (ventana && (ventana->ModalAbierto() || ventana->Ocupada() || FUi.DialogosEnCurso() > 0)) {
        CerrarModales();
        if (!FDescargaPendiente) {
            FDescargaPendiente = true;
            EsperarDescarga();
        }
        return;
    }
    FDescargaPendiente = false;
    Liberar();
}

// Looks again once the event loop has turned; the window is the timer's context, so if it
// goes otherwise meanwhile, the look goes with it.
void TModuleFerrox::EsperarDescarga()
{
    QTimer::singleShot(0, FFrmFerrox.data(), [this] {
        if (!FDescargaPendiente)
            return;
        FDescargaPendiente = false;
        UnLoad();
    });
}

void TModuleFerrox::Liberar()
{
    if (TCaptura *captura = FCaptura.data()) {
        FCaptura.clear();
        captura->close();
        delete captura;
    }
    if (TFrmFerrox *ventana = FFrmFerrox.data()) {
        FFrmFerrox.clear();
        FMainWindow.clear();
        ventana->close();
        delete ventana;
    }
    FDtmGnLibre.reset();
    FDtmFerrox.reset();
}

void TModuleFerrox::CambiarAltura(int Alto)
{
    if (FMainWindow)
        FMainWindow->CambiarAltura(Alto);
}

void TModuleFerrox::CambiarTamano(int Alto, int Ancho)
{
    if (FMainWindow)
        FMainWindow->CambiarTamano(Alto, Ancho);
}

void TModuleFerrox::CambiarTamanoW(const QString &Alto, const QString &Ancho)
{
    if (!FMainWindow)
        return;
    // Both texts are converted before the window is touched, so a bad width cannot leave a new
    // height applied.
    const int alto = EnteroDecimal(Alto);
    const int ancho = EnteroDecimal(Ancho);
    FMainWindow->CambiarTamano(alto, ancho);
}

void TModuleFerrox::Creado(QObject *object)
{
    if (OnObjectCreated)
        OnObjectCreated(object);
}

} // namespace kferrox
