// A bulk load into a scaled-out installation (several stores and application servers behind
// HAProxy, the bytes in Ceph, the rest in PostgreSQL) while one store and one application server
// are killed, then the same command again: every file ends up stored once, its bytes intact, its
// row in BI_EMPDO, and the store holds no object without a row and no row without an object.
//
// The moments of the kills come from a seeded generator; the seed is printed, and
// KFERROX_SCALEOUT_SEED runs the same moments again.

#include "tests/cluster/ServidoresCluster.h"
#include "tests/tools/import/ImportToolFixture.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <map>
#include <thread>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

constexpr int kArchivos = 2000;
constexpr int kEmpleados = 200;
constexpr int kTipos = 8; // document types 1 to 8 of the demo company

class ScaleOutTest : public ImportTool {
protected:
    static void SetUpTestSuite()
    {
        FServidores = new ServidoresCluster(3, 2);
        if (FServidores->Faltante().isEmpty())
            FError = FServidores->Iniciar(true);
    }
    void SetUp() override
    {
        ImportTool::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        std::printf("topology: %s\n", C().Descripcion().toUtf8().constData());
    }
    static ServidoresCluster &C() { return static_cast<ServidoresCluster &>(*FServidores); }

    struct Archivo {
        QString Ruta;
        double Empleado = 0;
        int Tipo = 0;
        QByteArray Bytes;
    };

    // `kArchivos` files of mixed kinds and sizes (200 B to 60 KB), each its own content, over
    // kEmpleados new employees and kTipos document types: one record (employee, type) each for
    // the first kEmpleados × kTipos files, a second file of an earlier record for the rest.
    std::vector<Archivo> CrearLote(QRandomGenerator &azar)
    {
        EXPECT_TRUE(QDir().mkpath(QDir(FServidores->Carpeta()).filePath(u"lote"_s)));
        QList<double> empleados;
        for (int e = 0; e < kEmpleados; ++e)
            empleados.append(FServidores->NuevoEmpleado(1));
        const QStringList tipos{u"pdf"_s, u"pdf"_s, u"jpg"_s, u"png"_s, u"tif"_s};
        std::vector<Archivo> lote;
        QSet<QByteArray> contenidos;
        for (int i = 0; i < kArchivos; ++i) {
            const int registro = i < kEmpleados * kTipos ? i : int(azar.bounded(kEmpleados * kTipos));
            Archivo archivo;
            archivo.Empleado = empleados[registro / kTipos];
            archivo.Tipo = 1 + registro % kTipos;
            const QString nombre = u"lote/%1_%2_escaneo%3.%4"_s.arg(qint64(archivo.Empleado))
                                       .arg(archivo.Tipo)
                                       .arg(i)
                                       .arg(tipos[i % tipos.size()]);
            archivo.Ruta = FServidores->CrearArchivo(nombre, 200 + azar.bounded(60000));
            QFile leido(archivo.Ruta);
            EXPECT_TRUE(leido.open(QIODevice::ReadOnly));
            archivo.Bytes = leido.readAll();
            contenidos.insert(QCryptographicHash::hash(archivo.Bytes, QCryptographicHash::Sha256));
            lote.push_back(std::move(archivo));
        }
        EXPECT_EQ(contenidos.size(), kArchivos) << "two files of the batch have one content";
        return lote;
    }

    // One run of the tool; `alPaso` gets the files imported so far every 20 ms or so, and once
    // more (-1) when the run has ended.
    Salida Importar(const QStringList &argumentos, const std::function<void(int)> &alPaso = {})
    {
        QProcess comando;
        StopWithTest(comando);
        comando.setProcessEnvironment(Entorno());
        comando.start(BinPath(u"kferrox-import"_s), argumentos);
        QByteArray errores;
        QDeadlineTimer plazo(300000);
        while (comando.state() != QProcess::NotRunning && !plazo.hasExpired()) {
            comando.waitForReadyRead(20);
            errores += comando.readAllStandardError();
            if (alPaso)
                alPaso(int(errores.count(": importado")));
        }
        if (alPaso)
            alPaso(-1);
        Salida salida;
        if (comando.state() != QProcess::NotRunning) {
            comando.kill();
            comando.waitForFinished();
            ADD_FAILURE() << "kferrox-import did not end within 300 s";
            return salida;
        }
        salida.Codigo = comando.exitStatus() == QProcess::NormalExit ? comando.exitCode() : -1;
        salida.Estandar = QString::fromUtf8(comando.readAllStandardOutput());
        salida.Errores = QString::fromUtf8(errores + comando.readAllStandardError());
        return salida;
    }
};

quint32 Semilla()
{
    bool ok = false;
    const quint32 dada = qEnvironmentVariable("KFERROX_SCALEOUT_SEED").toUInt(&ok);
    return ok ? dada : QRandomGenerator::system()->generate();
}

TEST_F(ScaleOutTest, KilledServersDuringABulkLoadLoseAndDoubleNothing)
{
    const quint32 semilla = Semilla();
    std::printf("seed: %u (KFERROX_SCALEOUT_SEED=%u repeats it)\n", semilla, semilla);
    QRandomGenerator azar(semilla);
    QElapsedTimer reloj;
    reloj.start();
    const std::vector<Archivo> lote = CrearLote(azar);
    ASSERT_FALSE(HasFailure());

    // A store crashes and its supervisor starts it again a second later, as systemd's
    // Restart=on-failure does; an application server crashes and stays down (the balancer takes it
    // out) until the operator looks at it after the run (with a single one, the operator starts
    // it again at once).
    const int almacen = int(azar.bounded(C().Almacenes()));
    const int app = int(azar.bounded(C().AppServers()));
    const int golpeAlmacen = 100 + int(azar.bounded(kArchivos * 6 / 10));
    const int golpeApp = 100 + int(azar.bounded(kArchivos * 6 / 10));
    std::printf("kill -9 of store %d after %d files, of application server %d after %d files\n", almacen,
                golpeAlmacen, app, golpeApp);
    bool almacenMatado = false;
    bool appMatado = false;
    QDeadlineTimer vuelveAlmacen(QDeadlineTimer::Forever);
    const auto alPaso = [&](int hechos) {
        const bool termino = hechos < 0;
        if (!almacenMatado && (termino || hechos >= golpeAlmacen)) {
            if (termino)
                std::printf("the run ended before the store's kill\n");
            C().MatarAlmacen(almacen);
            almacenMatado = true;
            vuelveAlmacen.setRemainingTime(termino ? 0 : 1000);
        }
        if (!appMatado && (termino || hechos >= golpeApp)) {
            if (termino)
                std::printf("the run ended before the application server's kill\n");
            C().MatarAppServer(app);
            appMatado = true;
            if (C().AppServers() == 1) {
                EXPECT_EQ(C().ReiniciarAppServer(app), QString());
            }
        }
        if (vuelveAlmacen.hasExpired() || (termino && !C().AlmacenVivo(almacen))) {
            vuelveAlmacen = QDeadlineTimer(QDeadlineTimer::Forever);
            EXPECT_EQ(C().ReiniciarAlmacen(almacen), QString());
        }
    };

    const QString carpeta = QDir(FServidores->Carpeta()).filePath(u"lote"_s);
    const QStringList orden =
        Conexion() + QStringList{u"--programa"_s, u"BIEMPDO"_s,  u"--jobs"_s,
                                 u"8"_s,          u"--report"_s, FCarpeta.filePath(u"informe.csv"_s),
                                 u"--json"_s,     carpeta};
    const Salida primera = Importar(orden, alPaso);
    ASSERT_TRUE(C().AlmacenVivo(almacen));
    std::printf("first run: exit %d, %s after %.1f s\n", primera.Codigo,
                qPrintable(primera.Estandar.trimmed()), reloj.elapsed() / 1000.0);
    ASSERT_TRUE(primera.Codigo == 0 || primera.Codigo == 1) << primera.Errores.right(4000).toStdString();

    // The same command again settles what the killed servers left.
    const Salida segunda = Importar(orden);
    std::printf("second run: exit %d, %s after %.1f s\n", segunda.Codigo,
                qPrintable(segunda.Estandar.trimmed()), reloj.elapsed() / 1000.0);
    ASSERT_EQ(segunda.Codigo, 0) << segunda.Errores.right(4000).toStdString();
    const QMap<QString, QStringList> informe = LeerInforme(FCarpeta.filePath(u"informe.csv"_s));
    ASSERT_EQ(informe.size(), kArchivos);
    for (const QStringList &fila : informe)
        EXPECT_TRUE(fila[1] == u"importado" || fila[1] == u"duplicado") << fila.join(u',').toStdString();

    // Each record has one BI_EMPDO row, its own GUID, and the store holds under it exactly the
    // record's files, byte for byte.
    std::map<std::pair<double, int>, QList<QByteArray>> registros;
    for (const Archivo &archivo : lote)
        registros[{archivo.Empleado, archivo.Tipo}].append(archivo.Bytes);
    QSet<QString> guids;
    std::vector<std::pair<QString, QList<QByteArray> *>> porLeer;
    for (auto &[registro, esperados] : registros) {
        const QString guid = GuidDe(qint64(registro.first), registro.second);
        ASSERT_FALSE(guid.isEmpty()) << "no row for " << qint64(registro.first) << "_" << registro.second;
        EXPECT_FALSE(guids.contains(guid)) << guid.toStdString();
        guids.insert(guid);
        std::sort(esperados.begin(), esperados.end());
        porLeer.emplace_back(guid, &esperados);
    }
    // Read back by 8 clients at once, each its own connection through the balancer.
    std::vector<QList<QList<QByteArray>>> leidos(8);
    {
        std::vector<std::thread> lectores;
        for (size_t t = 0; t < leidos.size(); ++t)
            lectores.emplace_back([&, t] {
                for (size_t i = t; i < porLeer.size(); i += leidos.size())
                    leidos[t].append(FServidores->ArchivosGuardados(1, porLeer[i].first));
            });
        for (std::thread &lector : lectores)
            lector.join();
    }
    for (size_t i = 0; i < porLeer.size(); ++i) {
        QList<QByteArray> guardados = leidos[i % leidos.size()][qsizetype(i / leidos.size())];
        std::sort(guardados.begin(), guardados.end());
        EXPECT_TRUE(guardados == *porLeer[i].second)
            << porLeer[i].first.toStdString() << ": " << guardados.size() << " stored, "
            << porLeer[i].second->size() << " sent";
    }
    std::printf("read back after %.1f s\n", reloj.elapsed() / 1000.0);
    const QVariant filas = FServidores->Valor(
        u"SELECT COUNT(*) FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_EMPL >= ? AND COD_EMPL <= ?"_s,
        {lote.front().Empleado, lote.front().Empleado + kEmpleados - 1});
    EXPECT_EQ(filas.toInt(), int(registros.size()));

    // The store's rows: one a file, each content once, each naming an object of its own.
    QString error;
    QStringList filasAlmacen = C().FilasDelAlmacen(&error);
    ASSERT_EQ(error, QString());
    QSet<QString> claves;
    QSet<QString> sumas;
    for (const QString &fila : filasAlmacen) {
        claves.insert(fila.section(u' ', 0, 0));
        sumas.insert(fila.section(u' ', 1, 1));
    }
    EXPECT_EQ(filasAlmacen.size(), kArchivos);
    EXPECT_EQ(claves.size(), kArchivos);
    EXPECT_EQ(sumas.size(), kArchivos);

    // What a crash left between an object and its row goes with the sweep: afterwards the bucket
    // holds exactly the objects the rows name.
    ASSERT_EQ(C().Barrer(u"1s"_s), QString());
    std::printf("stores started again after %.1f s\n", reloj.elapsed() / 1000.0);
    QSet<QString> objetos;
    for (QDeadlineTimer plazo(60000); !plazo.hasExpired(); QThread::msleep(250)) {
        const QStringList lista = C().Objetos(&error);
        ASSERT_EQ(error, QString());
        objetos = QSet<QString>(lista.begin(), lista.end());
        if (objetos == claves)
            break;
    }
    EXPECT_EQ(QSet<QString>(objetos).subtract(claves).size(), 0) << "objects without a row";
    EXPECT_EQ(QSet<QString>(claves).subtract(objetos).size(), 0) << "rows without an object";
    std::printf("checked after %.1f s\n", reloj.elapsed() / 1000.0);
}

} // namespace

// What a store killed between an object's write and its row leaves (the object, and the upload's
// intent in the index, an hour old) is taken away by the next store that starts with a short
// grace period; every file with a row keeps its object. The crash itself, at that exact point,
// is the object store's own test (a child process that ends right after the write).
TEST_F(ScaleOutTest, WhatACrashLeftBetweenAnObjectAndItsRowIsSwept)
{
    const QString huerfano = u"anexos/huerfano-"_s + QUuid::createUuid().toString(QUuid::Id128);
    ASSERT_EQ(C().PonerObjeto(huerfano, "bytes whose row never committed"), QString());
    ASSERT_EQ(C().EjecutarEnIndice({u"INSERT INTO pending_objects (object_key, since, why) "
                                    u"VALUES ('%1', now() - interval '1 hour', 'upload')"_s.arg(huerfano)}),
              QString());
    QString error;
    QStringList objetos = C().Objetos(&error);
    ASSERT_EQ(error, QString());
    ASSERT_TRUE(objetos.contains(huerfano));

    ASSERT_EQ(C().Barrer(u"2s"_s), QString());
    for (QDeadlineTimer plazo(60000); objetos.contains(huerfano) && !plazo.hasExpired(); QThread::msleep(250))
        objetos = C().Objetos(&error);
    EXPECT_FALSE(objetos.contains(huerfano)) << "the orphan is still in the bucket";
    for (const QString &fila : C().FilasDelAlmacen(&error))
        EXPECT_TRUE(objetos.contains(fila.section(u' ', 0, 0))) << fila.toStdString();
    EXPECT_EQ(error, QString());
}
