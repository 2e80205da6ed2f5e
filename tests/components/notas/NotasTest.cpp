#include "components/notas/KNotas.h"
#include "components/notas/NotaNavegador.h"
#include "components/notas/UNotas.h"
#include "tests/components/notas/NotasFixture.h"

#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

TEST_F(NotasTest, GeneralNotesReachEveryUserAndUserNotesOnlyTheirAuthor)
{
    const QString forma = FormaNueva();
    NuevaNota(u"ADMIN"_s, forma, u"Para todos"_s, u"G"_s);
    NuevaNota(u"ADMIN"_s, forma, u"Solo mía"_s, u"U"_s);
    NuevaNota(u"MGOMEZ"_s, forma, u"De María"_s, u"U"_s);
    NuevaNota(u"ADMIN"_s, FormaNueva(), u"Otra ventana"_s, u"G"_s);

    EXPECT_EQ(Temas(u"ADMIN"_s, forma), QStringList({u"Para todos"_s, u"Solo mía"_s}));
    EXPECT_EQ(Temas(u"MGOMEZ"_s, forma), QStringList({u"Para todos"_s, u"De María"_s}));
    EXPECT_EQ(Temas(u"JRUIZ"_s, forma), QStringList({u"Para todos"_s}));
}

TEST_F(NotasTest, NumbersCountOverEveryUserOfTheForm)
{
    const QString forma = FormaNueva();
    EXPECT_EQ(NuevaNota(u"ADMIN"_s, forma, u"Primera"_s), 1);
    EXPECT_EQ(NuevaNota(u"MGOMEZ"_s, forma, u"Segunda"_s), 2);
    EXPECT_EQ(NuevaNota(u"JRUIZ"_s, forma, u"Tercera"_s, u"G"_s), 3);
    EXPECT_EQ(NuevaNota(u"ADMIN"_s, FormaNueva(), u"Primera de otra"_s), 1);
    EXPECT_EQ(FServidores->Valor(u"SELECT COUNT(*) FROM GN_NOTAS WHERE FOR_NOTA = ?"_s, {forma}).toInt(), 3);
}

TEST_F(NotasTest, ANewNoteCarriesItsDefaultsAndAudit)
{
    const QString forma = FormaNueva();
    const int numero = NuevaNota(u"MGOMEZ"_s, forma, u"Valores iniciales"_s);
    ASSERT_EQ(numero, 1);
    const QString fila = FServidores
                             ->Valor(u"SELECT ALE_NOTA || MOS_NOTA || TIP_ALER || '|' || USU_NOTA || '|' || "
                                     "USU_ALTE || '|' || ACT_USUA || '|' || ACT_ESTA || '|' || "
                                     "COALESCE(CAM_NOTA, 'nulo') FROM GN_NOTAS WHERE FOR_NOTA = ?"_s,
                                     {forma})
                             .toString();
    EXPECT_EQ(fila, u"NSU|MGOMEZ|MGOMEZ|MGOMEZ|A|nulo"_s);
}

TEST_F(NotasTest, ExistenNotasSetsThePictureOfTheButton)
{
    const QString forma = FormaNueva();
    TKNotas boton(nullptr, FSesion.Ui);
    boton.SetServidor(&FSesion.Conexion);
    boton.SetUsuario(u"JRUIZ"_s);
    boton.SetForma(forma);
    EXPECT_FALSE(boton.ExistenNotas());
    EXPECT_EQ(boton.Glyph(), u"NOTAS"_s);

    NuevaNota(u"ADMIN"_s, forma, u"Nota de otro usuario"_s, u"U"_s);
    EXPECT_FALSE(boton.ExistenNotas());
    NuevaNota(u"ADMIN"_s, forma, u"Nota general"_s, u"G"_s);
    EXPECT_TRUE(boton.ExistenNotas());
    EXPECT_EQ(boton.Glyph(), u"NOTASB"_s);
}

TEST_F(NotasTest, AClickOpensTheWindowLevelNotesOnThePages)
{
    const QString forma = FormaNueva();
    NuevaNota(u"ADMIN"_s, forma, u"Aviso"_s, u"G"_s);
    TKNotas boton(nullptr, FSesion.Ui);
    boton.SetServidor(&FSesion.Conexion);
    boton.SetUsuario(u"MGOMEZ"_s);
    boton.SetForma(forma);
    boton.SetTituloForma(u"Importación de Anexos"_s);
    bool abierta = false;
    FSesion.Ui.AnswerModal([&](QObject *window) {
        auto *notas = qobject_cast<TFrmNotas *>(window);
        EXPECT_NE(notas, nullptr);
        if (!notas)
            return Cerrar();
        abierta = true;
        EXPECT_EQ(notas->windowTitle(), u"Importación de Anexos"_s);
        EXPECT_EQ(notas->QryGnNotas().RecordCount(), 1);
        auto *contenido = notas->findChild<QStackedWidget *>(u"PnlContenido"_s);
        auto *paginas = notas->findChild<QTabWidget *>(u"PgCntrlNotas"_s);
        EXPECT_EQ(contenido->currentWidget(), paginas);
        EXPECT_EQ(paginas->currentWidget()->objectName(), u"TbShtNotas"_s);
        notas->SpdBttnGridClick();
        EXPECT_EQ(contenido->currentWidget()->objectName(), u"DBGrdNotas"_s);
        return Cerrar();
    });
    boton.Click();
    EXPECT_TRUE(abierta);
    EXPECT_EQ(boton.Glyph(), u"NOTASB"_s);
}

} // namespace
