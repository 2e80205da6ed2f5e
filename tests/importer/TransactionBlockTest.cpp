#include "importer/UTransactionBlock.h"

#include "importer/DFerrox.h"
#include "tests/importer/FerroxServidores.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>

#include <functional>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

QByteArray Contenido(const QString &archivo)
{
    // The marker "(missing)" keeps a file that cannot be opened apart from an empty one when
    // contents are compared.
    QFile file(archivo);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

class TransactionBlockTest : public FerroxServidoresTest {
protected:
    void SetUp() override
    {
        FerroxServidoresTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it is tested here
        // before the servers and the session are used.
        if (HasFatalFailure())
            return;
        FVentana = std::make_unique<TFrmTransactionBlock>(nullptr, *FSesion.Dtm, FSesion.Ui);
        // A fixed clock makes the line prefixes and the proposed file name predictable.
        FVentana->Transferencia().Reloj = [] { return Ahora(); };
        FVentana->LimpiarListaArchivos();
        FVentana->SetURL(FServidores->UrlDocStore());
        FVentana->SetEmpresa(1);
        FVentana->SetUsuario(u"ADMIN"_s);
        FVentana->SetEsMasivo(true);
    }

    template <typename T> T *Hijo(const char16_t *nombre)
    {
        // Type and name must both match. A miss is reported with EXPECT because ASSERT needs a
        // function returning void, so the caller can still receive null.
        T *hijo = FVentana->findChild<T *>(QString::fromUtf16(nombre));
        EXPECT_NE(hijo, nullptr) << QString::fromUtf16(nombre).toStdString();
        return hijo;
    }
    // Hands over one file of a new employee and presses "Transferencia".
    void Transferir(const QString &nombre = u"anexo.pdf"_s)
    {
        const double empleado = FServidores->NuevoEmpleado(1);
        const QString archivo = FServidores->CrearArchivo(nombre, 256);
        FVentana->AdicionarAdjunto(Variant::Array(
            {u"BI_EMPDO"_s, 1, empleado, u"BIEMPDO"_s, u""_s, u""_s, 3, archivo, u"COD_EMPL"_s, Variant()}));
        Hijo<QPushButton>(u"SpdBttnTransferir")->click();
        // One bulk entry logs five lines: processing, checking, extracting, transferring and the
        // result. ASSERT leaves just this helper when the count differs; the calling test goes on.
        ASSERT_EQ(FVentana->Transferencia().Log().size(), 5)
            << FVentana->Transferencia().Log().join(u'\n').toStdString();
    }
    QString Destino(const QString &nombre) const { return FServidores->Carpeta() + u'/' + nombre; }

    std::unique_ptr<TFrmTransactionBlock> FVentana;
};

} // namespace

TEST_F(TransactionBlockTest, LayoutCarriesTheComponentsByName)
{
    EXPECT_EQ(FVentana->size(), QSize(771, 425));
    EXPECT_EQ(FVentana->windowTitle(), u"Transferencia Masiva de Anexos ");
    auto *pagina = Hijo<QTabWidget>(u"PageControl3");
    ASSERT_EQ(pagina->count(), 1);
    EXPECT_EQ(pagina->widget(0)->objectName(), u"TbShtLogIntegracion");
    EXPECT_EQ(pagina->tabText(0), u"Log");
    auto *memo = Hijo<QPlainTextEdit>(u"MemoLog");
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->height(), 351);
    const struct {
        const char16_t *Nombre;
        const char16_t *Texto;
        bool Negrita;
        bool Habilitado;
    } botones[] = {{u"SpdBttnTransferir", u"&Transferencia", true, true},
                   {u"SpdBttnSave", u"&Guardar LOG", true, false}, // nothing to save yet
                   {u"BitBtn3", u"&Salir", false, true}};
    for (const auto &b : botones) {
        auto *boton = Hijo<QPushButton>(b.Nombre);
        EXPECT_EQ(boton->text(), QString::fromUtf16(b.Texto));
        EXPECT_EQ(boton->font().bold(), b.Negrita);
        EXPECT_EQ(boton->isEnabled(), b.Habilitado) << QString::fromUtf16(b.Nombre).toStdString();
    }
    Hijo<QPushButton>(u"BitBtn3")->click();
    EXPECT_EQ(FVentana->result(), int(ModalResult::Ok));
}

TEST_F(TransactionBlockTest, ARunShowsEveryLineAndDisablesTheTransfer)
{
    Transferir();
    // The split must give exactly the log, so the memo may not end in an extra empty line.
    EXPECT_EQ(Hijo<QPlainTextEdit>(u"MemoLog")->toPlainText().split(u'\n'), FVentana->Transferencia().Log());
    // Painted at the first step and at the end, and at most every 50 ms between them.
    EXPECT_GE(FSesion.Ui.PaintRequests(), 2);
    // A finished run disables the transfer button, while saving the log and leaving stay possible.
    EXPECT_FALSE(Hijo<QPushButton>(u"SpdBttnTransferir")->isEnabled());
    EXPECT_TRUE(Hijo<QPushButton>(u"SpdBttnSave")->isEnabled());
    EXPECT_TRUE(Hijo<QPushButton>(u"BitBtn3")->isEnabled());
    EXPECT_EQ(Hijo<QProgressBar>(u"PrgrssBrTransferencia")->value(), 1);
    EXPECT_EQ(Hijo<QProgressBar>(u"PrgrssBrTransferencia")->text(), u"1 de 1");
}

// The memo takes the lines only when the window is painted, all the new ones in one append, so a
// run of many lines does not lay it out once per line; at the end and after an error that ends
// the run it holds every line, in order.
TEST_F(TransactionBlockTest, TheMemoTakesTheLinesOnlyWhenTheWindowIsPainted)
{
    const double empleado = FServidores->NuevoEmpleado(1);
    const QString bueno = FServidores->CrearArchivo(u"bueno.pdf"_s, 64);
    for (int i = 0; i < 4; ++i)
        FVentana->AdicionarAdjunto(Variant::Array({u"BI_EMPDO"_s, 1, empleado, u"BIEMPDO"_s, u""_s, u""_s,
                                                   3 + i, bueno, u"COD_EMPL"_s, Variant()}));
    auto *memo = Hijo<QPlainTextEdit>(u"MemoLog");
    int appends = 0;
    QObject::connect(memo->document(), &QTextDocument::contentsChange, memo,
                     [&](int, int, int added) { appends += added > 0 ? 1 : 0; });
    Hijo<QPushButton>(u"SpdBttnTransferir")->click();
    const QStringList log = FVentana->Transferencia().Log();
    ASSERT_EQ(log.size(), 20) << log.join(u'\n').toStdString();
    EXPECT_EQ(memo->toPlainText().split(u'\n'), log);
    EXPECT_GE(appends, 1);
    EXPECT_LE(appends, FSesion.Ui.PaintRequests());
}

TEST_F(TransactionBlockTest, TheProgressCountsTheEntriesWithProblems)
{
    const double empleado = FServidores->NuevoEmpleado(1);
    const QString bueno = FServidores->CrearArchivo(u"bueno.pdf"_s, 64);
    // The missing file stands between two good ones, so the count of 3 also shows that the run
    // went on after the problem: three entries handled, one of them with problems.
    for (const QString &archivo : {bueno, Destino(u"no_existe.pdf"_s), bueno})
        FVentana->AdicionarAdjunto(Variant::Array(
            {u"BI_EMPDO"_s, 1, empleado, u"BIEMPDO"_s, u""_s, u""_s, 3, archivo, u"COD_EMPL"_s, Variant()}));
    Hijo<QPushButton>(u"SpdBttnTransferir")->click();
    EXPECT_EQ(Hijo<QProgressBar>(u"PrgrssBrTransferencia")->text(), u"3 de 3, 1 con problemas");
}

TEST_F(TransactionBlockTest, AnErrorThatEndsTheRunLeavesTheTransferEnabled)
{
    const QString archivo = FServidores->CrearArchivo(u"suelto.pdf"_s, 10);
    FVentana->AdicionarAdjunto(
        Variant::Array({u"BI_EMPDO"_s, 1, 123.0, u"BIEMPDO"_s, u""_s, u""_s, 3, archivo, u"COD_EMPL"_s}));
    // Document types without their key field: the unguarded check of the bulk run raises.
    FSesion.Dtm->SClntDtsBiDocum().Close();
    FSesion.Dtm->SClntDtsBiDocum().ClearFields();
    EXPECT_THROW(FVentana->S(), Exception);
    EXPECT_EQ(Hijo<QPlainTextEdit>(u"MemoLog")->toPlainText().split(u'\n'), FVentana->Transferencia().Log());
    EXPECT_TRUE(Hijo<QPushButton>(u"SpdBttnTransferir")->isEnabled());
    EXPECT_TRUE(Hijo<QPushButton>(u"BitBtn3")->isEnabled());
}

TEST_F(TransactionBlockTest, SavingProposesTheNameOfTheHourAndWritesCrLfLines)
{
    Transferir(u"año_ñandú.pdf"_s);
    const QString destino = Destino(u"guardado.txt"_s);
    FSesion.Ui.AnswerSave(destino);
    FSesion.Ui.AnswerMessage(ModalResult::Ok);
    Hijo<QPushButton>(u"SpdBttnSave")->click();

    ASSERT_EQ(FSesion.Ui.History().size(), 2);
    // The user is told where the log went.
    EXPECT_EQ(FSesion.Ui.History()[1].Kind, u"MessageDlg");
    EXPECT_TRUE(FSesion.Ui.History()[1].Text.contains(destino)) << FSesion.Ui.History()[1].Text.toStdString();
    const FileDialogOptions &opciones = FSesion.Ui.History()[0].Options;
    EXPECT_EQ(opciones.FileName, u"LOG_KFERROX_[202403051409].txt"); // 14:07:09: no minutes
    EXPECT_EQ(opciones.InitialDir, QDir::homePath());
    EXPECT_EQ(Contenido(destino),
              (FVentana->Transferencia().Log().join(u"\r\n"_s) + u"\r\n"_s).toLocal8Bit());
    EXPECT_FALSE(Hijo<QPushButton>(u"SpdBttnSave")->isEnabled());
}

TEST_F(TransactionBlockTest, TheTextFileDialogFollowsACancelledFirstOne)
{
    Transferir(u"año.pdf"_s);
    FVentana->Transferencia().SetCodigoPagina(TCodigoPagina::Windows1252);
    const QString destino = Destino(u"reemplazado.txt"_s);
    {
        QFile previo(destino);
        ASSERT_TRUE(previo.open(QIODevice::WriteOnly));
        previo.write(QByteArray(10000, 'x'));
    }
    FSesion.Ui.AnswerSave(std::nullopt);
    FSesion.Ui.AnswerSave(destino);
    FSesion.Ui.AnswerMessage(ModalResult::Ok);
    Hijo<QPushButton>(u"SpdBttnSave")->click();

    ASSERT_EQ(FSesion.Ui.History().size(), 3);
    EXPECT_EQ(FSesion.Ui.History()[1].Options.Filter, u"Text files (*.txt)");
    EXPECT_EQ(FSesion.Ui.History()[1].Options.FileName, u"LOG_KFERROX_[202403051409].txt");
    const QByteArray escrito = Contenido(destino);
    EXPECT_EQ(escrito.count("\r\n"), 5);
    EXPECT_TRUE(escrito.contains("/a\xF1o.pdf\r\n")) << escrito.toStdString();
    EXPECT_FALSE(escrito.contains(QByteArray(20, 'x'))); // replaced, not appended to
}

TEST_F(TransactionBlockTest, NothingIsWrittenWithoutALogOrAChosenFile)
{
    // An empty log cannot be saved: the button waits for the first line.
    auto *guardar = Hijo<QPushButton>(u"SpdBttnSave");
    EXPECT_FALSE(guardar->isEnabled());
    FVentana->SpdBttnSaveClick();
    EXPECT_TRUE(FSesion.Ui.History().isEmpty());

    Transferir();
    const QStringList antes = QDir(FServidores->Carpeta()).entryList(QDir::Files);
    FSesion.Ui.AnswerSave(std::nullopt);
    FSesion.Ui.AnswerSave(std::nullopt);
    guardar->click();
    EXPECT_EQ(FSesion.Ui.History().size(), 2);
    EXPECT_EQ(QDir(FServidores->Carpeta()).entryList(QDir::Files), antes);
    EXPECT_FALSE(guardar->isEnabled());
}

// Leaving before "Transferencia", by "Salir", Escape or the close box, asks first: "No" keeps
// the window open, "Yes" leaves it with nothing transferred. After a run nothing is asked.
TEST_F(TransactionBlockTest, LeavingBeforeTheTransferAsksFirst)
{
    const QString archivo = FServidores->CrearArchivo(u"pendiente.pdf"_s, 64);
    FVentana->AdicionarAdjunto(Variant::Array({u"BI_EMPDO"_s, 1, FServidores->NuevoEmpleado(1), u"BIEMPDO"_s,
                                               u""_s, u""_s, 3, archivo, u"COD_EMPL"_s}));
    FVentana->show();
    const std::function<void()> salidas[] = {
        [this] { QTest::mouseClick(Hijo<QPushButton>(u"BitBtn3"), Qt::LeftButton); },
        [this] { QTest::keyClick(FVentana.get(), Qt::Key_Escape); },
        [this] { FVentana->close(); },
    };
    for (const auto &salir : salidas) {
        FSesion.Ui.AnswerMessage(ModalResult::No);
        salir();
        EXPECT_TRUE(FVentana->isVisible());
        ASSERT_FALSE(FSesion.Ui.History().isEmpty());
        EXPECT_TRUE(
            FSesion.Ui.History().constLast().Text.startsWith(u"Aún no ha ejecutado la transferencia"_s));
    }
    FSesion.Ui.AnswerMessage(ModalResult::Yes);
    QTest::keyClick(FVentana.get(), Qt::Key_Escape);
    EXPECT_FALSE(FVentana->isVisible());
    EXPECT_FALSE(FVentana->Transferido());
    EXPECT_EQ(FSesion.Ui.History().size(), 4);

    FVentana->show();
    Hijo<QPushButton>(u"SpdBttnTransferir")->click();
    EXPECT_TRUE(FVentana->Transferido());
    QTest::mouseClick(Hijo<QPushButton>(u"BitBtn3"), Qt::LeftButton);
    EXPECT_FALSE(FVentana->isVisible());
    EXPECT_EQ(FSesion.Ui.History().size(), 4);
}
