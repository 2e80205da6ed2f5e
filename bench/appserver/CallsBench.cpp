// The transfer window's application-server calls for each file, replayed through the importer's
// data module against kferrox-appserver on loopback: the base-record look-up, the document's
// look-up and the insert of the document row with its GUID (EjecutarSQL). Prints p50, p99 and
// the mean of each kind of call at the client (around the data module's call) and in the server
// (the duration of its request log line), on SQLite and, when a PostgreSQL server is installed,
// on PostgreSQL.
//
//   kferrox-appserver-calls-bench [--files N] [--engine sqlite|postgresql|both] [--pause-us N]
//
// --pause-us stands for the upload between the look-ups and the write (0: the calls follow each
// other at once).

#include "bench/support/BenchSupport.h"
#include "core/CommandLine.h"
#include "core/Errors.h"
#include "data/remote/SDCOMConnection.h"
#include "host/SessionContext.h"
#include "importer/DFerrox.h"
#include "tests/support/PgCluster.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestSupport.h"
#include "tools/transfer-window/AppServerSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace kferrox;

namespace {

const QString kPassword = u"Admin.2024"_s;

enum CallKind { BaseLookUp, DocumentLookUp, DocumentInsert, kCallKinds };
const char *const kCallNames[kCallKinds] = {"ExisteRegistroBase", "GetRegistroBaseDocumento",
                                            "AddRegistroBase (EjecutarSQL)"};

struct Figures {
    double p50 = 0, p99 = 0, mean = 0;
};

Figures Summary(std::vector<double> ms)
{
    Figures figures;
    if (ms.empty())
        return figures;
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double share) {
        return ms[std::min(ms.size() - 1, size_t(share * double(ms.size())))];
    };
    figures.p50 = at(0.50);
    figures.p99 = at(0.99);
    double sum = 0;
    for (const double value : ms)
        sum += value;
    figures.mean = sum / double(ms.size());
    return figures;
}

bool RunTool(const QStringList &arguments, QString &output)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(test::BinPath(u"kferrox-appserver"_s), arguments);
    const bool done = tool.waitForFinished(300000) && tool.exitCode() == 0;
    output = QString::fromLocal8Bit(tool.readAll());
    return done;
}

// The durations of the server's request lines of the data module's calls, in the order served.
std::vector<double> ServerDurations(const QString &log)
{
    static const QRegularExpression line(
        uR"(POST /v1/(?:open DtsPTemporal|call EjecutarSQL) \d+ \S+(?: rows=\d+)? ([0-9.]+)ms)"_s);
    std::vector<double> ms;
    for (auto it = line.globalMatch(log); it.hasNext();)
        ms.push_back(it.next().captured(1).toDouble());
    return ms;
}

// The employees of company 1 and a document type for each, as many pairs as files.
QList<QPair<double, int>> EmployeeDocuments(SDCOMConnection &connection, int count)
{
    TProviderRequest request;
    request.ProviderName = u"DtsPTemporal"_s;
    request.CommandText = u"Select COD_EMPL from BI_EMPLE where COD_EMPR = 1 order by COD_EMPL"_s;
    request.PacketRecords = -1;
    const TProviderPacket packet = connection.OpenProvider(request);
    QList<QPair<double, int>> pairs;
    if (packet.Rows.isEmpty())
        return pairs;
    const qsizetype employees = packet.Rows.size();
    for (int i = 0; i < count && i < employees * 12; ++i)
        pairs.append({packet.Rows[i % employees][0].ToDouble(), 1 + int(i / employees) % 12});
    return pairs;
}

// One engine's run; false when it could not be made.
bool RunEngine(const QString &engine, const QString &dbSpec, int files, int pauseUs)
{
    QString output;
    if (!RunTool({u"--db"_s, dbSpec, u"--init-db"_s, u"--seed"_s, u"demo"_s}, output)) {
        std::fprintf(stderr, "%s: seeding failed: %s\n", qPrintable(engine), qPrintable(output));
        return false;
    }
    test::ServerProcess server;
    const quint16 port = test::FreeLoopbackPort();
    if (!server.Start(u"kferrox-appserver"_s, {u"--db"_s, dbSpec, u"--port"_s, QString::number(port)},
                      port)) {
        std::fprintf(stderr, "%s: the server did not start: %s\n", qPrintable(engine),
                     qPrintable(server.Output()));
        return false;
    }
    TSessionContext session;
    session.gStUsuario = u"ADMIN"_s;
    session.gStEmpresa = u"1"_s;
    test::ScriptedUi ui;
    SDCOMConnection connection;
    tools::StartAppServerSession(connection, u"127.0.0.1"_s, port, u"ADMIN"_s, kPassword, 1);
    TDtmFerrox dtm(nullptr, session, ui);
    dtm.SetRemoteServer(&connection);
    dtm.SetUsuario(u"ADMIN"_s);
    const auto pairs = EmployeeDocuments(connection, files);
    if (pairs.size() < files)
        std::fprintf(stderr, "%s: the demo has documents for %lld files only\n", qPrintable(engine),
                     static_cast<long long>(pairs.size()));
    const qsizetype logBefore = ServerDurations(server.Output()).size();

    std::vector<double> client[kCallKinds];
    int refused = 0;
    QElapsedTimer timer;
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const auto [employee, document] = pairs[i];
        timer.start();
        dtm.ExisteRegistroBase(1, u"COD_EMPL"_s, u"BI_EMPDO"_s, employee);
        client[BaseLookUp].push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.start();
        const QString guid = dtm.GetRegistroBaseDocumento(1, document, employee);
        client[DocumentLookUp].push_back(double(timer.nsecsElapsed()) / 1e6);
        if (pauseUs > 0)
            QThread::usleep(ulong(pauseUs));
        timer.start();
        if (!dtm.AddRegistroBase(1, document, employee,
                                 u"b3c1%1-0000-4000-8000-000000000000"_s.arg(int(i), 4, 10, QChar(u'0'))))
            ++refused;
        client[DocumentInsert].push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!guid.isEmpty())
            ++refused; // the document had its row already: the window would not have inserted
    }
    // The last lines may still be on their way to the log file.
    std::vector<double> served;
    for (int wait = 0; wait < 50; ++wait) {
        served = ServerDurations(server.Output());
        if (qsizetype(served.size()) >= logBefore + pairs.size() * kCallKinds)
            break;
        QThread::msleep(100);
    }
    served.erase(served.begin(), served.begin() + std::min<qsizetype>(logBefore, qsizetype(served.size())));
    std::vector<double> inServer[kCallKinds];
    for (size_t i = 0; i < served.size(); ++i)
        inServer[i % kCallKinds].push_back(served[i]);

    std::printf("%s, %lld files, pause %d us%s\n", qPrintable(engine), static_cast<long long>(pairs.size()),
                pauseUs, refused ? qPrintable(u" (%1 writes refused)"_s.arg(refused)) : "");
    std::printf("  %-30s | %8s %8s %8s | %8s %8s %8s\n", "call (ms)", "client50", "client99", "mean",
                "server50", "server99", "mean");
    for (int kind = 0; kind < kCallKinds; ++kind) {
        const Figures c = Summary(client[kind]);
        const Figures s = Summary(inServer[kind]);
        std::printf("  %-30s | %8.3f %8.3f %8.3f | %8.1f %8.1f %8.3f\n", kCallNames[kind], c.p50, c.p99,
                    c.mean, s.p50, s.p99, s.mean);
    }
    std::fflush(stdout);
    return refused == 0;
}

int Bench(int argc, char **argv, const cli::CommandLine &commandLine)
{
    QCoreApplication app(argc, argv);
    // The servers beside this program, as the other benchmarks take them.
    if (qEnvironmentVariableIsEmpty("KFERROX_BIN_DIR"))
        qputenv("KFERROX_BIN_DIR", QFile::encodeName(QCoreApplication::applicationDirPath()));
    const int files = int(commandLine.Integer(u"files"_s, 1, 2160, 1000));
    const int pauseUs = int(commandLine.Integer(u"pause-us"_s, 0, 60000000, 0));
    const QString engine =
        commandLine.Choice(u"engine"_s, {u"sqlite"_s, u"postgresql"_s, u"both"_s}, u"sqlite"_s);
    int exitCode = 0;
    try {
        if (engine != u"postgresql"_s) {
            QTemporaryDir dir;
            if (!RunEngine(u"SQLite"_s, dir.filePath(u"calls.db"_s), files, pauseUs))
                exitCode = 1;
        }
        if (engine != u"sqlite"_s) {
            QString error;
            if (!test::PgCluster::ServerAvailable(&error)) {
                std::fprintf(stderr, "PostgreSQL skipped: %s\n", qPrintable(error));
            } else if (test::PgCluster *cluster = test::PgCluster::Shared(&error);
                       !cluster || !cluster->CreateDatabase(u"calls_bench"_s, &error)) {
                std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(error));
                exitCode = 1;
            } else if (!RunEngine(u"PostgreSQL"_s, cluster->Url(u"calls_bench"_s), files, pauseUs)) {
                exitCode = 1;
            }
            test::PgCluster::StopShared();
        }
    } catch (const std::exception &) {
        std::fprintf(stderr, "kferrox-appserver-calls-bench: %s\n",
                     qPrintable(MessageOf(std::current_exception())));
        test::PgCluster::StopShared();
        exitCode = 1;
    }
    std::printf("client: around the data module's call; server: the duration in its request log line.\n");
    return exitCode;
}

} // namespace

int main(int argc, char **argv)
{
    cli::CommandLine commandLine(
        u"kferrox-appserver-calls-bench"_s,
        u"Las tres llamadas al servidor de aplicaciones por archivo de la ventana de "
        u"transferencia, medidas en el cliente y en el servidor."_s);
    commandLine.AddOptions({
        {u"files"_s,
         u"Archivos que se repiten (de 1 a 2160, los documentos de la empresa 1 del demo; por omisión 1000)."_s,
         u"n"_s},
        {u"engine"_s, u"sqlite, postgresql o both (por omisión sqlite)."_s, u"motor"_s},
        {u"pause-us"_s, u"Microsegundos entre las consultas y la escritura (por omisión 0)."_s, u"us"_s},
    });
    return cli::Run(commandLine, cli::ArgumentsOf(argc, argv),
                    [&] { return Bench(argc, argv, commandLine); });
}
