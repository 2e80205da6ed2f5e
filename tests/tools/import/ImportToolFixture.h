#pragma once
// kferrox-import run as an operator runs it, against both reference servers with the demo
// data: its own state folder, a password file, a folder of scans and the report it writes.

#include "tests/importer/CasosVinculo.h"
#include "tests/importer/FerroxServidores.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kferrox::test {

using namespace Qt::StringLiterals;

struct Salida {
    // Stays -1 when the tool was killed, crashed or did not end in time, so it cannot be taken for
    // one of the tool's own codes.
    int Codigo = -1;
    bool Matado = false;
    QString Estandar;
    QString Errores;
};

// How many files the store keeps with this content, whatever attachment holds them.
inline int CopiasEnAlmacen(const QString &carpetaAlmacen, const QByteArray &sha256)
{
    const QString conexion = u"almacen-"_s + QString::fromLatin1(sha256.left(8));
    int copias = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, conexion);
        db.setDatabaseName(carpetaAlmacen + u"/docstore.sqlite"_s);
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
        if (db.open()) {
            QSqlQuery consulta(db);
            consulta.prepare(u"SELECT COUNT(*) FROM files WHERE sha256 = ?"_s);
            consulta.addBindValue(QString::fromLatin1(sha256));
            if (consulta.exec() && consulta.next())
                copias = consulta.value(0).toInt();
            else
                ADD_FAILURE() << consulta.lastError().text().toStdString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(conexion);
    return copias;
}

class ImportTool : public FerroxServidoresTest {
protected:
    // The GUID of company 1's BI_EMPDO row of the employee and document type ("" none).
    QString GuidDe(qint64 empleado, int tipo) const
    {
        return FServidores
            ->Valor(u"SELECT ADJ_GUID FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_EMPL = ? AND COD_DOCU = ?"_s,
                    {empleado, tipo})
            .toString();
    }
    void SetUp() override
    {
        FerroxServidoresTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(FCarpeta.isValid());
        FClave = FCarpeta.filePath(u"clave.txt"_s);
        QFile clave(FClave);
        ASSERT_TRUE(clave.open(QIODevice::WriteOnly));
        clave.write(ClaveDemo(u"ADMIN"_s).toUtf8() + "\n");
        FAnexos = FCarpeta.filePath(u"anexos"_s);
        ASSERT_TRUE(QDir().mkpath(FAnexos));
        FTemporal = FCarpeta.filePath(u"tmp"_s);
        ASSERT_TRUE(QDir().mkpath(FTemporal));
    }

    // The tool's state (journals, what it imported) and its temporary files stay in the test's
    // folder.
    QProcessEnvironment Entorno() const
    {
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(u"XDG_STATE_HOME"_s, FCarpeta.filePath(FEstado));
        entorno.insert(u"TMPDIR"_s, FTemporal);
        entorno.remove(u"SQLITE_TMPDIR"_s);
        return entorno;
    }

    // The caller adds --programa and the folder. FClave is the path of the password file, so the
    // password itself does not appear among the arguments.
    QStringList Conexion() const
    {
        return {u"--appserver"_s,     u"127.0.0.1:%1"_s.arg(FServidores->PuertoAppServer()),
                u"--user"_s,          u"admin"_s,
                u"--password-file"_s, FClave,
                u"--empresa"_s,       u"1"_s};
    }

    // With `matarTrasMs`, the tool gets SIGKILL that long after it started, or as soon as it has
    // told `matarTrasArchivos` files done on standard error, unless it ended before.
    Salida Ejecutar(const QStringList &argumentos, int matarTrasMs = -1, int matarTrasArchivos = -1) const
    {
        QProcess comando;
        comando.setProcessEnvironment(Entorno());
        comando.start(BinPath(u"kferrox-import"_s), argumentos);
        Salida salida;
        // Only a time limit turns killing on; a count of files without one has no effect.
        if (matarTrasMs >= 0) {
            QDeadlineTimer plazo(matarTrasMs);
            QByteArray errores;
            // Reading takes the text out of the process buffer, so it is gathered in errores,
            // where the finished files are counted.
            while (comando.state() != QProcess::NotRunning && !plazo.hasExpired() &&
                   (matarTrasArchivos < 0 || errores.count(": importado\n") < matarTrasArchivos)) {
                // waitForReadyRead watches standard output, while the count comes from standard
                // error, so each wait is cut to between 1 and 20 ms. With 7 ms left it waits at
                // most 7.
                comando.waitForReadyRead(int(qMin<qint64>(20, qMax<qint64>(1, plazo.remainingTime()))));
                errores += comando.readAllStandardError();
            }
            // The tool may have ended by itself during the last wait; then it was not killed and
            // its real exit code is reported below.
            if (comando.state() != QProcess::NotRunning) {
                comando.kill();
                comando.waitForFinished();
                salida.Matado = true;
                salida.Errores = QString::fromUtf8(errores + comando.readAllStandardError());
                return salida;
            }
            comando.waitForFinished();
            salida.Codigo = comando.exitStatus() == QProcess::NormalExit ? comando.exitCode() : -1;
            salida.Estandar = QString::fromUtf8(comando.readAllStandardOutput());
            salida.Errores = QString::fromUtf8(errores + comando.readAllStandardError());
            return salida;
        }
        if (!comando.waitForFinished(120000)) {
            comando.kill();
            comando.waitForFinished();
            ADD_FAILURE() << "kferrox-import did not end";
            return salida;
        }
        salida.Codigo = comando.exitStatus() == QProcess::NormalExit ? comando.exitCode() : -1;
        salida.Estandar = QString::fromUtf8(comando.readAllStandardOutput());
        salida.Errores = QString::fromUtf8(comando.readAllStandardError());
        return salida;
    }

    QString Escribir(const QString &nombre, const QByteArray &bytes) const
    {
        const QString ruta = QDir(FAnexos).filePath(nombre);
        QFile archivo(ruta);
        if (!archivo.open(QIODevice::WriteOnly) || archivo.write(bytes) != bytes.size())
            ADD_FAILURE() << "cannot write " << ruta.toStdString();
        // Closing writes out the buffered bytes first; a later flush would move the modification
        // time again.
        archivo.close();
        // Settled: written well over a second ago.
        archivo.open(QIODevice::ReadWrite);
        archivo.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
        return ruta;
    }

    static QByteArray Pdf(const QByteArray &cuerpo)
    {
        // Adds 29 bytes to the body: 9 before it and 20 after, ending in the marker that a
        // complete PDF must have.
        return "%PDF-1.4\n" + cuerpo + "\ntrailer\n<<>>\n%%EOF\n";
    }

    // The report's rows by file name, each the seven fields.
    static QMap<QString, QStringList> LeerInforme(const QString &ruta)
    {
        QMap<QString, QStringList> filas;
        QFile archivo(ruta);
        if (!archivo.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "no report at " << ruta.toStdString();
            return filas;
        }
        const QStringList lineas = QString::fromUtf8(archivo.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
        // value(0) gives an empty text for an empty report, which then fails here as a wrong
        // header.
        if (lineas.value(0) != u"archivo,estado,motivo,empleado,tipo,sha256,guid") {
            ADD_FAILURE() << "header: " << lineas.value(0).toStdString();
            return filas;
        }
        for (const QString &linea : lineas.mid(1)) {
            const QStringList campos = CamposCsv(linea);
            EXPECT_EQ(campos.size(), 7) << linea.toStdString();
            // The key is the name without its folder, so of two files with one name in different
            // folders only the last row would remain.
            filas.insert(QFileInfo(campos.value(0)).fileName(), campos);
        }
        return filas;
    }

    QTemporaryDir FCarpeta;
    QString FClave;
    QString FAnexos;
    QString FTemporal;
    // The state folder's name in the test's folder: another one is another machine's tool.
    QString FEstado = u"estado"_s;
};

} // namespace kferrox::test
