/*
 * Checks the transfer window's command line in two ways. The parsing tests build the options
 * inside the test process and look at the values read or at the message of the refusal. The
 * command tests start the real executable against a running FerroxServidores and judge it by exit
 * code, output, database rows, stored bytes and screenshot. In those, Iniciar must succeed before
 * employees, files or the server's port are asked for. Both kinds describe an attachment as a JSON
 * array of nine values whose meaning depends on position.
 */
#include "tools/transfer-window/TransferWindowOptions.h"

#include "core/Errors.h"
#include "tests/importer/FerroxServidores.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace kferrox::test;
using namespace kferrox::tools;
using namespace Qt::StringLiterals;

namespace {

// A well-formed entry. Counting from 0, position 2 is the employee, 6 the document type and 7 the
// path of the file; the command tests build theirs in the same order.
const QString kEntrada = u"[\"BI_EMPDO\",1,1020304050,\"BIEMPDO\",\"\",\"\",3,\"/srv/a.pdf\",\"COD_EMPL\"]"_s;

// The program's own parsing: nothing, with the message, when the options cannot be used.
std::optional<TransferWindowOptions> ParseTransferWindowOptions(const QStringList &argumentos,
                                                                QString &mensaje)
{
    cli::CommandLine linea(u"kferrox-transfer-window"_s, QString());
    AddTransferWindowOptions(linea);
    // Options can be refused in two places: here by the parser, which keeps its text in ErrorText,
    // or below by an exception while the values are read. Both end as nullopt plus a message, so a
    // test need not know which one refused. On success mensaje is left untouched.
    if (linea.Parse(QStringList{u"kferrox-transfer-window"_s} + argumentos) !=
        cli::CommandLine::Result::Run) {
        mensaje = linea.ErrorText();
        return std::nullopt;
    }
    try {
        return ReadTransferWindowOptions(linea);
    } catch (const Exception &e) {
        mensaje = e.Message();
        return std::nullopt;
    }
}

} // namespace

TEST(TransferWindowOptions, ReadsTheServersTheUserAndTheEntries)
{
    QString mensaje;
    const auto opciones = ParseTransferWindowOptions(
        {u"--appserver"_s, u"http://10.0.0.5:9000"_s, u"--user"_s, u"mgomez"_s, u"--password-file"_s,
         u"/run/clave"_s, u"--empresa"_s, u"2"_s, u"--mode"_s, u"individual"_s, u"--entry"_s, kEntrada,
         u"--run"_s, u"--screenshot"_s, u"/tmp/v.png"_s},
        mensaje);
    // Has to be an ASSERT, because the following lines dereference the optional; the same goes for
    // the size check before Entries[0].
    ASSERT_TRUE(opciones) << mensaje.toStdString();
    EXPECT_EQ(opciones->AppServerHost, u"10.0.0.5");
    EXPECT_EQ(opciones->AppServerPort, 9000);
    EXPECT_EQ(opciones->User, u"mgomez");
    EXPECT_EQ(opciones->PasswordFile, u"/run/clave");
    EXPECT_EQ(opciones->Empresa, 2);
    EXPECT_FALSE(opciones->EsMasivo);
    EXPECT_TRUE(opciones->Run);
    EXPECT_EQ(opciones->Screenshot, u"/tmp/v.png");
    ASSERT_EQ(opciones->Entries.size(), 1);
    const Variant &entrada = opciones->Entries[0];
    EXPECT_EQ(entrada[1], Variant(1));
    EXPECT_EQ(entrada[2], Variant(1020304050));
    EXPECT_EQ(entrada[7], Variant(u"/srv/a.pdf"_s));
}

TEST(TransferWindowOptions, RefusesWhatItCannotUse)
{
    // Each case pairs arguments with a fragment of the message expected. Apart from the fault
    // under test the arguments are usable, so the fragment shows that the right check refused
    // them: 99999 is above the highest port, 65535, and the short entry has 2 values where 9 are
    // needed.
    const struct {
        QStringList Argumentos;
        const char16_t *Mensaje;
    } casos[] = {
        {{u"--entry"_s, kEntrada}, u"Falta --user"},
        {{u"--user"_s, u"ADMIN"_s}, u"No hay anexos"},
        {{u"--user"_s, u"ADMIN"_s, u"--password"_s, u"secreto"_s, u"--entry"_s, kEntrada},
         u"--password-file"},
        {{u"--user"_s, u"ADMIN"_s, u"--appserver"_s, u"host:99999"_s, u"--entry"_s, kEntrada}, u"puerto"},
        {{u"--user"_s, u"ADMIN"_s, u"--mode"_s, u"rapido"_s, u"--entry"_s, kEntrada}, u"masivo o individual"},
        {{u"--user"_s, u"ADMIN"_s, u"--entry"_s, u"[\"BI_EMPDO\",1]"_s}, u"necesita 9"},
        {{u"--user"_s, u"ADMIN"_s, u"--entry"_s, u"{\"a\":1}"_s}, u"arreglo JSON"},
        {{u"--user"_s, u"ADMIN"_s, u"--empresa"_s}, u"Falta el valor de --empresa"},
    };
    for (const auto &c : casos) {
        QString mensaje;
        EXPECT_FALSE(ParseTransferWindowOptions(c.Argumentos, mensaje))
            << c.Argumentos.join(u' ').toStdString();
        // Only a fragment is compared, so the rest of the wording can change without touching the
        // table.
        EXPECT_TRUE(mensaje.contains(QString::fromUtf16(c.Mensaje))) << mensaje.toStdString();
    }
}

TEST(TransferWindowOptions, EntriesFileSkipsCommentsAndNamesTheBadLine)
{
    QTemporaryDir carpeta;
    const QString archivo = carpeta.filePath(u"anexos.txt"_s);
    QFile f(archivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# dos anexos\n\n" + kEntrada.toUtf8() + "\n" + kEntrada.toUtf8() + "\n[1,2\n");
    f.close();
    try {
        ReadEntriesFile(archivo);
        FAIL() << "a malformed line was accepted";
    } catch (const EConvertError &e) {
        EXPECT_TRUE(e.Message().contains(u"línea 5"_s)) << e.Message().toStdString();
    }
    // Truncate drops the earlier content, so the file now holds the same lines without the broken
    // one and must yield two entries.
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write("# dos anexos\n\n" + kEntrada.toUtf8() + "\n" + kEntrada.toUtf8() + "\n");
    f.close();
    EXPECT_EQ(ReadEntriesFile(archivo).size(), 2);
}

// The command against both servers: the rows carry the GUIDs the store answered for the same bytes.
TEST(TransferWindowCommand, ABulkRunRecordsWhatTheStoreKeeps)
{
    FerroxServidores servidores;
    // Iniciar answers with an error text, empty when the servers are up.
    const QString error = servidores.Iniciar();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const double a = servidores.NuevoEmpleado(1);
    const double b = servidores.NuevoEmpleado(1);
    const QString archivoA = servidores.CrearArchivo(u"a_3_contrato.pdf"_s, 4096);
    const QString archivoB = servidores.CrearArchivo(u"b_2_hoja.pdf"_s, 1000);
    const QString clave = servidores.Carpeta() + u"/clave"_s;
    {
        QFile f(clave);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Admin.2024\n");
    }
    const QString entradas = servidores.Carpeta() + u"/anexos.txt"_s;
    {
        QFile f(entradas);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The employee numbers are doubles. Format 'f' with precision 0 writes them as plain
        // integers, where the default format could switch to an exponent for a large number. The
        // two entries differ in employee, document type (3 and 2) and file, so a mix-up between
        // them would show in the checks below.
        f.write(u"[\"BI_EMPDO\",1,%1,\"BIEMPDO\",\"\",\"\",3,\"%2\",\"COD_EMPL\"]\n"
                u"[\"BI_EMPDO\",1,%3,\"BIEMPDO\",\"\",\"\",2,\"%4\",\"COD_EMPL\"]\n"_s.arg(a, 0, 'f', 0)
                    .arg(archivoA)
                    .arg(b, 0, 'f', 0)
                    .arg(archivoB)
                    .toUtf8());
    }
    const QString imagen = servidores.Carpeta() + u"/ventana.png"_s;
    QProcess comando;
    StopWithTest(comando);
    // Merges standard error into the output, so that a failure message shows everything the
    // program said.
    comando.setProcessChannelMode(QProcess::MergedChannels);
    comando.start(BinPath(u"kferrox-transfer-window"_s),
                  {u"--appserver"_s, u"127.0.0.1:%1"_s.arg(servidores.PuertoAppServer()), u"--user"_s,
                   u"admin"_s, u"--password-file"_s, clave, u"--docstore"_s, servidores.UrlDocStore(),
                   u"--entries"_s, entradas, u"--run"_s, u"--screenshot"_s, imagen});
    ASSERT_TRUE(comando.waitForFinished(60000));
    const QString salida = QString::fromLocal8Bit(comando.readAll());
    ASSERT_EQ(comando.exitCode(), 0) << salida.toStdString();
    EXPECT_EQ(salida.count(u"Transferencia OK.."_s), 2) << salida.toStdString();

    // Follows the link between the two servers: takes the GUID from the database row, asks the
    // store for the files kept under it, and expects exactly one, equal to the source file.
    const auto archivoGuardado = [&](double empleado, int tipo, const QString &archivo) {
        const QString guid =
            servidores
                .Valor(
                    u"SELECT ADJ_GUID FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_EMPL = ? AND COD_DOCU = ?"_s,
                    {empleado, tipo})
                .toString();
        QFile f(archivo);
        f.open(QIODevice::ReadOnly);
        EXPECT_EQ(servidores.ArchivosGuardados(1, guid), QList<QByteArray>{f.readAll()})
            << guid.toStdString();
    };
    archivoGuardado(a, 3, archivoA);
    archivoGuardado(b, 2, archivoB);
    // An image that is missing or cannot be decoded has size 0x0, so this also proves that the
    // screenshot was written.
    EXPECT_EQ(QImage(imagen).size(), QSize(771, 425));
}

// A scripted run ends by itself, its log reaches standard output line by line as the log
// shows it, and an entry that failed makes the exit code 1.
TEST(TransferWindowCommand, AScriptedRunEndsAndReportsItsFailures)
{
    FerroxServidores servidores;
    const QString error = servidores.Iniciar();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const double empleado = servidores.NuevoEmpleado(1);
    const QString bueno = servidores.CrearArchivo(u"bueno_3_contrato.pdf"_s, 300);
    // This path is never created, so the second entry must fail after the first has succeeded.
    const QString perdido = servidores.Carpeta() + u"/no_existe.pdf"_s;
    const QString clave = servidores.Carpeta() + u"/clave"_s;
    {
        QFile f(clave);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Admin.2024\n");
    }
    const auto entrada = [&](int tipo, const QString &archivo) {
        return u"[\"BI_EMPDO\",1,%1,\"BIEMPDO\",\"\",\"\",%2,\"%3\",\"COD_EMPL\"]"_s.arg(empleado, 0, 'f', 0)
            .arg(tipo)
            .arg(archivo);
    };
    QProcess comando;
    StopWithTest(comando);
    // The channels stay separate here, because the log is expected on standard output and the
    // failure summary on standard error. This run also gives --appserver in the --name=value form,
    // unlike the bulk run.
    comando.start(BinPath(u"kferrox-transfer-window"_s),
                  {u"--appserver=127.0.0.1:%1"_s.arg(servidores.PuertoAppServer()), u"--user"_s, u"admin"_s,
                   u"--password-file"_s, clave, u"--docstore"_s, servidores.UrlDocStore(), u"--entry"_s,
                   entrada(3, bueno), u"--entry"_s, entrada(2, perdido), u"--run"_s});
    ASSERT_TRUE(comando.waitForFinished(60000)) << "the run did not end by itself";
    const QString salida = QString::fromUtf8(comando.readAllStandardOutput());
    const QString errores = QString::fromUtf8(comando.readAllStandardError());
    EXPECT_EQ(comando.exitCode(), 1) << errores.toStdString();
    EXPECT_TRUE(errores.contains(u"1 de 2 anexos no se transfirieron"_s)) << errores.toStdString();

    // Skipping empty parts drops the piece after the final newline, which would not match the
    // format. The size check then protects first() and last().
    const QStringList lineas = salida.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lineas.size(), 9) << salida.toStdString();
    // The text must follow the colon directly: "[x]:Procesando" matches, "[x]: Procesando" does
    // not.
    const QRegularExpression formato(u"^\\[[^\\]\\n]+\\]:\\S"_s); // "[date time]:text"
    for (const QString &linea : lineas)
        EXPECT_TRUE(formato.match(linea).hasMatch()) << linea.toStdString();
    // Entries are handled in the order given: the log opens with the good file's path and closes
    // with the problem of the missing one.
    EXPECT_TRUE(lineas.first().endsWith(u"]:Procesando.."_s + bueno)) << lineas.first().toStdString();
    EXPECT_EQ(salida.count(u"]:Transferencia OK.."_s), 1);
    EXPECT_TRUE(lineas.last().contains(u"]:Problemas transfiriendo anexo.."_s))
        << lineas.last().toStdString();
}
