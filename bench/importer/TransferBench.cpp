// The bulk transfer run of the transfer window (not shown) against kferrox-appserver and
// kferrox-docstore on loopback, durability on: 1,000 files of 400 KB and 20 files of 50 MiB.
// Prints files per second, where the run's time went (application-server calls, reading,
// uploads, the rest), the peak memory, the ratio of the run's upload time to client-only
// uploads of the same files, and the run's files per second over a durable-write loop of
// the same files (write, fsync, rename, directory fsync) measured in the same run.
//
//   kferrox-importer-bench [--small N] [--small-kib N] [--large N] [--large-mib N]

#include "bench/support/BenchServers.h"
#include "bench/support/BenchSupport.h"
#include "core/CommandLine.h"
#include "data/remote/SDCOMConnection.h"
#include "docstore/MTOMDBStoreNativeObject.h"
#include "host/SessionContext.h"
#include "importer/DFerrox.h"
#include "importer/UTransactionBlock.h"
#include "tools/transfer-window/AppServerSession.h"
#include "ui/DesktopUi.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;
using namespace kferrox;

namespace {

// Label is both the name printed in the table and the folder the case's files are written to, so
// the two cases need different ones.
struct Case {
    const char *Label;
    int Files;
    qint64 Bytes;
};

// Looks for the line that starts with the user name and a semicolon, six characters in all, and
// returns what follows them. qFatal ends the process, so there is no value to return when no line
// matches.
QString DemoPassword()
{
    QFile file(QStringLiteral(KFERROX_SOURCE_DIR) + u"/db/demo/passwords.txt"_s);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith(u"ADMIN;"_s))
                return line.mid(6);
        }
    }
    qFatal("the demo passwords are not in %s", KFERROX_SOURCE_DIR);
}

// Employees of the first company, each paired with one document type, as many pairs as files.
QList<QPair<double, int>> EmployeeDocuments(const QString &db, int count)
{
    QSqlDatabase connection = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"bench"_s);
    connection.setDatabaseName(db);
    connection.open();
    QList<double> employees;
    {
        QSqlQuery query(connection);
        query.exec(u"SELECT COD_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1 ORDER BY COD_EMPL"_s);
        while (query.next())
            employees.append(query.value(0).toDouble());
    }
    // Qt wants a connection unused when it is removed. The query has already ended with its block,
    // and assigning an empty QSqlDatabase drops the last handle here. Since the name is free
    // again, the function can be called once per case.
    connection.close();
    connection = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"bench"_s);
    QList<QPair<double, int>> pairs;
    for (int i = 0; i < count; ++i)
        pairs.append({employees.at(i % employees.size()), 1 + (i / int(employees.size())) % 12});
    return pairs;
}

double Seconds(qint64 ns)
{
    return double(ns) / 1e9;
}

int Bench(int argc, char **argv, const cli::CommandLine &commandLine)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Case cases[] = {{"small", int(commandLine.Integer(u"small"_s, 1, 1000000, 1000)),
                     commandLine.Integer(u"small-kib"_s, 1, 1000000, 400) * 1000},
                    {"large", int(commandLine.Integer(u"large"_s, 0, 10000, 20)),
                     commandLine.Integer(u"large-mib"_s, 1, 4096, 50) * 1024 * 1024}};

    bench::BenchServers servers;
    if (!servers.Start(true)) {
        std::fprintf(stderr, "the reference servers did not start\n");
        return 1;
    }
    TSessionContext session;
    session.gStUsuario = u"ADMIN"_s;
    session.gStEmpresa = u"1"_s;
    DesktopUi ui;
    SDCOMConnection connection;
    tools::StartAppServerSession(connection, u"127.0.0.1"_s, servers.AppPort, u"ADMIN"_s, DemoPassword(), 1);
    TDtmFerrox dtm(nullptr, session, ui);
    dtm.SetRemoteServer(&connection);
    dtm.OpenInfoQuerys(1);

    std::printf("%-6s %5s %9s | %8s %8s | %7s %7s %7s %7s | %9s | %6s | %8s %6s\n", "case", "files", "size",
                "run s", "files/s", "server", "read", "upload", "other", "peak MiB", "ratio", "durable/s",
                "vs");
    int offset = 0;
    for (const Case &c : cases) {
        if (c.Files <= 0)
            continue;
        const QString folder = servers.Work.filePath(QString::fromLatin1(c.Label));
        QDir().mkpath(folder);
        const auto pairs = EmployeeDocuments(servers.Db, offset + c.Files).mid(offset);
        offset += c.Files;
        QStringList files;
        for (int i = 0; i < c.Files; ++i) {
            files.append(folder + u"/%1_%2_anexo.pdf"_s.arg(pairs[i].first, 0, 'f', 0).arg(pairs[i].second));
            bench::WritePseudoRandomFile(files.last(), c.Bytes, quint32(i + 1) * 2654435761u);
        }
        bench::SyncFileSystem(folder);

        // The window's run, the window never shown.
        bench::ResetPeakMemory();
        const qint64 baseKiB = bench::ProcStatusKiB("VmRSS:");
        TFrmTransactionBlock window(nullptr, dtm, ui);
        window.SetURL(servers.StoreUrl());
        window.SetEmpresa(1);
        window.SetUsuario(u"ADMIN"_s);
        window.SetEsMasivo(true);
        for (int i = 0; i < c.Files; ++i)
            window.AdicionarAdjunto(
                Variant::Array({u"BI_EMPDO"_s, 1, pairs[i].first, u"BIEMPDO"_s, u""_s, u""_s, pairs[i].second,
                                files[i], u"COD_EMPL"_s, Variant()}));
        QElapsedTimer run;
        run.start();
        window.findChild<QPushButton *>(u"SpdBttnTransferir"_s)->click();
        const qint64 runNs = run.nsecsElapsed();
        const qint64 peakKiB = bench::ProcStatusKiB("VmHWM:");
        const int ok = int(window.Transferencia().Log().filter(u"Transferencia OK.."_s).size());
        if (ok != c.Files) {
            std::fprintf(stderr, "%s: %d of %d files transferred\n%s\n", c.Label, ok, c.Files,
                         qPrintable(window.Transferencia().Log().mid(0, 12).join(u'\n')));
            return 1;
        }
        const TTiemposTransferencia &t = window.Transferencia().Tiempos();
        servers.DropStoredFiles();

        // The same files uploaded by the client alone.
        TMTOMDBStoreNativeObject client;
        client.SetURL(servers.StoreUrl());
        client.DATA()->SetEMPRESA(1);
        client.DATA()->SetTABLA(u"BI_EMPDO"_s);
        client.DATA()->SetPROGRAMA(u"BIEMPDO"_s);
        qint64 clientNs = 0;
        for (int i = 0; i < c.Files; ++i) {
            QByteArray bytes = client.FileToByteArray(files[i]);
            client.DATA()->SetARCHIVO(QFileInfo(files[i]).fileName());
            client.DATA()->SetTIPO(pairs[i].second);
            QElapsedTimer timer;
            timer.start();
            const auto outcome = client.LoadFileOnNativeStorage(bytes);
            clientNs += timer.nsecsElapsed();
            if (outcome->CODIGO_SALIDA() != 0) {
                std::fprintf(stderr, "client upload failed: %s\n", qPrintable(outcome->DESCRIPCION_SALIDA()));
                return 1;
            }
        }
        servers.DropStoredFiles();
        const double durableSeconds =
            bench::DurableWriteLoopSeconds(files, servers.Work.filePath(u"durable"_s), 1);
        QDir(folder).removeRecursively();

        const double total = double(runNs);
        const qint64 otherNs = runNs - t.ServidorNs - t.LecturaNs - t.CargaNs;
        std::printf(
            "%-6s %5d %8.1fK | %8.2f %8.1f | %6.1f%% %6.1f%% %6.1f%% %6.1f%% | %4lld+%-4lld | %6.2f | %8.1f "
            "%6.2f\n",
            c.Label, c.Files, double(c.Bytes) / 1024.0, Seconds(runNs), c.Files / Seconds(runNs),
            100.0 * double(t.ServidorNs) / total, 100.0 * double(t.LecturaNs) / total,
            100.0 * double(t.CargaNs) / total, 100.0 * double(otherNs) / total, baseKiB / 1024,
            (peakKiB - baseKiB) / 1024, double(t.CargaNs) / double(clientNs), c.Files / durableSeconds,
            durableSeconds * 1e9 / double(runNs));
        std::fflush(stdout);
    }
    std::printf(
        "server: look-ups and writes through kferrox-appserver; upload: LoadFileOnNativeStorage;\n"
        "other: the log, the window's repaints and the loop; peak MiB: resident before the run + growth;\n"
        "ratio: the run's upload time over client-only uploads of the same files;\n"
        "durable/s: a write-fsync-rename-fsync loop of the same files; vs: the run's files/s over it.\n");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    cli::CommandLine commandLine(
        u"kferrox-importer-bench"_s,
        u"La carga masiva de la ventana de transferencia contra los servidores de referencia "
        u"en loopback (1000 archivos de 400 KB y 20 de 50 MiB): en qué se va el tiempo y "
        u"archivos por segundo frente a un ciclo de escritura durable."_s);
    commandLine.AddOptions({
        {u"small"_s, u"Archivos pequeños (por omisión 1000)."_s, u"n"_s},
        {u"small-kib"_s, u"Tamaño de cada pequeño en KB (por omisión 400)."_s, u"n"_s},
        {u"large"_s, u"Archivos grandes (por omisión 20; 0 los deja fuera)."_s, u"n"_s},
        {u"large-mib"_s, u"Tamaño de cada grande en MiB (por omisión 50)."_s, u"n"_s},
    });
    return cli::Run(commandLine, cli::ArgumentsOf(argc, argv),
                    [&] { return Bench(argc, argv, commandLine); });
}
