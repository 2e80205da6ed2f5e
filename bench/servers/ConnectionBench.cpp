// Connections against kferrox-docstore and kferrox-appserver on loopback:
//  1. 1,000 idle kept-alive connections held open (each after one request) while another
//     client's calls are timed: p50 and p99 (goal: p99 <= 50 ms);
//  2. 50 clients calling for N seconds (IsServiceOnline and 4 KB uploads): calls and errors
//     (goal: 0 errors);
//  3. the servers' peak memory while 4 bodies at the limit arrive at once: uploads of
//     --max-size to the store, JSON bodies of --json-mib (one long value) to the application
//     server: first in a field it does not read, then as the text argument of an EjecutarSQL
//     (each server started afresh, so that each peak is its own).
//
//   kferrox-connection-bench [--idle 1000] [--clients 50] [--seconds 60] [--upload-mib 64]
//                            [--json-mib 64]

#include "bench/support/BenchSupport.h"
#include "core/CommandLine.h"
#include "docstore/MTOMDBStoreNativeObject.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using namespace kferrox;

namespace {

// Ties one server process to a scope: Start launches it and records its port, and the destructor
// stops it on each way out, including main's early returns.
struct Server {
    QProcess Process;
    quint16 Port = 0;
    ~Server()
    {
        // A plain termination comes first so the server can close down by itself; it is killed
        // only after ten seconds. The last wait collects the killed process.
        Process.terminate();
        if (!Process.waitForFinished(10000))
            Process.kill();
        Process.waitForFinished(2000);
    }
    // The port is picked before the launch because the server is told it on its command line. True
    // means that something accepted a connection there.
    bool Start(const QString &program, QStringList arguments, const QString &log)
    {
        Port = bench::FreeLoopbackPort();
        arguments << u"--port"_s << QString::number(Port);
        Process.setStandardOutputFile(QProcess::nullDevice());
        Process.setStandardErrorFile(log);
        Process.start(QCoreApplication::applicationDirPath() + u'/' + program, arguments);
        return bench::WaitForPort(Port);
    }
    // The kernel's high-water mark does not fall when memory is freed. Read it while the server
    // runs: processId() is 0 otherwise, which ProcStatusKiB takes as this program.
    qint64 PeakKiB() const { return bench::ProcStatusKiB("VmHWM:", Process.processId()); }
};

// Gives a connected descriptor that the caller must close, or -1. A failed socket() ends there
// too, since connect() rejects the -1.
int Connect(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One GET answered on a raw connection, which then stays open and idle.
bool OpenIdle(int fd)
{
    static constexpr char kRequest[] = "GET /MTOMServiceManager/SMTOMServiceManager.svc HTTP/1.1\r\n"
                                       "Host: 127.0.0.1\r\n\r\n";
    // The - 1 leaves out the terminating zero. MSG_NOSIGNAL turns a closed connection into a
    // failed send instead of a SIGPIPE.
    if (::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) != ssize_t(sizeof kRequest - 1))
        return false;
    char buffer[4096];
    std::string text;
    // The answer may come in pieces, so it is gathered until both the end of the headers and the
    // page's ?singleWsdl line are in, even when a mark is split between two reads.
    while (text.find("\r\n\r\n") == std::string::npos || text.find("?singleWsdl\n") == std::string::npos) {
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count <= 0)
            return false;
        text.append(buffer, size_t(count));
    }
    return true;
}

TMTOMDBStoreNativeObject &Configure(TMTOMDBStoreNativeObject &client, const QString &url, int tipo)
{
    client.SetURL(url);
    client.DATA()->SetEMPRESA(1);
    client.DATA()->SetTABLA(u"BI_EMPDO"_s);
    client.DATA()->SetPROGRAMA(u"FERROX"_s);
    client.DATA()->SetARCHIVO(u"bench.bin"_s);
    client.DATA()->SetTIPO(tipo);
    return client;
}

// Sorts its own copy, so the caller's list keeps its order. The index is p times the count, cut to
// a whole number: 500 values give 250 for 0.5 and 495 for 0.99. The min keeps p = 1 on the last
// value.
double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Claims the whole answer as handled: a smaller count would abort the transfer, and without a
// callback libcurl would print the answer among the results.
size_t Discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

// POSTs `body` to the application server; the HTTP status, or 0 when none came.
long PostJson(quint16 port, const QByteArray &path, const QByteArray &body)
{
    CURL *curl = curl_easy_init();
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(port) + path;
    curl_slist *headers = curl_slist_append(nullptr, "Content-Type: application/json");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return status;
}

int Bench(int argc, char **argv, const cli::CommandLine &commandLine)
{
    QCoreApplication app(argc, argv);
    const int idleCount = int(commandLine.Integer(u"idle"_s, 0, 100000, 1000));
    const int clients = int(commandLine.Integer(u"clients"_s, 1, 10000, 50));
    const int seconds = int(commandLine.Integer(u"seconds"_s, 1, 86400, 60));
    const qint64 uploadMiB = commandLine.Integer(u"upload-mib"_s, 1, 4096, 64);
    const qint64 jsonMiB = commandLine.Integer(u"json-mib"_s, 1, 4096, 64);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    curl_global_init(CURL_GLOBAL_DEFAULT);

    QTemporaryDir work;
    Server store;
    if (!store.Start(u"kferrox-docstore"_s,
                     {u"--data"_s, work.filePath(u"store"_s), u"--max-size"_s, u"%1M"_s.arg(uploadMiB)},
                     work.filePath(u"docstore.log"_s))) {
        std::fprintf(stderr, "kferrox-docstore did not start\n");
        return 1;
    }
    const QString url = u"http://127.0.0.1:%1/MTOMServiceManager/SMTOMServiceManager.svc"_s.arg(store.Port);

    // 1. Idle kept-alive connections and a caller.
    std::vector<int> idle;
    for (int i = 0; i < idleCount; ++i) {
        const int fd = Connect(store.Port);
        if (fd < 0 || !OpenIdle(fd)) {
            std::fprintf(stderr, "idle connection %d could not be opened\n", i);
            break;
        }
        idle.push_back(fd);
    }
    {
        TMTOMDBStoreNativeObject caller;
        Configure(caller, url, 7);
        std::vector<double> times;
        int errors = 0;
        for (int call = 0; call < 500; ++call) {
            QElapsedTimer timer;
            timer.start();
            if (caller.IsServiceOnline()->CODIGO_SALIDA() != 0)
                ++errors;
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::printf(
            "idle: %zu kept-alive connections open; another client's 500 calls: p50 %.2f ms, p99 %.2f ms "
            "(goal 50), %d errors\n",
            idle.size(), Percentile(times, 0.5), Percentile(times, 0.99), errors);
    }
    for (const int fd : idle)
        ::close(fd);
    std::fflush(stdout);

    // 2. Many clients at once.
    {
        std::atomic<bool> stop{false};
        std::atomic<qint64> calls{0}, errors{0};
        std::vector<std::thread> threads;
        const QByteArray small(4096, 'k');
        for (int i = 0; i < clients; ++i) {
            threads.emplace_back([&, i] {
                TMTOMDBStoreNativeObject client;
                Configure(client, url, 1 + i % 12);
                for (int n = 0; !stop; ++n) {
                    const auto outcome =
                        n % 4 == 0 ? client.LoadFileOnNativeStorage(small) : client.IsServiceOnline();
                    ++calls;
                    if (outcome->CODIGO_SALIDA() != 0 && errors++ < 3)
                        std::fprintf(stderr, "error: %s\n", qPrintable(outcome->DESCRIPCION_SALIDA()));
                }
            });
        }
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        stop = true;
        for (std::thread &thread : threads)
            thread.join();
        std::printf("load: %d clients for %d s: %lld calls (%.0f a second), %lld errors (goal 0)\n", clients,
                    seconds, qint64(calls), double(calls) / seconds, qint64(errors));
        std::fflush(stdout);
    }

    // 3. Four bodies at the limit at once.
    {
        const qint64 before = store.PeakKiB();
        const QByteArray file(uploadMiB * 1024 * 1024, 'u');
        std::vector<std::thread> threads;
        std::atomic<int> ok{0};
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back([&, i] {
                TMTOMDBStoreNativeObject client;
                Configure(client, url, 1 + i);
                if (client.LoadFileOnNativeStorage(file)->CODIGO_SALIDA() == 0)
                    ++ok;
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        std::printf("store: 4 uploads of %lld MiB at once (%d stored): server peak %.1f MiB (before %.1f), "
                    "%.2f x one file\n",
                    uploadMiB, int(ok), store.PeakKiB() / 1024.0, before / 1024.0,
                    (store.PeakKiB() / 1024.0) / double(uploadMiB));
    }
    const QString db = work.filePath(u"appserver.sqlite"_s);
    QProcess init;
    init.start(QCoreApplication::applicationDirPath() + u"/kferrox-appserver"_s,
               {u"--db"_s, db, u"--init-db"_s});
    init.waitForFinished(60000);
    const QByteArray text(jsonMiB * 1024 * 1024, 'j');
    const struct {
        const char *what;
        QByteArray path;
        QByteArray body;
    } largeRequests[] = {
        {"JSON bodies", "/v1/open", "{\"session\":\"x\",\"padding\":\"" + text + "\"}"},
        {"EjecutarSQL texts", "/v1/call",
         R"({"session":"x","method":"EjecutarSQL","args":[{"t":"array","v":[{"t":"string","v":)"
         R"("UPDATE GN_NOTAS SET DES_NOTA = :PST_DES"},{"t":"string","v":")" +
             text + R"("}]},{"t":"empty"},{"t":"string","v":""}]})"},
    };
    for (const auto &large : largeRequests) {
        Server appserver;
        if (!appserver.Start(u"kferrox-appserver"_s, {u"--db"_s, db}, work.filePath(u"appserver.log"_s))) {
            std::fprintf(stderr, "kferrox-appserver did not start\n");
            return 1;
        }
        const qint64 before = appserver.PeakKiB();
        std::vector<std::thread> threads;
        std::vector<long> statuses(4);
        for (int i = 0; i < 4; ++i)
            threads.emplace_back(
                [&, i] { statuses[size_t(i)] = PostJson(appserver.Port, large.path, large.body); });
        for (std::thread &thread : threads)
            thread.join();
        std::printf("appserver: 4 %s of %lld MiB at once (answers %ld %ld %ld %ld): server peak %.1f MiB "
                    "(before %.1f), %.2f x one body\n",
                    large.what, jsonMiB, statuses[0], statuses[1], statuses[2], statuses[3],
                    appserver.PeakKiB() / 1024.0, before / 1024.0,
                    (appserver.PeakKiB() / 1024.0) / double(jsonMiB));
        std::fflush(stdout);
    }
    curl_global_cleanup();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    cli::CommandLine commandLine(
        u"kferrox-connection-bench"_s,
        u"Las conexiones de los servidores de referencia en loopback: conexiones ociosas "
        u"mantenidas y el p99 de otro cliente, muchos clientes a la vez y sus errores, la "
        u"memoria máxima de los servidores con 4 cuerpos grandes a la vez."_s);
    commandLine.AddOptions({
        {u"idle"_s, u"Conexiones ociosas (por omisión 1000)."_s, u"n"_s},
        {u"clients"_s, u"Clientes a la vez (por omisión 50)."_s, u"n"_s},
        {u"seconds"_s, u"Segundos de la prueba con muchos clientes (por omisión 60)."_s, u"n"_s},
        {u"upload-mib"_s, u"MiB de cada subida grande (por omisión 64)."_s, u"n"_s},
        {u"json-mib"_s, u"MiB de cada pedido JSON grande (por omisión 64)."_s, u"n"_s},
    });
    return cli::Run(commandLine, cli::ArgumentsOf(argc, argv),
                    [&] { return Bench(argc, argv, commandLine); });
}
