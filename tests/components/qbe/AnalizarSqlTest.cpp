#include "components/qbe/QbeAnalisis.h"
#include "data/dataset/TClientDataSet.h"
#include "tests/components/qbe/QbePrint.h"

#include <gtest/gtest.h>

namespace kferrox {
namespace {

using namespace Qt::StringLiterals;

// One text and what its analysis must hold. Tabla is the alias when the main table has one,
// otherwise the table name, in the case in which the text has it.
struct CasoAnalisis {
    const char16_t *Sql;
    const char16_t *Tabla;
    bool Join;
    bool Alias;
    bool BiEmple;
    bool NmContr;
    QStringList Campos;
};

TEST(AnalizarSql, ReadsMainTableAliasJoinAndSelectWords)
{
    // Line breaks, repeated blanks and lower case make no difference: the third text still gives
    // the alias d. The table flags look at table names and not at aliases, so BI_EMPLE E sets
    // BiEmple although Tabla is E. A select word with a label is kept as the label, so E.NOM_EMPL
    // NOMBRE becomes NOMBRE, and a plain * gives no words.
    const CasoAnalisis casos[] = {
        {u"SELECT * FROM BI_EMPDO", u"BI_EMPDO", false, false, false, false, {}},
        {u"SELECT * FROM BI_EMPDO D", u"D", false, true, false, false, {}},
        {u"select *\r\nfrom   bi_empdo   d\r\nwhere d.cod_empl > 0", u"d", false, true, false, false, {}},
        {u"SELECT * FROM BI_EMPLE WHERE COD_EMPR = 1", u"BI_EMPLE", false, false, true, false, {}},
        {u"SELECT E.COD_EMPL, E.NOM_EMPL NOMBRE, C.IND_ACTI FROM BI_EMPLE E, NM_CONTR C WHERE E.COD_EMPL = "
         u"C.COD_EMPL",
         u"E",
         true,
         true,
         true,
         true,
         {u"E.COD_EMPL"_s, u"NOMBRE"_s, u"C.IND_ACTI"_s}},
        {u"SELECT DISTINCT E.COD_EMPL,E.APE_EMPL FROM BI_EMPLE E,BI_EMPDO D",
         u"E",
         true,
         true,
         true,
         false,
         {u"E.COD_EMPL"_s, u"E.APE_EMPL"_s}},
        // The WHERE part is not read: a comma there is no join.
        {u"SELECT * FROM NM_CONTR WHERE IND_ACTI IN ('A','I')", u"NM_CONTR", false, false, false, true, {}},
    };
    for (const CasoAnalisis &caso : casos) {
        SCOPED_TRACE(QString::fromUtf16(caso.Sql).toStdString());
        // A new object for each text, because the join flag of an earlier text would otherwise
        // stay set.
        TAnalisisSQL a;
        AnalizarSQL(QString::fromUtf16(caso.Sql), a);
        EXPECT_EQ(a.GStTabEmpr, QString::fromUtf16(caso.Tabla));
        EXPECT_EQ(a.FExJoin, caso.Join);
        EXPECT_EQ(a.FExAlias, caso.Alias);
        EXPECT_EQ(a.FBoBiEmple, caso.BiEmple);
        EXPECT_EQ(a.FBoNmContr, caso.NmContr);
        EXPECT_EQ(a.FCampos, caso.Campos);
    }
}

// The second text has one table, yet FExJoin is still true from the first, while GStTabEmpr is
// replaced by T1. Whoever reuses one analysis for several texts carries the join along.
TEST(AnalizarSql, NeverClearsTheJoinFlagItself)
{
    TAnalisisSQL a;
    AnalizarSQL(u"SELECT A.X FROM T1 A, T2 B"_s, a);
    AnalizarSQL(u"SELECT * FROM T1"_s, a);
    EXPECT_TRUE(a.FExJoin);
    EXPECT_EQ(a.GStTabEmpr, u"T1"_s);
}

TEST(TipoCampo, LettersByFieldType)
{
    EXPECT_EQ(TipoCampo(TFieldType::ftString), u"S"_s);
    EXPECT_EQ(TipoCampo(TFieldType::ftFixedChar), u"S"_s);
    EXPECT_EQ(TipoCampo(TFieldType::ftDate), u"D"_s);
    EXPECT_EQ(TipoCampo(TFieldType::ftDateTime), u"D"_s);
    EXPECT_EQ(TipoCampo(TFieldType::ftMemo), u"M"_s);
    EXPECT_EQ(TipoCampo(TFieldType::ftWideString), u"I"_s);
    EXPECT_EQ(TipoCampo(TFieldType::ftTime), u"I"_s);
    EXPECT_EQ(TipoCampo(TFieldType::ftFloat), u"I"_s);
}

// A dataset in which nearly every field has a different reason to be kept or dropped, with the
// lists that ArmarCampos changes from call to call.
class ArmarCamposTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order counts: the result follows it, and in a join the position of a field picks its
        // select word.
        FDs.AddField(u"COD_EMPR"_s, TFieldType::ftSmallint);
        FDs.AddField(u"COD_EMPL"_s, TFieldType::ftFloat).SetDisplayLabel(u"Empleado"_s);
        FDs.AddField(u"NOM_EMPL"_s, TFieldType::ftString, 40);
        FDs.AddField(u"FEC_INGR"_s, TFieldType::ftDateTime);
        FDs.AddField(u"OBS_EMPL"_s, TFieldType::ftMemo);
        FDs.AddField(u"FOT_EMPL"_s, TFieldType::ftBlob);
        FDs.AddField(u"ADJ_GUID"_s, TFieldType::ftString, 36);
        FDs.AddField(u"OCULTO"_s, TFieldType::ftInteger).SetVisible(false);
        FDs.AddField(u"CALCULO"_s, TFieldType::ftInteger, 0, false, TFieldKind::fkCalculated);
        FDs.AddField(u"ACT_USUA"_s, TFieldType::ftFixedChar, 8);
        FDs.CreateDataSet();
    }
    // Keeps the list order, so one comparison checks both which fields are offered and in what
    // sequence.
    QStringList Nombres() const
    {
        QStringList n;
        for (const TArCampos &c : FCampos)
            n.append(c.lStNombCampo);
        return n;
    }
    TClientDataSet FDs;
    TAnalisisSQL FAnalisis;
    QStringList FExcluir;
    QList<TArCampos> FCampos;
};

TEST_F(ArmarCamposTest, OffersOnlyTheFieldsAUserMayQuery)
{
    AnalizarSQL(u"SELECT * FROM BI_EMPLE"_s, FAnalisis);
    // Of the ten fields four remain. The company code, the blob, the GUID, the hidden field, the
    // calculated one and the audit column are dropped.
    ArmarCampos(&FDs, FAnalisis, false, false, FExcluir, FCampos);
    EXPECT_EQ(Nombres(), (QStringList{u"COD_EMPL"_s, u"NOM_EMPL"_s, u"FEC_INGR"_s, u"OBS_EMPL"_s}));
    EXPECT_EQ(FCampos.at(0).lStDescCampo, u"Empleado"_s);
    EXPECT_EQ(FCampos.at(0).lStTipoCampo, u"I"_s);
    EXPECT_EQ(FCampos.at(2).lStTipoCampo, u"D"_s);
    EXPECT_EQ(FCampos.at(3).lStTipoCampo, u"M"_s);
    // The dataset has no CAS_CONT, so the call itself puts that name into the caller's exclusion
    // list.
    EXPECT_TRUE(FExcluir.contains(u"CAS_CONT"_s));

    // Refrescar offers COD_EMPR, the auditor the audit columns, the exclusion list hides.
    FExcluir = QStringList{u"nom_empl"_s};
    ArmarCampos(&FDs, FAnalisis, true, true, FExcluir, FCampos);
    EXPECT_EQ(Nombres(),
              (QStringList{u"COD_EMPR"_s, u"COD_EMPL"_s, u"FEC_INGR"_s, u"OBS_EMPL"_s, u"ACT_USUA"_s}));
}

TEST_F(ArmarCamposTest, QualifiesByAliasOrSelectWordAndRemembersExpressions)
{
    AnalizarSQL(u"SELECT * FROM BI_EMPLE E"_s, FAnalisis);
    ArmarCampos(&FDs, FAnalisis, false, false, FExcluir, FCampos);
    EXPECT_EQ(FCampos.at(0).lStNombCampo, u"E.COD_EMPL"_s);
    // The typed text lives in the list itself. The next call finds it by name and trims it, so "
    // > 5 " comes back as "> 5".
    FCampos[0].lStValoCampo = u"  > 5 "_s;
    FCampos[1].lStValoCampo = u"juan"_s;
    ArmarCampos(&FDs, FAnalisis, false, false, FExcluir, FCampos);
    EXPECT_EQ(FCampos.at(0).lStValoCampo, u"> 5"_s);
    EXPECT_EQ(FCampos.at(1).lStValoCampo, u"juan"_s);

    // In a join the i-th field takes the i-th select word.
    TAnalisisSQL join;
    // Ten words for ten fields, counting the fields that are not offered. COD_EMPR uses up the
    // first word and is then dropped, so entry 0 is the second field with E.COD_EMPL, and entry 1
    // the third with NOMBRE.
    AnalizarSQL(u"SELECT E.COD_EMPR, E.COD_EMPL, E.NOM_EMPL NOMBRE, X.F, X.O, X.B, X.G, X.H, X.C, X.A "
                u"FROM BI_EMPLE E, NM_CONTR X"_s,
                join);
    ArmarCampos(&FDs, join, false, false, FExcluir, FCampos);
    EXPECT_EQ(FCampos.at(0).lStNombCampo, u"E.COD_EMPL"_s);
    EXPECT_EQ(FCampos.at(1).lStNombCampo, u"NOMBRE"_s);
    // Still remembered, because the name E.COD_EMPL is the same as in the list before the join.
    EXPECT_EQ(FCampos.at(0).lStValoCampo, u"> 5"_s);
}

TEST(ArmarCampos, QualifiedNamesAreRememberedByTheirWholeName)
{
    // Two long names that share their first eight letters keep an expression each.
    TClientDataSet ds;
    ds.AddField(u"NOM_COMPLETO"_s, TFieldType::ftString, 80);
    ds.AddField(u"NOM_COMPANIA"_s, TFieldType::ftString, 80);
    ds.AddField(u"NOM_CORT"_s, TFieldType::ftString, 8);
    ds.CreateDataSet();
    TAnalisisSQL a;
    AnalizarSQL(u"SELECT * FROM BI_EMPLE E"_s, a);
    QStringList excluir;
    QList<TArCampos> campos;
    ArmarCampos(&ds, a, false, false, excluir, campos);
    ASSERT_EQ(campos.at(0).lStNombCampo, u"E.NOM_COMPLETO"_s);
    campos[0].lStValoCampo = u"ana"_s;
    campos[1].lStValoCampo = u"Zelnor"_s;
    campos[2].lStValoCampo = u"eva"_s;
    ArmarCampos(&ds, a, false, false, excluir, campos);
    EXPECT_EQ(campos.at(0).lStValoCampo, u"ana"_s);
    EXPECT_EQ(campos.at(1).lStValoCampo, u"Zelnor"_s);
    EXPECT_EQ(campos.at(2).lStValoCampo, u"eva"_s);
}

TEST(ArmarCampos, AVisibleCasContIsOfferedEvenWhenExcluded)
{
    TClientDataSet ds;
    ds.AddField(u"CAS_CONT"_s, TFieldType::ftInteger);
    ds.CreateDataSet();
    TAnalisisSQL a;
    AnalizarSQL(u"SELECT * FROM GN_NOTAS"_s, a);
    QStringList excluir{u"cas_cont"_s};
    QList<TArCampos> campos;
    ArmarCampos(&ds, a, false, false, excluir, campos);
    ASSERT_EQ(campos.size(), 1);
    // Being visible wins over being excluded, and the name is taken out of the list although it
    // was written in lower case.
    EXPECT_TRUE(excluir.isEmpty());
    ds.Fields(0).SetVisible(false);
    ArmarCampos(&ds, a, false, false, excluir, campos);
    // The second call shows that the hidden field's name is added once and not again on every
    // call.
    ArmarCampos(&ds, a, false, false, excluir, campos);
    EXPECT_EQ(excluir, QStringList{u"CAS_CONT"_s});
    EXPECT_TRUE(campos.isEmpty());
}

} // namespace
} // namespace kferrox
