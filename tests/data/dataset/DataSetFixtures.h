/*
 * Fills an empty dataset with six country rows, so a test needs no provider. Fields are declared
 * first, CreateDataSet makes the dataset ready for rows, and the rows are then appended. The
 * caller gets it positioned on the first row with no changes pending.
 */
#pragma once
// Small in-memory datasets the dataset tests share.

#include "data/dataset/TClientDataSet.h"

namespace kferrox::test {

// gn_paise as the political-division lookups read it: code, name, abbreviation, indicator.
inline void MakeCountries(TClientDataSet &ds)
{
    ds.SetName(QStringLiteral("QryPais"));
    ds.AddField(QStringLiteral("cod_pais"), TFieldType::ftSmallint, 0, true);
    ds.AddField(QStringLiteral("nom_pais"), TFieldType::ftString, 40);
    ds.AddField(QStringLiteral("abr_pais"), TFieldType::ftString, 8);
    ds.AddField(QStringLiteral("ind_pais"), TFieldType::ftInteger);
    ds.AddField(QStringLiteral("fec_alta"), TFieldType::ftDateTime);
    ds.CreateDataSet();
    // A Date of 0 stands for null. The fractions are times of day, so 45001.5 is noon. The rows
    // are not in code order.
    const struct {
        int Code;
        const char16_t *Name;
        const char16_t *Abbr;
        Variant Ind;
        double Date;
    } rows[] = {
        {0, u"Sin país", u"", Variant::Null(), 0},
        {57, u"Colombia", u"CO", Variant(1), 45000.0},
        {58, u"Venezuela", u"VE", Variant(0), 45001.5},
        {51, u"Perú", u"PE", Variant(1), 45002.25},
        {593, u"Ecuador", u"EC", Variant::Null(), 45003.0},
        {1, u"Estados Unidos", u"US", Variant(2), 44000.0},
    };
    for (const auto &r : rows)
        ds.AppendRecord({Variant(r.Code), Variant(QString::fromUtf16(r.Name)),
                         Variant(QString::fromUtf16(r.Abbr)), r.Ind,
                         r.Date == 0 ? Variant::Null() : Variant(TDateTime(r.Date))});
    // Appended rows count as pending inserts until this merge makes them original data.
    ds.MergeChangeLog();
    ds.First();
}

} // namespace kferrox::test
