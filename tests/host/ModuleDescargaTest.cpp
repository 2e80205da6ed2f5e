// The host unloads the module while the start-up waits on a modal message (the refusal a user
// without companies sees): the message closes, the start-up returns, and only then do the
// windows and data modules go. Run under the sanitizers, a window deleted under its own
// start-up shows as a use after free, one never released as a leak.

#include "host/ModuleFerrox.h"

#include "data/remote/SDCOMConnection.h"
#include "tests/importer/FerroxServidores.h"
#include "ui/DesktopUi.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

class ModuleDescargaTest : public FerroxServidoresTest {};

TEST_F(ModuleDescargaTest, UnloadDuringAStartUpMessageClosesItAndReleasesAfterTheStartUpReturns)
{
    TSessionContext sesion;
    ModuleApplication aplicacion;
    DesktopUi ui;
    TModuleFerrox modulo(sesion, aplicacion, ui);
    modulo.Load({QString(), u"DCOM"_s, QString(), u"127.0.0.1"_s, u"LVARGAS"_s, ClaveDemo(u"LVARGAS"_s),
                 u"1C"_s, QString(), u"1.0;"_s});
    QPointer<TFrmFerrox> ventana = modulo.FrmFerrox();
    QPointer<TCaptura> captura = modulo.Captura();
    ASSERT_FALSE(ventana.isNull());
    auto registro = std::make_shared<TServerRegistry>();
    registro->Register({QString::fromUtf16(kNombreServidor), QUuid::fromString(QStringView(kGuidServidor)),
                        FServidores->PuertoAppServer(), u"127.0.0.1"_s});
    ventana->DCOMCnction()->SetRegistry(registro);
    ventana->SetMarcaArranque(
        std::make_unique<TMarcaArranque>(FServidores->Carpeta(), u"/no/libLumoParams.so"_s));

    // The host's unload arrives while the message waits for the user.
    QString mensaje;
    bool descargado = false;
    QTimer espera;
    espera.setInterval(10);
    QObject::connect(&espera, &QTimer::timeout, [&] {
        auto *caja = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!caja || descargado)
            return;
        mensaje = caja->text();
        descargado = true;
        modulo.UnLoad();
        // A second unload meanwhile changes nothing.
        modulo.UnLoad();
        // A message the unload left open would wait for ever: closed for the test.
        QTimer::singleShot(3000, caja, [caja] {
            ADD_FAILURE() << "the unload left the message open";
            caja->reject();
        });
    });
    espera.start();
    QWidget marco;
    ventana->setParent(&marco);
    marco.resize(900, 600);
    marco.show(); // the start-up runs here, with its message
    espera.stop();

    ASSERT_TRUE(descargado) << "no start-up message was shown";
    EXPECT_EQ(mensaje, u"El Usuario No Tiene Permiso Para Acceder Al Programa"_s);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Released once the start-up has returned: by the next turn of the event loop.
    for (int i = 0; i < 100 && (ventana || captura); ++i)
        QTest::qWait(10);
    EXPECT_TRUE(ventana.isNull());
    EXPECT_TRUE(captura.isNull());
    EXPECT_EQ(modulo.DtmFerrox(), nullptr);
    EXPECT_EQ(modulo.DtmGnLibre(), nullptr);
    EXPECT_FALSE(modulo.Loaded());
    modulo.UnLoad();
}

} // namespace
