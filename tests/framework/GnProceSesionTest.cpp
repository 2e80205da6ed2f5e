// The rules of the process window's start-up that need no window: the type-letter split,
// the permission string, the login response, the status line, the engine colour and the kind
// letters of the error display.

#include "framework/gnproce/GnProceSesion.h"
#include "core/Errors.h"
#include "framework/gnproce/GnProceErrores.h"

#include <gtest/gtest.h>

#include <new>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// Each row gives the text, the company before the letter, the letter and its one-based position.
// The three letters are tried in turn over the whole text, so a later C beats an earlier D: in
// "7DC" the D stands second, yet the split is at position 3 and the company becomes "7D". A letter
// in first place leaves the company empty.
TEST(GnProceSesion, TheTypeLetterIsLookedForAsCThenDThenA)
{
    struct Case {
        QString Valor;
        QString Empresa;
        QString Tipo;
        qint16 Pos;
    } cases[] = {
        {u"12C"_s, u"12"_s, u"C"_s, 3},   {u"7D"_s, u"7"_s, u"D"_s, 2}, {u"7A"_s, u"7"_s, u"A"_s, 2},
        {u"7DC"_s, u"7D"_s, u"C"_s, 3},   // D and C together: the split is at the C
        {u"7ADSN"_s, u"7A"_s, u"D"_s, 3}, // D is looked for before A
        {u"C"_s, u""_s, u"C"_s, 1},
    };
    for (const Case &c : cases) {
        const TTipoUsuario tipo = SepararTipoUsuario(c.Valor);
        EXPECT_EQ(tipo.Empresa, c.Empresa) << c.Valor.toStdString();
        EXPECT_EQ(tipo.Tipo, c.Tipo) << c.Valor.toStdString();
        EXPECT_EQ(tipo.PosTipo, c.Pos) << c.Valor.toStdString();
    }
}

TEST(GnProceSesion, AValueWithoutATypeLetterIsAnInvalidUserType)
{
    // "7c" fails because the search is case-sensitive. "12" has no letter at all, and "7X" has one
    // that is not a type.
    for (const QString &valor : {u"7X"_s, u"12"_s, u"7c"_s}) {
        try {
            SepararTipoUsuario(valor);
            // Reached only when the call returns normally. The try block is used instead of
            // EXPECT_THROW so that the message can be compared too.
            ADD_FAILURE() << "no error for " << valor.toStdString();
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), u"Tipo de Usuario Inválido"_s);
        }
    }
}

TEST(GnProceSesion, ThePermissionStringGrantsAccessByTypeAndSecondCharacter)
{
    // Type C needs both characters after the letter: "12CS" is refused, while "12CNS" is let in
    // and takes its right from the second character, S. Type A gets N and type D gets S whatever
    // the flags are, even with none.
    struct Case {
        const char *Nombre;
        QString Usuario;
        QString Permisos; // as the server returns them
        qint16 Pos;
        bool Acceso;
        QString Derecho; // becomes gStPermiso2
        bool Auditor;
        // Nullopt means the buttons are left as they are. A right of N gives false. A right of S
        // gives true when the first flag exists, whatever its value ("1DNN" gives true), and
        // nullopt when it is empty, as in "1D".
        std::optional<bool> Aceptar; // PEjePerm on the accept and selection buttons
    } cases[] = {
        {"C with S and N", u"JRUIZ"_s, u"12CSN"_s, 3, true, u"N"_s, false, false},
        {"C with S and S", u"MGOMEZ"_s, u"12CSS"_s, 3, true, u"S"_s, false, true},
        {"C with N and S", u"MGOMEZ"_s, u"12CNS"_s, 3, true, u"S"_s, false, true},
        {"C without a second character", u"JRUIZ"_s, u"12CS"_s, 3, false, u"N"_s, false, std::nullopt},
        {"C alone", u"JRUIZ"_s, u"12C"_s, 3, false, u"N"_s, false, std::nullopt},
        {"A: may look only", u"AUDITOR"_s, u"1ASS"_s, 2, true, u"N"_s, true, false},
        {"A without flags", u"AUDITOR"_s, u"1A"_s, 2, true, u"N"_s, true, false},
        {"D whatever the flags say", u"ADMIN"_s, u"1DNN"_s, 2, true, u"S"_s, false, true},
        {"D without flags keeps the buttons", u"ADMIN"_s, u"1D"_s, 2, true, u"S"_s, false, std::nullopt},
        {"no user", QString(), u"12CSS"_s, 3, false, u"N"_s, false, std::nullopt},
    };
    for (const Case &c : cases) {
        // Pos is the one-based place of the type letter, so the flags start right after it. In the
        // row without a user the string "12CSS" would grant access, so the refusal there comes
        // from the empty user alone.
        const TCaracteresPermiso caracteres = LeerPermisos(c.Permisos, c.Pos);
        const TDerechos derechos = EvaluarDerechos(c.Usuario, caracteres);
        EXPECT_EQ(derechos.Acceso, c.Acceso) << c.Nombre;
        // For a refused row only Acceso counts; its remaining expected values are placeholders
        // that are not compared.
        if (!derechos.Acceso)
            continue;
        EXPECT_EQ(derechos.Derecho, c.Derecho) << c.Nombre;
        EXPECT_EQ(derechos.Auditor, c.Auditor) << c.Nombre;
        EXPECT_EQ(HabilitarAceptar(caracteres.Permisos[0], derechos.Derecho), c.Aceptar) << c.Nombre;
    }
}

TEST(GnProceSesion, PermissionCharactersFollowTheTypeLetterAndReadEmptyBeyondTheEnd)
{
    // With the letter at position 3 of "12CSN", the fourth character fills slot 0 and the fifth
    // fills slot 1. The text ends there, so the loop expects every later slot to be an empty
    // string rather than an error.
    const TCaracteresPermiso c = LeerPermisos(u"12CSN"_s, 3);
    EXPECT_EQ(c.Tipo, u"C"_s);
    EXPECT_EQ(c.Permisos[0], u"S"_s);
    EXPECT_EQ(c.Permisos[1], u"N"_s);
    for (size_t i = 2; i < c.Permisos.size(); ++i)
        EXPECT_TRUE(c.Permisos[i].isEmpty()) << i;
}

// Builds the full sixteen-element response and cuts it to the wanted length. Index 11 holds the
// permission string, 13 the date format, 14 the thread count and 15 the trace flag, so lengths 14,
// 15 and 16 add the two optional elements one at a time.
VariantArray Respuesta(int elementos)
{
    VariantArray r{Variant(u"PG"_s),   Variant(u"hcm"_s),        Variant(u"db1"_s),
                   Variant(QString()), Variant(false),           Variant(false),
                   Variant(true),      Variant(u"1,2"_s),        Variant(u"A,B"_s),
                   Variant(u"3.1"_s),  Variant(u"01/02/2024"_s), Variant(u"1CSS"_s),
                   Variant(u"x"_s),    Variant(u"dd/mm/yyyy"_s), Variant::SmallInt(8),
                   Variant(true)};
    r.resize(elementos);
    return r;
}

TEST(GnProceSesion, TheOptionalTailOfTheLoginResponseIsReadOnlyWhenPresent)
{
    // Fourteen elements end at index 13, so the thread count falls back to 1 and the trace to
    // false, while the elements before them are still read.
    const TRespuestaLogin catorce = LeerRespuestaLogin(Variant(Respuesta(14)));
    EXPECT_EQ(catorce.CantHilos, 1);
    EXPECT_FALSE(catorce.Traza);
    EXPECT_EQ(catorce.Permisos, u"1CSS"_s);
    EXPECT_EQ(catorce.FormatoFecha, u"dd/mm/yyyy"_s);
    EXPECT_TRUE(catorce.TieneEmpresas);

    // One more element brings the thread count 8, but the trace flag at index 15 is still absent
    // and stays false.
    const TRespuestaLogin quince = LeerRespuestaLogin(Variant(Respuesta(15)));
    EXPECT_EQ(quince.CantHilos, 8);
    EXPECT_FALSE(quince.Traza);

    const TRespuestaLogin dieciseis = LeerRespuestaLogin(Variant(Respuesta(16)));
    EXPECT_EQ(dieciseis.CantHilos, 8);
    EXPECT_TRUE(dieciseis.Traza);

    // A count that is present but zero gives the same 1 as a missing one, so callers do not
    // receive zero threads here.
    VariantArray ceroHilos = Respuesta(16);
    ceroHilos[14] = Variant::SmallInt(0);
    EXPECT_EQ(LeerRespuestaLogin(Variant(ceroHilos)).CantHilos, 1);
}

// The places are positional: first login datum, user, password, type letter, company, program,
// client address and protocol. The company is kept as text in the session but travels as an
// integer, "12" becoming 12.
TEST(GnProceSesion, TheLoginRequestCarriesTheSessionInItsEightPlaces)
{
    TSessionContext s;
    s.gStDatoLogin1 = u"d1"_s;
    s.gStUsuario = u"MGOMEZ"_s;
    s.gStTipoUsuario = u"C"_s;
    s.gStEmpresa = u"12"_s;
    s.gStPrograma = u"KFerrox"_s;
    s.gStIpCliente = u"10.0.0.5"_s;
    s.gStProtocolo = u"DCOM"_s;
    EXPECT_EQ(
        PedidoLogin(s, u"clave"_s),
        Variant::Array({Variant(u"d1"_s), Variant(u"MGOMEZ"_s), Variant(u"clave"_s), Variant(u"C"_s),
                        Variant(12), Variant(u"KFerrox"_s), Variant(u"10.0.0.5"_s), Variant(u"DCOM"_s)}));

    // The company has to convert as a whole: "1a" raises the conversion error instead of sending
    // the leading 1.
    s.gStEmpresa = u"1a"_s;
    EXPECT_THROW(PedidoLogin(s, QString()), EConvertError);
}

TEST(GnProceSesion, CompaniesPairCodesWithNamesByPosition)
{
    // The codes decide how many companies there are. With three codes and two names, the third
    // company is kept and its name is empty.
    const QList<TEmpresa> empresas = ListaEmpresas(u"1,2,3"_s, u"UNO,DOS"_s);
    ASSERT_EQ(empresas.size(), 3);
    EXPECT_EQ(empresas[1].Codigo, u"2"_s);
    EXPECT_EQ(empresas[1].Nombre, u"DOS"_s);
    EXPECT_TRUE(empresas[2].Nombre.isEmpty());
    // An empty code list gives no companies, not one company with an empty code.
    EXPECT_TRUE(ListaEmpresas(QString(), QString()).isEmpty());
}

// The runs of spaces are part of the expected text. In the Oracle case the second argument moves
// to the server field and the third, "ignorado", does not appear.
TEST(GnProceSesion, TheStatusLineNamesTheEngineDatabaseServerAndProtocol)
{
    EXPECT_EQ(LineaEstado(u"PG"_s, u"hcm"_s, u"db1"_s, u"DCOM"_s),
              u"    Motor :PG  Base: hcm  Servidor: db1     Protocolo: DCOM"_s);
    // Oracle names the server in element 1 and leaves the database blank.
    EXPECT_EQ(LineaEstado(u"ORA"_s, u"orasrv"_s, u"ignorado"_s, u"Socket"_s),
              u"    Motor :ORA  Base:                Servidor: orasrv     Protocolo: Socket"_s);
}

TEST(GnProceSesion, TheEngineSquareHasTheEnginesColourAndTraceWins)
{
    // The trace colour is decided before the engine is looked at, so even the unlisted DB2 turns
    // yellow with trace on. Without trace an unlisted engine gives an invalid QColor, which is how
    // a caller can tell that there is no colour.
    struct Case {
        QString Motor;
        bool Traza;
        QColor Color;
    } cases[] = {
        {u"ORA"_s, false, QColor(255, 0, 0)},      {u"MSSQL"_s, false, QColor(0, 0, 255)},
        {u"PG"_s, false, QColor(0, 128, 0)},       {u"PG"_s, true, QColor(255, 255, 6)},
        {u"DB2"_s, true, QColor(255, 255, 6)},     {u"DB2"_s, false, QColor()},
        {u"SQLITE"_s, false, QColor(0, 128, 128)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ColorMotor(c.Motor, c.Traza), c.Color) << c.Motor.toStdString() << c.Traza;
}

TEST(GnProceErrores, TheKindLetterFollowsTheErrorsClass)
{
    // The errors travel as exception_ptr, so the letter depends on the dynamic class and not on
    // the text. Classes with no letter of their own, including the base Exception and
    // std::runtime_error, share X; a null pointer, which holds no error, gives G.
    struct Case {
        std::exception_ptr Error;
        QString Letra;
    } cases[] = {
        {std::make_exception_ptr(EOutOfResources(u"sin ventanas"_s)), u"R"_s},
        {std::make_exception_ptr(EDatabaseError(u"tabla"_s)), u"D"_s},
        {std::make_exception_ptr(EConvertError(u"'x' no es entero"_s)), u"C"_s},
        {std::make_exception_ptr(EInOutError(u"sin red"_s)), u"X"_s},
        {std::make_exception_ptr(Exception(u"general"_s)), u"X"_s},
        {std::make_exception_ptr(std::runtime_error("std")), u"X"_s},
        {nullptr, u"G"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LetraTipoError(c.Error), c.Letra) << MessageOf(c.Error).toStdString();
    // Running out of memory gets no letter: the exception is thrown on to the caller, so a caller
    // of LetraTipoError must expect it to throw.
    EXPECT_THROW(LetraTipoError(std::make_exception_ptr(std::bad_alloc())), std::bad_alloc);
}

} // namespace
