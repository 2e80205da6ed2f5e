// kferrox-import's progress: a line kept up to date on standard error when it is a terminal
// (count, rate), one line per file when it is a file, and only the JSON on standard output.

#include "tests/tools/import/ImportToolFixture.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

// A pseudo-terminal whose slave becomes a child's standard error; closed when it goes.
// Error is why none could be opened (a container or chroot without /dev/pts).
struct Terminal {
    int Master = -1;
    int Slave = -1;
    int Error = 0;
    Terminal()
    {
        if (openpty(&Master, &Slave, nullptr, nullptr, nullptr) == 0)
            fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
        else
            Error = errno;
    }
    ~Terminal()
    {
        for (const int fd : {Master, Slave})
            if (fd >= 0)
                ::close(fd);
    }
    // What the child wrote so far (EIO once the child has gone and nothing is left).
    QByteArray Leer() const
    {
        QByteArray leido;
        char bloque[4096];
        for (;;) {
            const ssize_t n = ::read(Master, bloque, sizeof bloque);
            if (n <= 0)
                break;
            leido.append(bloque, n);
        }
        return leido;
    }
};

class ImportProgressLine : public ImportTool {
protected:
    QStringList Orden() const
    {
        return Conexion() + QStringList{u"--programa"_s, u"BIEMPDO"_s, u"--dry-run"_s, u"--json"_s, FAnexos};
    }
    void Archivos()
    {
        const qint64 empleado = qint64(FServidores->NuevoEmpleado(1));
        for (int i = 0; i < 3; ++i)
            Escribir(u"%1_3_hoja%2.pdf"_s.arg(empleado).arg(i), Pdf("hoja " + QByteArray::number(i)));
    }
    static constexpr char kJson[] =
        "{\"files\":3,\"imported\":0,\"duplicates\":0,\"rejected\":0,\"failed\":0,\"accepted\":3}\n";
};

TEST_F(ImportProgressLine, OnATerminalTheLineIsKeptUpToDateAndStandardOutputIsOnlyTheJson)
{
    Archivos();
    Terminal terminal;
    if (terminal.Master < 0)
        GTEST_SKIP() << "no pseudo-terminal: " << std::strerror(terminal.Error);
    QProcess comando;
    comando.setProcessEnvironment(Entorno());
    const int esclavo = terminal.Slave;
    comando.setChildProcessModifier([esclavo] { ::dup2(esclavo, STDERR_FILENO); });
    comando.start(BinPath(u"kferrox-import"_s), Orden());
    QByteArray errores;
    QDeadlineTimer plazo(60000);
    while (!comando.waitForFinished(50) && !plazo.hasExpired())
        errores += terminal.Leer();
    errores += terminal.Leer();
    ASSERT_EQ(comando.state(), QProcess::NotRunning) << "kferrox-import did not end";
    EXPECT_EQ(comando.exitCode(), 0) << errores.toStdString();

    EXPECT_EQ(comando.readAllStandardOutput(), QByteArray(kJson));
    // Drawn in place (carriage return, clear the line) with the count and the rate.
    EXPECT_TRUE(errores.contains("\r\x1b[K")) << errores.toStdString();
    EXPECT_TRUE(errores.contains("Revisión: 3/3 archivos, ")) << errores.toStdString();
    EXPECT_TRUE(errores.contains(" por segundo")) << errores.toStdString();
    EXPECT_FALSE(errores.contains("[1/3]")) << "the per-file lines are for logs";
}

TEST_F(ImportProgressLine, IntoAFileThereIsOneLinePerFileAndNoProgressLine)
{
    Archivos();
    const QString registro = FCarpeta.filePath(u"errores.txt"_s);
    QProcess comando;
    comando.setProcessEnvironment(Entorno());
    comando.setStandardErrorFile(registro);
    comando.start(BinPath(u"kferrox-import"_s), Orden());
    ASSERT_TRUE(comando.waitForFinished(60000));
    EXPECT_EQ(comando.exitCode(), 0);
    EXPECT_EQ(comando.readAllStandardOutput(), QByteArray(kJson));

    QFile archivo(registro);
    ASSERT_TRUE(archivo.open(QIODevice::ReadOnly));
    const QByteArray errores = archivo.readAll();
    EXPECT_FALSE(errores.contains('\r')) << errores.toStdString();
    EXPECT_FALSE(errores.contains("\x1b[")) << errores.toStdString();
    EXPECT_FALSE(errores.contains("por segundo")) << errores.toStdString();
    EXPECT_EQ(errores.count("[3/3] "), 1) << errores.toStdString();
    EXPECT_EQ(errores.count(": aceptado\n"), 3) << errores.toStdString();
}

} // namespace
