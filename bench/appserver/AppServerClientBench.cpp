// Opens a 100,000-row provider through the client and walks it, applies 1,000 changes in one
// batch and 1,000 one post at a time, and reads the same rows straight from SQLite in this
// process for comparison. Prints times, the peak memory of client and server, and the
// client's cost per row as a multiple of the direct read. Then sends the server 4 requests at
// once whose bodies are one large JSON value each (a provider name, a parameter's text) or
// invalid JSON of that size (an unterminated array, a list ending in a comma) and prints the
// server's peak memory for them.
//
//   kferrox-appserver-bench [rows] [changes] [large MiB] [--engine sqlite|postgresql]
//                           [--bridge [--tls]]
//                                          (defaults 100000, 1000, 32 and sqlite)
//
// With --bridge the client reaches the server through a local bridge (kferrox-appserver
// --bridge), whose peak memory is printed too; with --tls the bridge reaches the server over
// HTTPS (certificates made for the run), and the large requests are left out.
//
// On PostgreSQL the server runs on a throw-away cluster, and the direct read is the same query
// on the same database through Qt's driver.
#include "bench/support/BenchSupport.h"
#include "core/CommandLine.h"
#include "core/Errors.h"
#include "data/dataset/SClientDataSet.h"
#include "data/remote/SDCOMConnection.h"
#include "tests/support/PgCluster.h"
#include "tests/support/TestCertificates.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>

#include <httplib.h>

#include <sys/resource.h>

#include <cstdio>
#include <thread>
#include <vector>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// The column list is shared by the direct read and both client opens, so the timings compare the
// same query. DirectRead loops over exactly 20 columns, so adding or removing one here means
// changing that bound too.
const QString kRead =
    u"SELECT COD_EMPR, COD_EMPL, COD_DOCU, NUM_DOCU, FEC_EXPE, PAI_EXPE, DTO_EXPE, MPI_EXPE, "
    u"FEC_VENC, OBS_ERVA, ACT_USUA, ACT_HORA, ACT_ESTA, RMT_IMAG, IND_ENTR, LOC_EXPE, EST_DOCU, "
    u"FOL_INIC, FOL_FINA, ADJ_GUID FROM BI_EMPDO WHERE COD_EMPR = 1"_s;

// Being noreturn, it lets callers use it as the last word of a failed check, with no return value
// or else branch after it.
[[noreturn]] void Fail(const QString &what)
{
    std::fprintf(stderr, "kferrox-appserver-bench: %s\n", qPrintable(what));
    std::exit(1);
}

// On Linux ru_maxrss is in KiB and is the highest value since the process began. It never goes
// down, so a figure taken before the open is the peak so far, not the memory in use at that
// moment.
long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A connection of this process to the bench's database: the SQLite file, or the cluster's
// database as its superuser (who is not held to the rows' rights).
QSqlDatabase OpenDirect(const QString &db, const QString &name)
{
    const QUrl url(db);
    QSqlDatabase connection;
    if (url.scheme() == u"postgresql"_s) {
        connection = QSqlDatabase::addDatabase(u"QPSQL"_s, name);
        connection.setHostName(url.host());
        connection.setPort(url.port());
        connection.setUserName(url.userName());
        connection.setDatabaseName(url.path().mid(1));
    } else {
        connection = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        connection.setDatabaseName(db);
    }
    if (!connection.open())
        Fail(connection.lastError().text());
    return connection;
}

void SeedPostgres(const QString &db, int rows)
{
    QSqlDatabase connection = OpenDirect(db, u"seed"_s);
    QSqlQuery insert(connection);
    const QString sql =
        u"WITH e AS (SELECT array_agg(COD_EMPL ORDER BY COD_EMPL) AS a FROM BI_EMPLE WHERE COD_EMPR = 1) "
        u"INSERT INTO BI_EMPDO (COD_EMPR, COD_EMPL, COD_DOCU, NUM_DOCU, FEC_EXPE, OBS_ERVA, ACT_USUA, "
        u"ACT_HORA, ACT_ESTA, EST_DOCU, FOL_INIC, FOL_FINA) "
        u"SELECT 1, e.a[1 + i % array_length(e.a, 1)], 1 + i % 12, 'B' || lpad(i::text, 7, '0'), "
        u"'2023-05-17 00:00:00', 'Documento de carga masiva número ' || i, 'ADMIN   ', "
        u"'2024-03-15 10:30:00', 'A', 'V', i, i + 3 FROM e, generate_series(0, %1) AS i"_s.arg(rows - 1);
    if (!insert.exec(sql))
        Fail(insert.lastError().text());
    connection.close();
}

void Seed(const QString &dbFile, int rows)
{
    QProcess init;
    init.start(QCoreApplication::applicationDirPath() + u"/kferrox-appserver"_s,
               {u"--db"_s, dbFile, u"--init-db"_s, u"--seed"_s, u"demo"_s});
    if (!init.waitForFinished(300000) || init.exitCode() != 0)
        Fail(u"seeding failed: "_s + QString::fromLocal8Bit(init.readAllStandardError()));
    if (dbFile.startsWith(u"postgresql:"_s))
        return SeedPostgres(dbFile, rows);

    // The bulk rows go straight into the file: documents of the demo's company 1 employees.
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"seed"_s);
    db.setDatabaseName(dbFile);
    if (!db.open())
        Fail(db.lastError().text());
    QList<double> employees;
    {
        QSqlQuery q(u"SELECT COD_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1"_s, db);
        while (q.next())
            employees.append(q.value(0).toDouble());
    }
    if (employees.isEmpty())
        Fail(u"the demo has no employees in company 1"_s);
    db.transaction();
    QSqlQuery insert(db);
    insert.prepare(
        u"INSERT INTO BI_EMPDO (COD_EMPR, COD_EMPL, COD_DOCU, NUM_DOCU, FEC_EXPE, OBS_ERVA, ACT_USUA, "
        u"ACT_HORA, ACT_ESTA, EST_DOCU, FOL_INIC, FOL_FINA) VALUES (1, ?, ?, ?, '2023-05-17 00:00:00.000', "
        u"?, 'ADMIN   ', '2024-03-15 10:30:00.000', 'A', 'V', ?, ?)"_s);
    for (int i = 0; i < rows; ++i) {
        insert.addBindValue(employees.at(i % employees.size()));
        insert.addBindValue(1 + i % 12);
        insert.addBindValue(u"B%1"_s.arg(i, 7, 10, QLatin1Char('0')));
        insert.addBindValue(u"Documento de carga masiva número %1"_s.arg(i));
        insert.addBindValue(i);
        insert.addBindValue(i + 3);
        if (!insert.exec())
            Fail(insert.lastError().text());
    }
    db.commit();
    db.close();
}

double DirectRead(const QString &dbFile, qint64 &rowsRead)
{
    QSqlDatabase db = OpenDirect(dbFile, u"direct"_s);
    QElapsedTimer timer;
    timer.start();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(kRead))
        Fail(q.lastError().text());
    rowsRead = 0;
    qint64 chars = 0;
    while (q.next()) {
        for (int c = 0; c < 20; ++c)
            chars += q.value(c).toString().size();
        ++rowsRead;
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    if (chars == 0)
        Fail(u"the direct read saw no data"_s);
    return ms;
}

// Writing 5 to clear_refs makes Linux set the process's peak resident size (VmHWM) back to its
// current size. If the file cannot be opened, the old peak simply stays.
void ResetPeakOf(qint64 pid)
{
    QFile clear(u"/proc/%1/clear_refs"_s.arg(pid));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Four requests at once, each a body of about `mib` MiB, made by `makeBody`; the server's
// peak memory while they ran, and the statuses they got.
long ConcurrentPeakKiB(quint16 port, qint64 serverPid, const std::function<std::string(int)> &makeBody,
                       QString &statuses)
{
    // The reset comes first, so that the VmHWM read at the end belongs to these requests and not
    // to earlier work of the server.
    ResetPeakOf(serverPid);
    const long before = long(bench::ProcStatusKiB("VmRSS:", serverPid));
    // Sized before the threads start, so each thread writes only its own element and the vector
    // never reallocates; no lock is needed.
    std::vector<int> got(4, 0);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop variable moves on while the threads run. The
    // other captures are references, which stay valid because all the threads are joined before
    // the function returns.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            const std::string body = makeBody(i);
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(300, 0);
            client.set_write_timeout(300, 0);
            const auto result = client.Post("/v1/open", body, "application/json");
            // A request that got no HTTP answer at all is recorded as 0, which sets it apart from
            // any real status.
            got[size_t(i)] = result ? result->status : 0;
        });
    for (std::thread &t : threads)
        t.join();
    // Read only after the joins, and in request order rather than in the order of completion. The
    // text is appended, so the caller passes an empty string.
    for (const int status : got)
        statuses += QString::number(status) + u' ';
    const long peak = long(bench::ProcStatusKiB("VmHWM:", serverPid));
    return peak > before ? peak : before;
}

// A count given by position: a whole number of at least 1, `fallback` when it is not given.
int Count(const QStringList &positional, qsizetype at, int fallback)
{
    if (at >= positional.size())
        return fallback;
    bool ok = false;
    const int value = positional.at(at).toInt(&ok);
    if (!ok || value < 1)
        cli::CommandLine::Refuse(
            u"Se esperaba un número entero positivo y se recibió «%1»"_s.arg(positional.at(at)));
    return value;
}

int Bench(int argc, char **argv, const cli::CommandLine &commandLine)
{
    QCoreApplication app(argc, argv);
    const QString engine = commandLine.Choice(u"engine"_s, {u"sqlite"_s, u"postgresql"_s}, u"sqlite"_s);
    const bool viaBridge = commandLine.IsSet(u"bridge"_s);
    const bool tls = commandLine.IsSet(u"tls"_s);
    if (tls && !viaBridge)
        cli::CommandLine::Refuse(u"--tls va con --bridge"_s);
    const QStringList positional = commandLine.Positional();
    const int rows = Count(positional, 0, 100000);
    const int changes = Count(positional, 1, 1000);
    const int largeMiB = Count(positional, 2, 32);
    QTemporaryDir dir;
    QString dbFile = dir.filePath(u"bench.db"_s);
    // Stops the cluster however main ends.
    struct StopCluster {
        ~StopCluster() { test::PgCluster::StopShared(); }
    } stopCluster;
    if (engine == u"postgresql"_s) {
        QString error;
        test::PgCluster *cluster =
            test::PgCluster::ServerAvailable(&error) ? test::PgCluster::Shared(&error) : nullptr;
        if (!cluster || !cluster->CreateDatabase(u"rows_bench"_s, &error))
            Fail(u"PostgreSQL: "_s + error);
        dbFile = cluster->Url(u"rows_bench"_s);
    }
    std::printf("Engine: %s\n", qPrintable(engine));
    std::printf("Seeding %d document rows...\n", rows);
    Seed(dbFile, rows);

    const quint16 port = bench::FreeLoopbackPort();
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    server.setStandardErrorFile(dir.filePath(u"server.log"_s));
    test::TestCertificates certificates;
    QStringList serverArguments{u"--db"_s, dbFile, u"--port"_s, QString::number(port)};
    QStringList bridgeTls;
    if (tls) {
        if (!certificates.Make())
            Fail(certificates.Error());
        serverArguments << u"--tls-cert"_s << certificates.ServerCertificate() << u"--tls-key"_s
                        << certificates.ServerKey();
        const QString registry = dir.filePath(u"servers.ini"_s);
        QFile file(registry);
        if (!file.open(QIODevice::WriteOnly))
            Fail(registry + u": "_s + file.errorString());
        file.write("[TLS]\nCAFile=" + certificates.CaFile().toUtf8() + "\n");
        file.close();
        bridgeTls << u"--target-scheme"_s << u"https"_s << u"--registry"_s << registry;
    }
    server.start(QCoreApplication::applicationDirPath() + u"/kferrox-appserver"_s, serverArguments);
    if (!server.waitForStarted())
        Fail(u"the server did not start"_s);
    if (!bench::WaitForPort(port))
        Fail(u"the server did not listen on its port"_s);

    QProcess bridge;
    quint16 clientPort = port;
    if (viaBridge) {
        clientPort = bench::FreeLoopbackPort();
        bridge.setStandardOutputFile(QProcess::nullDevice());
        bridge.setStandardErrorFile(dir.filePath(u"bridge.log"_s));
        bridge.start(QCoreApplication::applicationDirPath() + u"/kferrox-appserver"_s,
                     QStringList{u"--bridge"_s, u"--port"_s, QString::number(clientPort), u"--target-port"_s,
                                 QString::number(port)} +
                         bridgeTls);
        if (!bridge.waitForStarted() || !bench::WaitForPort(clientPort)) {
            bridge.kill();
            server.kill();
            server.waitForFinished(5000);
            Fail(u"the bridge did not listen on its port"_s);
        }
    }

    int exitCode = 0;
    try {
        auto registry = std::make_shared<TServerRegistry>();
        registry->Register({u"KFerrox.KFerroxDmr"_s, QUuid(), clientPort, QString()});
        SDCOMConnection conn;
        conn.SetName(u"DCOMCnction"_s);
        conn.SetRegistry(registry);
        conn.SetServerName(u"KFerrox.KFerroxDmr"_s);
        Variant request =
            Variant::Array({Variant(u""), Variant(u"ADMIN"), Variant(u"Admin.2024"), Variant(u"D"),
                            Variant(1), Variant(u"KFerrox"), Variant(u"127.0.0.1"), Variant(u"DCOM")});
        Variant response, error{QString()};
        if (conn.GetAppServer().Call(u"ProgramLogin"_s, {&request, &response, &error}).ToInt() == 1)
            Fail(u"login refused: "_s + error.ToString());
        Variant company = Variant::Array({Variant(1)});
        conn.GetAppServer().Call(u"AsignaEmpresa"_s, {&company});

        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 200; ++i)
            conn.GetAppServer().Call(u"BuscarFechaServidor"_s);
        const double callMs = timer.nsecsElapsed() / 1e6 / 200;

        const long rssBefore = PeakRssKb();
        SClientDataSet ds;
        ds.SetName(u"SClntDtSBiEmpdo"_s);
        ds.SetRemoteServer(&conn);
        ds.SetProviderName(u"DtsPTemporal"_s);
        ds.SetCommandText(kRead);
        timer.restart();
        ds.Open();
        const double openMs = timer.nsecsElapsed() / 1e6;
        timer.restart();
        qint64 chars = 0;
        for (ds.First(); !ds.Eof(); ds.Next())
            for (int f = 0; f < ds.FieldCount(); ++f)
                chars += ds.Fields(f).AsString().size();
        const double walkMs = timer.nsecsElapsed() / 1e6;
        const int fetched = ds.RecordCount();
        const long rssClient = PeakRssKb();

        // Changes go through the provider that applies to BI_EMPDO.
        ds.Close();
        ds.SetProviderName(u"SPrvdrBiEmpdo"_s);
        ds.SetCommandText(kRead);
        ds.Open();
        ds.SetAutoApply(false);
        ds.First();
        for (int i = 0; i < changes && !ds.Eof(); ++i, ds.Next()) {
            ds.Edit();
            ds.FieldByName(u"OBS_ERVA"_s).SetAsString(u"Revisado en lote %1"_s.arg(i));
            ds.Post();
        }
        timer.restart();
        const int refused = ds.ApplyUpdates(-1);
        const double batchMs = timer.nsecsElapsed() / 1e6;

        ds.SetAutoApply(true);
        timer.restart();
        for (int i = 0; i < changes && !ds.Eof(); ++i, ds.Next()) {
            ds.Edit();
            ds.FieldByName(u"OBS_ERVA"_s).SetAsString(u"Revisado uno a uno %1"_s.arg(i));
            ds.Post();
        }
        const double singleMs = timer.nsecsElapsed() / 1e6;
        const long serverPeak = long(bench::ProcStatusKiB("VmHWM:", server.processId()));

        // EjecutarSQL with many parameters: the time should grow with their number, no faster.
        // No employee has a negative code, so the statement matches nothing.
        std::vector<std::pair<int, double>> manyParams;
        for (const int count : {1000, 10000, 30000}) {
            QString statement = u"DELETE FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_EMPL IN ("_s;
            VariantArray data;
            data.append(Variant());
            for (int i = 0; i < count; ++i) {
                statement += (i ? u", :P%1"_s : u":P%1"_s).arg(i);
                data.append(Variant(-1 - i));
            }
            data[0] = Variant(statement + u')');
            Variant in(data), out(VariantArray{}), error{QString()};
            timer.restart();
            const Variant result = conn.GetAppServer().Call(u"EjecutarSQL"_s, {&in, &out, &error});
            manyParams.emplace_back(count, timer.nsecsElapsed() / 1e6);
            if (!result.IsOrdinal() || result.ToInt() != 0)
                Fail(u"EjecutarSQL with %1 parameters: "_s.arg(count) + error.ToString());
        }

        qint64 directRows = 0;
        const double directMs = DirectRead(dbFile, directRows);

        std::printf("\nProvider of %d rows x %d fields (%lld characters read)\n", fetched, ds.FieldCount(),
                    static_cast<long long>(chars));
        std::printf("  open (request, transfer, decode):  %9.1f ms\n", openMs);
        std::printf("  walk, every field as text:         %9.1f ms\n", walkMs);
        std::printf("  client per row:                    %9.2f us\n", (openMs + walkMs) * 1000.0 / fetched);
        std::printf("  SQLite direct, same query, per row:%9.2f us  (%lld rows in %.1f ms)\n",
                    directMs * 1000.0 / directRows, static_cast<long long>(directRows), directMs);
        std::printf("  ratio client / direct per row:     %9.1f x\n",
                    ((openMs + walkMs) / fetched) / (directMs / directRows));
        std::printf("Late-bound call without work (BuscarFechaServidor): %.2f ms a call\n", callMs);
        std::printf("Apply %d changes\n", changes);
        std::printf("  one ApplyUpdates of all:           %9.1f ms (%d refused)\n", batchMs, refused);
        std::printf("  one post at a time (auto-apply):   %9.1f ms  (%.2f ms a post)\n", singleMs,
                    singleMs / changes);
        std::printf("EjecutarSQL with many parameters (one call each)\n");
        for (const auto &[count, ms] : manyParams)
            std::printf("  %6d parameters:                 %9.1f ms  (%.2f ms per 1,000)\n", count, ms,
                        ms * 1000.0 / count);
        std::printf("Peak memory\n");
        std::printf("  client: %ld MB (%ld MB before opening)\n", rssClient / 1024, rssBefore / 1024);
        std::printf("  server: %ld MB\n", serverPeak / 1024);
        if (viaBridge)
            std::printf("  bridge: %ld MB\n",
                        long(bench::ProcStatusKiB("VmHWM:", bridge.processId())) / 1024);

        // The large requests go to the server itself, in plain HTTP.
        if (!tls) {
            // A session of its own for the raw requests.
            httplib::Client login("127.0.0.1", port);
            const auto answer = login.Post(
                "/v1/call",
                R"({"server":"KFerrox.KFerroxDmr","method":"ProgramLogin","args":[{"t":"array","v":[)"
                R"({"t":"string","v":""},{"t":"string","v":"ADMIN"},{"t":"string","v":"Admin.2024"},)"
                R"({"t":"string","v":"D"},{"t":"int","v":1},{"t":"string","v":"KFerrox"},)"
                R"({"t":"string","v":"127.0.0.1"},{"t":"string","v":"DCOM"}]},{"t":"array","v":[]},)"
                R"({"t":"string","v":""}]})",
                "application/json");
            std::string session;
            if (answer) {
                const auto at = answer->body.find(R"("session":")");
                if (at != std::string::npos)
                    session = answer->body.substr(at + 11, answer->body.find('"', at + 11) - at - 11);
            }
            if (session.empty())
                Fail(u"the raw login was refused"_s);
            const size_t large = size_t(largeMiB) << 20;
            QString nameStatuses, paramStatuses;
            const long namePeak = ConcurrentPeakKiB(
                port, server.processId(),
                [&](int) {
                    return R"({"session":")" + session + R"(","provider":")" + std::string(large, 'P') +
                           R"("})";
                },
                nameStatuses);
            const long paramPeak = ConcurrentPeakKiB(
                port, server.processId(),
                [&](int) {
                    return R"({"session":")" + session +
                           R"(","provider":"DtsPTemporal","commandText":"SELECT COD_EMPR FROM GN_EMPRE WHERE )"
                           R"(NOM_EMPR = :PST_NOMBRE","params":[{"name":"PST_NOMBRE","value":{"t":"string","v":")" +
                           std::string(large, 'x') + R"("}}]})";
                },
                paramStatuses);
            // Invalid bodies: Qt's reader judges the rest of the text, never builds the whole.
            QString arrayStatuses, openStatuses;
            const long arrayPeak = ConcurrentPeakKiB(
                port, server.processId(),
                [&](int) {
                    std::string body = "[";
                    body.reserve(large + 2);
                    while (body.size() < large)
                        body += "0,";
                    return body + "0";
                },
                arrayStatuses);
            const long openPeak = ConcurrentPeakKiB(
                port, server.processId(),
                [&](int) {
                    std::string body =
                        R"({"session":")" + session + R"(","provider":"DtsPTemporal","params":[)";
                    body.reserve(large + body.size());
                    while (body.size() < large)
                        body += "0,";
                    return body + "0,}";
                },
                openStatuses);
            std::printf("4 concurrent requests of %d MiB, server peak\n", largeMiB);
            std::printf("  an unterminated array:             %6ld MB  (HTTP %s)\n", arrayPeak / 1024,
                        qPrintable(arrayStatuses.trimmed()));
            std::printf("  a parameter list ending badly:     %6ld MB  (HTTP %s)\n", openPeak / 1024,
                        qPrintable(openStatuses.trimmed()));
            std::printf("  a provider name of that size:      %6ld MB  (HTTP %s)\n", namePeak / 1024,
                        qPrintable(nameStatuses.trimmed()));
            std::printf("  a parameter text of that size:     %6ld MB  (HTTP %s)\n", paramPeak / 1024,
                        qPrintable(paramStatuses.trimmed()));
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "kferrox-appserver-bench: %s\n",
                     qPrintable(MessageOf(std::current_exception())));
        exitCode = 1;
    }
    for (QProcess *process : {&bridge, &server}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(10000))
            process->kill();
        process->waitForFinished(5000);
    }
    return exitCode;
}

} // namespace

int main(int argc, char **argv)
{
    cli::CommandLine commandLine(
        u"kferrox-appserver-bench"_s,
        u"Mide el cliente del servidor de aplicaciones contra kferrox-appserver en loopback: abre y recorre "
        u"un proveedor de FILAS filas (100000), aplica CAMBIOS cambios (1000) y le envía cuatro pedidos "
        u"de MIB MiB (32) a la vez; imprime los tiempos y la memoria máxima de cliente y servidor."_s);
    commandLine.SetPositional(u"[FILAS [CAMBIOS [MIB]]]"_s,
                              u"Filas del proveedor, cambios y MiB de cada pedido grande."_s, 0, 3);
    commandLine.AddOptions({
        {u"engine"_s, u"Motor de la base: sqlite o postgresql (por omisión sqlite)."_s, u"motor"_s},
        {u"bridge"_s, u"El cliente llega al servidor por el puente local."_s},
        {u"tls"_s, u"Con --bridge: el puente llega al servidor por HTTPS."_s},
    });
    return cli::Run(commandLine, cli::ArgumentsOf(argc, argv),
                    [&] { return Bench(argc, argv, commandLine); });
}
