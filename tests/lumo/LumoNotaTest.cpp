// libLumoNota: what PImprimirNota reads through the server the module lends, how it lays a note
// out and paginates it, and the report preview it shows.

#include "core/Errors.h"
#include "data/dataset/DataPacket.h"
#include "host/LumoStrings.h"
#include "lumo/LumoNotaAbi.h"
#include "lumo/nota/NotaInforme.h"
#include "lumo/nota/NotaVistaPrevia.h"
#include "reports/vistaprevia/FrmVistaPrevia.h"
#include "reports/vistaprevia/ReportePdf.h"
#include "tests/framework/Screenshot.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace kferrox;
using namespace kferrox::lumo;
using namespace Qt::StringLiterals;

namespace {

TFieldDef Texto(const QString &nombre)
{
    return {nombre, TFieldType::ftString, 255, false};
}

// A server that answers the notes, files and employees queries with fixed rows and keeps
// what it was asked.
struct ServidorFalso {
    // One request as the library made it, so a test can compare the SQL and the parameters
    // afterwards.
    struct Pedido {
        QString Provider;
        QString Sql;
        QStringList Parametros; // "NAME=value/type"
    };
    QList<Pedido> Pedidos;
    // While this is not empty, every request is refused with this text as the reason.
    QString Falla;

    // Static because the lent server holds a plain function pointer; the object comes back through
    // context. Success returns the data packet as a counted string. Refusal returns null and puts
    // the reason in *error.
    static LumoBStr Abrir(void *context, const LumoWChar *provider, const LumoWChar *sql,
                          const LumoNotaParametro *parametros, int32_t cuantos, LumoBStr *error)
    {
        auto &self = *static_cast<ServidorFalso *>(context);
        Pedido pedido{FromWide(provider), FromWide(sql), {}};
        // Writes each parameter as one comparable text: RMT_NOTA with value 3 and type 1 becomes
        // "RMT_NOTA=3/1". In these tests type 0 goes with texts and type 1 with the note number.
        for (int32_t i = 0; i < cuantos; ++i)
            pedido.Parametros << u"%1=%2/%3"_s
                                     .arg(FromWide(parametros[i].nombre), FromWide(parametros[i].valor))
                                     .arg(parametros[i].tipo);
        // Logged before the refusal check, so refused requests are recorded too.
        self.Pedidos.append(pedido);
        if (!self.Falla.isEmpty()) {
            *error = AllocCounted(self.Falla);
            return nullptr;
        }
        TDataPacket packet;
        // The table name in the SQL decides which rows to give. Whatever mentions neither table is
        // taken for the list of notes, so a new kind of query needs its own branch before the last
        // one.
        if (pedido.Sql.contains(u"GN_NFILE"_s)) {
            packet.Fields = {Texto(u"RUT_FILE"_s), Texto(u"DES_FILE"_s)};
            packet.Rows.append(
                {{Variant(u"/srv/anexos/contrato <firmado>.pdf"_s), Variant(u"Contrato firmado"_s)}});
        } else if (pedido.Sql.contains(u"GN_CONOT"_s)) {
            // The employee code travels as a floating point number, though the report must print
            // it without decimals.
            packet.Fields = {
                {u"COD_EMPL"_s, TFieldType::ftFloat, 0, false}, Texto(u"APE_EMPL"_s), Texto(u"NOM_EMPL"_s)};
            // The surname ends in a space on purpose: joined to the first name it must still give
            // a single space between them.
            packet.Rows.append(
                {{Variant(21274900.0), Variant(u"GUTIÉRREZ BETANCUR "_s), Variant(u"ANA MARÍA"_s)}});
        } else {
            packet.Fields = {Texto(u"FOR_NOTA"_s), {u"RMT_NOTA"_s, TFieldType::ftInteger, 0, false},
                             Texto(u"TEM_NOTA"_s), Texto(u"TIP_ALER"_s),
                             Texto(u"USU_NOTA"_s), Texto(u"ALE_NOTA"_s),
                             Texto(u"PRI_ALER"_s), Texto(u"DES_NOT1"_s),
                             Texto(u"DES_NOT2"_s), {u"LIT_NOTA"_s, TFieldType::ftMemo, 0, false}};
            // Both notes are returned whatever the parameters say, so choosing the one on screen
            // is left to the code under test. The tags in the subject have to reach the report as
            // literal text.
            for (int n : {2, 3})
                packet.Rows.append(
                    {{Variant(u"FrmFerrox"_s), Variant(n), Variant(u"Renovación <b>%1</b>"_s.arg(n)),
                      Variant(u"G"_s), Variant(u"MGOMEZ"_s), Variant(u"S"_s), Variant(u"0"_s),
                      Variant(u"Revisar el período de prueba"_s), Variant(QString()),
                      Variant(u"Vence el 31 de marzo.\nPidió la renovación."_s)}});
        }
        return AllocCounted(WriteDataPacket(packet));
    }
    // The result points to this object, so the object must outlive it, and a later change to Falla
    // affects servers already lent. rmtNota names the note on screen; 0 stands for none.
    LumoNotaServidor Prestado(int rmtNota) { return {sizeof(LumoNotaServidor), this, &Abrir, rmtNota}; }
};

// PST_FOR_NOTA occurs twice here, yet the test below expects it to be sent once: three parameters,
// in order of first appearance.
const QString kLista =
    u" SELECT * FROM GN_NOTAS WHERE (UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA AND UPPER(USU_NOTA) LIKE "
    ":PST_USU_NOTA AND CAM_NOTA IS NULL) OR (UPPER(TIP_ALER) = :PST_TIP_ALER AND "
    "UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA) "_s;

TEST(NotaInforme, ReadsTheNoteOnScreenWithItsFilesAndEmployees)
{
    ServidorFalso servidor;
    const LumoNotaServidor prestado = servidor.Prestado(3);
    // The user is given in lower case to show that the list query receives it in capitals.
    const QList<TNotaImpresa> notas =
        LeerNotas(prestado, {u"mgomez"_s, u"FrmFerrox"_s, QString(), QString(), QString(), kLista});
    // The server answered with notes 2 and 3, and only the one on screen is kept.
    ASSERT_EQ(notas.size(), 1);
    EXPECT_EQ(notas[0].Numero, 3);
    // One request for the list, then one for files and one for employees of the note kept. Asking
    // for the details of the discarded note as well would make five.
    ASSERT_EQ(servidor.Pedidos.size(), 3);
    EXPECT_EQ(servidor.Pedidos[0].Provider, u"DtsPGnNotas"_s);
    EXPECT_EQ(servidor.Pedidos[0].Sql, kLista);
    EXPECT_EQ(
        servidor.Pedidos[0].Parametros,
        QStringList({u"PST_FOR_NOTA=FRMFERROX/0"_s, u"PST_USU_NOTA=MGOMEZ/0"_s, u"PST_TIP_ALER=G/0"_s}));
    EXPECT_EQ(servidor.Pedidos[1].Parametros,
              QStringList({u"PST_FOR_NOTA=FRMFERROX/0"_s, u"PIN_RMT_NOTA=3/1"_s}));
    // The employees query gets the window name as written, while the list and files queries get it
    // in capitals.
    EXPECT_EQ(servidor.Pedidos[2].Parametros, QStringList({u"FOR_NOTA=FrmFerrox/0"_s, u"RMT_NOTA=3/1"_s}));
    ASSERT_EQ(notas[0].Empleados.size(), 1);
    // The code 21274900.0 has become a text without a decimal part, and the trailing space of the
    // surname has not doubled.
    EXPECT_EQ(notas[0].Empleados[0],
              (QPair<QString, QString>{u"21274900"_s, u"GUTIÉRREZ BETANCUR ANA MARÍA"_s}));

    // Without a note on screen, every note the query selects.
    servidor.Pedidos.clear();
    EXPECT_EQ(LeerNotas(servidor.Prestado(0), {u"MGOMEZ"_s, u"FrmFerrox"_s, {}, {}, {}, kLista}).size(), 2);

    servidor.Falla = u"El proveedor DtsPGnNotas no existe."_s;
    try {
        LeerNotas(prestado, {u"MGOMEZ"_s, u"FrmFerrox"_s, {}, {}, {}, kLista});
        // Reached only if nothing was thrown; without it a silent success would pass.
        FAIL() << "no error";
    } catch (const kferrox::Exception &e) {
        // The server's own reason is kept, after a prefix that says what was being attempted.
        EXPECT_EQ(e.Message(),
                  u"No se pudieron leer las notas para imprimir: El proveedor DtsPGnNotas no existe."_s);
    }
}

TEST(NotaInforme, LaysOutTitleFieldsTextFilesAndEmployees)
{
    ServidorFalso servidor;
    const TPedidoImpresion pedido{u"MGOMEZ"_s, u"FrmFerrox"_s, {}, {}, {}, kLista};
    const QList<TNotaImpresa> notas = LeerNotas(servidor.Prestado(0), pedido);
    QTextDocument documento;
    ComponerInforme(documento, notas, pedido);
    const QString texto = documento.toPlainText();
    // "Genérica" and "Alta" are not in the rows, so the layout has to derive them from the stored
    // codes. The tags and the angle brackets in the path must come out as plain characters, not as
    // formatting.
    for (const QString &esperado :
         {u"Nota 3: Renovación <b>3</b>"_s, u"Ventana FrmFerrox"_s, u"Genérica"_s, u"Prioridad Alerta"_s,
          u"Alta"_s, u"Revisar el período de prueba"_s, u"Vence el 31 de marzo.\nPidió la renovación."_s,
          u"/srv/anexos/contrato <firmado>.pdf"_s, u"Contrato firmado"_s, u"21274900"_s,
          u"GUTIÉRREZ BETANCUR ANA MARÍA"_s, u"Impreso por MGOMEZ"_s})
        EXPECT_TRUE(texto.contains(esperado)) << esperado.toStdString() << "\n---\n" << texto.toStdString();

    // Each note starts a page, on the preview's printer as in the PDF file.
    QTemporaryDir carpeta;
    const QString pdf = carpeta.filePath(u"nota.pdf"_s);
    const TReporteNota reporte(documento, u"Notas FrmFerrox"_s);
    QString error;
    ASSERT_TRUE(GuardarReportePdf(reporte, pdf, &error)) << error.toStdString();
    QFile archivo(pdf);
    ASSERT_TRUE(archivo.open(QIODevice::ReadOnly));
    // Every PDF file opens with these five characters, so this tells a real document from an empty
    // or failed one.
    EXPECT_TRUE(archivo.read(5) == "%PDF-");
    QPdfWriter pagina2(carpeta.filePath(u"otra.pdf"_s));
    pagina2.setPageLayout(reporte.Pagina());
    // Imprimir returns the number of pages. Two short notes would fit on one sheet, so 2 shows
    // that the second starts a new page.
    EXPECT_EQ(reporte.Imprimir(pagina2), 2);
    QTextDocument una;
    ComponerInforme(una, LeerNotas(servidor.Prestado(3), pedido), pedido);
    QPdfWriter pagina1(carpeta.filePath(u"una.pdf"_s));
    pagina1.setPageLayout(reporte.Pagina());
    // A single note gives exactly one page, which rules out a blank page before or after it.
    EXPECT_EQ(TReporteNota(una, u"Nota 3 FrmFerrox"_s).Imprimir(pagina1), 1);

    // A picture of the first page, to look at.
    if (!qEnvironmentVariableIsEmpty("KFERROX_SCREENSHOT_DIR")) {
        // This changes the layout of the shared document, so it comes after the page counts. With
        // page and image the same size, the drawn area holds just the first page.
        documento.setPageSize(QSizeF(595, 842));
        QImage pagina(595, 842, QImage::Format_RGB32);
        pagina.fill(Qt::white);
        QPainter painter(&pagina);
        documento.drawContents(&painter, QRectF(0, 0, 595, 842));
        // The painter must let go of the image before it is saved.
        painter.end();
        const QString dir = qEnvironmentVariable("KFERROX_SCREENSHOT_DIR");
        ASSERT_TRUE(QDir().mkpath(dir));
        EXPECT_TRUE(pagina.save(QDir(dir).filePath(u"nota-impresa.png"_s)));
    }
}

TEST(NotaVistaPrevia, PreviewsTheNoteInTheReportPreviewAndSavesItsPdf)
{
    QWidget window;
    window.show();
    ServidorFalso servidor;
    const LumoNotaServidor prestado = servidor.Prestado(2);
    QTemporaryDir carpeta;
    const QString pdf = carpeta.filePath(u"nota 2.pdf"_s);
    test::ScriptedUi ui;
    // Answers are queued before ImprimirNotas runs. The one for the file is used while the preview
    // is open, when the handler below triggers the PDF action.
    ui.AnswerSave(pdf);
    ui.AnswerModal([&](QObject *objeto) {
        auto *vista = qobject_cast<TFrmVistaPrevia *>(objeto);
        EXPECT_NE(vista, nullptr);
        // The handler has to return a result, so a wrong dialog is reported with EXPECT and left
        // through Cancel instead of an ASSERT.
        if (!vista)
            return ModalResult::Cancel;
        EXPECT_EQ(vista->windowTitle(), u"Vista previa - Nota 2 FrmFerrox"_s);
        EXPECT_EQ(vista->parentWidget(), &window);
        EXPECT_EQ(vista->Paginas(), 1);
        EXPECT_EQ(vista->Impresora().pageLayout().pageSize().id(), QPageSize::A4);
        test::Screenshot(*vista, u"nota-vista-previa.png"_s);
        // Saving asks the same ScriptedUi for a file name, so the whole save happens inside the
        // modal call.
        vista->findChild<QAction *>(u"ActGuardarPdf"_s)->trigger();
        return ModalResult::Cancel;
    });
    ImprimirNotas(&window, &prestado, {u"MGOMEZ"_s, u"FrmFerrox"_s, {}, {}, {}, kLista}, ui);
    // Fails if the preview never opened or the save never asked for a name.
    EXPECT_TRUE(ui.AllAnswered());
    ASSERT_EQ(ui.History().size(), 2);
    // The history follows the order of the calls, preview first and file second, although the
    // answers were queued the other way round.
    EXPECT_EQ(ui.History()[0].Kind, u"ShowModal"_s);
    EXPECT_EQ(ui.History()[0].Text, u"FrmVistaPrevia"_s);
    EXPECT_EQ(ui.History()[1].Kind, u"SaveFile"_s);
    // The suggested name comes from the report title plus the extension. The answer picks another
    // name, and the file is looked for there.
    EXPECT_EQ(ui.History()[1].Options.FileName, u"Nota 2 FrmFerrox.pdf"_s);
    QFile archivo(pdf);
    ASSERT_TRUE(archivo.open(QIODevice::ReadOnly)) << "the PDF was not written";
    EXPECT_TRUE(archivo.read(5) == "%PDF-");
}

TEST(NotaVistaPrevia, TellsWhyNothingIsPrinted)
{
    ServidorFalso servidor;
    servidor.Falla = u"sesión vencida"_s;
    const LumoNotaServidor prestado = servidor.Prestado(2);
    // Two ways to end without a preview: a server that refuses, whose reason is passed on, and no
    // server at all, which has a message of its own.
    const struct {
        const LumoNotaServidor *Servidor;
        QString Aviso;
    } casos[] = {{&prestado, u"No se pudieron leer las notas para imprimir: sesión vencida"_s},
                 {nullptr, u"El módulo no prestó su servidor de aplicaciones para imprimir."_s}};
    for (const auto &caso : casos) {
        test::ScriptedUi ui;
        ui.AnswerMessage(ModalResult::Ok);
        ImprimirNotas(nullptr, caso.Servidor, {u"MGOMEZ"_s, u"FrmFerrox"_s, {}, {}, {}, kLista}, ui);
        // A single entry means that the message was shown and no preview was opened after it.
        ASSERT_EQ(ui.History().size(), 1);
        EXPECT_EQ(ui.History()[0].Kind, u"MessageDlg"_s);
        EXPECT_EQ(ui.History()[0].Text, caso.Aviso);
    }
}

TEST(LumoNotaLibrary, PImprimirNotaShowsThePreviewOverTheAskingWindow)
{
    void *library =
        dlopen(QFile::encodeName(test::BinPath(u"libLumoNota.so"_s)).constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto imprimir = reinterpret_cast<LumoImprimirNotaFn>(dlsym(library, "PImprimirNota"));
    ASSERT_NE(imprimir, nullptr);

    QWidget window;
    window.show();
    ServidorFalso servidor;
    const LumoNotaServidor prestado = servidor.Prestado(2);
    QString nombre, titulo;
    QWidget *parent = nullptr;
    bool pdf = false;
    // Queued first because imprimir blocks until the preview closes; the lambda runs in the
    // preview's event loop and keeps only copies, as the dialog may be gone afterwards.
    QTimer::singleShot(0, [&] {
        // The library has its own copy of the window's class: known by its name here.
        QWidget *vista = QApplication::activeModalWidget();
        ASSERT_NE(vista, nullptr);
        nombre = vista->objectName();
        titulo = vista->windowTitle();
        parent = vista->parentWidget();
        pdf = vista->findChild<QAction *>(u"ActGuardarPdf"_s) != nullptr;
        // QDialog comes from Qt itself, which both sides share, so this cast works where one to
        // the preview's class would not.
        static_cast<QDialog *>(vista)->reject();
    });
    // The three null texts take the place of the empty strings that the direct calls pass. utf16()
    // points into kLista, which lives as long as the program.
    imprimir(LumoWindowHandle(window.winId()), &prestado, u"MGOMEZ", u"FrmFerrox", nullptr, nullptr, nullptr,
             reinterpret_cast<const LumoWChar *>(kLista.utf16()));
    EXPECT_EQ(nombre, u"FrmVistaPrevia"_s);
    EXPECT_EQ(titulo, u"Vista previa - Nota 2 FrmFerrox"_s);
    EXPECT_EQ(parent, &window);
    EXPECT_TRUE(pdf);

    // A server that refuses: the desktop's message tells why, nothing crosses the boundary.
    servidor.Falla = u"sesión vencida"_s;
    QString aviso;
    QTimer::singleShot(0, [&] {
        QWidget *dialogo = QApplication::activeModalWidget();
        ASSERT_NE(dialogo, nullptr);
        // QMessageBox gives its text label this object name, which allows reading the message
        // without a pointer to the box.
        aviso = dialogo->findChild<QLabel *>(u"qt_msgbox_label"_s)->text();
        static_cast<QDialog *>(dialogo)->reject();
    });
    // Handle 0 means there is no asking window, and the message must appear all the same.
    imprimir(0, &prestado, u"MGOMEZ", u"FrmFerrox", nullptr, nullptr, nullptr,
             reinterpret_cast<const LumoWChar *>(kLista.utf16()));
    EXPECT_EQ(aviso, u"No se pudieron leer las notas para imprimir: sesión vencida"_s);
}

} // namespace
