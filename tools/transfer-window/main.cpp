// kferrox-transfer-window: the bulk attachment transfer window outside the host, against the
// running servers, for trying it by hand, for scripted runs and for screenshots.

#include "core/CommandLine.h"
#include "core/Console.h"
#include "core/Errors.h"
#include "core/TextUtils.h"
#include "data/remote/SDCOMConnection.h"
#include "host/SessionContext.h"
#include "importer/DFerrox.h"
#include "importer/UTransactionBlock.h"
#include "tools/transfer-window/AppServerSession.h"
#include "tools/transfer-window/TransferWindowOptions.h"
#include "ui/DesktopUi.h"
#include "ui/TraduccionQt.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace kferrox;

namespace {

const QString kProgram = u"kferrox-transfer-window"_s;

// The company's document-store address, read as the importer window reads it.
QString DocStoreUrlOf(TDtmFerrox &dtm, int empresa)
{
    // The data set belongs to the data module and is shared, so it is closed before its SQL is
    // replaced and again after the value is read. No matching row gives an empty address.
    SClientDataSet &webse = dtm.SClntDtStGnWebse();
    webse.Close();
    webse.SQL().Clear();
    webse.SQL().Add(PadRight(u"Select * from Gn_WEBSE"_s, 59));
    webse.SQL().Add(PadRight(u"where  COD_EMPR = :P_COD_EMPR"_s, 59));
    webse.SQL().Add(PadRight(u"and    TIP_SERV = :P_TIP_SERV"_s, 59));
    webse.Params().ParamByName(u"P_COD_EMPR"_s).SetValue(empresa);
    webse.Params().ParamByName(u"P_TIP_SERV"_s).SetValue(u"M"_s);
    webse.Open();
    const QString url = webse.IsEmpty() ? QString() : Trim(webse.FieldByName(u"WES_URLU"_s).AsString());
    webse.Close();
    return url;
}

// One non-empty variable is enough; a variable that is set but empty counts as missing. It tells
// only that a display is configured, not that it answers.
bool DisplayReachable()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int RunWindow(char **argv, const tools::TransferWindowOptions &options)
{
    if (!DisplayReachable())
        throw EInOutError(u"no hay pantalla: DISPLAY no está definida. Ejecútelo en el escritorio, con "
                          u"xvfb-run o con QT_QPA_PLATFORM=offscreen."_s);
    const QString password = options.PasswordFile.isEmpty() ? tools::AskPassword(options.User)
                                                            : tools::ReadPasswordFile(options.PasswordFile);
    // Qt's own options come from its environment variables, not from this command line.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    InstalarTraduccionQt();
    const QString platform = QGuiApplication::platformName();
    // A scripted or offscreen run must never wait on a dialog nobody will close.
    const bool interactive = !options.Run && platform != u"offscreen"_s && platform != u"minimal"_s;

    DesktopUi ui;
    bool errorRaised = false;
    SetApplicationErrorHandler([&](std::exception_ptr error) {
        const QString text = MessageOf(error);
        errorRaised = true;
        cli::PrintError(kProgram, text);
        if (interactive)
            ui.MessageDlg(text, MsgDlgType::Error, mbOK);
    });

    TSessionContext session;
    session.gStPrograma = u"KFerrox"_s;
    session.gStUsuario = options.User.toUpper();
    session.gStEmpresa = QString::number(options.Empresa);
    session.gInEmpresaActual = options.Empresa;

    SDCOMConnection connection;
    connection.SetName(u"DCOMCnction"_s);
    const tools::EndsAppServerSession endSession(connection, session.gStPrograma);
    tools::StartAppServerSession(connection, options.AppServerHost, options.AppServerPort, session.gStUsuario,
                                 password, options.Empresa);

    TDtmFerrox dtmFerrox(nullptr, session, ui);
    dtmFerrox.SetRemoteServer(&connection);
    dtmFerrox.OpenInfoQuerys(options.Empresa);
    const QString url =
        options.DocStoreUrl.isEmpty() ? DocStoreUrlOf(dtmFerrox, options.Empresa) : options.DocStoreUrl;

    TFrmTransactionBlock window(nullptr, dtmFerrox, ui);
    ui.SetParentWidget(&window);
    window.LimpiarListaArchivos();
    window.SetURL(url);
    window.SetEmpresa(options.Empresa);
    window.SetUsuario(session.gStUsuario);
    window.SetEsMasivo(options.EsMasivo);
    for (const Variant &entry : options.Entries)
        window.AdicionarAdjunto(entry);
    // Each line reaches the terminal (or the pipe) when the run writes it.
    QObject::connect(&window.Transferencia(), &TTransferenciaAnexos::LineaAgregada, &window,
                     [](const QString &line) { PrintLine(stdout, line); });

    bool screenshotFailed = false;
    if (options.Run || !options.Screenshot.isEmpty()) {
        QTimer::singleShot(200, &window, [&] {
            if (options.Run)
                window.findChild<QPushButton *>(u"SpdBttnTransferir"_s)->click();
            if (!options.Screenshot.isEmpty()) {
                QApplication::processEvents();
                if (!window.grab().save(options.Screenshot)) {
                    cli::PrintError(kProgram,
                                    u"No se pudo guardar la imagen en %1"_s.arg(options.Screenshot));
                    screenshotFailed = true;
                }
            }
            window.done(int(ModalResult::Ok));
        });
    }
    ui.ShowModal(&window);
    const int fallidos = window.Transferencia().Fallidos();
    if (fallidos > 0)
        cli::PrintError(kProgram, u"%1 de %2 anexos no se transfirieron; vea el log."_s.arg(fallidos).arg(
                                      window.Anexos()));
    return screenshotFailed || errorRaised || fallidos > 0 ? cli::ExitFailure : cli::ExitOk;
}

} // namespace

// Reading the options and running the window share one callable, so exceptions from either come
// out through cli::Run.
int main(int argc, char **argv)
{
    cli::CommandLine commandLine(
        kProgram, u"Abre la ventana de transferencia masiva de anexos fuera del programa anfitrión, "
                  u"contra los servidores en marcha. Uso: --user USUARIO (--entry JSON ... | --entries "
                  u"ARCHIVO)."_s);
    tools::AddTransferWindowOptions(commandLine);
    return cli::Run(commandLine, cli::ArgumentsOf(argc, argv),
                    [&] { return RunWindow(argv, tools::ReadTransferWindowOptions(commandLine)); });
}
