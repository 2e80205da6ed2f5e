/*
 * Checks how TInfoAnexo reads an attachment entry from a Variant array, and how log text turns
 * into bytes of a chosen code page. The array tests compare fields by position and expect
 * EConvertError for input that cannot be read. The encoding test works on plain strings, so
 * neither part needs a server or a window.
 */
#include "importer/InfoAnexo.h"
#include "importer/TextoAnsi.h"

#include "core/Errors.h"

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

TEST(InfoAnexo, TakesTheNineElementsOfTheHandOverArray)
{
    // As the importer builds it: index 9 left unassigned, the GUID still empty.
    const Variant entrega =
        Variant::Array({u"NM_CONTR"_s, 1, 1020304050.0, u"NMCONTR"_s, u"Contratos"_s, u""_s, 3,
                        u"/srv/anexos/1020304050_3_contrato.pdf"_s, u"COD_EMPL"_s, Variant()});
    const auto anexo = TInfoAnexo::DesdeArreglo(entrega);
    EXPECT_EQ(anexo->RadTabl, u"NM_CONTR");
    EXPECT_EQ(anexo->CodEmpr, 1);
    EXPECT_EQ(anexo->CodEmpl, 1020304050.0);
    EXPECT_EQ(anexo->ProCodi, u"NMCONTR");
    EXPECT_EQ(anexo->NomProg, u"Contratos");
    EXPECT_EQ(anexo->AdjGuid, u"");
    EXPECT_EQ(anexo->TipDocu, 3);
    EXPECT_EQ(anexo->NmbFile, u"/srv/anexos/1020304050_3_contrato.pdf");
    EXPECT_EQ(anexo->FldBrow, u"COD_EMPL");
    // Index 9 is an unassigned Variant, and it has to read as empty text rather than raise.
    EXPECT_EQ(anexo->TypEmpl, u"");
}

TEST(InfoAnexo, RefusesAnArrayItCannotRead)
{
    const Variant corto = Variant::Array({u"BI_EMPDO"_s, 1, 5.0});
    try {
        TInfoAnexo::DesdeArreglo(corto);
        FAIL() << "a three-element array was accepted";
    } catch (const EConvertError &e) {
        // The message has to name the size received, here 3.
        EXPECT_TRUE(e.Message().contains(u"uno de 3"_s)) << e.Message().toStdString();
    }
    EXPECT_THROW(TInfoAnexo::DesdeArreglo(Variant(u"BI_EMPDO"_s)), EConvertError);
    // Nine elements are long enough, so the refusal has to come from index 1, where the company is
    // the text "uno" and not a number.
    const Variant empresaTexto =
        Variant::Array({u"BI_EMPDO"_s, u"uno"_s, 5.0, u""_s, u""_s, u""_s, 1, u"/a.pdf"_s, u"COD_EMPL"_s});
    EXPECT_THROW(TInfoAnexo::DesdeArreglo(empresaTexto), EConvertError);
}

TEST(TextoAnsi, EncodesInTheChosenCodePage)
{
    const QString texto = u"[05/03/2024 14:07:09]:Procesando../srv/años/Ñandú €–ő\r\n"_s;
    const QByteArray cp1252 = CodificarTexto(texto, TCodigoPagina::Windows1252);
    // Windows-1252 has € at 0x80 and – at 0x96 but no ő, which becomes "?". The literal is split
    // after \xD1 because the "a" of "and" would otherwise be read as another hex digit.
    EXPECT_EQ(cp1252, QByteArray("[05/03/2024 14:07:09]:Procesando../srv/a\xF1os/\xD1"
                                 "and\xFA \x80\x96?\r\n"));
    EXPECT_EQ(CodificarTexto(texto, TCodigoPagina::Local), texto.toLocal8Bit());

    EXPECT_EQ(CodigoPaginaDeNombre(u" Windows-1252 "_s), TCodigoPagina::Windows1252);
    EXPECT_EQ(CodigoPaginaDeNombre(u"cp1252"_s), TCodigoPagina::Windows1252);
    EXPECT_EQ(CodigoPaginaDeNombre(u""_s), TCodigoPagina::Local);
    // An unknown name falls back to Local, as an empty one does.
    EXPECT_EQ(CodigoPaginaDeNombre(u"latin9"_s), TCodigoPagina::Local);
}
