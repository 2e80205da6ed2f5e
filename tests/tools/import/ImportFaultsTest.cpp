// kferrox-import with a faulty network between it and the real servers: answers lost after the
// server did the work, requests cut short, a server that cannot be reached during the review.
// After the runs every file reported imported is in the store once with its bytes, its GUID in
// one row, and nothing is stored that no row points at.

#include "tests/support/FaultProxy.h"
#include "tests/tools/import/ImportToolFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

const QByteArray kCarga = "LoadFileOnNativeStorageVarenta";
const QByteArray kInsercion = "INSERT INTO BI_EMPDO";
const QByteArray kPersonas = "Select COD_EMPL from BI_EMPLE";

QByteArray Sha(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

class ImportFaults : public ImportTool {
protected:
    void SetUp() override
    {
        ImportTool::SetUp();
        FAlmacen = FServidores->Carpeta() + u"/docstore"_s;
    }

    // A proxy in front of one server, asking it to close each connection after its answer, so
    // that a cut is seen by the tool as one failed call.
    static std::unique_ptr<FaultProxy> Proxy(quint16 puerto)
    {
        auto proxy = std::make_unique<FaultProxy>(puerto);
        proxy->SetCloseAfterAnswer(true);
        EXPECT_TRUE(proxy->Start());
        return proxy;
    }
    quint16 PuertoDocStore() const { return quint16(QUrl(FServidores->UrlDocStore()).port()); }
    static QString UrlPor(const FaultProxy &proxy)
    {
        return u"http://127.0.0.1:%1/MTOMServiceManager/SMTOMServiceManager.svc"_s.arg(proxy.Port());
    }

    QStringList Orden(const FaultProxy *appserver, const QString &docstore, const QString &informe) const
    {
        QStringList argumentos = Conexion();
        if (appserver)
            argumentos[1] = u"127.0.0.1:%1"_s.arg(appserver->Port());
        return argumentos + QStringList{u"--programa"_s, u"BIEMPDO"_s, u"--docstore"_s,
                                        docstore,        u"--jobs"_s,  u"1"_s,
                                        u"--report"_s,   informe,      FAnexos};
    }

    int Filas(qint64 empleado, int tipo) const
    {
        return FServidores
            ->Valor(u"SELECT COUNT(*) FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_EMPL = ? AND COD_DOCU = ?"_s,
                    {empleado, tipo})
            .toInt();
    }

    // The record's row holds one GUID, under which the store keeps exactly these files, each
    // once in the whole store.
    void ComprobarRegistro(qint64 empleado, int tipo, QList<QByteArray> esperados) const
    {
        ASSERT_EQ(Filas(empleado, tipo), 1);
        const QString guid = GuidDe(empleado, tipo);
        ASSERT_FALSE(guid.isEmpty());
        QList<QByteArray> guardados = FServidores->ArchivosGuardados(1, guid);
        std::sort(guardados.begin(), guardados.end());
        std::sort(esperados.begin(), esperados.end());
        EXPECT_TRUE(guardados == esperados) << guardados.size() << " files under " << guid.toStdString();
        for (const QByteArray &bytes : esperados)
            EXPECT_EQ(CopiasEnAlmacen(FAlmacen, Sha(bytes)), 1);
    }

    QStringList Diarios() const
    {
        return QDir(FCarpeta.filePath(u"estado/kferrox"_s)).entryList({u"diario-*.sqlite"_s}, QDir::Files);
    }

    QString FAlmacen;
};

TEST_F(ImportFaults, AnAnswerLostAfterTheServerDidTheWorkIsFoundThereAndNothingIsSentAgain)
{
    const struct {
        const char *Caso;
        bool AnteElAlmacen;
        QByteArray Peticion;
    } casos[] = {
        {"the upload's answer", true, kCarga},
        {"the record's answer", false, kInsercion},
    };
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.Caso);
        const qint64 empleado = qint64(FServidores->NuevoEmpleado(1));
        QDir(FAnexos).removeRecursively();
        QDir().mkpath(FAnexos);
        const QByteArray bytes = Pdf("contrato " + QByteArray(caso.Caso));
        Escribir(u"%1_3_contrato.pdf"_s.arg(empleado), bytes);

        auto proxy = Proxy(caso.AnteElAlmacen ? PuertoDocStore() : FServidores->PuertoAppServer());
        proxy->AddRule({caso.Peticion, FaultProxy::Fault::DropAnswer, 1});
        const QString informe = FCarpeta.filePath(u"perdida.csv"_s);
        const Salida salida =
            Ejecutar(Orden(caso.AnteElAlmacen ? nullptr : proxy.get(),
                           caso.AnteElAlmacen ? UrlPor(*proxy) : FServidores->UrlDocStore(), informe));
        EXPECT_EQ(proxy->Faults(), 1) << "the answer was not dropped";
        EXPECT_EQ(proxy->Requests(caso.Peticion), 1) << "sent again";
        EXPECT_EQ(salida.Codigo, 0) << salida.Errores.toStdString();
        const QStringList fila = LeerInforme(informe).value(u"%1_3_contrato.pdf"_s.arg(empleado));
        EXPECT_EQ(fila.value(1), u"importado") << fila.value(2).toStdString();
        ComprobarRegistro(empleado, 3, {bytes});
        EXPECT_EQ(fila.value(6), GuidDe(empleado, 3));
    }
}

TEST_F(ImportFaults, AFailedRecordTakesOutOnlyItsOwnFileAndTheRerunConverges)
{
    // Two scans of one record share its attachment; the first one's record write is cut (the
    // statement and its retry), late enough that the second scan is stored by then.
    const struct {
        const char *Caso;
        int Cortes;
        const char16_t *Segundo;
    } casos[] = {
        {"only the first record fails", 2, u"importado"},
        {"every record fails", 1000, u"fallido"},
    };
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.Caso);
        const qint64 empleado = qint64(FServidores->NuevoEmpleado(1));
        QDir(FAnexos).removeRecursively();
        QDir().mkpath(FAnexos);
        const QByteArray primero = Pdf("primera hoja " + QByteArray(caso.Caso));
        const QByteArray segundo = Pdf("segunda hoja " + QByteArray(caso.Caso));
        const QString nombres[] = {u"%1_3_a.pdf"_s.arg(empleado), u"%1_3_b.pdf"_s.arg(empleado)};
        Escribir(nombres[0], primero);
        Escribir(nombres[1], segundo);

        auto proxy = Proxy(FServidores->PuertoAppServer());
        proxy->AddRule({kInsercion, FaultProxy::Fault::CutRequest, 1, caso.Cortes, 0, 1, 1500});
        const QString informe = FCarpeta.filePath(u"registro.csv"_s);
        const QStringList orden = Orden(proxy.get(), FServidores->UrlDocStore(), informe);
        const Salida primera = Ejecutar(orden);
        EXPECT_EQ(primera.Codigo, 1) << primera.Errores.toStdString();
        QMap<QString, QStringList> filas = LeerInforme(informe);
        EXPECT_EQ(filas.value(nombres[0]).value(1), u"fallido");
        EXPECT_EQ(filas.value(nombres[1]).value(1), QString::fromUtf16(caso.Segundo));
        for (const QStringList &fila : filas) {
            if (fila.value(1) != u"fallido")
                continue;
            EXPECT_TRUE(fila.value(2).contains(u"Anexo retirado"_s)) << fila.value(2).toStdString();
            EXPECT_FALSE(fila.value(2).contains(u"Problemas retirando"_s)) << fila.value(2).toStdString();
        }
        // What a run reports imported is there; what failed is not kept anywhere.
        EXPECT_EQ(CopiasEnAlmacen(FAlmacen, Sha(primero)), 0);
        if (filas.value(nombres[1]).value(1) == u"importado")
            ComprobarRegistro(empleado, 3, {segundo});
        else
            EXPECT_EQ(CopiasEnAlmacen(FAlmacen, Sha(segundo)), 0);

        proxy->ClearRules();
        const Salida segunda = Ejecutar(orden);
        EXPECT_EQ(segunda.Codigo, 0) << segunda.Errores.toStdString();
        filas = LeerInforme(informe);
        EXPECT_EQ(filas.value(nombres[0]).value(1), u"importado")
            << filas.value(nombres[0]).value(2).toStdString();
        // Imported by the first run: the second says so.
        EXPECT_EQ(filas.value(nombres[1]).value(1), caso.Cortes == 2 ? u"duplicado"_s : u"importado"_s)
            << filas.value(nombres[1]).value(2).toStdString();
        ComprobarRegistro(empleado, 3, {primero, segundo});
        EXPECT_EQ(Diarios(), QStringList()) << "everything is recorded: the journal goes";
    }
}

TEST_F(ImportFaults, AnApplicationServerThatCannotBeReachedDuringTheReviewFailsTheFilesAndRejectsNone)
{
    const qint64 empleado = qint64(FServidores->NuevoEmpleado(1));
    const QByteArray bytes = Pdf("hoja de vida sin servidor");
    const QString nombre = u"%1_2_hoja.pdf"_s.arg(empleado);
    Escribir(nombre, bytes);
    auto proxy = Proxy(FServidores->PuertoAppServer());
    proxy->AddRule({kPersonas, FaultProxy::Fault::DropAnswer, 0, 1, 1.0});
    const QString rechazados = FCarpeta.filePath(u"rechazados"_s);
    const QString informe = FCarpeta.filePath(u"revision.csv"_s);
    const QStringList orden = Orden(proxy.get(), FServidores->UrlDocStore(), informe) +
                              QStringList{u"--rejected-dir"_s, rechazados};
    const Salida salida = Ejecutar(orden);
    EXPECT_GE(proxy->Faults(), 1);
    EXPECT_EQ(salida.Codigo, 1) << salida.Errores.toStdString();
    const QStringList fila = LeerInforme(informe).value(nombre);
    EXPECT_EQ(fila.value(1), u"fallido") << fila.value(2).toStdString();
    EXPECT_TRUE(fila.value(2).startsWith(u"Fallido: no se pudo verificar"_s)) << fila.value(2).toStdString();
    EXPECT_EQ(QDir(rechazados).entryList(QDir::Files), QStringList()) << "nothing is copied as rejected";

    proxy->ClearRules();
    const Salida otra = Ejecutar(orden);
    EXPECT_EQ(otra.Codigo, 0) << otra.Errores.toStdString();
    EXPECT_EQ(LeerInforme(informe).value(nombre).value(1), u"importado");
    ComprobarRegistro(empleado, 2, {bytes});
}

TEST_F(ImportFaults, TheJournalStaysWhileItHoldsStoredFilesAndASourceThatIsGoneIsSettled)
{
    const qint64 empleados[] = {qint64(FServidores->NuevoEmpleado(1)), qint64(FServidores->NuevoEmpleado(1))};
    const QByteArray queda = Pdf("se queda en la carpeta");
    const QByteArray borrado = Pdf("se borra de la carpeta");
    const QString nombres[] = {u"%1_3_queda.pdf"_s.arg(empleados[0]),
                               u"%1_3_borrado.pdf"_s.arg(empleados[1])};
    Escribir(nombres[0], queda);
    const QString rutaBorrado = Escribir(nombres[1], borrado);

    // Killed once both files are stored and their records are on their way (held back).
    auto proxy = Proxy(FServidores->PuertoAppServer());
    proxy->AddRule({kInsercion, FaultProxy::Fault::CutRequest, 1, 1000, 0, 1, 60000});
    const QString informe = FCarpeta.filePath(u"diario.csv"_s);
    const QStringList orden = Orden(proxy.get(), FServidores->UrlDocStore(), informe);
    {
        QProcess comando;
        StopWithTest(comando);
        comando.setProcessEnvironment(Entorno());
        comando.start(BinPath(u"kferrox-import"_s), orden);
        QDeadlineTimer plazo(60000);
        while (proxy->Requests(kInsercion) == 0 && !plazo.hasExpired() &&
               comando.state() != QProcess::NotRunning)
            comando.waitForFinished(20);
        ASSERT_EQ(comando.state(), QProcess::Running) << comando.readAllStandardError().toStdString();
        comando.kill();
        comando.waitForFinished();
    }
    ASSERT_EQ(CopiasEnAlmacen(FAlmacen, Sha(queda)), 1);
    ASSERT_EQ(CopiasEnAlmacen(FAlmacen, Sha(borrado)), 1);

    // The scan is deleted, and the next run cannot reach the application server in its review.
    ASSERT_TRUE(QFile::remove(rutaBorrado));
    proxy->ClearRules();
    proxy->AddRule({kPersonas, FaultProxy::Fault::DropAnswer, 0, 1, 1.0});
    const Salida revision = Ejecutar(orden);
    EXPECT_EQ(revision.Codigo, 1) << revision.Errores.toStdString();
    QMap<QString, QStringList> filas = LeerInforme(informe);
    EXPECT_EQ(filas.value(nombres[0]).value(1), u"fallido");
    // The deleted scan had no record: its stored copy is taken out, and the report says so.
    EXPECT_EQ(filas.value(nombres[1]).value(1), u"rechazado")
        << filas.value(nombres[1]).value(2).toStdString();
    EXPECT_TRUE(filas.value(nombres[1]).value(2).contains(u"ya no está"_s))
        << filas.value(nombres[1]).value(2).toStdString();
    EXPECT_EQ(CopiasEnAlmacen(FAlmacen, Sha(borrado)), 0);
    EXPECT_EQ(Diarios().size(), 1) << "a stored file waits for its record: the journal stays";

    proxy->ClearRules();
    const Salida ultima = Ejecutar(orden);
    EXPECT_EQ(ultima.Codigo, 0) << ultima.Errores.toStdString();
    filas = LeerInforme(informe);
    EXPECT_EQ(filas.size(), 1);
    EXPECT_EQ(filas.value(nombres[0]).value(1), u"importado")
        << filas.value(nombres[0]).value(2).toStdString();
    ComprobarRegistro(empleados[0], 3, {queda});
    EXPECT_EQ(Filas(empleados[1], 3), 0);
    EXPECT_EQ(Diarios(), QStringList());
}

} // namespace

TEST_F(ImportFaults, AFullStateFolderIsNamedAsSuchAndTheReportTellsWhatTheRunDid)
{
    // The state folder is a small file system of the tool's own, in a mount namespace of its own.
    const QString unshare = QStandardPaths::findExecutable(u"unshare"_s);
    if (unshare.isEmpty() || QProcess::execute(unshare, {u"-rm"_s, u"true"_s}) != 0)
        GTEST_SKIP() << "no unprivileged mount namespaces here to fill a file system in";
    QList<QPair<qint64, QByteArray>> archivos;
    for (int e = 0; e < 60; ++e) {
        const qint64 empleado = qint64(FServidores->NuevoEmpleado(1));
        for (const int tipo : {2, 3, 12}) {
            const QByteArray bytes =
                Pdf("lleno " + QByteArray::number(empleado) + ' ' + QByteArray::number(tipo));
            Escribir(u"%1_%2_a.pdf"_s.arg(empleado).arg(tipo), bytes);
            archivos.append({empleado, bytes});
        }
    }
    const QString estado = FCarpeta.filePath(u"estado"_s);
    ASSERT_TRUE(QDir().mkpath(estado));
    const QString informe = FCarpeta.filePath(u"lleno.csv"_s);
    QProcess comando;
    StopWithTest(comando);
    comando.setProcessEnvironment(Entorno());
    comando.start(unshare, QStringList{u"-rm"_s, u"sh"_s, u"-c"_s,
                                       u"mount -t tmpfs -o size=400k none \"$0\" && exec \"$@\""_s, estado,
                                       BinPath(u"kferrox-import"_s)} +
                               Orden(nullptr, FServidores->UrlDocStore(), informe));
    ASSERT_TRUE(comando.waitForFinished(120000));
    const QString errores = QString::fromUtf8(comando.readAllStandardError());
    EXPECT_EQ(comando.exitCode(), 1) << errores.toStdString();
    EXPECT_TRUE(errores.contains(u"está llena"_s)) << errores.toStdString();
    EXPECT_FALSE(errores.contains(u"disk I/O error"_s)) << errores.toStdString();
    // Every file of the part under way has its row, and what it calls imported is.
    const QMap<QString, QStringList> filas = LeerInforme(informe);
    EXPECT_EQ(filas.size(), archivos.size());
    int importados = 0;
    for (const QStringList &fila : filas) {
        SCOPED_TRACE(fila.value(0).toStdString());
        if (fila.value(1) != u"importado") {
            EXPECT_EQ(fila.value(1), u"fallido");
            continue;
        }
        ++importados;
        EXPECT_EQ(FServidores->ArchivosGuardados(1, fila.value(6)).size(), 1);
        EXPECT_EQ(FServidores->Valor(u"SELECT COUNT(*) FROM BI_EMPDO WHERE ADJ_GUID = ?"_s, {fila.value(6)})
                      .toInt(),
                  1);
    }
    EXPECT_GE(importados, 1) << "the folder filled before anything was imported";
}

TEST_F(ImportFaults, WithAnswersLostAndRequestsCutAtRandomEveryVerdictIsTrueAndRerunsConverge)
{
    // 30 employees: two document types each, and every third one a second scan of one type.
    QMap<QPair<qint64, int>, QList<QByteArray>> porRegistro;
    QMap<QString, QPair<qint64, int>> registroDe;
    QMap<QString, QByteArray> bytesDe;
    for (int e = 0; e < 30; ++e) {
        const qint64 empleado = qint64(FServidores->NuevoEmpleado(1));
        QList<int> tipos{2, 3};
        if (e % 3 == 0)
            tipos.append(3);
        for (qsizetype k = 0; k < tipos.size(); ++k) {
            const QString nombre = u"%1_%2_a%3.pdf"_s.arg(empleado).arg(tipos[k]).arg(k);
            const QByteArray bytes = Pdf(nombre.toUtf8() + QByteArray(1000 + 37 * e, char('a' + k)));
            Escribir(nombre, bytes);
            porRegistro[{empleado, tipos[k]}].append(bytes);
            registroDe.insert(nombre, {empleado, tipos[k]});
            bytesDe.insert(nombre, bytes);
        }
    }
    auto almacen = Proxy(PuertoDocStore());
    almacen->AddRule({kCarga, FaultProxy::Fault::DropAnswer, 0, 1, 0.15, 7});
    almacen->AddRule({kCarga, FaultProxy::Fault::CutRequest, 0, 1, 0.1, 8});
    auto servidor = Proxy(FServidores->PuertoAppServer());
    servidor->AddRule({kInsercion, FaultProxy::Fault::DropAnswer, 0, 1, 0.25, 9});
    servidor->AddRule({kInsercion, FaultProxy::Fault::CutRequest, 0, 1, 0.1, 10});
    const QString informe = FCarpeta.filePath(u"azar.csv"_s);
    QStringList orden = Orden(servidor.get(), UrlPor(*almacen), informe);
    orden.replace(orden.indexOf(u"--jobs"_s) + 1, u"4"_s);

    int codigo = -1;
    for (int corrida = 0; corrida < 10 && codigo != 0; ++corrida) {
        SCOPED_TRACE("run " + std::to_string(corrida));
        const Salida salida = Ejecutar(orden);
        codigo = salida.Codigo;
        ASSERT_TRUE(codigo == 0 || codigo == 1) << salida.Errores.toStdString();
        // What a run calls imported is stored and recorded right then.
        for (const QStringList &fila : LeerInforme(informe)) {
            if (fila.value(1) != u"importado")
                continue;
            const QString nombre = QFileInfo(fila.value(0)).fileName();
            EXPECT_EQ(GuidDe(registroDe.value(nombre).first, registroDe.value(nombre).second), fila.value(6))
                << nombre.toStdString();
            EXPECT_TRUE(FServidores->ArchivosGuardados(1, fila.value(6)).contains(bytesDe.value(nombre)))
                << nombre.toStdString();
        }
        // And no row is left pointing at nothing.
        for (auto it = porRegistro.cbegin(); it != porRegistro.cend(); ++it) {
            const QString guid = GuidDe(it.key().first, it.key().second);
            EXPECT_TRUE(guid.isEmpty() || !FServidores->ArchivosGuardados(1, guid).isEmpty())
                << it.key().first << " tipo " << it.key().second << ": " << guid.toStdString();
        }
    }
    EXPECT_EQ(codigo, 0);
    EXPECT_GE(almacen->Faults() + servidor->Faults(), 5) << "too few faults to test anything";
    for (auto it = porRegistro.cbegin(); it != porRegistro.cend(); ++it) {
        SCOPED_TRACE(u"%1 tipo %2"_s.arg(it.key().first).arg(it.key().second).toStdString());
        ComprobarRegistro(it.key().first, it.key().second, it.value());
    }
    EXPECT_EQ(Diarios(), QStringList());
}
