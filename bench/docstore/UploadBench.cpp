// Uploads files of 1 KiB, 1 MiB, 100 MiB and 1 GiB to a local kferrox-docstore through the
// client object, then posts the very same request bodies with the curl command, and prints
// files per second, MB/s, the ratio to curl, the client's peak memory over its resident size
// before the uploads and the store's growth while it received them, each against one file. First, the
// throughput of the base64 decoder the store runs on every upload, over 256 MiB of text
// fed in 64 KiB pieces.
//
//   kferrox-docstore-bench [--sizes 1K,1M,100M,1G]

#include "bench/support/BenchSupport.h"
#include "core/CommandLine.h"
#include "docstore/MTOMDBStoreNativeObject.h"
#include "soap/Base64Stream.h"
#include "soap/SoapEnvelope.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace kferrox;

namespace {

// Label is the value matched against --sizes and also goes into the names of the working files.
// Files drops as Bytes grows, so small files get enough repetitions for a steady rate while the
// largest is sent once.
struct SizeCase {
    QString Label;
    qint64 Bytes;
    int Files;
};

// The request the client sends for this file, written to disk for curl.
void WriteRequestBody(TMTOMDBStoreNativeObject &client, const QByteArray &bytes, const QString &path)
{
    SoapEnvelope request;
    for (SoapElement &block : client.DATA()->HeaderBlocks())
        request.AddHeader(std::move(block));
    request.AddBody(
        WriteMTOMRequest(MTOMOperation(u"LoadFileOnNativeStorageVarenta"_s), {TMTOMValue::FromBytes(bytes)}));
    SoapByteSource source = request.ToSource();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    // The envelope is pulled through a 64 KiB buffer until Read returns zero or less, so the body
    // of a large file reaches the disk without being gathered here as one text.
    char buffer[1 << 16];
    qint64 count;
    while ((count = source.Read(buffer, sizeof buffer)) > 0)
        file.write(buffer, count);
}

// Decoded bytes per second, in GB/s.
double DecodeThroughput()
{
    // 192 MiB of raw bytes become 256 MiB of base64, as four characters stand for three bytes. The
    // size divides by three, so the text has no padding.
    QByteArray raw(192 << 20, Qt::Uninitialized);
    // The state must not start at zero: shifts and exclusive-ors of zero stay zero, and every byte
    // would be the same. A fixed start gives the same data on each run.
    quint32 state = 2463534242u;
    for (char &c : raw) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = char(state);
    }
    const QByteArray text = raw.toBase64();
    raw.clear();
    qint64 decoded = 0;
    qint64 best = 0;
    for (int round = 0; round < 3; ++round) {
        Base64Decoder decoder([&decoded](QByteArrayView bytes) { decoded += bytes.size(); });
        QElapsedTimer timer;
        timer.start();
        // A piece of 64 KiB holds whole groups of four characters, so no group is split between
        // two calls. The qMin keeps the last slice inside the text should its length ever stop
        // being a multiple of the piece.
        for (qsizetype at = 0; at < text.size(); at += 64 * 1024)
            decoder.Feed(QByteArrayView(text).sliced(at, qMin<qsizetype>(64 * 1024, text.size() - at)));
        decoder.Finish();
        const qint64 ns = timer.nsecsElapsed();
        // Zero means that no round has been recorded yet.
        best = best == 0 ? ns : qMin(best, ns);
    }
    // The counter adds up all three rounds, hence the division by three. Bytes per nanosecond
    // equal GB per second: 201,326,592 bytes in 100,000,000 ns are 2.01 GB/s.
    return double(decoded / 3) / double(best);
}

int Bench(int argc, char **argv, const cli::CommandLine &commandLine)
{
    QCoreApplication app(argc, argv);
    const QList<SizeCase> all = {{u"1K"_s, 1024, 500},
                                 {u"1M"_s, 1024 * 1024, 100},
                                 {u"100M"_s, 100ll * 1024 * 1024, 3},
                                 {u"1G"_s, 1024ll * 1024 * 1024, 1}};
    QStringList sizes;
    for (const SizeCase &sample : all)
        sizes.append(sample.Label);
    if (commandLine.IsSet(u"sizes"_s)) {
        const QStringList chosen = commandLine.Value(u"sizes"_s).split(u',');
        for (const QString &size : chosen)
            if (!sizes.contains(size))
                cli::CommandLine::Refuse(
                    u"--sizes espera tamaños de %1 separados por comas y recibió «%2»"_s.arg(
                        sizes.join(u", "_s), commandLine.Value(u"sizes"_s)));
        sizes = chosen;
    }
    const QString curl = QStandardPaths::findExecutable(u"curl"_s);
    if (curl.isEmpty()) {
        std::fprintf(stderr, "the curl command is needed for the comparison\n");
        return 1;
    }

    QTemporaryDir work;
    const QString data = work.filePath(u"data"_s);
    const quint16 port = bench::FreeLoopbackPort();
    QProcess server;
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(work.filePath(u"server.log"_s)); // the request log stays out of the figures
    const QString binDir = QCoreApplication::applicationDirPath();
    server.start(binDir + u"/kferrox-docstore"_s,
                 {u"--data"_s, data, u"--port"_s, QString::number(port), u"--max-size"_s, u"2G"_s});
    if (!bench::WaitForPort(port)) {
        std::fprintf(stderr, "kferrox-docstore did not start\n");
        return 1;
    }
    std::printf("base64 decode: %.2f GB/s (decoded bytes per second; goal 1.00)\n", DecodeThroughput());
    const QString url = u"http://127.0.0.1:%1/MTOMServiceManager/SMTOMServiceManager.svc"_s.arg(port);
    std::printf("%-6s %6s | %12s %10s %12s | %12s %10s | %7s | %14s %9s | %14s %9s\n", "size", "files",
                "client f/s", "client MB/s", "peak RSS MiB", "curl f/s", "curl MB/s", "ratio",
                "peak - base MiB", "x file", "store peak-base", "x file");

    for (const SizeCase &sample : all) {
        if (!sizes.contains(sample.Label))
            continue;
        const QString filePath = work.filePath(u"file-%1.bin"_s.arg(sample.Label));
        bench::WritePseudoRandomFile(filePath, sample.Bytes);
        bench::SyncFileSystem(filePath);

        TMTOMDBStoreNativeObject client;
        client.SetURL(url);
        client.DATA()->SetEMPRESA(1);
        client.DATA()->SetTABLA(u"BI_EMPDO"_s);
        client.DATA()->SetPROGRAMA(u"FERROX"_s);
        client.DATA()->SetARCHIVO(u"file-%1.bin"_s.arg(sample.Label));
        client.DATA()->SetTIPO(7);

        bench::ResetPeakMemory();
        bench::ResetPeakMemory(server.processId());
        const qint64 baseKiB = bench::ProcStatusKiB("VmRSS:");
        const qint64 storeBaseKiB = bench::ProcStatusKiB("VmRSS:", server.processId());
        qint64 clientNs = 0;
        for (int i = 0; i < sample.Files; ++i) {
            const QByteArray bytes = client.FileToByteArray(filePath); // as the transfer window does
            QElapsedTimer timer;
            timer.start();
            const auto outcome = client.LoadFileOnNativeStorage(bytes);
            clientNs += timer.nsecsElapsed();
            if (outcome->CODIGO_SALIDA() != 0) {
                std::fprintf(stderr, "upload failed: %s\n", qPrintable(outcome->DESCRIPCION_SALIDA()));
                return 1;
            }
        }
        const qint64 peakKiB = bench::ProcStatusKiB("VmHWM:");
        const qint64 storePeakKiB = bench::ProcStatusKiB("VmHWM:", server.processId());

        const QString bodyPath = work.filePath(u"body-%1.xml"_s.arg(sample.Label));
        WriteRequestBody(client, client.FileToByteArray(filePath), bodyPath);
        bench::SyncFileSystem(bodyPath);
        double curlSeconds = 0;
        for (int i = 0; i < sample.Files; ++i) {
            QProcess post;
            post.start(curl,
                       {u"-s"_s, u"-S"_s, u"-o"_s, u"/dev/null"_s, u"-w"_s, u"%{time_total} %{http_code}"_s,
                        u"-H"_s, u"Content-Type: text/xml; charset=utf-8"_s, u"-H"_s,
                        u"SOAPAction: \"%1\""_s.arg(MTOMSoapAction(u"LoadFileOnNativeStorageVarenta"_s)),
                        u"-H"_s, u"Expect:"_s, u"-X"_s, u"POST"_s, u"-T"_s, bodyPath, url});
            post.waitForFinished(-1);
            const QList<QByteArray> result = post.readAllStandardOutput().split(' ');
            if (result.size() != 2 || result.at(1) != "200") {
                std::fprintf(stderr, "curl failed: %s\n", post.readAllStandardError().constData());
                return 1;
            }
            curlSeconds += result.at(0).toDouble();
        }
        QFile::remove(bodyPath);
        QFile::remove(filePath);
        QDir(data + u"/files"_s).removeRecursively(); // the stored copies, to spare the disk
        QDir().mkpath(data + u"/files"_s);

        const double clientSeconds = double(clientNs) / 1e9;
        const double megabytes = double(sample.Bytes) * sample.Files / 1e6;
        const double fileMiB = double(sample.Bytes) / (1024.0 * 1024.0);
        const double peakMiB = double(peakKiB) / 1024.0;
        const double overMiB = double(peakKiB - baseKiB) / 1024.0;
        const double storeMiB = double(storePeakKiB - storeBaseKiB) / 1024.0;
        // Against a file below 1 MiB the process's own buffers are all there is to see.
        const auto timesFile = [&](double mib) {
            return fileMiB < 1.0 ? QByteArray("-") : QByteArray::number(mib / fileMiB, 'f', 2);
        };
        std::printf("%-6s %6d | %12.1f %10.1f %12.1f | %12.1f %10.1f | %7.2f | %14.1f %9s | %14.1f %9s\n",
                    qPrintable(sample.Label), sample.Files, sample.Files / clientSeconds,
                    megabytes / clientSeconds, peakMiB, sample.Files / curlSeconds, megabytes / curlSeconds,
                    curlSeconds / clientSeconds, overMiB, timesFile(overMiB).constData(), storeMiB,
                    timesFile(storeMiB).constData());
        std::fflush(stdout);
    }
    server.terminate();
    server.waitForFinished(10000);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    cli::CommandLine commandLine(
        u"kferrox-docstore-bench"_s,
        u"Decodificación base64 en GB/s y subidas de 1 KiB a 1 GiB a kferrox-docstore en "
        u"loopback por el cliente frente a curl: rendimiento y memoria máxima."_s);
    commandLine.AddOption({u"sizes"_s,
                           u"Tamaños que se miden, separados por comas (por omisión 1K,1M,100M,1G)."_s,
                           u"lista"_s});
    return cli::Run(commandLine, cli::ArgumentsOf(argc, argv),
                    [&] { return Bench(argc, argv, commandLine); });
}
