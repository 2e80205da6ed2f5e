// Uploads of 400 KB files to a local kferrox-docstore (durable) from 1, 8 and 16 client objects
// at once, each on its own thread and its own kept-alive connection, as the transfer window
// (one) and kferrox-import (--jobs) send them. Prints files per second, the latency of one
// upload as the client sees it and as the store's own clock saw it (its request log), and the
// same files through a durable-write loop (write, fsync, rename, folder fsync) on as many
// threads, measured in the same run: the disk's own pace for that many writers.
//
//   kferrox-docstore-load-bench [--files N] [--kb N] [--clients 1,8,16]

#include "bench/support/BenchSupport.h"
#include "core/CommandLine.h"
#include "docstore/MTOMDBStoreNativeObject.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace kferrox;

namespace {

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[size_t(fraction * double(values.size() - 1))];
}

// Runs `work(index)` for every index on `threads` threads, each taking the next index.
template <typename Work> double RunOnThreads(int threads, int count, Work work)
{
    std::atomic<int> next{0};
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int i = next++; i < count; i = next++)
                work(t, i);
        });
    for (std::thread &thread : pool)
        thread.join();
    return double(timer.nsecsElapsed()) / 1e9;
}

// The durations (ms) of the uploads in the store's request log from `offset` on.
std::vector<double> StoreMilliseconds(const QString &log, qint64 offset)
{
    QFile file(log);
    std::vector<double> values;
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return values;
    static const QRegularExpression duration(u"LoadFileOnNativeStorageVarenta .* ([0-9.]+) ms\\)$"_s);
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QRegularExpressionMatch match = duration.match(QString::fromUtf8(line));
        if (match.hasMatch())
            values.push_back(match.captured(1).toDouble());
    }
    return values;
}

// "1,8,16": each count of clients a whole number from 1 to 256.
QList<int> ClientCounts(const QString &text)
{
    QList<int> counts;
    for (const QString &item : text.split(u',')) {
        bool ok = false;
        const int count = item.trimmed().toInt(&ok);
        if (!ok || count < 1 || count > 256)
            cli::CommandLine::Refuse(
                u"--clients espera números de 1 a 256 separados por comas y recibió «%1»"_s.arg(text));
        counts.append(count);
    }
    return counts;
}

int Bench(int argc, char **argv, const cli::CommandLine &commandLine)
{
    QCoreApplication app(argc, argv);
    const int fileCount = int(commandLine.Integer(u"files"_s, 1, 1000000, 1000));
    const qint64 bytes = commandLine.Integer(u"kb"_s, 1, 1000000, 400) * 1000;
    const QList<int> clientCounts = commandLine.IsSet(u"clients"_s)
                                        ? ClientCounts(commandLine.Value(u"clients"_s))
                                        : QList<int>{1, 8, 16};

    QTemporaryDir work;
    const QString data = work.filePath(u"data"_s);
    const QString log = work.filePath(u"server.log"_s);
    const quint16 port = bench::FreeLoopbackPort();
    QProcess server;
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(log);
    server.start(QCoreApplication::applicationDirPath() + u"/kferrox-docstore"_s,
                 {u"--data"_s, data, u"--port"_s, QString::number(port)});
    if (!bench::WaitForPort(port)) {
        std::fprintf(stderr, "kferrox-docstore did not start\n");
        return 1;
    }
    const QString url = u"http://127.0.0.1:%1/MTOMServiceManager/SMTOMServiceManager.svc"_s.arg(port);

    const QString folder = work.filePath(u"files"_s);
    QDir().mkpath(folder);
    QStringList files;
    for (int i = 0; i < fileCount; ++i) {
        files.append(folder + u"/anexo-%1.pdf"_s.arg(i));
        bench::WritePseudoRandomFile(files.last(), bytes, quint32(i + 1) * 2654435761u);
    }
    bench::SyncFileSystem(folder);

    std::printf("%7s %6s %8s | %9s | %8s %8s | %8s %8s | %9s %6s\n", "clients", "files", "size", "files/s",
                "p50 ms", "p90 ms", "store p50", "p90", "durable/s", "vs");
    for (const int clients : clientCounts) {
        if (clients <= 0)
            continue;
        std::vector<std::unique_ptr<TMTOMDBStoreNativeObject>> objects;
        for (int t = 0; t < clients; ++t) {
            auto client = std::make_unique<TMTOMDBStoreNativeObject>();
            client->SetURL(url);
            client->IsServiceOnline(); // connected before the clock starts, as a window's check leaves it
            objects.push_back(std::move(client));
        }
        std::vector<double> latencies(size_t(files.size()));
        std::atomic<int> failures{0};
        const qint64 logOffset = QFileInfo(log).size();
        const double seconds = RunOnThreads(clients, int(files.size()), [&](int t, int i) {
            TMTOMDBStoreNativeObject &client = *objects[size_t(t)];
            const QByteArray content = client.FileToByteArray(files[i]);
            client.DATA()->SetEMPRESA(1);
            client.DATA()->SetTABLA(u"BI_EMPDO"_s);
            client.DATA()->SetPROGRAMA(u"BIEMPDO"_s);
            client.DATA()->SetGUID(QString());
            client.DATA()->SetARCHIVO(QFileInfo(files[i]).fileName());
            client.DATA()->SetTIPO(1 + i % 12);
            QElapsedTimer timer;
            timer.start();
            const auto outcome = client.LoadFileOnNativeStorage(content);
            latencies[size_t(i)] = double(timer.nsecsElapsed()) / 1e6;
            if (outcome->CODIGO_SALIDA() != 0 && failures++ == 0)
                std::fprintf(stderr, "upload failed: %s\n", qPrintable(outcome->DESCRIPCION_SALIDA()));
        });
        if (failures > 0)
            return 1;
        objects.clear();
        QThread::msleep(200); // the store's last log lines
        const std::vector<double> store = StoreMilliseconds(log, logOffset);
        QDir(data + u"/files"_s).removeRecursively();
        QDir().mkpath(data + u"/files"_s);
        bench::SyncFileSystem(data);
        const double loop = bench::DurableWriteLoopSeconds(files, work.filePath(u"loop"_s), clients);
        std::printf("%7d %6lld %7.0fK | %9.1f | %8.2f %8.2f | %8.2f %8.2f | %9.1f %6.2f\n", clients,
                    qlonglong(files.size()), double(bytes) / 1000.0, double(files.size()) / seconds,
                    Percentile(latencies, 0.5), Percentile(latencies, 0.9), Percentile(store, 0.5),
                    Percentile(store, 0.9), double(files.size()) / loop, loop / seconds);
        std::fflush(stdout);
    }
    std::printf("p50/p90: one upload as the client saw it; store: as the store's request log timed it;\n"
                "durable/s: a write-fsync-rename-fsync loop of the same files on as many threads;\n"
                "vs: the uploads' files/s over it.\n");
    server.terminate();
    server.waitForFinished(10000);
    QDir(folder).removeRecursively();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    cli::CommandLine commandLine(
        u"kferrox-docstore-load-bench"_s,
        u"Subidas de 400 KB desde 1, 8 y 16 clientes a la vez contra kferrox-docstore en "
        u"loopback: archivos por segundo, p50 y p90 en el cliente y en el almacén, frente a "
        u"un ciclo de escritura durable con otros tantos hilos."_s);
    commandLine.AddOptions({
        {u"files"_s, u"Archivos por caso (por omisión 1000)."_s, u"n"_s},
        {u"kb"_s, u"Tamaño de cada archivo en KB (por omisión 400)."_s, u"n"_s},
        {u"clients"_s, u"Clientes a la vez de cada caso, separados por comas (por omisión 1,8,16)."_s,
         u"lista"_s},
    });
    return cli::Run(commandLine, cli::ArgumentsOf(argc, argv),
                    [&] { return Bench(argc, argv, commandLine); });
}
