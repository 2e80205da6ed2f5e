// kferrox-import against both reference servers with the demo data, as an operator runs it.

#include "tests/tools/import/ImportToolFixture.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

// The table both creates the files and states what the report must say of each. Its ten files plus
// the one still being copied make the 11 of the totals: one accepted, one duplicate and nine
// rejected.
TEST_F(ImportTool, ADryRunTellsForEveryFileWhyItWouldNotBeTaken)
{
    // A new employee for each test, so the counts of BI_EMPDO rows further down are not touched by
    // the demo data or by other tests.
    const qint64 empleado = qint64(FServidores->NuevoEmpleado(1));
    const QString id = QString::number(empleado);
    const QByteArray contrato = Pdf("contrato firmado");

    const struct {
        QString Nombre;
        QByteArray Bytes;
        const char16_t *Estado;
        // The reasons are fragments, so names, hashes or numbers around them need not be known
        // here.
        const char16_t *Motivo; // part of the reason; empty for none
    } casos[] = {
        {id + u"_3_contrato.pdf"_s, contrato, u"aceptado", u""},
        {id + u"_3_copia.pdf"_s, contrato, u"duplicado", u"mismo contenido que"},
        {u"contrato.pdf"_s, Pdf("sin dueño"), u"rechazado", u"no sigue el patrón ID(#)_TIPO(#)_ANEXO.*"},
        {id + u"_3_grande.pdf"_s, Pdf(QByteArray(10240 * 1024, 'x')), u"rechazado",
         u"acepta anexos de hasta 10240 KB"},
        {id + u"_3_carta.docx"_s, "PK\x03\x04", u"rechazado", u"no acepta anexos \".docx\""},
        {u"123_3_ajeno.pdf"_s, Pdf("de nadie"), u"rechazado",
         u"el funcionario 123 no existe en la empresa 1"},
        {id + u"_99_raro.pdf"_s, Pdf("tipo raro"), u"rechazado",
         u"el tipo de documento 99 no existe en la empresa 1"},
        {id + u"_12_foto.png"_s, Pdf("foto que es un PDF"), u"rechazado", u"el contenido es PDF"},
        {id + u"_12_foto.jpg"_s, "no es una imagen", u"rechazado", u"el contenido no es JPEG"},
        {id + u"_3_cortado.pdf"_s, "%PDF-1.4\nsin fin", u"rechazado", u"le falta su marca de fin"},
    };
    // The two files with the same bytes must keep their roles: contrato comes before copia both by
    // name and in the order of writing, and the later one is the duplicate.
    for (const auto &caso : casos)
        Escribir(caso.Nombre, caso.Bytes);
    // One still being copied: its modification time is not yet a second old.
    const QString copiando = Escribir(id + u"_3_copiando.pdf"_s, Pdf("a medio copiar"));
    {
        QFile archivo(copiando);
        ASSERT_TRUE(archivo.open(QIODevice::ReadWrite));
        // Escribir has set the time a minute back. Putting it 30 seconds ahead keeps the file
        // looking fresh even if the tool is slow to start.
        ASSERT_TRUE(
            archivo.setFileTime(QDateTime::currentDateTime().addSecs(30), QFileDevice::FileModificationTime));
    }

    const QString informe = FCarpeta.filePath(u"informe.csv"_s);
    // No --docstore is given: a dry run must work without knowing where the store is.
    const Salida salida = Ejecutar(Conexion() + QStringList{u"--programa"_s, u"BIEMPDO"_s, u"--dry-run"_s,
                                                            u"--report"_s, informe, u"--json"_s, FAnexos});
    // Rejected files alone make the exit code 1, even in a dry run that completed its work.
    EXPECT_EQ(salida.Codigo, 1) << salida.Errores.toStdString();
    EXPECT_FALSE(salida.Errores.contains(ClaveDemo(u"ADMIN"_s))) << "the password was printed";

    // Standard output is the one JSON object and nothing else.
    QJsonParseError error;
    const QJsonObject totales = QJsonDocument::fromJson(salida.Estandar.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << salida.Estandar.toStdString();
    // One newline means the object is on a single line and ends with a line break.
    EXPECT_EQ(salida.Estandar.count(u'\n'), 1);
    EXPECT_EQ(totales.value(u"files"_s).toInt(), 11);
    EXPECT_EQ(totales.value(u"accepted"_s).toInt(), 1);
    EXPECT_EQ(totales.value(u"imported"_s).toInt(), 0);
    EXPECT_EQ(totales.value(u"duplicates"_s).toInt(), 1);
    EXPECT_EQ(totales.value(u"rejected"_s).toInt(), 9);
    EXPECT_EQ(totales.value(u"failed"_s).toInt(), 0);

    const QMap<QString, QStringList> filas = LeerInforme(informe);
    EXPECT_EQ(filas.size(), 11);
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.Nombre.toStdString());
        const QStringList fila = filas.value(caso.Nombre);
        // Guards the at() calls below, since a file absent from the report gives an empty list.
        ASSERT_EQ(fila.size(), 7);
        EXPECT_EQ(fila.at(1), QString::fromUtf16(caso.Estado));
        // An expected reason without text means the column must be empty, which contains() could
        // not check, as it accepts an empty text in anything.
        if (*caso.Motivo) {
            EXPECT_TRUE(fila.at(2).contains(QString::fromUtf16(caso.Motivo))) << fila.at(2).toStdString();
        } else {
            EXPECT_EQ(fila.at(2), QString());
        }
        // The employee is reported once the name can be parsed, even if that employee does not
        // exist, as with 123. It is empty for contrato.pdf, whose name has no number.
        EXPECT_EQ(fila.at(3), caso.Nombre.startsWith(id)          ? id
                              : caso.Nombre.startsWith(u"123_"_s) ? u"123"_s
                                                                  : QString());
        // The hash is expected for rejected files too, including those refused for their name or
        // size, and it covers the whole file.
        EXPECT_EQ(fila.at(5), QString::fromLatin1(
                                  QCryptographicHash::hash(caso.Bytes, QCryptographicHash::Sha256).toHex()));
        EXPECT_EQ(fila.at(6), QString()) << "a dry run stores nothing";
    }
    // Checked apart from the loop because this file is not in the table.
    const QStringList enCopia = filas.value(QFileInfo(copiando).fileName());
    ASSERT_EQ(enCopia.size(), 7);
    EXPECT_EQ(enCopia.at(1), u"rechazado");
    EXPECT_TRUE(enCopia.at(2).contains(u"se estaba escribiendo"_s)) << enCopia.at(2).toStdString();
    // Field 4 is the document type, here the second number of the file name.
    EXPECT_EQ(filas.value(id + u"_3_contrato.pdf"_s).value(4), u"3");

    // Nothing reached the store or the records, and the sources are where they were.
    EXPECT_EQ(
        FServidores->Valor(u"SELECT COUNT(*) FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_EMPL = ?"_s, {empleado})
            .toInt(),
        0);
    EXPECT_EQ(QDir(FAnexos).entryList(QDir::Files).size(), 11);
}

// With --tipo the names need only the employee's number before the first underscore, and spaces in
// the rest are allowed. The options are written as --name=value and the program in lower case, so
// both forms are covered as well.
TEST_F(ImportTool, ABulkLoadOfOneDocumentTypeThatIsAllGoodEndsWithZero)
{
    const qint64 empleado = qint64(FServidores->NuevoEmpleado(1));
    Escribir(u"%1_hoja de vida.pdf"_s.arg(empleado), Pdf("hoja de vida"));
    // The length is given because the header contains zero bytes. The TIFF is accepted without an
    // end marker.
    Escribir(u"%1_anexo.tiff"_s.arg(empleado), QByteArray("MM\0*\0\0\0\x08", 8));
    const QString informe = FCarpeta.filePath(u"tipo.csv"_s);
    const Salida salida = Ejecutar(Conexion() + QStringList{u"--programa=biempdo"_s, u"--tipo=2"_s,
                                                            u"--dry-run"_s, u"--report"_s, informe, FAnexos});
    // Zero needs every file to be accepted; one rejection would make it 1.
    EXPECT_EQ(salida.Codigo, 0) << salida.Errores.toStdString();
    EXPECT_EQ(salida.Estandar, QString()) << "without --json nothing goes to standard output";
    const QMap<QString, QStringList> filas = LeerInforme(informe);
    ASSERT_EQ(filas.size(), 2);
    for (const QStringList &fila : filas) {
        EXPECT_EQ(fila.value(1), u"aceptado") << fila.value(2).toStdString();
        EXPECT_EQ(fila.value(3), QString::number(empleado));
        // The type comes from the option, since neither name carries one.
        EXPECT_EQ(fila.value(4), u"2");
    }
}

// Each outcome of a real run appears in one load: two files imported, one duplicate, one rejected
// and one failed in the transfer. The good files must be stored although others in the same run
// are not.
TEST_F(ImportTool, ARealRunStoresEachAcceptedFileOnceAndRecordsItsGuid)
{
    const qint64 empleado = qint64(FServidores->NuevoEmpleado(1));
    const QString id = QString::number(empleado);
    const struct {
        QString Nombre;
        QByteArray Bytes;
        // Used to find the BI_EMPDO row of an imported file; for the other outcomes it is not
        // read.
        int Tipo;
        const char16_t *Estado;
    } casos[] = {
        {id + u"_3_contrato.pdf"_s, Pdf("contrato"), 3, u"importado"},
        {id + u"_2_hoja.pdf"_s, Pdf("hoja de vida"), 2, u"importado"},
        {id + u"_2_xcopia.pdf"_s, Pdf("hoja de vida"), 2, u"duplicado"},
        {u"123_3_ajeno.pdf"_s, Pdf("de nadie"), 3, u"rechazado"},
        // Above what the test's store accepts: the transfer's own failure.
        {id + u"_12_grande.pdf"_s, Pdf(QByteArray(FerroxServidores::MaxSizeBytes + 1024, 'g')), 12,
         u"fallido"},
    };
    for (const auto &caso : casos)
        Escribir(caso.Nombre, caso.Bytes);

    const QString informe = FCarpeta.filePath(u"real.csv"_s);
    const Salida salida = Ejecutar(Conexion() + QStringList{u"--programa"_s, u"BIEMPDO"_s, u"--docstore"_s,
                                                            FServidores->UrlDocStore(), u"--report"_s,
                                                            informe, u"--json"_s, FAnexos});
    // One rejected or failed file is enough for 1, even though two files were imported.
    EXPECT_EQ(salida.Codigo, 1) << salida.Errores.toStdString();
    // The text is compared as a whole, so the order of the keys and the absence of spaces are part
    // of the check. Unlike a dry run, a real one is expected to give no "accepted" count.
    EXPECT_EQ(salida.Estandar.trimmed(),
              u"{\"files\":5,\"imported\":2,\"duplicates\":1,\"rejected\":1,\"failed\":1}"_s)
        << salida.Errores.toStdString();

    const QMap<QString, QStringList> filas = LeerInforme(informe);
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.Nombre.toStdString());
        const QStringList fila = filas.value(caso.Nombre);
        ASSERT_EQ(fila.size(), 7);
        EXPECT_EQ(fila.at(1), QString::fromUtf16(caso.Estado)) << fila.at(2).toStdString();
        // Separates a failed transfer from a rejection: the file passed the review, and the reason
        // must begin with the transfer's own text.
        if (fila.at(1) == u"fallido") {
            EXPECT_TRUE(fila.at(2).startsWith(u"Fallido: Problemas Transferencia.."_s))
                << fila.at(2).toStdString();
        }
        // Only an imported file has a GUID in the report. A duplicate within the same run leaves
        // the field empty, like a rejected or failed file.
        if (fila.at(1) != u"importado") {
            EXPECT_EQ(fila.at(6), QString());
            continue;
        }
        // The GUID of the report is the one of the employee's row, and it holds the file's bytes.
        const QString guid = fila.at(6);
        // Needed beside the next check, where an empty field and an empty column would count as
        // equal.
        EXPECT_FALSE(guid.isEmpty());
        EXPECT_EQ(
            FServidores
                ->Valor(
                    u"SELECT ADJ_GUID FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_EMPL = ? AND COD_DOCU = ?"_s,
                    {empleado, caso.Tipo})
                .toString(),
            guid);
        // The list must hold exactly one file. For type 2 this also shows that the copy with the
        // same bytes was not added to the row's attachment.
        EXPECT_EQ(FServidores->ArchivosGuardados(1, guid), QList<QByteArray>{caso.Bytes});
    }
    EXPECT_EQ(QDir(FAnexos).entryList(QDir::Files).size(), 5) << "the sources stay where they were";
}

// Relies on the tool's state folder lying in the test's folder: what the first run recorded is
// still there for the next two, and for no other test.
TEST_F(ImportTool, ContentImportedByAnEarlierRunIsADuplicateEvenUnderAnotherName)
{
    const qint64 empleado = qint64(FServidores->NuevoEmpleado(1));
    const QString id = QString::number(empleado);
    const QByteArray contrato = Pdf("contrato de la primera carga");
    Escribir(id + u"_3_contrato.pdf"_s, contrato);
    // The folder comes last here; the later runs add a second folder and more options after it.
    const QStringList orden =
        Conexion() + QStringList{u"--programa"_s, u"BIEMPDO"_s, u"--docstore"_s, FServidores->UrlDocStore(),
                                 u"--json"_s,     FAnexos};
    const Salida primera = Ejecutar(orden);
    ASSERT_EQ(primera.Codigo, 0) << primera.Errores.toStdString();
    EXPECT_EQ(primera.Estandar.trimmed(),
              u"{\"files\":1,\"imported\":1,\"duplicates\":0,\"rejected\":0,\"failed\":0}"_s);
    // Read from the database and not from a report, so the reason given by the later runs is
    // compared with what was really recorded.
    const QString guid =
        FServidores
            ->Valor(u"SELECT ADJ_GUID FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_EMPL = ? AND COD_DOCU = 3"_s,
                    {empleado})
            .toString();

    // The same command again, and the same content under another name in another folder: both are
    // what was imported before; a dry run says so as well.
    const QString otra = FCarpeta.filePath(u"otra"_s);
    // A folder beside the scans and not inside them, so it is reached only because it is named on
    // the command line.
    ASSERT_TRUE(QDir().mkpath(otra));
    // The name also has another document type, 2 instead of 3, so the content alone must decide
    // that it is a duplicate.
    QFile copia(otra + u"/"_s + id + u"_2_copia.pdf"_s);
    ASSERT_TRUE(copia.open(QIODevice::WriteOnly));
    copia.write(contrato);
    copia.close();
    // The file is opened again after closing, so that no pending write can renew its time. Left as
    // new, it would be rejected as still being written instead of reported as a duplicate.
    ASSERT_TRUE(copia.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        copia.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    copia.close();
    const QString informe = FCarpeta.filePath(u"segunda.csv"_s);
    // The dry run goes first, so its answer can come only from the first load and not from the
    // real run that follows. Both write the same report path, which is read after each run.
    for (const bool revision : {true, false}) {
        SCOPED_TRACE(revision ? "dry run" : "real run");
        QStringList segunda = orden + QStringList{otra, u"--report"_s, informe};
        if (revision)
            segunda.append(u"--dry-run"_s);
        const Salida salida = Ejecutar(segunda);
        // Duplicates are not failures: a run that finds nothing else ends with 0.
        EXPECT_EQ(salida.Codigo, 0) << salida.Errores.toStdString();
        const QMap<QString, QStringList> filas = LeerInforme(informe);
        ASSERT_EQ(filas.size(), 2);
        for (const QStringList &fila : filas)
            EXPECT_EQ(fila.value(1), u"duplicado") << fila.value(0).toStdString();
        const QString motivo = filas.value(id + u"_3_contrato.pdf"_s).value(2);
        // The reason must name the attachment that already holds the content, so the operator can
        // find it.
        EXPECT_TRUE(motivo.contains(guid)) << motivo.toStdString();
    }
    EXPECT_EQ(FServidores->ArchivosGuardados(1, guid), QList<QByteArray>{contrato}) << "stored once";
    // Still one row, so the copy named with type 2 did not create a row for that type.
    EXPECT_EQ(
        FServidores->Valor(u"SELECT COUNT(*) FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_EMPL = ?"_s, {empleado})
            .toInt(),
        1);
}

TEST_F(ImportTool, TheHistoryOfAServerIsFoundHoweverItsAddressIsTyped)
{
    const qint64 empleado = qint64(FServidores->NuevoEmpleado(1));
    Escribir(u"%1_3_contrato.pdf"_s.arg(empleado), Pdf("contrato con la dirección en mayúsculas"));
    const auto orden = [&](const QString &servidor) {
        QStringList argumentos = Conexion();
        argumentos[1] = servidor.arg(FServidores->PuertoAppServer());
        return argumentos + QStringList{u"--programa"_s, u"BIEMPDO"_s,
                                        u"--docstore"_s, FServidores->UrlDocStore(),
                                        u"--json"_s,     FAnexos};
    };
    const Salida primera = Ejecutar(orden(u"LocalHost:%1"_s));
    ASSERT_EQ(primera.Codigo, 0) << primera.Errores.toStdString();
    EXPECT_EQ(primera.Estandar.trimmed(),
              u"{\"files\":1,\"imported\":1,\"duplicates\":0,\"rejected\":0,\"failed\":0}"_s);
    // A dry run finds earlier imports in the history before it asks the store.
    const Salida segunda = Ejecutar(orden(u"localhost:%1"_s) + QStringList{u"--dry-run"_s});
    EXPECT_EQ(segunda.Codigo, 0) << segunda.Errores.toStdString();
    EXPECT_EQ(segunda.Estandar.trimmed(),
              u"{\"files\":1,\"imported\":0,\"duplicates\":1,\"rejected\":0,\"failed\":0,\"accepted\":0}"_s)
        << segunda.Errores.toStdString();
}

TEST_F(ImportTool, AReviewLongerThanOnePartKeepsTheOrderAndFindsDuplicatesAcrossParts)
{
    // Over a part (512 files) and a half: the last file repeats the first one's content.
    const qint64 empleado = qint64(FServidores->NuevoEmpleado(1));
    constexpr int kArchivos = 800;
    for (int i = 0; i < kArchivos; ++i)
        Escribir(u"%1_3_a%2.pdf"_s.arg(empleado).arg(i, 4, 10, QLatin1Char('0')),
                 Pdf(i == kArchivos - 1 ? "0" : QByteArray::number(i)));
    const QString informe = FCarpeta.filePath(u"largo.csv"_s);
    const Salida salida = Ejecutar(Conexion() + QStringList{u"--programa"_s, u"BIEMPDO"_s, u"--dry-run"_s,
                                                            u"--report"_s, informe, u"--json"_s, FAnexos});
    EXPECT_EQ(salida.Codigo, 0) << salida.Errores.toStdString();
    EXPECT_EQ(
        salida.Estandar.trimmed(),
        u"{\"files\":800,\"imported\":0,\"duplicates\":1,\"rejected\":0,\"failed\":0,\"accepted\":799}"_s);
    QFile archivo(informe);
    ASSERT_TRUE(archivo.open(QIODevice::ReadOnly));
    const QStringList lineas = QString::fromUtf8(archivo.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
    ASSERT_EQ(lineas.size(), kArchivos + 1);
    for (int i = 0; i < kArchivos; ++i)
        ASSERT_EQ(QFileInfo(CamposCsv(lineas[i + 1]).value(0)).fileName(),
                  u"%1_3_a%2.pdf"_s.arg(empleado).arg(i, 4, 10, QLatin1Char('0')))
            << "the report keeps the files' order";
    const QStringList ultima = CamposCsv(lineas.last());
    EXPECT_EQ(ultima.value(1), u"duplicado");
    EXPECT_TRUE(ultima.value(2).contains(u"_3_a0000.pdf"_s)) << ultima.value(2).toStdString();
}

TEST_F(ImportTool, ItsTemporaryFilesAreGoneWhenARunEndsFailsOrIsKilled)
{
    // Names well beyond the scratch databases' cache, so they go to a temporary file.
    const QString largo(150, u'n');
    for (int i = 0; i < 2500; ++i)
        Escribir(u"%1_%2.pdf"_s.arg(i).arg(largo), Pdf(QByteArray::number(i % 2000)));
    const QStringList revision =
        Conexion() + QStringList{u"--programa"_s, u"BIEMPDO"_s, u"--dry-run"_s, u"--json"_s, FAnexos};
    const auto quedan = [this] {
        return QDir(FTemporal).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                         QDir::NoDotAndDotDot);
    };

    const Salida terminada = Ejecutar(revision);
    EXPECT_EQ(terminada.Estandar.trimmed(),
              u"{\"files\":2500,\"imported\":0,\"duplicates\":0,\"rejected\":2500,\"failed\":0,"
              u"\"accepted\":0}"_s)
        << terminada.Errores.toStdString();
    EXPECT_EQ(quedan(), QStringList()) << "after a run that ended";

    // Listed, then refused: the document store does not answer.
    const Salida fallida = Ejecutar(Conexion() + QStringList{u"--programa"_s, u"BIEMPDO"_s, u"--docstore"_s,
                                                             u"http://127.0.0.1:1/"_s, FAnexos});
    EXPECT_NE(fallida.Codigo, 0);
    EXPECT_TRUE(fallida.Errores.contains(u"no responde"_s)) << fallida.Errores.toStdString();
    EXPECT_EQ(quedan(), QStringList()) << "after a run that failed";

    const Salida matada = Ejecutar(revision, 400);
    EXPECT_EQ(quedan(), QStringList()) << "after kill -9 (killed: " << matada.Matado << ")";
}

// Each case breaks one thing and must be answered with 2, a message that names the problem and an
// empty standard output. Some are faults of the command line alone; others, such as type 77,
// depend on the company's data.
TEST_F(ImportTool, AUsageItCannotActOnEndsWithTwoAndSaysWhy)
{
    // Gives the tool a file to work on, so an empty folder cannot be the cause of an error.
    Escribir(u"1_1_a.pdf"_s, Pdf("a"));
    // Valid connection options, so that in the cases built on them only the added arguments are at
    // fault.
    const QStringList base = Conexion();
    const struct {
        QStringList Argumentos;
        const char16_t *Mensaje;
    } casos[] = {
        {{u"--dry-run"_s, u"--programa"_s, u"BIEMPDO"_s, FAnexos}, u"Falta --appserver"},
        {QStringList{u"--appserver=127.0.0.1:1"_s, u"--user=admin"_s, u"--password-file"_s, FClave,
                     u"--programa"_s, u"BIEMPDO"_s, u"--dry-run"_s, FAnexos},
         u"Falta --empresa"},
        {base + QStringList{u"--password"_s, u"x"_s, u"--programa"_s, u"BIEMPDO"_s, u"--dry-run"_s, FAnexos},
         u"--password-file"},
        {base + QStringList{u"--programa"_s, u"BIEMPDO"_s, u"--dry-run"_s, u"--jobz"_s, u"3"_s, FAnexos},
         u"--jobz"},
        {base + QStringList{u"--programa"_s, u"BIEMPDO"_s, u"--dry-run"_s}, u"CARPETA"},
        {base + QStringList{u"--programa"_s, u"BIEMPDO"_s, u"--dry-run"_s, FAnexos + u"/no-existe"_s},
         u"No existe la carpeta"},
        {base + QStringList{u"--programa"_s, u"NOEXISTE"_s, u"--dry-run"_s, FAnexos},
         u"los programas son: BIEMPDO, NMCONTR, RLEMPLE"},
        {base + QStringList{u"--programa"_s, u"BIEMPDO"_s, u"--tipo"_s, u"77"_s, u"--dry-run"_s, FAnexos},
         u"El tipo de documento 77 no existe en la empresa 1"},
        {base + QStringList{u"--programa"_s, u"BIEMPDO"_s, u"--tipo"_s, u"tres"_s, u"--dry-run"_s, FAnexos},
         u"--tipo"},
    };
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.Argumentos.join(u' ').toStdString());
        // Ejecutar adds no arguments of its own, so each entry is the complete command line, and
        // options can be left out.
        const Salida salida = Ejecutar(caso.Argumentos);
        // 2 is kept for a command that cannot be carried out, apart from the 1 of a run with
        // rejected files or a refused login.
        EXPECT_EQ(salida.Codigo, 2);
        EXPECT_TRUE(salida.Errores.contains(QString::fromUtf16(caso.Mensaje)))
            << salida.Errores.toStdString();
        EXPECT_EQ(salida.Estandar, QString());
    }
}

TEST_F(ImportTool, HelpVersionAndARefusedLoginAnswerWithTheirCodes)
{
    // Neither --help nor --version needs connection options, a program or a folder, and both write
    // to standard output.
    const Salida ayuda = Ejecutar({u"--help"_s});
    EXPECT_EQ(ayuda.Codigo, 0);
    EXPECT_TRUE(ayuda.Estandar.contains(u"--programa"_s)) << ayuda.Estandar.toStdString();
    const Salida version = Ejecutar({u"--version"_s});
    EXPECT_EQ(version.Codigo, 0);
    EXPECT_TRUE(version.Estandar.startsWith(u"kferrox-import"_s)) << version.Estandar.toStdString();

    Escribir(u"1_1_a.pdf"_s, Pdf("a"));
    // A second password file, so the correct one in FClave stays as it is.
    const QString otraClave = FCarpeta.filePath(u"mala.txt"_s);
    QFile archivo(otraClave);
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
    archivo.write("Clave.Equivocada.77\n");
    // Closed explicitly because the tool runs while this object still exists, and buffered bytes
    // would not be in the file yet.
    archivo.close();
    // The options are written out because Conexion() would name the correct password file.
    const Salida salida =
        Ejecutar({u"--appserver"_s, u"127.0.0.1:%1"_s.arg(FServidores->PuertoAppServer()), u"--user"_s,
                  u"admin"_s, u"--password-file"_s, otraClave, u"--empresa"_s, u"1"_s, u"--programa"_s,
                  u"BIEMPDO"_s, u"--dry-run"_s, u"--json"_s, FAnexos});
    // A refused login gives 1 and not 2: the command was complete and understood, but the server
    // did not accept it.
    EXPECT_EQ(salida.Codigo, 1);
    EXPECT_TRUE(salida.Errores.contains(u"Error al iniciar sesión"_s)) << salida.Errores.toStdString();
    EXPECT_FALSE(salida.Errores.contains(u"Clave.Equivocada.77"_s)) << "the password was printed";
    // Even with --json there is no object of zero totals when the run ends before any file is
    // reviewed.
    EXPECT_EQ(salida.Estandar, QString());
}

} // namespace
