/*
 * Exports small in-memory datasets to a temporary folder and compares the files byte for byte, or
 * loads them back. The text form is one line per record, with tabs between columns and CR LF at
 * the end, and its flag decides whether audit columns are included. The XML form is checked by
 * reading it into a second dataset. The fixture's records are shared by the tests that need nulls
 * and an audit column; the one on awkward values builds its own.
 */
#include "framework/comandos/ExportarDatos.h"
#include "core/Errors.h"
#include "core/TDateTime.h"
#include "data/dataset/TClientDataSet.h"
#include "data/dataset/TField.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kferrox {
namespace {

using namespace Qt::StringLiterals;

// COD_EMPR, ACT_USUA, NOM_EMPR and a calculated field, with three records.
class ExportarDatosTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FDatos.AddField(u"COD_EMPR"_s, TFieldType::ftInteger);
        // The lower-case name shows that the audit column is recognised whatever its case.
        FDatos.AddField(u"act_usua"_s, TFieldType::ftString, 8);
        FDatos.AddField(u"NOM_EMPR"_s, TFieldType::ftString, 40);
        FDatos.AddField(u"CALCULADO"_s, TFieldType::ftString, 10, false, TFieldKind::fkCalculated);
        FDatos.CreateDataSet();
        FDatos.AppendRecord({Variant(1), Variant(u"ADMIN"_s), Variant(u"INDANDINA"_s)});
        FDatos.AppendRecord({Variant(2), Variant::Null(), Variant::Null()});
        FDatos.AppendRecord({Variant::Null(), Variant(u"MGOMEZ"_s), Variant(u"SERTEMSUR"_s)});
        // Leaves the cursor on record 2, so a test can tell a restored position from one left at
        // either end.
        FDatos.First();
        FDatos.Next();
    }
    QByteArray Leer(const QString &ruta)
    {
        QFile f(ruta);
        // The marker keeps a file that was not created apart from one that is empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    QTemporaryDir FDir;
    TClientDataSet FDatos;
};

TEST_F(ExportarDatosTest, AuditColumnsOnlyForAuditors)
{
    const QString archivo = FDir.filePath(u"datos.txt"_s);
    TExportarDatos::GuardarTexto(FDatos, false, archivo);
    // Record 2 has a null name and gives "2", a tab and the line end: a null keeps its column. The
    // calculated field appears in neither form.
    EXPECT_EQ(Leer(archivo), QByteArray("1\tINDANDINA\r\n2\t\r\n\tSERTEMSUR\r\n"));
    TExportarDatos::GuardarTexto(FDatos, true, archivo);
    EXPECT_EQ(Leer(archivo), QByteArray("1\tADMIN\tINDANDINA\r\n2\t\t\r\n\tMGOMEZ\tSERTEMSUR\r\n"));
    EXPECT_EQ(FDatos.RecNo(), 2) << "the dataset is back on its record";
    EXPECT_FALSE(FDatos.ControlsDisabled());
}

// Dates, numbers, accents and a memo: one line per record whatever the values hold.
TEST(ExportarDatos, EveryRecordStaysOneLineWithItsColumns)
{
    TClientDataSet datos;
    datos.AddField(u"COD_EMPL"_s, TFieldType::ftString, 12);
    datos.AddField(u"FEC_INGR"_s, TFieldType::ftDate);
    datos.AddField(u"SAL_BASI"_s, TFieldType::ftFloat);
    datos.AddField(u"OBS_EMPL"_s, TFieldType::ftMemo);
    datos.CreateDataSet();
    // A CR LF pair or a tab in the memo becomes one blank, so the value cannot break the line or
    // add a column. In the next record the final CR also becomes a blank, which is why the
    // expected text ends with one.
    datos.AppendRecord({Variant(u"71234567"_s), Variant(TDateTime::EncodeDate(2024, 2, 29)),
                        Variant(2500000.5), Variant(u"Traslado a Medellín\r\nvía\tnómina"_s)});
    datos.AppendRecord(
        {Variant(u"1020304050"_s), Variant::Null(), Variant(0.0), Variant(u"línea\nsuelta\r"_s)});
    QTemporaryDir dir;
    const QString archivo = dir.filePath(u"empleados.txt"_s);
    TExportarDatos::GuardarTexto(datos, false, archivo);
    QFile f(archivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString texto = QString::fromUtf8(f.readAll());
    // The amount is written in full with a decimal point, not with an exponent, and 0.0 becomes
    // "0".
    EXPECT_EQ(texto,
              u"71234567\t%1\t2500000.5\tTraslado a Medellín vía nómina\r\n"
              u"1020304050\t\t0\tlínea suelta \r\n"_s.arg(DateToStr(TDateTime::EncodeDate(2024, 2, 29))));
}

TEST_F(ExportarDatosTest, EmptyDatasetWritesAnEmptyFile)
{
    // The fields remain but the records go. The file must still be created, with no heading line
    // in it.
    FDatos.EmptyDataSet();
    const QString archivo = FDir.filePath(u"vacio.txt"_s);
    TExportarDatos::GuardarTexto(FDatos, false, archivo);
    EXPECT_EQ(Leer(archivo), QByteArray());
}

TEST_F(ExportarDatosTest, AFolderThatCannotBeWrittenIsNamedAndLeftClean)
{
    // The parent folders do not exist, so opening must fail. The error has to carry the full path,
    // and no file may be left behind.
    const QString archivo = FDir.filePath(u"no/existe/datos.txt"_s);
    try {
        TExportarDatos::GuardarTexto(FDatos, false, archivo);
        FAIL() << "writing into a missing folder succeeded";
    } catch (const EInOutError &e) {
        EXPECT_TRUE(e.Message().contains(archivo)) << e.Message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(archivo));
}

TEST_F(ExportarDatosTest, XmlPacketCarriesEveryFieldAndRow)
{
    const QString archivo = FDir.filePath(u"datos.xml"_s);
    TExportarDatos::GuardarXML(FDatos, archivo);
    TClientDataSet leido;
    leido.LoadFromFile(archivo);
    EXPECT_EQ(leido.RecordCount(), 3);
    // The packet has no auditor flag, so the audit column is present, and it is found by its
    // upper-case name.
    ASSERT_NE(leido.FindField(u"ACT_USUA"_s), nullptr);
    leido.Last();
    EXPECT_EQ(leido.FieldByName(u"ACT_USUA"_s).AsString(), u"MGOMEZ"_s);
}

} // namespace
} // namespace kferrox
