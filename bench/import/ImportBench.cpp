// kferrox-import as an operator runs it, against kferrox-appserver and kferrox-docstore on
// loopback with durability on (the store syncs every file, the tool's journal every step):
//  - 1,000 files of 400 KB end to end (login, review, transfer): files per second, and the ratio
//    to an 8-thread durable-write loop of the same files (write, fsync, rename, folder fsync)
//    measured in the same run;
//  - the tool's peak memory for 1,000 and for 10,000 small files, which should be flat.
//
//   kferrox-import-bench [--files N] [--kb N] [--jobs N] [--small N] [--many N]
#include "bench/support/BenchServers.h"
#include "bench/support/BenchSupport.h"
#include "core/CommandLine.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;
using namespace kferrox;

namespace {

QList<double> Employees(const QString &db)
{
    QList<double> employees;
    {
        QSqlDatabase connection = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"bench"_s);
        connection.setDatabaseName(db);
        connection.open();
        QSqlQuery query(connection);
        query.exec(u"SELECT COD_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1 ORDER BY COD_EMPL"_s);
        while (query.next())
            employees.append(query.value(0).toDouble());
    }
    QSqlDatabase::removeDatabase(u"bench"_s);
    return employees;
}

struct Run {
    int Exit = -1;
    double Seconds = 0;
    qint64 PeakKiB = -1;
    QByteArray Json;
};

// The tool as a separate process, its peak resident memory read from /proc while it runs.
Run RunImport(const bench::BenchServers &servers, const QString &state, const QString &password,
              const QString &folder, int jobs)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_STATE_HOME"_s, state);
    tool.setProcessEnvironment(environment);
    tool.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    tool.start(QCoreApplication::applicationDirPath() + u"/kferrox-import"_s,
               {u"--appserver"_s, u"127.0.0.1:%1"_s.arg(servers.AppPort), u"--user"_s, u"ADMIN"_s,
                u"--password-file"_s, password, u"--empresa"_s, u"1"_s, u"--programa"_s, u"BIEMPDO"_s,
                u"--docstore"_s, servers.StoreUrl(), u"--jobs"_s, QString::number(jobs), u"--json"_s,
                folder});
    Run run;
    tool.waitForStarted();
    const qint64 pid = tool.processId();
    while (!tool.waitForFinished(20)) {
        const qint64 peak = bench::ProcStatusKiB("VmHWM:", pid);
        if (peak > run.PeakKiB)
            run.PeakKiB = peak;
    }
    run.Seconds = double(timer.nsecsElapsed()) / 1e9;
    run.Exit = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.Json = tool.readAllStandardOutput().trimmed();
    return run;
}

int Bench(int argc, char **argv, const cli::CommandLine &commandLine)
{
    QCoreApplication app(argc, argv);
    const int files = int(commandLine.Integer(u"files"_s, 1, 1000000, 1000));
    const qint64 kb = commandLine.Integer(u"kb"_s, 1, 1000000, 400);
    const int jobs = int(commandLine.Integer(u"jobs"_s, 1, 64, 8));
    const int small = int(commandLine.Integer(u"small"_s, 1, 1000000, 1000));
    const int many = int(commandLine.Integer(u"many"_s, 1, 1000000, 10000));

    bench::BenchServers servers;
    if (!servers.Start(false)) {
        std::fprintf(stderr, "the reference servers did not start\n");
        return 1;
    }
    const QString password = servers.Work.filePath(u"clave"_s);
    {
        QFile file(password);
        file.open(QIODevice::WriteOnly);
        file.write(bench::DemoPassword(QStringLiteral(KFERROX_SOURCE_DIR)).toUtf8() + "\n");
    }
    const QList<double> employees = Employees(servers.Db);

    // Throughput: files of `kb` KB, the tool end to end against the durable-write loop.
    const QString scans = servers.Work.filePath(u"escaneos"_s);
    const QStringList written = bench::WriteScans(scans, employees, files, kb * 1000, 0);
    const Run big = RunImport(servers, servers.Work.filePath(u"estado-1"_s), password, scans, jobs);
    if (big.Exit != 0) {
        std::fprintf(stderr, "kferrox-import ended with %d: %s\n", big.Exit, big.Json.constData());
        return 1;
    }
    const double loop = bench::DurableWriteLoopSeconds(written, servers.Work.filePath(u"loop"_s), 8);
    const double toolRate = files / big.Seconds;
    const double loopRate = files / loop;
    std::printf("%d files of %lld KB, --jobs %d: %.2f s, %.0f files/s (%s)\n", files,
                static_cast<long long>(kb), jobs, big.Seconds, toolRate, big.Json.constData());
    std::printf("8-thread durable-write loop of the same files: %.2f s, %.0f files/s; tool/loop %.2f\n", loop,
                loopRate, toolRate / loopRate);
    std::printf("peak memory of the tool: %.1f MiB\n", big.PeakKiB / 1024.0);

    // Memory against the number of files: small files, each run its own state and new content.
    for (const int count : {small, many}) {
        const QString folder = servers.Work.filePath(u"pequenos-%1"_s.arg(count));
        bench::WriteScans(folder, employees, count, 2000, files + (count == small ? 0 : small));
        const Run run =
            RunImport(servers, servers.Work.filePath(u"estado-%1"_s.arg(count)), password, folder, jobs);
        std::printf("%6d files of 2 KB: %.2f s, %.0f files/s, peak memory %.1f MiB (exit %d)\n", count,
                    run.Seconds, count / run.Seconds, run.PeakKiB / 1024.0, run.Exit);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    cli::CommandLine commandLine(
        u"kferrox-import-bench"_s,
        u"kferrox-import de punta a punta contra los servidores de referencia en loopback: "
        u"archivos por segundo frente a un ciclo de escritura durable de 8 hilos con los mismos "
        u"archivos, y su memoria máxima con muchos archivos pequeños."_s);
    commandLine.AddOptions({
        {u"files"_s, u"Archivos de la carga medida (por omisión 1000)."_s, u"n"_s},
        {u"kb"_s, u"Tamaño de cada uno en KB (por omisión 400)."_s, u"n"_s},
        {u"jobs"_s, u"Subidas a la vez de kferrox-import (por omisión 8)."_s, u"n"_s},
        {u"small"_s, u"Archivos pequeños del primer caso de memoria (por omisión 1000)."_s, u"n"_s},
        {u"many"_s, u"Archivos pequeños del segundo caso de memoria (por omisión 10000)."_s, u"n"_s},
    });
    return cli::Run(commandLine, cli::ArgumentsOf(argc, argv),
                    [&] { return Bench(argc, argv, commandLine); });
}
