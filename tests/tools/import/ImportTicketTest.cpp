// kferrox-import against a document store that requires the application server's tickets: with a
// server that signs them, every store call of the run carries the company's ticket; with a server
// that signs none, or a store that checks another key, every file fails with what to set up and
// nothing is stored or recorded.

#include "tests/support/FaultProxy.h"
#include "tests/tools/import/ImportToolFixture.h"

#include <QCryptographicHash>
#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

QByteArray Sha(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

class ImportTickets : public ImportTool {
protected:
    // The store requires tickets and the application server signs them with the same key.
    static void SetUpTestSuite()
    {
        FServidores = new FerroxServidores;
        FError = FServidores->Iniciar(true);
    }

    QStringList Orden(const QString &docstore, const QString &informe, quint16 appserver = 0) const
    {
        QStringList argumentos = Conexion();
        if (appserver)
            argumentos[1] = u"127.0.0.1:%1"_s.arg(appserver);
        return argumentos + QStringList{u"--programa"_s, u"BIEMPDO"_s, u"--docstore"_s,
                                        docstore,        u"--jobs"_s,  u"4"_s,
                                        u"--report"_s,   informe,      FAnexos};
    }

    int Filas(qint64 empleado) const
    {
        return FServidores
            ->Valor(u"SELECT COUNT(*) FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_EMPL = ?"_s, {empleado})
            .toInt();
    }

    // The store at `url` (its folder `carpeta`) refuses the run's requests for their ticket: each
    // file fails with `motivo` in its reason, the store keeps none of them and no record changes,
    // not even one whose attachment the store already held.
    void ComprobarRechazo(const QString &url, const QString &carpeta, const QStringList &motivo)
    {
        const qint64 nuevo = qint64(FServidores->NuevoEmpleado(1));
        const qint64 conAnexo = qint64(FServidores->NuevoEmpleado(1));
        const QString guid =
            GuardarComoAnexo(*FServidores, *FSesion.Dtm, double(conAnexo), 3, Pdf("contrato de antes"));
        const struct {
            QString Nombre;
            QByteArray Bytes;
        } casos[] = {
            {u"%1_3_a.pdf"_s.arg(nuevo), Pdf("primera hoja sin tiquete")},
            {u"%1_3_b.pdf"_s.arg(nuevo), Pdf("segunda hoja sin tiquete")},
            {u"%1_2_hoja.pdf"_s.arg(nuevo), Pdf("hoja de vida sin tiquete")},
            // The record's attachment is asked for before anything is sent: refused as well.
            {u"%1_3_adenda.pdf"_s.arg(conAnexo), Pdf("adenda sin tiquete")},
        };
        for (const auto &caso : casos)
            Escribir(caso.Nombre, caso.Bytes);

        const QString informe = FCarpeta.filePath(u"rechazo.csv"_s);
        const Salida salida = Ejecutar(Orden(url, informe));
        EXPECT_EQ(salida.Codigo, 1) << salida.Errores.toStdString();
        const QMap<QString, QStringList> filas = LeerInforme(informe);
        EXPECT_EQ(filas.size(), qsizetype(std::size(casos)));
        for (const auto &caso : casos) {
            SCOPED_TRACE(caso.Nombre.toStdString());
            const QStringList fila = filas.value(caso.Nombre);
            EXPECT_EQ(fila.value(1), u"fallido");
            for (const QString &parte : motivo)
                EXPECT_TRUE(fila.value(2).contains(parte)) << fila.value(2).toStdString();
            EXPECT_EQ(fila.value(6), QString()) << "nothing of it is in the store";
            EXPECT_EQ(CopiasEnAlmacen(carpeta, Sha(caso.Bytes)), 0);
        }
        EXPECT_EQ(Filas(nuevo), 0);
        EXPECT_EQ(Filas(conAnexo), 1);
        EXPECT_EQ(GuidDe(conAnexo, 3), guid);
        EXPECT_EQ(FServidores->ArchivosGuardados(1, guid), QList<QByteArray>{Pdf("contrato de antes")});
    }
};

// The store requires tickets; the application server has no key and signs none.
class ImportWithoutSignedTickets : public ImportTickets {
protected:
    static void SetUpTestSuite()
    {
        FServidores = new FerroxServidores;
        FError = FServidores->Iniciar(true, false);
    }
};

TEST_F(ImportTickets, EveryStoreCallOfTheRunCarriesTheCompanysTicket)
{
    const qint64 nuevo = qint64(FServidores->NuevoEmpleado(1));
    const qint64 conAnexo = qint64(FServidores->NuevoEmpleado(1));
    const QByteArray anterior = Pdf("contrato que el almacén ya tiene");
    const QString guid = GuardarComoAnexo(*FServidores, *FSesion.Dtm, double(conAnexo), 3, anterior);
    ASSERT_FALSE(guid.isEmpty());
    const struct {
        QString Nombre;
        QByteArray Bytes;
        qint64 Empleado;
        int Tipo;
        const char16_t *Estado;
    } casos[] = {
        // A new attachment, two files of it through several uploads at once, and another record.
        {u"%1_3_a.pdf"_s.arg(nuevo), Pdf("primera hoja con tiquete"), nuevo, 3, u"importado"},
        {u"%1_3_b.pdf"_s.arg(nuevo), Pdf("segunda hoja con tiquete"), nuevo, 3, u"importado"},
        {u"%1_2_hoja.pdf"_s.arg(nuevo), Pdf("hoja de vida con tiquete"), nuevo, 2, u"importado"},
        // The record's attachment is listed first: what it holds is found, the rest joins it.
        {u"%1_3_copia.pdf"_s.arg(conAnexo), anterior, conAnexo, 3, u"duplicado"},
        {u"%1_3_adenda.pdf"_s.arg(conAnexo), Pdf("adenda con tiquete"), conAnexo, 3, u"importado"},
    };
    for (const auto &caso : casos)
        Escribir(caso.Nombre, caso.Bytes);

    const QString informe = FCarpeta.filePath(u"tiquete.csv"_s);
    const Salida salida = Ejecutar(Orden(FServidores->UrlDocStore(), informe));
    EXPECT_EQ(salida.Codigo, 0) << salida.Errores.toStdString();
    const QMap<QString, QStringList> filas = LeerInforme(informe);
    QMap<QString, QList<QByteArray>> esperados; // GUID -> the bytes it must hold
    esperados[guid].append(anterior);
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.Nombre.toStdString());
        const QStringList fila = filas.value(caso.Nombre);
        ASSERT_EQ(fila.size(), 7);
        EXPECT_EQ(fila.at(1), QString::fromUtf16(caso.Estado)) << fila.at(2).toStdString();
        EXPECT_EQ(fila.at(6), GuidDe(caso.Empleado, caso.Tipo));
        if (fila.at(1) == u"importado")
            esperados[fila.at(6)].append(caso.Bytes);
        EXPECT_EQ(CopiasEnAlmacen(FServidores->Carpeta() + u"/docstore"_s, Sha(caso.Bytes)), 1);
    }
    EXPECT_EQ(GuidDe(conAnexo, 3), guid);
    EXPECT_EQ(esperados.size(), 3);
    for (auto it = esperados.begin(); it != esperados.end(); ++it) {
        QList<QByteArray> guardados = FServidores->ArchivosGuardados(1, it.key());
        std::sort(guardados.begin(), guardados.end());
        std::sort(it->begin(), it->end());
        EXPECT_TRUE(guardados == *it) << guardados.size() << " files under " << it.key().toStdString();
    }
}

TEST_F(ImportTickets, AFileWhoseRecordCannotBeWrittenIsTakenOutOfTheStoreWithTheTicket)
{
    const qint64 empleado = qint64(FServidores->NuevoEmpleado(1));
    const QByteArray bytes = Pdf("contrato sin registro");
    const QString nombre = u"%1_3_contrato.pdf"_s.arg(empleado);
    Escribir(nombre, bytes);
    // Every write of the record is cut, once the file is stored.
    FaultProxy proxy(FServidores->PuertoAppServer());
    proxy.SetCloseAfterAnswer(true);
    ASSERT_TRUE(proxy.Start());
    proxy.AddRule({"INSERT INTO BI_EMPDO", FaultProxy::Fault::CutRequest, 1, 1000});

    const QString informe = FCarpeta.filePath(u"retiro.csv"_s);
    const Salida salida = Ejecutar(Orden(FServidores->UrlDocStore(), informe, proxy.Port()));
    EXPECT_EQ(salida.Codigo, 1) << salida.Errores.toStdString();
    const QStringList fila = LeerInforme(informe).value(nombre);
    EXPECT_EQ(fila.value(1), u"fallido");
    EXPECT_TRUE(fila.value(2).contains(u"Anexo retirado"_s)) << fila.value(2).toStdString();
    EXPECT_FALSE(fila.value(2).contains(u"Problemas retirando"_s)) << fila.value(2).toStdString();
    EXPECT_EQ(CopiasEnAlmacen(FServidores->Carpeta() + u"/docstore"_s, Sha(bytes)), 0);
    EXPECT_EQ(Filas(empleado), 0);
}

TEST_F(ImportTickets, AStoredFileWhoseSourceIsGoneIsSettledWithTheTicket)
{
    const qint64 empleado = qint64(FServidores->NuevoEmpleado(1));
    const QByteArray bytes = Pdf("se borra de la carpeta con tiquete");
    const QString ruta = Escribir(u"%1_3_borrado.pdf"_s.arg(empleado), bytes);
    // Killed once the file is stored and its record is on its way (held back).
    FaultProxy proxy(FServidores->PuertoAppServer());
    proxy.SetCloseAfterAnswer(true);
    ASSERT_TRUE(proxy.Start());
    proxy.AddRule({"INSERT INTO BI_EMPDO", FaultProxy::Fault::CutRequest, 1, 1000, 0, 1, 60000});
    const QString informe = FCarpeta.filePath(u"asentado.csv"_s);
    const QStringList orden = Orden(FServidores->UrlDocStore(), informe, proxy.Port());
    {
        QProcess comando;
        StopWithTest(comando);
        comando.setProcessEnvironment(Entorno());
        comando.start(BinPath(u"kferrox-import"_s), orden);
        QDeadlineTimer plazo(60000);
        while (proxy.Requests("INSERT INTO BI_EMPDO") == 0 && !plazo.hasExpired() &&
               comando.state() != QProcess::NotRunning)
            comando.waitForFinished(20);
        ASSERT_EQ(comando.state(), QProcess::Running) << comando.readAllStandardError().toStdString();
        comando.kill();
        comando.waitForFinished();
    }
    const QString carpeta = FServidores->Carpeta() + u"/docstore"_s;
    ASSERT_EQ(CopiasEnAlmacen(carpeta, Sha(bytes)), 1);

    // The next run finds the source gone, lists the attachment and takes the copy out.
    ASSERT_TRUE(QFile::remove(ruta));
    proxy.ClearRules();
    const Salida salida = Ejecutar(orden);
    EXPECT_EQ(salida.Codigo, 1) << "a rejected file: " << salida.Errores.toStdString();
    const QStringList fila = LeerInforme(informe).value(QFileInfo(ruta).fileName());
    EXPECT_EQ(fila.value(1), u"rechazado") << fila.value(2).toStdString();
    EXPECT_TRUE(fila.value(2).contains(u"se retiró del almacén"_s)) << fila.value(2).toStdString();
    EXPECT_EQ(CopiasEnAlmacen(carpeta, Sha(bytes)), 0);
    EXPECT_EQ(Filas(empleado), 0);
}

TEST_F(ImportTickets, AStoreThatChecksAnotherKeyRefusesEveryFileAndSaysWhatToFix)
{
    const QString clave = FCarpeta.filePath(u"otra.key"_s);
    {
        QFile archivo(clave);
        ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
        archivo.write("0123456789abcdef0123456789abcdef0123456789abcdef\n");
        ASSERT_TRUE(archivo.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }
    const QString carpeta = FCarpeta.filePath(u"otro-almacen"_s);
    ServerProcess almacen;
    ASSERT_TRUE(
        almacen.StartOnFreePort(u"kferrox-docstore"_s, {u"--data"_s, carpeta, u"--require-ticket"_s, clave}))
        << almacen.Output().toStdString();
    ComprobarRechazo(u"http://127.0.0.1:%1/MTOMServiceManager/SMTOMServiceManager.svc"_s.arg(almacen.Port()),
                     carpeta,
                     {u"no aceptó el tiquete del servidor de aplicaciones"_s, u"mismo archivo de clave"_s});
}

TEST_F(ImportWithoutSignedTickets, EveryFileFailsWithWhatToSetUpAndNothingIsStored)
{
    ComprobarRechazo(FServidores->UrlDocStore(), FServidores->Carpeta() + u"/docstore"_s,
                     {u"exige un tiquete del servidor de aplicaciones y este no firma ninguno"_s,
                      u"la solicitud no lo trae"_s, u"--docstore-ticket-key"_s});
}

} // namespace
