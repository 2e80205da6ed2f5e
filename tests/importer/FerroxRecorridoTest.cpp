// The clerk's road through the importer window as a person takes it: real mouse and key events
// on the real widgets, real dialogs, on an X server of the test's own, against the reference
// servers. With KFERROX_SCREENSHOT_DIR set, the road is also left there as pictures.

#include "importer/UFerrox.h"

#include "components/qbe/KDBQBE.h"
#include "components/qbe/RejillaQbe.h"
#include "components/qbe/UGNDLG.h"
#include "data/dataset/SClientDataSet.h"
#include "importer/DLLUFORM.h"
#include "tests/framework/Screenshot.h"
#include "tests/importer/FerroxServidores.h"
#include "ui/DesktopUi.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

class ErroresAnotados : public TMostradorErrores {
public:
    using TMostradorErrores::TMostradorErrores;
    void Mostrar(QWidget *, const QString &, std::exception_ptr pError) override
    {
        ADD_FAILURE() << "error shown: " << MessageOf(pError).toStdString();
    }
};

class RecorridoFerroxTest : public FerroxServidoresTest {
protected:
    void SetUp() override
    {
        FerroxServidoresTest::SetUp();
        if (HasFatalFailure())
            return;
        S().Ejecutar(u"UPDATE GN_WEBSE SET WES_URLU = ? WHERE TIP_SERV = 'M'"_s, {S().UrlDocStore()});
        FSesionVentana.gStProtocolo = u"DCOM"_s;
        FSesionVentana.gStServidor = u"127.0.0.1"_s;
        FSesionVentana.gStUsuarioHost = u"MGOMEZ"_s;
        FSesionVentana.gStDatoLogin3 = ClaveDemo(u"MGOMEZ"_s);
        FSesionVentana.gStEmpresaTipo = u"1C"_s;
        FSesionVentana.gStNombreServidor = QString::fromUtf16(kNombreServidor);
        FSesionVentana.gStGuidServidor = QString::fromUtf16(kGuidServidor);
        FDtm = std::make_unique<TDtmFerrox>(nullptr, FSesionVentana, FUi);
        FVentana = std::make_unique<TFrmFerrox>(nullptr, FSesionVentana, FAplicacion, *FDtm, FUi);
        FCaptura = std::make_unique<TCaptura>(nullptr, FUi);
        AsignarCaptura(FVentana.get(), FCaptura.get());
        auto registro = std::make_shared<TServerRegistry>();
        registro->Register({QString::fromUtf16(kNombreServidor),
                            QUuid::fromString(QStringView(kGuidServidor)), S().PuertoAppServer(),
                            u"127.0.0.1"_s});
        FVentana->DCOMCnction()->SetRegistry(registro);
        FVentana->SetMarcaArranque(
            std::make_unique<TMarcaArranque>(S().Carpeta(), u"/no/libLumoParams.so"_s));
        FVentana->SetMostradorErrores(std::make_unique<ErroresAnotados>(FUi));
        FUi.SetParentWidget(FVentana.get());
        FVentana->resize(1000, 720);
        FVentana->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FVentana.get()));
    }
    void TearDown() override
    {
        FUi.SetParentWidget(nullptr);
        FCaptura.reset();
        FVentana.reset();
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
    // while, and the test fails.
    template <typename D>
    void ConDialogo(const std::function<void()> &accion, const std::function<void(D &)> &pasos)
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
            if (!QTest::qWaitForWindowActive(dialogo))
                ADD_FAILURE() << "the dialog never became active";
            pasos(*dialogo);
            QTimer::singleShot(3000, dialogo, [dialogo] {
                if (dialogo->isVisible()) {
                    ADD_FAILURE() << "the dialog did not close";
                    dialogo->reject();
                }
            });
        });
        espera.start();
        accion();
        espera.stop();
        EXPECT_TRUE(visto) << "no dialog opened";
    }

    TSessionContext FSesionVentana;
    ModuleApplication FAplicacion;
    DesktopUi FUi;
    std::unique_ptr<TDtmFerrox> FDtm;
    std::unique_ptr<TFrmFerrox> FVentana;
    std::unique_ptr<TCaptura> FCaptura;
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

    // A condition typed in the identification's row, then "Aceptar".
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
    EXPECT_EQ(Empleados(*grid), QList<double>{empleado});
    EXPECT_EQ(FDtm->SClntDtStGnInfoEmpty().RecordCount(), 1);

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
}
