// kferrox-transfer-window: the bulk attachment transfer window outside the host, against the
// running servers, for trying it by hand and for screenshots.

#include "core/Errors.h"
#include "core/TextUtils.h"
#include "data/remote/SDCOMConnection.h"
#include "host/SessionContext.h"
#include "importer/DFerrox.h"
#include "importer/UTransactionBlock.h"
#include "tools/transfer-window/AppServerSession.h"
#include "tools/transfer-window/TransferWindowOptions.h"
#include "ui/DesktopUi.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace kferrox;

namespace {

void Print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
}

// The company's document-store address, read as the importer window reads it.
QString DocStoreUrlOf(TDtmFerrox &dtm, int empresa)
{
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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QString message;
    bool help = false;
    const auto options = tools::ParseTransferWindowOptions(app.arguments().mid(1), message, help);
    if (!options) {
        Print(help ? stdout : stderr, message);
        return help ? 0 : 2;
    }

    DesktopUi ui;
    SetApplicationErrorHandler([&ui](std::exception_ptr error) {
        const QString text = MessageOf(error);
        Print(stderr, text);
        ui.MessageDlg(text, MsgDlgType::Error, mbOK);
    });

    try {
        const QString password = options->PasswordFile.isEmpty()
                                     ? tools::AskPassword(options->User)
                                     : tools::ReadPasswordFile(options->PasswordFile);
        TSessionContext session;
        session.gStPrograma = u"KFerrox"_s;
        session.gStUsuario = options->User.toUpper();
        session.gStEmpresa = QString::number(options->Empresa);
        session.gInEmpresaActual = options->Empresa;

        SDCOMConnection connection;
        connection.SetName(u"DCOMCnction"_s);
        tools::StartAppServerSession(connection, options->AppServerHost, options->AppServerPort,
                                     session.gStUsuario, password, options->Empresa);

        TDtmFerrox dtmFerrox(nullptr, session, ui);
        dtmFerrox.SetRemoteServer(&connection);
        dtmFerrox.OpenInfoQuerys(options->Empresa);
        const QString url = options->DocStoreUrl.isEmpty() ? DocStoreUrlOf(dtmFerrox, options->Empresa)
                                                           : options->DocStoreUrl;

        TFrmTransactionBlock window(nullptr, dtmFerrox, ui);
        ui.SetParentWidget(&window);
        window.LimpiarListaArchivos();
        window.SetURL(url);
        window.SetEmpresa(options->Empresa);
        window.SetUsuario(session.gStUsuario);
        window.SetEsMasivo(options->EsMasivo);
        for (const Variant &entry : options->Entries)
            window.AdicionarAdjunto(entry);

        bool screenshotFailed = false;
        if (options->Run || !options->Screenshot.isEmpty()) {
            QTimer::singleShot(200, &window, [&] {
                if (options->Run)
                    window.findChild<QPushButton *>(u"SpdBttnTransferir"_s)->click();
                if (!options->Screenshot.isEmpty()) {
                    QApplication::processEvents();
                    if (!window.grab().save(options->Screenshot)) {
                        Print(stderr, u"No se pudo guardar la imagen en %1"_s.arg(options->Screenshot));
                        screenshotFailed = true;
                    }
                    window.done(int(ModalResult::Ok));
                }
            });
        }
        ui.ShowModal(&window);
        for (const QString &line : window.Transferencia().Log())
            Print(stdout, line);
        return screenshotFailed ? 1 : 0;
    } catch (...) {
        Print(stderr, MessageOf(std::current_exception()));
        return 1;
    }
}
