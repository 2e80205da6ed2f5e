/*
 * Compares the SQL text and value lists built by the FerroxSql functions with expected ones
 * written out in full, without a server or a database. Spacing is part of the expectation, so a
 * lost trailing blank fails like a wrong column. The look-ups put numbers and names straight into
 * their text, so the number format and the refusal of odd names have tests of their own. The
 * writes use placeholders instead, and send one array with the joined text first and the values
 * after it.
 */
#include "importer/FerroxSql.h"

#include "core/Errors.h"

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// A statement line as the server receives it: the text, blank-padded to the width.
QString Linea(const QString &texto, int ancho)
{
    // The qMax stops a negative count, so a text longer than the width comes back whole and
    // unpadded. "VALUES" at width 104 gets 98 blanks.
    return texto + QString(qMax(0, ancho - int(texto.size())), u' ');
}

QString Texto(const QStringList &lineas)
{
    QString texto;
    // The last line gets its CR LF too, so three lines give three breaks and an empty list gives
    // an empty text.
    for (const QString &linea : lineas)
        texto += linea + u"\r\n"_s;
    return texto;
}

} // namespace

TEST(FerroxSql, LookUpsWriteTheirValuesIntoOneLine)
{
    // The column is passed before the table, although the text names the table first. Both are
    // strings, so the compiler would not notice a swap.
    EXPECT_EQ(FerroxSql::SqlExisteRegistroBase(1, u"COD_EMPL"_s, u"NM_CONTR"_s, 1020304050.0),
              u"Select ADJ_GUID from NM_CONTR Where cod_empr = 1 and COD_EMPL = 1020304050");
    EXPECT_EQ(FerroxSql::SqlExisteRegistroBase(12, u"cod_aspi"_s, u"rh.RL_EMPLE"_s, 1234.5),
              u"Select ADJ_GUID from rh.RL_EMPLE Where cod_empr = 12 and cod_aspi = 1234.5");
    // The document type is passed before the employee but written after it: 7 must land in
    // cod_docu and 4510 in COD_EMPL.
    EXPECT_EQ(FerroxSql::SqlRegistroBaseDocumento(2, 7, 4510.0),
              u"Select ADJ_GUID from BI_EMPDO Where cod_empr = 2 and COD_EMPL = 4510 and cod_docu = 7");
    // The condition 1 = 0 matches no row, so the query gives its two columns and an empty result.
    EXPECT_EQ(FerroxSql::SqlInfoEmpty(), u"Select  cod_empr, cod_empl from  bi_emple where 1 = 0 ");
}

TEST(FerroxSql, NumbersAreWrittenAsThePlatformWritesThemWhateverTheLocale)
{
    // Whole numbers carry no decimal point, fourteen digits are still written in full, and 1e20
    // takes an exponent without a plus sign.
    const struct {
        double Valor;
        const char16_t *Texto;
    } casos[] = {
        {0, u"0"}, {-15, u"-15"}, {99999999999999, u"99999999999999"}, {0.25, u"0.25"}, {1e20, u"1E20"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(FerroxSql::NumeroSql(c.Valor), QString::fromUtf16(c.Texto)) << c.Valor;
    // NaN has no numeric literal to write, so it must throw before it gets into a statement.
    EXPECT_THROW(FerroxSql::NumeroSql(std::numeric_limits<double>::quiet_NaN()), EConvertError);
}

TEST(FerroxSql, OnlyPlainIdentifiersReachTheText)
{
    // A name may have one dot, and both parts must start with a letter or an underscore; digits
    // may follow.
    for (const char16_t *nombre : {u"NM_CONTR", u"rh.NM_CONTR", u"_tmp1", u"a1.b_2"})
        EXPECT_TRUE(FerroxSql::EsIdentificadorSimple(QString::fromUtf16(nombre)))
            << QString::fromUtf16(nombre).toStdString();

    const char16_t *rechazados[] = {
        u"",
        u"NM_CONTR; DELETE FROM BI_EMPDO",
        u"NM CONTR",
        u"1TABLA",
        u"a.b.c",
        u"a.",
        u".a",
        u"\"NM_CONTR\"",
        u"NM_CONTR--",
        u"NÓMINA",
        u"COD_EMPL = COD_EMPL OR 1",
        u"x\ny",
    };
    // A spare or dangling dot, a leading digit, quotes, a non-ASCII letter and a line break are
    // each enough for a refusal.
    for (const char16_t *nombre : rechazados) {
        const QString malo = QString::fromUtf16(nombre);
        SCOPED_TRACE(malo.toStdString());
        EXPECT_FALSE(FerroxSql::EsIdentificadorSimple(malo));
        // Every place that writes a name refuses it, table or column.
        try {
            // The try block is here because the message is checked as well as the type: it has to
            // quote the refused table name.
            FerroxSql::SqlExisteRegistroBase(1, u"COD_EMPL"_s, malo, 1);
            ADD_FAILURE() << "table accepted";
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(e.Message().contains(u"tabla \"%1\""_s.arg(malo))) << e.Message().toStdString();
        }
        // Each call pairs the bad name with a good one, so the exception can only be due to the
        // bad one.
        EXPECT_THROW(FerroxSql::SqlExisteRegistroBase(1, malo, u"NM_CONTR"_s, 1), EDatabaseError);
        EXPECT_THROW(FerroxSql::LineasUpdateStatusGuid(malo, u"COD_EMPL"_s), EDatabaseError);
        EXPECT_THROW(FerroxSql::LineasUpdateStatusGuid(u"NM_CONTR"_s, malo), EDatabaseError);
    }
}

TEST(FerroxSql, WritesSendTheStatementAndItsValuesInOrderWithTheirKinds)
{
    const TDateTime ahora = TDateTime::EncodeDate(2024, 3, 5) + TDateTime::EncodeTime(14, 7, 9, 0).Value();
    const QString guid = u"3f2b8c1e-0d4a-4e57-9a61-2b7c0e9d1f35"_s;
    const struct {
        const char *Operacion;
        QStringList Lineas;
        VariantArray Datos;
        QStringList LineasEsperadas;
        VariantArray ValoresEsperados;
    } casos[] = {
        {"AddRegistroBase",
         FerroxSql::LineasAddRegistroBase(),
         FerroxSql::DatosAddRegistroBase(1, 1020304050.0, u"MGOMEZ"_s, ahora),
         {Linea(u"INSERT INTO BI_EMPDO"_s, 104),
          Linea(
              u"  (cod_empr,cod_empl,cod_docu,num_docu,act_usua,act_hora,act_esta,EST_DOCU,DAT_VERI,IND_VERM)"_s,
              104),
          Linea(u"VALUES"_s, 104),
          Linea(
              u"  (:cod_empr,:cod_empl,:cod_docu,:num_docu,:act_usua,:act_hora,:act_esta,:EST_DOCU,:DAT_VERI,"
              u":IND_VERM)"_s,
              104)},
         {1, 1020304050.0, 0, 0, u"MGOMEZ"_s, ahora, u"A"_s, u"V"_s, u"N"_s, u"N"_s}},
        {"AddRegistroBase with a GUID",
         FerroxSql::LineasAddRegistroBaseDocumento(),
         FerroxSql::DatosAddRegistroBaseDocumento(2, 7, 4510.0, guid, u"ADMIN"_s, ahora),
         {Linea(u"INSERT INTO BI_EMPDO"_s, 114),
          Linea(
              u"  (cod_empr,cod_empl,cod_docu,num_docu,act_usua,act_hora,act_esta,EST_DOCU,ADJ_GUID,DAT_VERI,"
              u"IND_VERM)"_s,
              114),
          Linea(u"VALUES"_s, 114),
          Linea(
              u"  (:cod_empr,:cod_empl,:cod_docu,:num_docu,:act_usua,:act_hora,:act_esta,:EST_DOCU,:ADJ_GUID,"
              u":DAT_VERI,:IND_VERM)"_s,
              114)},
         {2, 4510.0, 7, 0, u"ADMIN"_s, ahora, u"A"_s, u"V"_s, guid, u"N"_s, u"N"_s}},
        {"UpdateStatusGuidOnTable",
         FerroxSql::LineasUpdateStatusGuid(u"NM_CONTR"_s, u"COD_EMPL"_s),
         FerroxSql::DatosUpdateStatusGuid(1, u"COD_EMPL"_s, u"NM_CONTR"_s, 1020304050.0, guid, u"MGOMEZ"_s,
                                          ahora),
         {u"UPDATE NM_CONTR SET ADJ_GUID = :P_ADJ_GUID, ACT_USUA = :P_ACT_USUA, ACT_HORA = :P_ACT_HORA "_s,
          Linea(u" where COD_EMPR = :P_COD_EMPR"_s, 58),
          // Padded to 36 before the column name took the place of its directive.
          u" and  COD_EMPL = :P_COD_EMPL"_s + QString(14, u' ')},
         {guid, u"MGOMEZ"_s, ahora, 1, 1020304050.0}},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.Operacion);
        EXPECT_EQ(c.Lineas, c.LineasEsperadas);
        // One more than the values, because element 0 is the statement: the update's five values
        // make six elements. It is an ASSERT because the loop below indexes by this size.
        ASSERT_EQ(c.Datos.size(), c.ValoresEsperados.size() + 1);
        EXPECT_EQ(c.Datos[0], Variant(Texto(c.LineasEsperadas)));
        for (qsizetype i = 0; i < c.ValoresEsperados.size(); ++i) {
            const Variant &enviado = c.Datos[i + 1];
            const Variant &esperado = c.ValoresEsperados[i];
            // The kind is compared on its own, so the test does not depend on whether Variant
            // equality tells an integer 1 from a double 1.0.
            EXPECT_EQ(enviado.kind(), esperado.kind()) << "value " << i + 1;
            EXPECT_EQ(enviado, esperado) << "value " << i + 1 << ": " << enviado.ToString().toStdString();
        }
    }
}
