// The clerk's road through the importer window as a person takes it: real mouse and key events
// on the real widgets, real dialogs, on an X server of the test's own, against the reference
// servers. With KFERROX_SCREENSHOT_DIR set, the road is also left there as pictures.

#include "importer/UFerrox.h"

#include "components/qbe/KDBQBE.h"
#include "components/qbe/RejillaQbe.h"
#include "components/qbe/UGNDLG.h"
#include "data/dataset/SClientDataSet.h"
#include "importer/ArbolFerrox.h"
#include "importer/DLLUFORM.h"
#include "importer/UTransactionBlock.h"
#include "tests/framework/Screenshot.h"
#include "tests/importer/VentanaFerroxPrueba.h"
#include "ui/DesktopUi.h"
#include "ui/TraduccionQt.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

// The warnings Qt prints while it lives: an item view's complaints about its editors.
class AvisosQt {
public:
    AvisosQt() { FAnterior = qInstallMessageHandler(&AvisosQt::Guardar); }
    ~AvisosQt() { qInstallMessageHandler(FAnterior); }
    static QStringList &Lista()
    {
        static QStringList lista;
        return lista;
    }

private:
    static void Guardar(QtMsgType tipo, const QMessageLogContext &, const QString &texto)
    {
        if (tipo == QtWarningMsg)
            Lista().append(texto);
    }
    QtMessageHandler FAnterior = nullptr;
};

class RecorridoFerroxTest : public FerroxServidoresTest {
protected:
    void SetUp() override
    {
        FerroxServidoresTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        FPrueba.Crear(S(), FUi);
        FUi.SetParentWidget(FVentana.get());
        // Qt's own dialogs in the module's language, as the host gives them.
        InstalarTraduccionQt();
        FVentana->resize(1000, 720);
        FVentana->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FVentana.get()));
    }
    void TearDown() override
    {
        FUi.SetParentWidget(nullptr);
        FPrueba.Liberar();
    }

    FerroxServidores &S() { return *FServidores; }
    template <typename T = QWidget> T *Hijo(QObject *padre, const QString &nombre)
    {
        T *w = padre->findChild<T *>(nombre);
        EXPECT_NE(w, nullptr) << nombre.toStdString();
        return w;
    }

    // Runs `accion`, which opens a modal dialog of type D, and drives that dialog with
    // `pasos` once it is on the screen. A dialog the steps could not close is closed after a
    // while, and the test fails. `volver` is the window active afterwards (the importer's).
    template <typename D>
    void ConDialogo(const std::function<void()> &accion, const std::function<void(D &)> &pasos,
                    QWidget *volver = nullptr)
    {
        bool visto = false;
        QTimer espera;
        espera.setInterval(20);
        QObject::connect(&espera, &QTimer::timeout, [&] {
            auto *dialogo = qobject_cast<D *>(QApplication::activeModalWidget());
            if (!dialogo || visto || !dialogo->isVisible())
                return;
            visto = true;
            espera.stop();
            // Without a window manager, the X server may still deliver the focus of the window
            // that was active before (the importer's, after the last dialog closed) once the
            // dialog took it; keys sent then would reach the importer. A person sees the dialog
            // active before typing, and so do the steps.
            for (int vez = 0; vez < 3; ++vez) {
                if (!QTest::qWaitForWindowActive(dialogo))
                    break;
                QTest::qWait(100);
                if (dialogo->isActiveWindow())
                    break;
                dialogo->activateWindow();
            }
            if (!dialogo->isActiveWindow())
                ADD_FAILURE() << "the dialog never became active";
            // A dialog still open 3 s after its steps, or steps still running after 90 s (a question
            // they did not expect waits on them), fail the test; whatever the dialog opened on top
            // of itself is closed first, one a turn, or the test would wait on it for ever.
            auto *guardia = new QTimer(dialogo);
            guardia->setInterval(500);
            QObject::connect(
                guardia, &QTimer::timeout, dialogo, [dialogo, guardia, primera = true]() mutable {
                    if (!dialogo->isVisible()) {
                        guardia->stop();
                        return;
                    }
                    QWidget *arriba = QApplication::activeModalWidget();
                    if (primera) {
                        ADD_FAILURE()
                            << "the dialog did not close"
                            << (arriba && arriba != dialogo
                                    ? ", and " + arriba->windowTitle().toStdString() + " is open on it"
                                    : std::string());
                        primera = false;
                    }
                    // QDialog's own done(): a window that asks before it closes would ask again.
                    if (auto *encima = qobject_cast<QDialog *>(arriba); encima && encima != dialogo)
                        encima->QDialog::done(QDialog::Rejected);
                    else
                        dialogo->QDialog::done(QDialog::Rejected);
                });
            QTimer::singleShot(90000, guardia, qOverload<>(&QTimer::start));
            pasos(*dialogo);
            QTimer::singleShot(3000, guardia, qOverload<>(&QTimer::start));
        });
        espera.start();
        accion();
        espera.stop();
        EXPECT_TRUE(visto) << "no dialog opened";
        // Without a window manager nobody gives the window back its activation: done here.
        volver = volver ? volver : FVentana.get();
        volver->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(volver));
    }

    TArbolFerrox &Arbol() { return FVentana->Arbol(); }
    TNodoFerrox *Nodo(std::initializer_list<int> filas) { return FPrueba.Nodo(filas); }
    // "&Vincular Anexos" on the selected node through Qt's file dialog, the names typed.
    void Vincular(const QStringList &archivos)
    {
        ConDialogo<QFileDialog>([&] { Menu('v'); },
                                [&](QFileDialog &dialogo) {
                                    auto *nombre = dialogo.findChild<QLineEdit *>(u"fileNameEdit"_s);
                                    ASSERT_NE(nombre, nullptr);
                                    QStringList nombres;
                                    for (const QString &archivo : archivos)
                                        nombres.append(u'"' + archivo + u'"');
                                    QTest::keyClicks(nombre, nombres.join(u' '));
                                    QTest::keyClick(nombre, Qt::Key_Return);
                                });
    }
    // Answers the question that `accion` asks with the button `respuesta`.
    void Responder(const std::function<void()> &accion, QMessageBox::StandardButton respuesta,
                   QWidget *volver = nullptr, QString *pregunta = nullptr)
    {
        ConDialogo<QMessageBox>(
            accion,
            [&](QMessageBox &caja) {
                if (pregunta)
                    *pregunta = caja.text();
                ASSERT_NE(caja.button(respuesta), nullptr);
                QTest::mouseClick(caja.button(respuesta), Qt::LeftButton);
            },
            volver);
    }
    QTreeView *Vista() { return Hijo<QTreeView>(FVentana.get(), u"VirtualStringTree"_s); }
    // A click on the node's row, as the user picks it.
    void Clic(TNodoFerrox *nodo)
    {
        QTreeView *vista = Vista();
        const QModelIndex indice = Arbol().Indice(nodo);
        vista->scrollTo(indice);
        QTest::mouseClick(vista->viewport(), Qt::LeftButton, {}, vista->visualRect(indice).center());
    }
    // The context menu from the keyboard, and the item of the accelerator `letra`.
    void Menu(char letra)
    {
        QTreeView *vista = Vista();
        vista->setFocus();
        // The menu key as Qt delivers it: a keyboard context-menu event to the focused widget,
        // at its cursor rectangle (the current row).
        const QPoint punto = vista->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent tecla(QContextMenuEvent::Keyboard, punto, vista->mapToGlobal(punto));
        QApplication::sendEvent(vista, &tecla);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "the context menu did not open";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QTest::keyClick(menu, letra);
    }

    DesktopUi FUi;
    TVentanaFerroxPrueba FPrueba;
    TSessionContext &FSesionVentana = FPrueba.Sesion;
    std::unique_ptr<TDtmFerrox> &FDtm = FPrueba.Dtm;
    std::unique_ptr<TFrmFerrox> &FVentana = FPrueba.Ventana;
};

// The grid's employees, by the identification column.
QList<double> Empleados(QTableView &grid)
{
    QList<double> empleados;
    QAbstractItemModel *modelo = grid.model();
    for (int c = 0; c < modelo->columnCount(); ++c) {
        if (modelo->headerData(c, Qt::Horizontal).toString().compare(u"COD_EMPL"_s, Qt::CaseInsensitive) != 0)
            continue;
        for (int r = 0; r < modelo->rowCount(); ++r)
            empleados.append(modelo->index(r, c).data().toDouble());
    }
    return empleados;
}

} // namespace

TEST_F(RecorridoFerroxTest, TheSelectionDialogFiltersTheEmployeesAndClosesWithItsButtonsAndEscape)
{
    const double empleado = S().NuevoEmpleado(1);
    auto *boton = Hijo<TKSDBQbe>(FVentana.get(), u"KSDBQbe1"_s);
    auto *grid = Hijo<QTableView>(FVentana.get(), u"DBGrdSeleccion"_s);
    ASSERT_TRUE(boton && grid);
    ASSERT_TRUE(boton->isEnabled());
    EXPECT_TRUE(Empleados(*grid).isEmpty());

    // A condition typed in the identification's row, then "Aceptar"; the grid takes it without
    // complaining about its editor.
    AvisosQt::Lista().clear();
    std::optional<AvisosQt> avisos(std::in_place);
    ConDialogo<TKQBE>([&] { QTest::mouseClick(boton, Qt::LeftButton); },
                      [&](TKQBE &dialogo) {
                          auto *rejilla = Hijo<TRejillaQbe>(&dialogo, u"StringGrid1"_s);
                          int fila = -1;
                          for (int r = 0; rejilla && r < rejilla->rowCount(); ++r)
                              if (rejilla->Texto(r, 3).compare(u"COD_EMPL"_s, Qt::CaseInsensitive) == 0)
                                  fila = r;
                          ASSERT_GE(fila, 0) << "no COD_EMPL row";
                          const QRect celda = rejilla->visualRect(rejilla->model()->index(fila, 1));
                          QTest::mouseClick(rejilla->viewport(), Qt::LeftButton, {}, celda.center());
                          ASSERT_NE(rejilla->Editor(), nullptr);
                          QTest::keyClicks(rejilla->Editor(), u"= %1"_s.arg(qint64(empleado)));
                          Screenshot(dialogo, u"FrmFerrox-qbe.png"_s);
                          auto *aceptar = Hijo<QPushButton>(&dialogo, u"SpdBttnAceptar"_s);
                          ASSERT_TRUE(aceptar->isEnabled());
                          QTest::mouseClick(aceptar, Qt::LeftButton);
                      });
    avisos.reset();
    EXPECT_EQ(Empleados(*grid), QList<double>{empleado});
    EXPECT_EQ(FDtm->SClntDtStGnInfoEmpty().RecordCount(), 1);
    for (const QString &aviso : AvisosQt::Lista())
        EXPECT_FALSE(aviso.contains(u"edit"_s, Qt::CaseInsensitive) || aviso.contains(u"commitData"_s))
            << aviso.toStdString();

    // Escape and "Cancelar" leave the dialog and the selection as it was.
    ConDialogo<TKQBE>([&] { QTest::mouseClick(boton, Qt::LeftButton); },
                      [&](TKQBE &dialogo) { QTest::keyClick(&dialogo, Qt::Key_Escape); });
    ConDialogo<TKQBE>([&] { QTest::mouseClick(boton, Qt::LeftButton); },
                      [&](TKQBE &dialogo) {
                          QTest::mouseClick(Hijo<QPushButton>(&dialogo, u"SpdBttnCancelar"_s),
                                            Qt::LeftButton);
                      });
    EXPECT_EQ(Empleados(*grid), QList<double>{empleado});
    EXPECT_TRUE(FVentana->isEnabled());
    EXPECT_TRUE(boton->isEnabled());
    Screenshot(*FVentana, u"FrmFerrox-seleccion.png"_s);

    // The notes follow the selection's employee, under the window's title.
    QString tituloNotas;
    ConDialogo<QDialog>(
        [&] { QTest::mouseClick(Hijo<QWidget>(FVentana.get(), u"NotasZelnor"_s), Qt::LeftButton); },
        [&](QDialog &notas) {
            tituloNotas = notas.windowTitle();
            QTest::keyClick(&notas, Qt::Key_Escape);
        });
    EXPECT_TRUE(tituloNotas.startsWith(u"Importación de Anexos Individual y Masiva-"_s))
        << tituloNotas.toStdString();
    EXPECT_TRUE(tituloNotas.endsWith(QString::number(qint64(empleado)))) << tituloNotas.toStdString();

    // "Aceptar" on a program of employees adds the employees found, once.
    TNodoFerrox *documentos = Nodo({1, 0});
    ASSERT_NE(documentos, nullptr);
    auto *aceptar = Hijo<QPushButton>(FVentana.get(), u"BitBtnAcepta"_s);
    for (int vez = 0; vez < 2; ++vez) {
        Clic(documentos);
        QTest::mouseClick(aceptar, Qt::LeftButton);
    }
    ASSERT_EQ(documentos->Hijos(), 1);
    const QString apellidos =
        S().Valor(u"SELECT APE_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1 AND COD_EMPL = ?"_s, {empleado})
            .toString();
    EXPECT_TRUE(
        documentos->Hijo(0)->Texto().startsWith(u"[%1]%2 "_s.arg(qint64(empleado)).arg(apellidos.trimmed())))
        << documentos->Hijo(0)->Texto().toStdString();
    EXPECT_EQ(documentos->Hijo(0)->RegistroComo<TRecGnInfoX>()->CodEmpl, empleado);

    // "Exportar Datos › Texto" writes the selection, through Qt's save dialog.
    const QString exportado = QDir(S().Carpeta()).filePath(u"seleccion.txt"_s);
    ConDialogo<QFileDialog>(
        [&] {
            auto *barra = Hijo<QMenuBar>(FVentana.get(), u"MnMnuPrincipal"_s);
            QMenu *exportar = Hijo<QMenu>(FVentana.get(), u"MnuExportar"_s);
            QTest::mouseClick(barra, Qt::LeftButton, {},
                              barra->actionGeometry(exportar->menuAction()).center());
            ASSERT_TRUE(QTest::qWaitForWindowExposed(exportar));
            QTest::keyClick(exportar, Qt::Key_T);
        },
        [&](QFileDialog &dialogo) {
            auto *nombre = dialogo.findChild<QLineEdit *>(u"fileNameEdit"_s);
            ASSERT_NE(nombre, nullptr);
            QTest::keyClicks(nombre, exportado);
            QTest::keyClick(nombre, Qt::Key_Return);
        });
    QFile archivo(exportado);
    ASSERT_TRUE(archivo.open(QIODevice::ReadOnly));
    EXPECT_TRUE(archivo.readAll().startsWith(u"1\t%1\t"_s.arg(qint64(empleado)).toUtf8()));

    // "Cancelar" closes the window.
    QTest::mouseClick(Hijo<QPushButton>(FVentana.get(), u"BitBtnCancela"_s), Qt::LeftButton);
    EXPECT_FALSE(FVentana->isVisible());
}

// The road by keyboard: the context menu's accelerators, the lookup's list, Qt's file dialog
// (in Spanish), Enter for the accept button and the transfer window's keys; the keyboard stays
// on the tree after every step.
TEST_F(RecorridoFerroxTest, TheRoadByKeyboardEndsInTheStore)
{
    TNodoFerrox *documentos = Nodo({1, 0});
    ASSERT_NE(documentos, nullptr);
    QTreeView *vista = Vista();

    // "Adicionar &Funcionario/Aspirante": the employees' list, a row chosen with Enter.
    const double empleado = S().NuevoEmpleado(1);
    Clic(documentos);
    ConDialogo<TCapturaLupa>([&] { Menu('f'); },
                             [&](TCapturaLupa &lista) {
                                 auto *datos = lista.findChild<SClientDataSet *>(u"CdsTmp"_s);
                                 ASSERT_NE(datos, nullptr);
                                 ASSERT_TRUE(datos->Locate(u"COD_EMPL"_s, empleado));
                                 QTest::keyClick(&lista, Qt::Key_Return);
                             });
    ASSERT_EQ(documentos->Hijos(), 1);
    EXPECT_EQ(documentos->Hijo(0)->Tipo(), TipoNodo::Persona);
    EXPECT_EQ(QApplication::focusWidget(), vista);

    // "Adicionar Carga/&Programa", then "&Vincular Anexos" through Qt's file dialog.
    Clic(documentos);
    Menu('p');
    TNodoFerrox *carga = Nodo({1, 0, 1});
    ASSERT_NE(carga, nullptr);
    ASSERT_EQ(carga->Tipo(), TipoNodo::CargaMasiva);
    const QStringList archivos{S().CrearArchivo(u"%1_3_contrato.pdf"_s.arg(qint64(empleado)), 3000),
                               S().CrearArchivo(u"%1_2_hoja_de_vida.pdf"_s.arg(qint64(empleado)), 2000)};
    // A folder beside the scans, whatever the servers keep in the suite's folder.
    ASSERT_TRUE(QDir(S().Carpeta()).mkpath(u"escaneados"_s));
    QString tipoCarpeta;
    ConDialogo<QFileDialog>([&] { Menu('v'); },
                            [&](QFileDialog &dialogo) {
                                dialogo.setDirectory(S().Carpeta());
                                QTest::qWait(300); // the folder's listing is read in the background
                                Screenshot(dialogo, u"FrmFerrox-vincular.png"_s);
                                // The list speaks Spanish too: a folder's type, not "Folder".
                                auto *lista = dialogo.findChild<QTreeView *>(u"treeView"_s);
                                ASSERT_NE(lista, nullptr);
                                QAbstractItemModel *modelo = lista->model();
                                const QModelIndex raiz = lista->rootIndex();
                                for (int r = 0; r < modelo->rowCount(raiz); ++r)
                                    if (modelo->index(r, 0, raiz).data().toString() == u"escaneados")
                                        tipoCarpeta = modelo->index(r, 2, raiz).data().toString();
                                auto *nombre = dialogo.findChild<QLineEdit *>(u"fileNameEdit"_s);
                                ASSERT_NE(nombre, nullptr);
                                QTest::keyClicks(nombre,
                                                 u"\"%1\" \"%2\""_s.arg(QFileInfo(archivos[0]).fileName(),
                                                                        QFileInfo(archivos[1]).fileName()));
                                QTest::keyClick(nombre, Qt::Key_Return);
                            });
    EXPECT_EQ(tipoCarpeta, u"Carpeta"_s);
    ASSERT_EQ(carga->Hijos(), 2);
    EXPECT_EQ(carga->Hijo(0)->Tipo(), TipoNodo::AnexoValido);
    EXPECT_EQ(QApplication::focusWidget(), vista);

    // Enter presses "Aceptar": a bulk load with accepted files is handed over; the transfer
    // window runs with Alt+T and is left with Alt+S.
    Clic(carga);
    QStringList log;
    ConDialogo<TFrmTransactionBlock>(
        [&] { QTest::keyClick(vista, Qt::Key_Return); },
        [&](TFrmTransactionBlock &transferencia) {
            QTest::keyClick(&transferencia, Qt::Key_T, Qt::AltModifier);
            // A button's key presses it as a click does, a moment later (and a sanitized build on a
            // busy machine takes its time).
            EXPECT_TRUE(QTest::qWaitFor([&] { return transferencia.Transferido(); }, 60000));
            log = transferencia.Transferencia().Log();
            Screenshot(transferencia, u"FrmTransactionBlock-teclado.png"_s);
            QTest::keyClick(&transferencia, Qt::Key_S, Qt::AltModifier);
        });
    ASSERT_EQ(log.size(), 10) << log.join(u'\n').toStdString();
    EXPECT_EQ(carga->Hijos(), 0);
    for (const auto &[tipo, archivo] : {std::pair{3, archivos[0]}, std::pair{2, archivos[1]}}) {
        const QString guid =
            S().Valor(u"SELECT ADJ_GUID FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_EMPL = ? AND COD_DOCU = ?"_s,
                      {empleado, tipo})
                .toString();
        QFile leido(archivo);
        ASSERT_TRUE(leido.open(QIODevice::ReadOnly));
        EXPECT_EQ(S().ArchivosGuardados(1, guid), QList<QByteArray>{leido.readAll()})
            << archivo.toStdString();
    }
    EXPECT_EQ(QApplication::focusWidget(), vista)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
}

// Linked files are not thrown away without asking: leaving the transfer window before
// "Transferencia" asks, and a "No" keeps it open; leaving keeps the links in the tree and the
// status says nothing was transferred. A company change with linked files asks too; "No" keeps
// the company and its tree, "Sí" changes it and clears the former status text.
TEST_F(RecorridoFerroxTest, LinkedFilesAreNotDroppedWithoutAsking)
{
    TNodoFerrox *documentos = Nodo({1, 0});
    ASSERT_NE(documentos, nullptr);
    Clic(documentos);
    Menu('p');
    TNodoFerrox *carga = Nodo({1, 0, 0});
    ASSERT_NE(carga, nullptr);
    const double empleado = S().NuevoEmpleado(1);
    Vincular({S().CrearArchivo(u"%1_3_pendiente.pdf"_s.arg(qint64(empleado)), 1000)});
    ASSERT_EQ(carga->Hijos(), 1);

    Clic(carga);
    QString pregunta;
    ConDialogo<TFrmTransactionBlock>([&] { QTest::keyClick(Vista(), Qt::Key_Return); },
                                     [&](TFrmTransactionBlock &transferencia) {
                                         Responder([&] { QTest::keyClick(&transferencia, Qt::Key_Escape); },
                                                   QMessageBox::No, &transferencia, &pregunta);
                                         EXPECT_TRUE(transferencia.isVisible());
                                         Responder([&] { QTest::keyClick(&transferencia, Qt::Key_Escape); },
                                                   QMessageBox::Yes);
                                     });
    EXPECT_TRUE(pregunta.startsWith(u"Aún no ha ejecutado la transferencia"_s)) << pregunta.toStdString();
    EXPECT_EQ(carga->Hijos(), 1);
    auto *estado = Hijo<QLabel>(FVentana.get(), u"PD"_s);
    EXPECT_EQ(estado->text(), u"No se hizo la transferencia: los anexos siguen vinculados en el árbol."_s);

    // "Cancelar" asks too; "No" keeps the window and its files.
    Responder(
        [&] { QTest::mouseClick(Hijo<QPushButton>(FVentana.get(), u"BitBtnCancela"_s), Qt::LeftButton); },
        QMessageBox::No, nullptr, &pregunta);
    EXPECT_TRUE(pregunta.startsWith(u"Hay 1 anexo(s) vinculado(s) sin cargar; al cerrar"_s))
        << pregunta.toStdString();
    EXPECT_TRUE(FVentana->isVisible());
    EXPECT_EQ(carga->Hijos(), 1);

    auto *empresas = Hijo<QComboBox>(FVentana.get(), u"cmbEmpresa"_s);
    empresas->setFocus();
    // The current company chosen again from the open list changes nothing and drops nothing.
    QTest::keyClick(empresas, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return empresas->view()->isVisible(); }, 2000));
    QTest::keyClick(empresas->view(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !empresas->view()->isVisible(); }, 2000));
    EXPECT_EQ(FSesionVentana.gInEmpresaActual, 1);
    ASSERT_NE(Nodo({1, 0, 0}), nullptr) << "the bulk load was dropped";
    EXPECT_EQ(Nodo({1, 0, 0})->Hijos(), 1);
    EXPECT_EQ(estado->text(), u"No se hizo la transferencia: los anexos siguen vinculados en el árbol."_s);
    Responder([&] { QTest::keyClick(empresas, Qt::Key_Down); }, QMessageBox::No, nullptr, &pregunta);
    EXPECT_TRUE(pregunta.startsWith(u"Hay 1 anexo(s) vinculado(s) sin cargar"_s)) << pregunta.toStdString();
    EXPECT_EQ(empresas->currentIndex(), 0);
    EXPECT_EQ(FSesionVentana.gInEmpresaActual, 1);
    EXPECT_EQ(carga->Hijos(), 1);

    Responder([&] { QTest::keyClick(empresas, Qt::Key_Down); }, QMessageBox::Yes);
    EXPECT_EQ(FSesionVentana.gInEmpresaActual, 2);
    EXPECT_EQ(estado->text(), u"Listo"_s);
}
