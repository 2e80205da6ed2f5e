// lumo-host run by a script (--quit-after, or offscreen): whatever the module meets, the run
// ends by itself, with its errors on standard error and exit code 1; a good session ends with
// 0 and its screenshot. On the X server of the tests and offscreen, against the reference
// application server.

#include "tests/importer/FerroxServidores.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

class LumoHostDesatendidoTest : public FerroxServidoresTest {
protected:
    void SetUp() override
    {
        FerroxServidoresTest::SetUp();
        ASSERT_TRUE(FHome.isValid());
    }
    // The module finds the application server through servers.ini of its settings root.
    void Registro(quint16 puerto)
    {
        QFile archivo(QDir(FHome.path()).filePath(u"servers.ini"_s));
        ASSERT_TRUE(archivo.open(QIODevice::WriteOnly | QIODevice::Truncate));
        archivo.write(QStringLiteral("[KFerrox.KFerroxDmr]\nHost=127.0.0.1\nPort=%1\n").arg(puerto).toUtf8());
    }

    QTemporaryDir FHome;
};

struct Corrida {
    int Codigo = -1;
    QString Errores;
};

Corrida Correr(const QString &home, const QString &plataforma, const QStringList &argumentos)
{
    QProcess proceso;
    StopWithTest(proceso);
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(u"QT_QPA_PLATFORM"_s, plataforma);
    entorno.insert(u"ZELNOR_HOME"_s, home);
    proceso.setProcessEnvironment(entorno);
    proceso.start(BinPath(u"lumo-host"_s), argumentos);
    if (!proceso.waitForFinished(40000)) {
        proceso.kill();
        proceso.waitForFinished();
        ADD_FAILURE() << "lumo-host did not end: " << argumentos.join(u' ').toStdString();
        return {};
    }
    return {proceso.exitStatus() == QProcess::NormalExit ? proceso.exitCode() : -1,
            QString::fromUtf8(proceso.readAllStandardError())};
}

TEST_F(LumoHostDesatendidoTest, EveryRunEndsByItselfAndAModuleFailureEndsWithCodeOne)
{
    const struct {
        const char16_t *Nombre;
        const char16_t *Plataforma;
        const char16_t *Usuario;
        bool Servidor; // false: nothing listens where servers.ini points
        int Codigo;
        const char16_t *Dice; // on standard error
    } casos[] = {
        {u"a good session", u"xcb", u"MGOMEZ", true, 0, u""},
        {u"a good session offscreen", u"offscreen", u"MGOMEZ", true, 0, u""},
        {u"a failed login", u"xcb", u"MGOMEZ-CLAVE-MALA", true, 1, u"Error al iniciar sesión"},
        {u"an unreachable server", u"xcb", u"MGOMEZ", false, 1, u"error(es) al iniciar"},
        {u"a refusal that waits in a message", u"xcb", u"LVARGAS", true, 1,
         u"un diálogo esperaba respuesta: Importación de Anexos Individual y Masiva: El Usuario No Tiene "
         u"Permiso"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(QString::fromUtf16(c.Nombre).toStdString());
        Registro(c.Servidor ? FServidores->PuertoAppServer() : FreeLoopbackPort());
        const QString usuario = QString::fromUtf16(c.Usuario);
        const bool claveMala = usuario.endsWith(u"-CLAVE-MALA"_s);
        const QString codigo = claveMala ? usuario.section(u'-', 0, 0) : usuario;
        const QString captura = QDir(FHome.path()).filePath(u"captura.png"_s);
        QFile::remove(captura);
        const Corrida corrida = Correr(
            FHome.path(), QString::fromUtf16(c.Plataforma),
            {u"--protocolo"_s, u"DCOM"_s, u"--servidor"_s, u"127.0.0.1"_s, u"--usuario"_s, codigo,
             u"--dato-login3"_s, claveMala ? u"otra"_s : ClaveDemo(codigo), u"--empresa-tipo"_s, u"1C"_s,
             u"--marker"_s, u"menu"_s, u"--screenshot"_s, captura, u"--quit-after"_s, u"1500"_s});
        EXPECT_EQ(corrida.Codigo, c.Codigo) << corrida.Errores.toStdString();
        EXPECT_TRUE(corrida.Errores.contains(QString::fromUtf16(c.Dice))) << corrida.Errores.toStdString();
        if (c.Codigo == 0) {
            const QImage imagen(captura);
            EXPECT_GE(imagen.width(), 400) << "no screenshot of the session";
        }
    }
}

} // namespace
