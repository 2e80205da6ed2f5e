#include "importer/TransferenciaAnexos.h"

#include "docstore/MTOMDBStoreNativeObject.h"
#include "importer/DFerrox.h"
#include "importer/TextosTransferencia.h"
#include "tests/importer/FerroxServidores.h"
#include "tests/support/FaultProxy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;
using namespace kferrox::TextosTransferencia;

namespace {

// Matches the fixed clock given to the transfer, so whole log lines can be compared.
const QString kPrefijo = u"[05/03/2024 14:07:09]:"_s;

QStringList Lineas(std::initializer_list<QString> textos)
{
    QStringList lineas;
    for (const QString &texto : textos)
        lineas.append(kPrefijo + texto);
    return lineas;
}

// The five lines a bulk entry logs when the store answers its upload. A refusal changes the last
// line alone, which is why the result is a parameter.
QStringList Carga(const QString &archivo, const QString &resultado = u"Transferencia OK.."_s)
{
    return Lineas({u"Procesando.."_s + archivo, u"Verificando Registro Base.."_s, u"Extrayendo.."_s,
                   u"Transfiriendo.."_s, resultado});
}

// Builds the hand-over array for company 1 with the GUID at index 5 empty, so a GUID that turns up
// later comes from the row or the store and not from the entry.
Variant Entrega(const QString &tabla, double empleado, int tipo, const QString &archivo)
{
    return Variant::Array({tabla, 1, empleado, u"PRUEBAS"_s, u"Programa de pruebas"_s, u""_s, tipo, archivo,
                           u"COD_EMPL"_s, Variant()});
}

// The log with the cause a problem line carries after `problema` cut off, and the causes cut.
QStringList SinCausas(const QStringList &log, const QString &problema, QStringList &causas)
{
    QStringList lineas;
    for (const QString &linea : log) {
        const bool conCausa = linea.startsWith(kPrefijo + problema);
        if (conCausa)
            causas.append(linea.mid(kPrefijo.size() + problema.size()));
        lineas.append(conCausa ? kPrefijo + problema : linea);
    }
    return lineas;
}

// A file that cannot be opened gives an empty array, so callers pass files the test has just
// created.
QByteArray Bytes(const QString &archivo)
{
    QFile file(archivo);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TransferenciaTest : public FerroxServidoresTest {
protected:
    // Every run goes to a store that requires the application server's tickets.
    static void SetUpTestSuite()
    {
        FServidores = new FerroxServidores;
        FError = FServidores->Iniciar(true);
    }
    void SetUp() override
    {
        FerroxServidoresTest::SetUp();
        if (HasFatalFailure())
            return;
        FSesion.Dtm->Reloj = [this] {
            ++FEscrituras;
            return Ahora();
        };
        FTransferencia = std::make_unique<TTransferenciaAnexos>(*FSesion.Dtm);
        FTransferencia->Reloj = [] { return Ahora(); };
        FTransferencia->SetURL(FServidores->UrlDocStore());
        FTransferencia->SetEmpresa(1);
        FTransferencia->SetUsuario(u"MGOMEZ"_s);
        FTransferencia->SetEsMasivo(true);
    }

    FerroxServidores &S() { return *FServidores; }
    TDtmFerrox &Dtm() { return *FSesion.Dtm; }
    TTransferenciaAnexos &T() { return *FTransferencia; }

    // Without an argument the GUID is bound as NULL, which gives a contract row that exists but
    // has no attachment yet.
    double EmpleadoConContrato(const QVariant &guid = {})
    {
        const double id = S().NuevoEmpleado(1);
        S().Ejecutar(
            u"INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NUM_CONT, IND_ACTI, ADJ_GUID, ACT_USUA, ACT_HORA, "
            u"ACT_ESTA) VALUES (1, ?, 5, 'A', ?, 'ADMIN', '2024-01-15 08:00:00.000', 'A')"_s,
            {id, guid});
        return id;
    }
    void Documento(double empleado, int tipo, const QString &guid)
    {
        // An empty guid is bound as NULL, not as empty text, so the row counts as one without an
        // attachment. Document type 0 stands for the employee's base row.
        S().Ejecutar(
            u"INSERT INTO BI_EMPDO (COD_EMPR, COD_EMPL, COD_DOCU, NUM_DOCU, ACT_USUA, ACT_HORA, ACT_ESTA, "
            u"EST_DOCU, ADJ_GUID) VALUES (1, ?, ?, '0', 'ADMIN', '2024-01-15 08:00:00.000', 'A', 'V', ?)"_s,
            {empleado, tipo, guid.isEmpty() ? QVariant() : QVariant(guid)});
    }
    // An invalid result means that no such row exists.
    QVariant GuidDocumento(double empleado, int tipo)
    {
        return S().Valor(
            u"SELECT ADJ_GUID FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_EMPL = ? AND COD_DOCU = ?"_s,
            {empleado, tipo});
    }
    QVariant GuidContrato(double empleado)
    {
        return S().Valor(u"SELECT ADJ_GUID FROM NM_CONTR WHERE COD_EMPR = 1 AND COD_EMPL = ?"_s, {empleado});
    }

    // The store's outcome code for the attachment's list: 0 when it holds it, 1 when not.
    int Listado(const QString &guid)
    {
        TMTOMDBStoreNativeObject cliente;
        cliente.SetURL(S().UrlDocStore());
        cliente.SetTICKET(S().Tiquete(1));
        cliente.KEY()->SetEMPRESA(1);
        cliente.KEY()->SetGUID(guid);
        cliente.ViewListOfAttachments();
        return cliente.SALIDA()->CODIGO_SALIDA();
    }

    std::unique_ptr<TTransferenciaAnexos> FTransferencia;
    int FEscrituras = 0;
};

} // namespace

TEST_F(TransferenciaTest, BulkEmployeeDocumentsAreStoredAndRecorded)
{
    // No row at all: the entry goes on and the upload is followed by the insert.
    const double nuevo = S().NuevoEmpleado(1);
    // Format 'f' with precision 0 writes the employee number in full. The default format would
    // turn 1020304050 into 1.0203e+09.
    const QString contrato = S().CrearArchivo(u"%1_3_contrato.pdf"_s.arg(nuevo, 0, 'f', 0), 3000);
    // A document already recorded: the file joins the stored attachment, no row is added.
    const double conDocumento = S().NuevoEmpleado(1);
    // The base row has no GUID and the type 2 row has one, so the upload can join the right
    // attachment only by taking the GUID from the document's own row.
    Documento(conDocumento, 0, QString());
    Documento(conDocumento, 2, u"0b9e1d4c-5a7f-4e2b-8c3d-6f1a2b3c4d5e"_s);
    const QString hoja = S().CrearArchivo(u"%1_2_hoja.pdf"_s.arg(conDocumento, 0, 'f', 0), 1500);

    T().AdicionarAdjunto(Entrega(u"BI_EMPDO"_s, nuevo, 3, contrato));
    T().AdicionarAdjunto(Entrega(u"BI_EMPDO"_s, conDocumento, 2, hoja));
    QStringList anunciadas;
    // Connected before the run, so the signal has to announce the same lines, in the same order,
    // as Log() holds afterwards.
    QObject::connect(&T(), &TTransferenciaAnexos::LineaAgregada,
                     [&](const QString &l) { anunciadas.append(l); });
    T().Transferir();

    EXPECT_EQ(T().Log(), Carga(contrato) + Carga(hoja));
    EXPECT_EQ(anunciadas, T().Log());

    const QString guid = GuidDocumento(nuevo, 3).toString();
    ASSERT_EQ(guid.size(), 36) << guid.toStdString();
    // The new GUID goes into the row; the entry in the list keeps its empty one.
    EXPECT_EQ(T().Anexo(0).AdjGuid, u"");
    EXPECT_EQ(S().ArchivosGuardados(1, guid), QList<QByteArray>{Bytes(contrato)});
    // Joins five columns into one value: MGOMEZ, 0, V, N and N. A NULL in one of them would make
    // the whole result NULL and fail the comparison.
    EXPECT_EQ(
        S().Valor(u"SELECT TRIM(ACT_USUA) || NUM_DOCU || EST_DOCU || DAT_VERI || IND_VERM FROM BI_EMPDO "
                  u"WHERE COD_EMPR = 1 AND COD_EMPL = ? AND COD_DOCU = 3"_s,
                  {nuevo}),
        u"MGOMEZ0VNN"_s);
    EXPECT_FALSE(GuidDocumento(nuevo, 0).isValid()); // the bulk run adds no base row

    // The second entry ran last, so the identifier is the GUID its row already had.
    EXPECT_EQ(Dtm().Identificador(), u"0b9e1d4c-5a7f-4e2b-8c3d-6f1a2b3c4d5e");
    EXPECT_EQ(S().ArchivosGuardados(1, u"0b9e1d4c-5a7f-4e2b-8c3d-6f1a2b3c4d5e"_s),
              QList<QByteArray>{Bytes(hoja)});
    // Two rows, the base row and type 2, as before the run.
    EXPECT_EQ(
        S().Valor(u"SELECT COUNT(*) FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_EMPL = ?"_s, {conDocumento}), 2);
    // 3000 bytes of the first file plus 1500 of the second.
    EXPECT_EQ(T().Tiempos().BytesCargados, 4500);
}

TEST_F(TransferenciaTest, BulkOtherTableNeedsTheRowAndAKnownDocumentType)
{
    const double sinContrato = S().NuevoEmpleado(1);
    const double conContrato = EmpleadoConContrato();
    const QString a = S().CrearArchivo(u"sin_contrato.pdf"_s, 100);
    const QString b = S().CrearArchivo(u"contrato.pdf"_s, 200);
    T().AdicionarAdjunto(Entrega(u"NM_CONTR"_s, sinContrato, 3, a));
    // Differs from the entry before in the type alone: 99 is unknown, which adds a fourth line to
    // its log.
    T().AdicionarAdjunto(Entrega(u"NM_CONTR"_s, sinContrato, 99, a));
    // A table name that is not a plain identifier is refused before anything is sent.
    T().AdicionarAdjunto(Entrega(u"NM_CONTR WHERE 1=1 --"_s, conContrato, 3, b));
    T().AdicionarAdjunto(Entrega(u"NM_CONTR"_s, conContrato, 3, b));
    T().TransferirMasivo();

    const QStringList log = T().Log();
    // The entries log 3, 4, 4 and 5 lines, so they start at indexes 0, 3, 7 and 11.
    ASSERT_EQ(log.size(), 3 + 4 + 4 + 5) << log.join(u'\n').toStdString();
    EXPECT_EQ(log.mid(0, 3), Lineas({u"Procesando.."_s + a, u"Verificando Registro Base.."_s,
                                     u"No existe Registro Base...."_s}));
    EXPECT_EQ(log.mid(3, 4), Lineas({u"Procesando.."_s + a, u"Verificando Registro Base.."_s,
                                     u"No existe Registro Base...."_s, u"Tipo de Documento invalido.."_s}));
    // Index 9 is the third line of the third entry. Just its start is compared, as the rest
    // carries the text of the error.
    EXPECT_TRUE(log[9].startsWith(kPrefijo + u"Problemas verificando Registro Base..El nombre de tabla "_s))
        << log[9].toStdString();
    EXPECT_EQ(log[10], kPrefijo + u"No existe Registro Base...."_s);
    EXPECT_EQ(log.mid(11), Carga(b));

    // Only the last entry was sent, and its GUID went into its own row.
    EXPECT_EQ(T().Tiempos().BytesCargados, 200);
    const QString guid = GuidContrato(conContrato).toString();
    EXPECT_EQ(guid, Dtm().Identificador());
    EXPECT_EQ(S().ArchivosGuardados(1, guid), QList<QByteArray>{Bytes(b)});
    EXPECT_EQ(T().Fallidos(), 3) << "three entries never reached the store";
}

TEST_F(TransferenciaTest, IndividualChecksTheRecordOnceAndRecordsTheGuidAfterTheLastFile)
{
    const double empleado = EmpleadoConContrato();
    QStringList archivos;
    // The sizes are 500, 1000 and 1500, so a file that is missing or out of order shows in the
    // comparison of contents.
    for (int i = 1; i <= 3; ++i)
        archivos.append(S().CrearArchivo(u"contrato_%1.pdf"_s.arg(i), 500 * i));
    T().SetEsMasivo(false);
    for (const QString &archivo : archivos)
        T().AdicionarAdjunto(Entrega(u"NM_CONTR"_s, empleado, 3, archivo));
    T().Transferir();

    // The check is logged once, ahead of the files, and each file then adds four lines: 1 + 3 * 4
    // = 13.
    QStringList esperadas = Lineas({u"Verificando Registro Base.."_s});
    for (const QString &archivo : archivos)
        esperadas += Lineas(
            {u"Procesando.."_s + archivo, u"Extrayendo.."_s, u"Transfiriendo.."_s, u"Transferencia OK.."_s});
    EXPECT_EQ(T().Log(), esperadas);
    // The first upload opened the attachment, the others joined it; one write recorded it.
    const QString guid = GuidContrato(empleado).toString();
    // The parentheses around the list keep the macro from taking its commas as argument
    // separators.
    EXPECT_EQ(S().ArchivosGuardados(1, guid),
              (QList<QByteArray>{Bytes(archivos[0]), Bytes(archivos[1]), Bytes(archivos[2])}));
    // Three uploads but one write: the GUID is recorded after the last file, not after each of
    // them.
    EXPECT_EQ(FEscrituras, 1);
    EXPECT_EQ(T().Fallidos(), 0);
}

TEST_F(TransferenciaTest, IndividualCreatesTheMissingBaseRowOfEmployeeDocuments)
{
    const double empleado = S().NuevoEmpleado(1);
    const QString cedula = S().CrearArchivo(u"cedula.jpg"_s, 700);
    const QString hoja = S().CrearArchivo(u"hoja.pdf"_s, 800);
    T().SetEsMasivo(false);
    T().AdicionarAdjunto(Entrega(u"BI_EMPDO"_s, empleado, 1, cedula));
    T().AdicionarAdjunto(Entrega(u"BI_EMPDO"_s, empleado, 2, hoja));
    T().Transferir();

    // One line for the check and four for each of the two files.
    EXPECT_EQ(T().Log().size(), 9);
    EXPECT_TRUE(GuidDocumento(empleado, 0).isNull()); // the base row, without a GUID
    EXPECT_EQ(S().ArchivosGuardados(1, GuidDocumento(empleado, 1).toString()),
              QList<QByteArray>{Bytes(cedula)});
    EXPECT_EQ(S().ArchivosGuardados(1, GuidDocumento(empleado, 2).toString()),
              QList<QByteArray>{Bytes(hoja)});
    // One write for the base row and one for each of the two document rows, which hold their own
    // GUIDs.
    EXPECT_EQ(FEscrituras, 3);

    // Another table without the row: the check and nothing else.
    TTransferenciaAnexos otra(Dtm());
    otra.Reloj = [] { return Ahora(); };
    otra.SetURL(S().UrlDocStore());
    otra.AdicionarAdjunto(Entrega(u"NM_CONTR"_s, empleado, 3, hoja));
    // Called by name, so the choice made with SetEsMasivo does not matter here.
    otra.TransferirIndividual();
    EXPECT_EQ(otra.Log(), Lineas({u"Verificando Registro Base.."_s}));
    EXPECT_EQ(otra.Tiempos().BytesCargados, 0);
    // Failures are counted by the object that ran, so the one in the second object leaves this
    // count at zero.
    EXPECT_EQ(T().Fallidos(), 0);
    EXPECT_EQ(otra.Fallidos(), 1) << "without its record the entry cannot be stored";
}

TEST_F(TransferenciaTest, RefusalsAndUnreadableFilesAreLoggedAndTheRunGoesOn)
{
    const double empleado = S().NuevoEmpleado(1);
    Documento(empleado, 0, u"5d1c0b7a-2e4f-4a6b-9c8d-7e6f5a4b3c2d"_s);
    const QString grande = S().CrearArchivo(u"grande.pdf"_s, FerroxServidores::MaxSizeBytes + 1);
    const QString perdido = S().Carpeta() + u"/no_existe.pdf"_s;
    const QString bueno = S().CrearArchivo(u"bueno.pdf"_s, 64);
    T().AdicionarAdjunto(Entrega(u"BI_EMPDO"_s, empleado, 4, grande));
    T().AdicionarAdjunto(Entrega(u"BI_EMPDO"_s, empleado, 5, perdido));
    T().AdicionarAdjunto(Entrega(u"BI_EMPDO"_s, empleado, 6, bueno));
    T().Transferir();

    // What the store answers for that file, asked directly.
    TMTOMDBStoreNativeObject cliente;
    cliente.SetURL(S().UrlDocStore());
    cliente.SetTICKET(S().Tiquete(1));
    cliente.DATA()->SetEMPRESA(1);
    cliente.DATA()->SetTABLA(u"BI_EMPDO"_s);
    cliente.DATA()->SetPROGRAMA(u"PRUEBAS"_s);
    cliente.DATA()->SetARCHIVO(u"grande.pdf"_s);
    cliente.DATA()->SetTIPO(4);
    cliente.LoadFileOnNativeStorage(Bytes(grande));
    ASSERT_NE(cliente.SALIDA()->CODIGO_SALIDA(), 0);
    const QString rechazo = cliente.SALIDA()->DESCRIPCION_SALIDA();

    QFile falta(perdido);
    falta.open(QIODevice::ReadOnly);
    const QStringList esperadas =
        Carga(grande, u"Problemas Transferencia.."_s + rechazo) +
        Lineas({u"Procesando.."_s + perdido, u"Verificando Registro Base.."_s, u"Extrayendo.."_s,
                u"Problemas transfiriendo anexo.."_s + falta.errorString()}) +
        Carga(bueno);
    EXPECT_EQ(T().Log(), esperadas);
    EXPECT_FALSE(GuidDocumento(empleado, 4).isValid());
    EXPECT_FALSE(GuidDocumento(empleado, 5).isValid());
    EXPECT_EQ(GuidDocumento(empleado, 6).toString().size(), 36);
    EXPECT_EQ(T().Fallidos(), 2);
    // The failed entries are named with what the log said about each, for the end of the run.
    ASSERT_EQ(T().Problemas().size(), 2);
    EXPECT_EQ(T().Problemas()[0].Archivo, grande);
    EXPECT_EQ(T().Problemas()[0].Motivo, u"Problemas Transferencia.."_s + rechazo);
    EXPECT_EQ(T().Problemas()[1].Archivo, perdido);
    EXPECT_EQ(T().Problemas()[1].Motivo, u"Problemas transfiriendo anexo.."_s + falta.errorString());
    EXPECT_EQ(T().Problemas()[1].Estado, u"fallido");
    EXPECT_EQ(T().Problemas()[1].Tipo, 5);
}

TEST_F(TransferenciaTest, TheRefusedUploadLeavesTheIdentifierAsItWas)
{
    const double empleado = S().NuevoEmpleado(1);
    Documento(empleado, 0, u"5d1c0b7a-2e4f-4a6b-9c8d-7e6f5a4b3c2d"_s);
    T().AdicionarAdjunto(Entrega(u"BI_EMPDO"_s, empleado, 4,
                                 S().CrearArchivo(u"enorme.pdf"_s, FerroxServidores::MaxSizeBytes * 2)));
    T().Transferir();
    EXPECT_TRUE(T().Log().constLast().startsWith(kPrefijo + u"Problemas Transferencia.."_s));
    // The identifier still holds the GUID of the base row; a refused upload must not put another
    // value in its place.
    EXPECT_EQ(Dtm().Identificador(), u"5d1c0b7a-2e4f-4a6b-9c8d-7e6f5a4b3c2d");
}

TEST_F(TransferenciaTest, NoStoredFileLosesItsLinkUnnoticed)
{
    // SQL does not tell "bi_empdo" from "BI_EMPDO": the entry is an employee document.
    const double empleado = S().NuevoEmpleado(1);
    const QString hoja = S().CrearArchivo(u"minusculas.pdf"_s, 300);
    T().AdicionarAdjunto(Entrega(u"bi_empdo"_s, empleado, 2, hoja));
    // A row that can be read but not written: the company's tree definitions no longer name its
    // table, so the server refuses the stored file's GUID.
    const double conContrato = EmpleadoConContrato();
    S().Ejecutar(
        u"UPDATE GN_PAFEX SET DAT_FEXD = REPLACE(DAT_FEXD, 'NM_CONTR', 'NM_RETIR') WHERE COD_EMPR = 1"_s);
    const QString contrato = S().CrearArchivo(u"vista.pdf"_s, 300);
    T().AdicionarAdjunto(Entrega(u"NM_CONTR"_s, conContrato, 3, contrato));
    T().Transferir();

    // The file went to a new attachment that nothing holds, so it leaves the store again; the
    // log says why the record refused it.
    QStringList causas;
    EXPECT_EQ(SinCausas(T().Log(), u"Problemas registrando GUID en NM_CONTR.."_s, causas),
              Carga(hoja) + Carga(contrato) +
                  Lineas({u"Problemas registrando GUID en NM_CONTR.."_s,
                          u"Anexo retirado del almacén de documentos.."_s}));
    ASSERT_EQ(causas.size(), 1);
    EXPECT_FALSE(causas.first().isEmpty());
    EXPECT_EQ(Listado(Dtm().Identificador()), 1);
    EXPECT_EQ(S().ArchivosGuardados(1, GuidDocumento(empleado, 2).toString()),
              QList<QByteArray>{Bytes(hoja)});

    // An individual run without entries has no record to check.
    TTransferenciaAnexos vacia(Dtm());
    vacia.TransferirIndividual();
    EXPECT_TRUE(vacia.Log().isEmpty());
}

TEST_F(TransferenciaTest, AnEmployeeDocumentRowWithoutGuidTakesTheGuidInsteadOfATwin)
{
    const double empleado = S().NuevoEmpleado(1);
    // The row for type 3 exists before the run but has no GUID, so the transfer has to update it
    // instead of inserting a second one.
    Documento(empleado, 3, QString());
    const QString contrato = S().CrearArchivo(u"sin_guid.pdf"_s, 900);
    T().AdicionarAdjunto(Entrega(u"BI_EMPDO"_s, empleado, 3, contrato));
    T().Transferir();

    EXPECT_EQ(T().Log(), Carga(contrato));
    EXPECT_EQ(
        S().Valor(u"SELECT COUNT(*) FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_EMPL = ? AND COD_DOCU = 3"_s,
                  {empleado}),
        1);
    const QString guid = GuidDocumento(empleado, 3).toString();
    EXPECT_EQ(guid, Dtm().Identificador());
    EXPECT_EQ(S().ArchivosGuardados(1, guid), QList<QByteArray>{Bytes(contrato)});
    // The helper wrote the row as ADMIN, so MGOMEZ here shows that the existing row was updated by
    // the run's user.
    EXPECT_EQ(
        S().Valor(
            u"SELECT TRIM(ACT_USUA) FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_EMPL = ? AND COD_DOCU = 3"_s,
            {empleado}),
        u"MGOMEZ"_s);
}

TEST_F(TransferenciaTest, AStoredFileWhoseRowIsRefusedLeavesTheStoreAgain)
{
    // No such employee: the store takes the file, the database refuses its row.
    const QString hoja = S().CrearArchivo(u"fantasma.pdf"_s, 400);
    const QString bueno = S().CrearArchivo(u"despues.pdf"_s, 300);
    const double empleado = S().NuevoEmpleado(1);
    T().AdicionarAdjunto(Entrega(u"BI_EMPDO"_s, 987654321, 2, hoja));
    T().AdicionarAdjunto(Entrega(u"BI_EMPDO"_s, empleado, 2, bueno));
    QString retirado;
    QObject::connect(&T(), &TTransferenciaAnexos::LineaAgregada, [&](const QString &linea) {
        if (linea.contains(u"Problemas generando Registro Base.."_s))
            retirado = Dtm().Identificador();
    });
    T().Transferir();

    QStringList causas;
    EXPECT_EQ(SinCausas(T().Log(), u"Problemas generando Registro Base.."_s, causas),
              Carga(hoja) +
                  Lineas({u"Problemas generando Registro Base.."_s,
                          u"Anexo retirado del almacén de documentos.."_s}) +
                  Carga(bueno));
    // The database's own reason: the row's employee does not exist.
    EXPECT_EQ(causas, QStringList{u"FOREIGN KEY constraint failed"_s});
    ASSERT_EQ(retirado.size(), 36);
    EXPECT_EQ(Listado(retirado), 1);
    EXPECT_EQ(S().ArchivosGuardados(1, GuidDocumento(empleado, 2).toString()),
              QList<QByteArray>{Bytes(bueno)});
}

TEST_F(TransferenciaTest, WhenTheStoreCannotTakeTheFileBackTheLogNamesItsGuid)
{
    const QString hoja = S().CrearArchivo(u"sin_retiro.pdf"_s, 400);
    T().AdicionarAdjunto(Entrega(u"BI_EMPDO"_s, 987654322, 2, hoja));
    // The store goes away between the upload and the removal.
    struct Reiniciar {
        FerroxServidores &s;
        ~Reiniciar() { EXPECT_EQ(s.IniciarDocStore(), u""); }
    } reiniciar{S()};
    QObject::connect(&T(), &TTransferenciaAnexos::LineaAgregada, [&](const QString &linea) {
        if (linea.contains(u"Problemas generando Registro Base.."_s))
            S().DetenerDocStore();
    });
    T().Transferir();

    const QString guid = Dtm().Identificador();
    ASSERT_EQ(guid.size(), 36);
    const QStringList log = T().Log();
    ASSERT_EQ(log.size(), 7) << log.join(u'\n').toStdString();
    QStringList causas;
    EXPECT_EQ(SinCausas(log.mid(0, 6), u"Problemas generando Registro Base.."_s, causas),
              Carga(hoja) + Lineas({u"Problemas generando Registro Base.."_s}));
    EXPECT_TRUE(log[6].startsWith(kPrefijo + u"Problemas retirando anexo del almacén de documentos..GUID "_s +
                                  guid + u": "_s))
        << log[6].toStdString();
}

TEST_F(TransferenciaTest, AFileThatIsNoLongerAPlainFileIsLoggedAndNeverSentEmpty)
{
    const double empleado = S().NuevoEmpleado(1);
    const QString dispositivo = S().Carpeta() + u"/dispositivo.pdf"_s;
    // /dev/null opens without an error and reads as zero bytes, so without a check of the file's
    // kind an empty attachment would be stored.
    ASSERT_TRUE(QFile::link(u"/dev/null"_s, dispositivo));
    const QString carpeta = S().Carpeta() + u"/carpeta.pdf"_s;
    // A directory covers the other case: the path exists but has no content to read.
    ASSERT_TRUE(QDir().mkpath(carpeta));
    T().AdicionarAdjunto(Entrega(u"BI_EMPDO"_s, empleado, 2, dispositivo));
    T().AdicionarAdjunto(Entrega(u"BI_EMPDO"_s, empleado, 3, carpeta));
    T().Transferir();

    QStringList esperadas;
    // Both paths stop after "Extrayendo.." and give the same message, so nothing was sent to the
    // store.
    for (const QString &ruta : {dispositivo, carpeta})
        esperadas += Lineas({u"Procesando.."_s + ruta, u"Verificando Registro Base.."_s, u"Extrayendo.."_s,
                             u"Problemas transfiriendo anexo.."_s + ruta +
                                 u" ya no es un archivo que se pueda leer; vincule de nuevo el anexo."_s});
    EXPECT_EQ(T().Log(), esperadas);
    EXPECT_EQ(T().Tiempos().BytesCargados, 0);
    // No row at all: the bulk run adds no base row, and a failed entry records no document.
    EXPECT_EQ(S().Valor(u"SELECT COUNT(*) FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_EMPL = ?"_s, {empleado}),
              0);
}

// The store answers an upload, and the answer is lost on the way (or the request is cut): the
// file is looked for under its attachment before it is sent again, so it is stored exactly once.
TEST_F(TransferenciaTest, AnUploadWhoseAnswerIsLostIsLookedForBeforeItIsSentAgain)
{
    const struct {
        const char *Nombre;
        test::FaultProxy::Fault Falla;
        QString Despues; // the line after the store's listing
    } casos[] = {
        {"answer lost after the store kept the file", test::FaultProxy::Fault::DropAnswer,
         kPrefijo + kYaEnAlmacen},
        {"request cut", test::FaultProxy::Fault::CutRequest, kPrefijo + kTransfiriendo},
    };
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.Nombre);
        // An employee whose document already has its attachment in the store.
        const double empleado = S().NuevoEmpleado(1);
        const QString guid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            TMTOMDBStoreNativeObject cliente;
            cliente.SetURL(S().UrlDocStore());
            cliente.DATA()->SetEMPRESA(1);
            cliente.DATA()->SetTABLA(u"BI_EMPDO"_s);
            cliente.DATA()->SetGUID(guid);
            cliente.SetTICKET(S().Tiquete(1));
            ASSERT_EQ(cliente.LoadFileOnNativeStorage("primero")->CODIGO_SALIDA(), 0);
        }
        Documento(empleado, 2, guid);
        const QString hoja = S().CrearArchivo(u"perdida_%1.pdf"_s.arg(int(caso.Falla)), 5000);

        const QUrl almacen(S().UrlDocStore());
        test::FaultProxy proxy(quint16(almacen.port()));
        ASSERT_TRUE(proxy.Start());
        QUrl antes = almacen;
        antes.setPort(proxy.Port());
        proxy.AddRule({"LoadFileOnNativeStorageVarenta", caso.Falla, 1});
        TTransferenciaAnexos transferencia(Dtm());
        transferencia.Reloj = [] { return Ahora(); };
        transferencia.SetURL(antes.toString());
        transferencia.SetUsuario(u"MGOMEZ"_s);
        transferencia.SetEsMasivo(true);
        transferencia.AdicionarAdjunto(Entrega(u"BI_EMPDO"_s, empleado, 2, hoja));
        transferencia.Transferir();

        const QStringList log = transferencia.Log();
        ASSERT_EQ(log.size(), 8) << log.join(u'\n').toStdString();
        EXPECT_EQ(log.mid(0, 4), Carga(hoja).mid(0, 4));
        EXPECT_TRUE(log[4].startsWith(kPrefijo + kProblemaTransferencia)) << log[4].toStdString();
        EXPECT_EQ(log[5], kPrefijo + kVerificandoAlmacen);
        EXPECT_EQ(log[6], caso.Despues);
        EXPECT_EQ(log[7], kPrefijo + kTransferenciaOk);
        EXPECT_EQ(transferencia.Fallidos(), 0);
        EXPECT_EQ(proxy.Faults(), 1);
        EXPECT_EQ(S().ArchivosGuardados(1, guid), (QList<QByteArray>{"primero", Bytes(hoja)}));
        EXPECT_EQ(GuidDocumento(empleado, 2).toString(), guid);
    }
}

// The row is written, its answer is lost: the row is looked for before the stored file is taken
// out, and found, so the file stays where its row points.
TEST_F(TransferenciaTest, ARecordWhoseAnswerIsLostIsLookedForBeforeItsFileIsTakenOut)
{
    test::FaultProxy proxy(S().PuertoAppServer());
    ASSERT_TRUE(proxy.Start());
    FerroxSesion sesion;
    ASSERT_EQ(sesion.Iniciar(S(), 1, proxy.Port()), QString());
    const double empleado = S().NuevoEmpleado(1);
    const QString hoja = S().CrearArchivo(u"registro_perdido.pdf"_s, 700);
    proxy.AddRule({"EjecutarSQL", test::FaultProxy::Fault::DropAnswer, 1});
    TTransferenciaAnexos transferencia(*sesion.Dtm);
    transferencia.Reloj = [] { return Ahora(); };
    transferencia.SetURL(S().UrlDocStore());
    transferencia.SetUsuario(u"MGOMEZ"_s);
    transferencia.SetEsMasivo(true);
    transferencia.AdicionarAdjunto(Entrega(u"BI_EMPDO"_s, empleado, 2, hoja));
    transferencia.Transferir();

    EXPECT_EQ(proxy.Faults(), 1);
    EXPECT_EQ(transferencia.Log(), Carga(hoja) + Lineas({kRegistroConfirmado}));
    EXPECT_EQ(transferencia.Fallidos(), 0);
    EXPECT_EQ(S().Valor(u"SELECT COUNT(*) FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_EMPL = ?"_s, {empleado}),
              1);
    const QString guid = GuidDocumento(empleado, 2).toString();
    EXPECT_EQ(guid, sesion.Dtm->Identificador());
    EXPECT_EQ(S().ArchivosGuardados(1, guid), QList<QByteArray>{Bytes(hoja)});
}
