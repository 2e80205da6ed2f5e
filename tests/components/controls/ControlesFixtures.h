/*
 * Fills an employee dataset by a fixed pattern, so that tests can work out a record's values from
 * its position, and makes failed string comparisons readable.
 */
#pragma once
// An in-memory employee dataset behind a data source, for the form-control tests.

#include "data/dataset/SDataSource.h"
#include "data/dataset/TClientDataSet.h"

#include <QString>
#include <QStringList>

#include <ostream>

// GoogleTest finds this through argument-dependent lookup, so it has to stand in QString's own
// namespace, the global one.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace kferrox::test {

struct EmpleadosEnMemoria {
    TClientDataSet Ds;
    SDataSource Fuente;

    explicit EmpleadosEnMemoria(int registros = 5)
    {
        using namespace Qt::StringLiterals;
        Ds.SetName(u"SClntDtSBiEmple"_s);
        Ds.AddField(u"COD_EMPL"_s, TFieldType::ftInteger);
        Ds.AddField(u"NOM_EMPL"_s, TFieldType::ftString, 40);
        Ds.AddField(u"SEX_EMPL"_s, TFieldType::ftString, 1);
        Ds.AddField(u"FEC_INGR"_s, TFieldType::ftDateTime);
        Ds.CreateDataSet();
        const QStringList nombres{u"ANA"_s, u"LUIS"_s, u"MARTA"_s, u"JORGE"_s, u"ELENA"_s, u"PEDRO"_s};
        // Index 1 gives 101, LUIS, M and 10 February 2020; names repeat after six records, months
        // after twelve.
        for (int i = 0; i < registros; ++i)
            Ds.AppendRecord({Variant(100 + i), Variant(nombres.value(i % 6)),
                             Variant(i % 2 ? u"M"_s : u"F"_s),
                             Variant(TDateTime::EncodeDate(2020, 1 + i % 12, 10))});
        // Appending leaves the cursor at the end; tests count on starting from the first record.
        Ds.First();
        Fuente.SetDataSet(&Ds);
    }
};

} // namespace kferrox::test
