// kferrox-import when the document store stops answering in the middle of an upload, and the
// application-server session it leaves behind.

#include "tests/support/FaultProxy.h"
#include "tests/tools/import/ImportToolFixture.h"

#include <QElapsedTimer>
#include <QUrl>

namespace kferrox::test {
namespace {

class ImportStall : public ImportTool {
protected:
    // The store's calls give up after two seconds without a byte.
    SettingsRootForTest FRaiz{"[SOAP]\nStallTimeout=2\n"};
};

TEST_F(ImportStall, AStoreThatStopsAnsweringIsAFailedUploadNamingItAndTheSessionStillEnds)
{
    const qint64 empleado = qint64(FServidores->NuevoEmpleado(1));
    const QString archivo = QString::number(empleado) + u"_3_contrato.pdf"_s;
    const QByteArray bytes = Pdf("contrato sin respuesta");
    Escribir(archivo, bytes);

    // The proxy takes the upload's request and holds it well past the stall time-out.
    const QUrl store(FServidores->UrlDocStore());
    FaultProxy almacen(quint16(store.port()));
    ASSERT_TRUE(almacen.Start());
    QUrl antesDelAlmacen = store;
    antesDelAlmacen.setPort(almacen.Port());
    almacen.AddRule({"LoadFileOnNativeStorageVarenta", FaultProxy::Fault::Delay, 1, 1, 0, 1, 12000});
    // The application server's answer to the session's end is lost: the tool goes on all the same.
    FaultProxy aplicaciones(FServidores->PuertoAppServer());
    ASSERT_TRUE(aplicaciones.Start());
    aplicaciones.AddRule({"ActualizarSalidas", FaultProxy::Fault::DropAnswer, 1});
    QStringList conexion = Conexion();
    conexion[1] = u"127.0.0.1:%1"_s.arg(aplicaciones.Port());

    const QString informe = FCarpeta.filePath(u"colgado.csv"_s);
    QElapsedTimer reloj;
    reloj.start();
    const Salida salida =
        Ejecutar(conexion + QStringList{u"--programa"_s, u"BIEMPDO"_s, u"--docstore"_s,
                                        antesDelAlmacen.toString(), u"--report"_s, informe, FAnexos});
    EXPECT_LT(reloj.elapsed(), 60000);
    EXPECT_EQ(salida.Codigo, 1) << salida.Errores.toStdString();
    EXPECT_EQ(almacen.Faults(), 1);
    const QStringList fila = LeerInforme(informe).value(archivo);
    ASSERT_EQ(fila.size(), 7) << salida.Errores.toStdString();
    EXPECT_EQ(fila.at(1), u"fallido"_s) << fila.at(2).toStdString();
    EXPECT_TRUE(fila.at(2).contains(u"127.0.0.1:%1"_s.arg(almacen.Port()))) << fila.at(2).toStdString();
    EXPECT_TRUE(fila.at(2).contains(u"no se sabe si se aplicó"_s)) << fila.at(2).toStdString();
    EXPECT_EQ(aplicaciones.Faults(), 1) << "the run did not end its session";
    almacen.Stop();
    aplicaciones.Stop();

    // The same command again, without the fault, ends with the file recorded once and stored once.
    const Salida otra =
        Ejecutar(Conexion() + QStringList{u"--programa"_s, u"BIEMPDO"_s, u"--docstore"_s,
                                          FServidores->UrlDocStore(), u"--report"_s, informe, FAnexos});
    EXPECT_EQ(otra.Codigo, 0) << otra.Errores.toStdString();
    const QString guid =
        FServidores
            ->Valor(u"SELECT ADJ_GUID FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_EMPL = ? AND COD_DOCU = 3"_s,
                    {empleado})
            .toString();
    ASSERT_FALSE(guid.isEmpty());
    EXPECT_EQ(FServidores->ArchivosGuardados(1, guid), QList<QByteArray>{bytes});
}

} // namespace
} // namespace kferrox::test
