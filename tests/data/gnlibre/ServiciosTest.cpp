// The process-run services that need no database: file names, stopwatches, message
// cleaning, the report's variables and the connection settings.

#include "core/Errors.h"
#include "data/dataset/SDatabase.h"
#include "data/gnlibre/UGnLibre.h"
#include "tests/data/gnlibre/GnLibreTestUtil.h"
#include "tests/support/ScriptedUi.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kferrox {
namespace {

using namespace Qt::StringLiterals;
using G = TDtmGnLibre;

// Creates an empty file; the QFile closes it on leaving, so no handle stays open to disturb the
// checks on files in use.
void Tocar(const QString &ruta)
{
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

TEST(GnLibreServicios, NumberedFileNames)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(u"a.txt"_s);
    EXPECT_EQ(G::GenerarSecuenciaArchivo(base, false), dir.filePath(u"a_001.txt"_s));
    // GenerarSecuenciaArchivo only proposes a name and the file appears here, which is why the
    // next call moves on to 002.
    Tocar(dir.filePath(u"a_001.txt"_s));
    EXPECT_EQ(G::GenerarSecuenciaArchivo(base, false), dir.filePath(u"a_002.txt"_s));
    // With true, an existing file that nobody is using may be offered again, so 001 comes back.
    EXPECT_EQ(G::GenerarSecuenciaArchivo(base, true), dir.filePath(u"a_001.txt"_s));

    // A file another process holds locked is in use and is skipped.
    const int fd = ::open(QFile::encodeName(dir.filePath(u"a_001.txt"_s)).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open descriptor and not to the process, so a check through
    // another descriptor sees it even from this same process. Closing fd below releases it.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_TRUE(G::ArchivoenUso(dir.filePath(u"a_001.txt"_s)));
    ::close(fd);
    EXPECT_FALSE(G::ArchivoenUso(dir.filePath(u"a_001.txt"_s)));
    // A file that does not exist counts as not in use.
    EXPECT_FALSE(G::ArchivoenUso(dir.filePath(u"nada.txt"_s)));

    QString aleatorio;
    // This overload returns the name through its last argument, with three digits before the
    // extension. The digits are not predictable, so only the pattern is checked.
    G::GenerarSecuenciaArchivo(dir.filePath(u"err"_s), u"log"_s, aleatorio);
    EXPECT_TRUE(QRegularExpression(u"/err\\d{3}\\.log$"_s).match(aleatorio).hasMatch())
        << aleatorio.toStdString();
}

TEST(GnLibreServicios, StopwatchesAndElapsedTime)
{
    const TDateTime inicio = G::Cronometro(2, u'I');
    EXPECT_GE(G::GetTiempoCronometro(2).Value(), 0.0);
    EXPECT_LT(G::GetTiempoCronometro(2).Value(), 1.0);
    EXPECT_GT(inicio.Value(), 0.0);
    EXPECT_THROW(G::Cronometro(2, u'i'), Exception);
    EXPECT_THROW(G::Cronometro(6, u'I'), Exception);
    const TDateTime a = D(2024, 3, 5);
    EXPECT_EQ(G::TimeEllapsed(a, a + (3600.0 + 120 + 3) / 86400), u"0D:1H:2M:3S."_s);
    EXPECT_EQ(G::TimeEllapsed(a, a + 1 + (3600.0 + 60 + 1.5) / 86400), u"1D:1H:1M:1S."_s);
    EXPECT_EQ(G::TimeEllapsed(a, a), u"0D:0H:0M:0S."_s);

    // Stamps of the clock a whole number of seconds apart, anywhere in the day, give that
    // number: the difference of two doubles is rounded to the millisecond, not cut.
    const auto reloj = [&](int segundo) {
        return TDateTime(a.Value() +
                         TDateTime::EncodeTime(segundo / 3600, segundo / 60 % 60, segundo % 60, 0).Value());
    };
    int cortos = 0;
    for (int segundo = 0; segundo < 86400 - 3661; segundo += 7)
        if (G::TimeEllapsed(reloj(segundo), reloj(segundo + 1)) != u"0D:0H:0M:1S."_s ||
            G::TimeEllapsed(reloj(segundo), reloj(segundo + 3661)) != u"0D:1H:1M:1S."_s)
            ++cortos;
    EXPECT_EQ(cortos, 0);
}

TEST(GnLibreServicios, MessagesLoseTheDriverMarks)
{
    // The marks are removed whatever their case, as [microsoft] and DBO. show, and the table name
    // after the prefix stays.
    EXPECT_EQ(G::LimpiarMensaje(
                  u"[microsoft][ODBC][SQL Server Native Client 11.0][SQL Server]Falla en DBO.BI_EMPLE"_s),
              u"Falla en BI_EMPLE"_s);
}

TEST(GnLibreServicios, ReportTitleVariable)
{
    TSessionContext sesion;
    test::ScriptedUi ui;
    G modulo(nullptr, sesion, ui);
    Variant valor;
    // A title of a single blank selects the default heading, while an empty title stays empty.
    modulo.gStTituloRpt = u" "_s;
    modulo.RptErroresGetValue(u"gStTituloReporte"_s, valor);
    EXPECT_EQ(valor.ToString(), u"Reporte Errores"_s);
    modulo.gStTituloRpt = QString();
    modulo.RptErroresGetValue(u"gStTituloReporte"_s, valor);
    EXPECT_EQ(valor.ToString(), QString());
    modulo.gStCodProg = u"KFERROX"_s;
    modulo.RptErroresGetValue(u"gStNomProg"_s, valor);
    EXPECT_EQ(valor.ToString(), u"KFERROX"_s);
}

TEST(GnLibreServicios, ConnectionSettingsNameTheFileAndTheMissingKey)
{
    QTemporaryDir raiz;
    qputenv("ZELNOR_HOME", raiz.path().toLocal8Bit());
    TSessionContext sesion;
    test::ScriptedUi ui;
    G modulo(nullptr, sesion, ui);
    const QString archivo = G::ArchivoConexion();
    // Returns the error message, or a fixed text on success. Each call tries to connect anew, so
    // the same lambda shows the effect of every change to the settings file.
    auto mensaje = [&] {
        try {
            modulo.ConectarDBGnLibre();
        } catch (const EDatabaseError &e) {
            return e.Message();
        }
        return u"(connected)"_s;
    };
    EXPECT_TRUE(mensaje().contains(archivo)) << mensaje().toStdString();
    QDir(raiz.path()).mkpath(u"Version"_s);
    QFile ini(archivo);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[DBGnLibre]\nDriver=PG\nServer=127.0.0.1\nUser=kferrox\nPassword=s3creto-no-visible\n");
    ini.close();
    const QString falta = mensaje();
    // The file is now there but lacks the Database key. The message must name both the file and
    // the key without repeating the password it has read.
    EXPECT_TRUE(falta.contains(archivo)) << falta.toStdString();
    EXPECT_TRUE(falta.contains(u"Database"_s)) << falta.toStdString();
    EXPECT_FALSE(falta.contains(u"s3creto"_s));

    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[DBGnLibre]\nDriver=SQLite\nDatabase=libre.db\n");
    ini.close();
    EXPECT_EQ(mensaje(), u"(connected)"_s);
    EXPECT_TRUE(modulo.DBGnLibre().Connected());
    // A relative database name is resolved against the folder of the settings file and not against
    // the working directory.
    EXPECT_EQ(modulo.DBGnLibre().DatabaseName(), raiz.filePath(u"Version/libre.db"_s));
    qunsetenv("ZELNOR_HOME");
}

} // namespace
} // namespace kferrox
