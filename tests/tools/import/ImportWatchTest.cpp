// kferrox-import --watch with files dropped in slowly, and --rejected-dir.

#include "tests/tools/import/ImportToolFixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

class ImportWatch : public ImportTool {};

TEST_F(ImportWatch, FilesDroppedInSlowlyAreImportedOnceSettledAndSigtermEndsWithZero)
{
    const qint64 empleado = qint64(FServidores->NuevoEmpleado(1));
    QProcess vigia;
    vigia.setProcessEnvironment(Entorno());
    vigia.start(BinPath(u"kferrox-import"_s),
                Conexion() + QStringList{u"--programa"_s, u"BIEMPDO"_s, u"--docstore"_s,
                                         FServidores->UrlDocStore(), u"--watch"_s, u"--json"_s, FAnexos});
    ASSERT_TRUE(vigia.waitForStarted());
    // A failed ASSERT_* returns from the test at once, and the watcher would otherwise still be
    // running. The guard is declared after vigia, so it is destroyed first, while the process
    // object it refers to still exists. After a normal end the state is NotRunning and it does
    // nothing.
    struct Detener {
        QProcess &P;
        ~Detener()
        {
            if (P.state() != QProcess::NotRunning) {
                P.kill();
                P.waitForFinished();
            }
        }
    } detener{vigia};

    // Three files, one after another; the second is copied in two halves with a pause between, as
    // a slow copy from a scanner share does.
    const QByteArray primero = Pdf("primero");
    const QByteArray segundo = Pdf(QByteArray(40000, 's'));
    const QByteArray tercero = Pdf("tercero");
    const QString nombreSegundo = QDir(FAnexos).filePath(u"%1_3_lento.pdf"_s.arg(empleado));
    {
        QFile archivo(QDir(FAnexos).filePath(u"%1_2_primero.pdf"_s.arg(empleado)));
        ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
        archivo.write(primero);
    }
    QThread::msleep(700);
    {
        QFile archivo(nombreSegundo);
        ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
        archivo.write(segundo.left(segundo.size() / 2));
        // Pushes the first half out of QFile's buffer, so that a truncated file really is on disk
        // during the pause.
        archivo.flush();
        // Six waits of 500 ms keep the file half written, and still open, for about three seconds.
        for (int i = 0; i < 6; ++i) {
            QThread::msleep(500);
            vigia.waitForReadyRead(1); // keep its pipes drained
        }
        // Starts at the byte where left() stopped, so an odd size loses nothing: 5 bytes are split
        // into 2 and 3.
        archivo.write(segundo.mid(segundo.size() / 2));
    }
    QThread::msleep(400);
    {
        QFile archivo(QDir(FAnexos).filePath(u"%1_12_tercero.pdf"_s.arg(empleado)));
        ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
        archivo.write(tercero);
    }

    // Each shows up in its row, with its whole content.
    QDeadlineTimer plazo(60000);
    // Polls until all three rows have a GUID. An expired deadline only ends the loop; the content
    // comparisons below decide the result.
    while (!plazo.hasExpired() && (GuidDe(empleado, 2).isEmpty() || GuidDe(empleado, 3).isEmpty() ||
                                   GuidDe(empleado, 12).isEmpty())) {
        // Serves as the pause between queries and lets QProcess notice that the child has ended,
        // which the next line checks so that an early exit fails without using up the minute.
        vigia.waitForReadyRead(200);
        ASSERT_EQ(vigia.state(), QProcess::Running) << vigia.readAllStandardError().toStdString();
    }
    // Comparing with a one-element list checks the number of stored files as well as the bytes, so
    // a file stored twice under its GUID would fail too.
    EXPECT_EQ(FServidores->ArchivosGuardados(1, GuidDe(empleado, 2)), QList<QByteArray>{primero});
    EXPECT_EQ(FServidores->ArchivosGuardados(1, GuidDe(empleado, 3)), QList<QByteArray>{segundo})
        << "the slow copy was taken before it ended";
    EXPECT_EQ(FServidores->ArchivosGuardados(1, GuidDe(empleado, 12)), QList<QByteArray>{tercero});

    ::kill(pid_t(vigia.processId()), SIGTERM);
    ASSERT_TRUE(vigia.waitForFinished(30000));
    // A process killed by an unhandled SIGTERM is reported as CrashExit, so NormalExit shows that
    // the watcher caught the signal and finished by itself. The exit code has meaning only in that
    // case.
    EXPECT_EQ(vigia.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(vigia.exitCode(), 0) << vigia.readAllStandardError().toStdString();
    // The waits above only buffered the output, so this reads everything written since the start.
    // It must be the summary alone, with the slow file counted once: 3 files, 3 imported, none
    // rejected on the way.
    EXPECT_EQ(QString::fromUtf8(vigia.readAllStandardOutput()).trimmed(),
              u"{\"files\":3,\"imported\":3,\"duplicates\":0,\"rejected\":0,\"failed\":0}"_s);
}

TEST_F(ImportWatch, RejectedFilesAreCopiedWithTheirReasonAndTheSourcesStay)
{
    const qint64 empleado = qint64(FServidores->NuevoEmpleado(1));
    // Has the PDF header but no end marker. Its file name is well formed, so the content is what
    // gets it rejected, while sin-numero.pdf below is rejected for its name.
    const QByteArray cortado = "%PDF-1.4\nsin fin";
    Escribir(u"%1_3_cortado.pdf"_s.arg(empleado), cortado);
    Escribir(u"sin-numero.pdf"_s, Pdf("sin dueño"));
    Escribir(u"%1_3_bueno.pdf"_s.arg(empleado), Pdf("bueno"));
    const QString rechazados = FCarpeta.filePath(u"rechazados"_s);

    // Twice, as a clerk runs it again: the copies are not doubled.
    for (int vez = 0; vez < 2; ++vez) {
        // Even with --dry-run the rejected files are copied out, and having some rejected makes
        // the exit code 1 although bueno.pdf is acceptable.
        const Salida salida = Ejecutar(Conexion() + QStringList{u"--programa"_s, u"BIEMPDO"_s, u"--dry-run"_s,
                                                                u"--rejected-dir"_s, rechazados, FAnexos});
        EXPECT_EQ(salida.Codigo, 1) << salida.Errores.toStdString();
    }
    // Sorted by name so that the whole list can be compared: each rejected file next to its
    // .motivo.txt, still four entries after two runs, and no copy of the accepted file.
    QStringList copiados = QDir(rechazados).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(copiados, (QStringList{u"%1_3_cortado.pdf"_s.arg(empleado),
                                     u"%1_3_cortado.pdf.motivo.txt"_s.arg(empleado), u"sin-numero.pdf"_s,
                                     u"sin-numero.pdf.motivo.txt"_s}));
    QFile copia(QDir(rechazados).filePath(u"%1_3_cortado.pdf"_s.arg(empleado)));
    ASSERT_TRUE(copia.open(QIODevice::ReadOnly));
    EXPECT_EQ(copia.readAll(), cortado);
    QFile motivo(QDir(rechazados).filePath(u"%1_3_cortado.pdf.motivo.txt"_s.arg(empleado)));
    ASSERT_TRUE(motivo.open(QIODevice::ReadOnly));
    const QString texto = QString::fromUtf8(motivo.readAll());
    EXPECT_TRUE(texto.contains(u"le falta su marca de fin); cópielo o escanéelo de nuevo"_s))
        << texto.toStdString();
    EXPECT_TRUE(texto.endsWith(u"\r\n"_s));
    EXPECT_EQ(QDir(FAnexos).entryList(QDir::Files).size(), 3) << "the sources stay where they were";
}

} // namespace
