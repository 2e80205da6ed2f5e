// The process window's report previews: a descendant hooks the reports of its components with
// DwAsignarRptPreview, and each hooked report's preview is adjusted by DwRptPreview.

#include "data/gnlibre/UGnLibre.h"
#include "reports/rpterrores/URptErrores.h"
#include "reports/rpterrores/VistaPreviaRptErrores.h"
#include "reports/vistaprevia/FrmVistaPrevia.h"
#include "reports/vistaprevia/KReporte.h"
#include "tests/framework/Screenshot.h"
#include "tests/framework/VentanaProcesosPrueba.h"
#include "tests/reports/DatosReporte.h"

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// Checks the title and window flags of report previews, with and without the hook that
// DwAsignarRptPreview places in a report's OnPreview. A scripted modal answer runs while the
// preview is open and copies its state into this struct, because the window is not available to
// the test afterwards. The answer therefore has to be queued before the report is shown. The cases
// are reports nested under a component, the report of a library module, and a hook whose window
// has been destroyed.
struct TVistaMostrada {
    QString Titulo;
    Qt::WindowFlags Banderas;
};

class GnProceReportesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FVentana.Arrancar = false;
        FAplicacion.SetTitle(u"Importación de Anexos Individual y Masiva"_s);
    }
    // Shows the report and notes how its preview window looked while it was open.
    TVistaMostrada Mostrar(TKReporte &reporte, const QString &captura = QString())
    {
        TVistaMostrada vista;
        // The callback holds references to vista and captura, which stay valid because the report
        // is shown before this method returns. If the modal window is not a TFrmVistaPrevia, vista
        // keeps an empty title and no flags.
        FUi.AnswerModal([&](QObject *ventana) {
            if (auto *previa = qobject_cast<TFrmVistaPrevia *>(ventana)) {
                vista = {previa->windowTitle(), previa->windowFlags()};
                if (!captura.isEmpty())
                    test::Screenshot(*previa, captura);
            }
            return ModalResult::Cancel;
        });
        reporte.ShowReport(FUi, &FVentana);
        return vista;
    }

    TSessionContext FSesion;
    ModuleApplication FAplicacion;
    test::ScriptedUi FUi;
    // Declared after the session, application and UI it is built with: members are constructed in
    // this order and destroyed in reverse.
    test::TVentanaPrueba FVentana{FSesion, FAplicacion, FUi};
};

TEST_F(GnProceReportesTest, HookedReportsKeepOnlyTheSystemMenuAndTakeTheApplicationsTitle)
{
    // A report two levels below a component of the array, and one outside it.
    QObject panel(&FVentana);
    // Each parent is declared before its child, so the child is destroyed first and detaches
    // itself. In the opposite order the parent would try to delete an object on the stack.
    QObject marco(&panel);
    TKReporte dentro(&marco);
    TKReporte fuera(&FVentana);
    for (TKReporte *reporte : {&dentro, &fuera})
        reporte->SetDefinicion(std::make_shared<TRptErrores>(test::DatosErrores(3)));

    // The null entry checks that an empty slot in the array is tolerated.
    FVentana.DwAsignarRptPreview({&panel, nullptr});
    EXPECT_TRUE(dentro.OnPreview);
    EXPECT_FALSE(fuera.OnPreview);

    const TVistaMostrada enganchada = Mostrar(dentro, u"vista-previa-ventana.png"_s);
    EXPECT_EQ(enganchada.Titulo, u"Importación de Anexos Individual y Masiva"_s);
    EXPECT_TRUE(enganchada.Banderas.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(enganchada.Banderas.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(enganchada.Banderas.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(enganchada.Banderas.testFlag(Qt::WindowMaximizeButtonHint));

    const TVistaMostrada suelta = Mostrar(fuera);
    EXPECT_EQ(suelta.Titulo, u"Vista previa - Reporte Errores"_s);
    EXPECT_TRUE(suelta.Banderas.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(FUi.AllAnswered());
}

// The error report of the library data module is one of the components a window hooks.
TEST_F(GnProceReportesTest, TheLibraryModulesErrorReportIsHookedThroughTheModule)
{
    TDtmGnLibre modulo(nullptr, FSesion, FUi);
    TVistaPreviaRptErrores::Instalar(modulo, &FVentana, FUi);
    FVentana.DwAsignarRptPreview({&modulo});
    TVistaMostrada vista;
    // The module shows the report itself, so Mostrar cannot be used and the capture is repeated
    // here.
    FUi.AnswerModal([&](QObject *ventana) {
        if (auto *previa = qobject_cast<TFrmVistaPrevia *>(ventana))
            vista = {previa->windowTitle(), previa->windowFlags()};
        return ModalResult::Cancel;
    });
    modulo.MostrarRptErrores(test::DatosErrores(2));
    // This also proves that the callback saw a preview; the flag check below would pass on an
    // unfilled vista too.
    EXPECT_EQ(vista.Titulo, u"Importación de Anexos Individual y Masiva"_s);
    EXPECT_FALSE(vista.Banderas.testFlag(Qt::WindowMaximizeButtonHint));
}

TEST_F(GnProceReportesTest, AHookOutlivingItsWindowDoesNothing)
{
    TKReporte reporte;
    reporte.SetDefinicion(std::make_shared<TRptErrores>(test::DatosErrores(1)));
    {
        TSessionContext sesion;
        test::TVentanaPrueba otra(sesion, FAplicacion, FUi);
        otra.Arrancar = false;
        QObject dueno(&otra);
        reporte.setParent(&dueno);
        otra.DwAsignarRptPreview({&dueno});
        // Detached before dueno goes out of scope, since a QObject deletes its children and
        // reporte lives on the stack.
        reporte.setParent(nullptr);
    }
    // The hook must still be set once the window is gone, otherwise showing the report would not
    // exercise it.
    ASSERT_TRUE(reporte.OnPreview);
    FUi.AnswerModal([](QObject *) { return ModalResult::Cancel; });
    reporte.ShowReport(FUi);
    EXPECT_TRUE(FUi.AllAnswered());
}

} // namespace
