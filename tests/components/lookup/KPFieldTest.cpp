// The lookup button on its own: what it is at creation, and how it reaches the capture window
// it runs in (given, never found).
#include "components/lookup/KPField.h"

#include "core/Errors.h"
#include "tests/support/ScriptedUi.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// Answers runs like the capture window would, and records which lookups asked.
class CapturaDePrueba : public TCapturaLupa {
public:
    bool EjecutarLupa(TKPField &pLookup) override
    {
        Pedidos.append(pLookup.objectName());
        return Respuesta;
    }
    QStringList Pedidos;
    bool Respuesta = true;
};

TEST(KPField, StartsAsAFlatMagnifierWithTheDefaultTitleAndEmptyLists)
{
    test::ScriptedUi ui;
    QWidget ventana;
    TKPField lupa(&ventana, ui);
    EXPECT_EQ(lupa.Titulo(), u" Lista de Valores "_s);
    EXPECT_EQ(lupa.size(), QSize(24, 21));
    EXPECT_TRUE(lupa.autoRaise());
    EXPECT_EQ(lupa.Tag(), 0);
    for (const QStringList *lista :
         {&lupa.Variables(), &lupa.Valores(), &lupa.SQL(), &lupa.Destino(), &lupa.Titulos()})
        EXPECT_TRUE(lista->isEmpty());
    EXPECT_TRUE(lupa.LookUpField().isEmpty());
    EXPECT_EQ(lupa.Servidor(), nullptr);
    EXPECT_EQ(lupa.DataSet(), nullptr);

    // Two glyphs: the disabled one is drawn apart, in greys, not left to the style.
    const QImage normal = lupa.icon().pixmap(QSize(16, 16), QIcon::Normal).toImage();
    const QImage apagado = lupa.icon().pixmap(QSize(16, 16), QIcon::Disabled).toImage();
    ASSERT_FALSE(normal.isNull());
    ASSERT_FALSE(apagado.isNull());
    EXPECT_NE(normal, apagado);
    bool hayColor = false, todoGris = true;
    for (int y = 0; y < normal.height(); ++y)
        for (int x = 0; x < normal.width(); ++x) {
            const QColor n = normal.pixelColor(x, y), a = apagado.pixelColor(x, y);
            hayColor = hayColor || (n.alpha() > 200 && n.saturation() > 60);
            todoGris = todoGris && (a.alpha() == 0 || a.saturation() < 20);
        }
    EXPECT_TRUE(hayColor);
    EXPECT_TRUE(todoGris);
}

TEST(KPField, RunsInTheCaptureWindowItWasGivenAndNowhereElse)
{
    test::ScriptedUi ui;
    QWidget ventana;
    auto *panel = new QWidget(&ventana);
    auto *KPFldCodEmpl = new TKPField(panel, ui);
    KPFldCodEmpl->setObjectName(u"KPFldCodEmpl"_s);
    auto *KPFldBiDocum = new TKPField(&ventana, ui);
    KPFldBiDocum->setObjectName(u"KPFldBiDocum"_s);

    // Without a window the run fails with a message that names the lookup.
    try {
        KPFldCodEmpl->EjecutarLupa();
        ADD_FAILURE() << "a lookup without a capture window ran";
    } catch (const Exception &error) {
        EXPECT_TRUE(error.Message().contains(u"KPFldCodEmpl"_s)) << error.what();
    }

    auto *captura = new CapturaDePrueba;
    AsignarCaptura(&ventana, captura);
    EXPECT_EQ(KPFldCodEmpl->Captura(), captura);
    EXPECT_EQ(KPFldBiDocum->Captura(), captura);

    // A click is only a click: the owner's handler decides whether the lookup runs.
    int clics = 0;
    QObject::connect(KPFldBiDocum, &QToolButton::clicked, [&] { ++clics; });
    KPFldBiDocum->click();
    EXPECT_EQ(clics, 1);
    EXPECT_TRUE(captura->Pedidos.isEmpty());

    EXPECT_TRUE(KPFldCodEmpl->EjecutarLupa());
    captura->Respuesta = false;
    EXPECT_FALSE(KPFldBiDocum->EjecutarLupa());
    EXPECT_EQ(captura->Pedidos, (QStringList{u"KPFldCodEmpl"_s, u"KPFldBiDocum"_s}));

    // Released at unload before the windows: the lookups do not reach the freed window.
    delete captura;
    EXPECT_EQ(KPFldCodEmpl->Captura(), nullptr);
    EXPECT_THROW(KPFldCodEmpl->EjecutarLupa(), Exception);
}

} // namespace
