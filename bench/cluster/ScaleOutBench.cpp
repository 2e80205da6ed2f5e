// kferrox-import into the document store on its object-store back end (the bytes in a Ceph S3
// gateway, the index in PostgreSQL) with 1, 2 and 4 store processes behind HAProxy, beside plain
// S3 PUTs of the same files by 8 parallel curl processes (signed with --aws-sigv4, the payload's
// SHA-256 in x-amz-content-sha256, keep-alive within each process), measured in the same run.
// Each figure is the median of --runs runs, each into a fresh bucket and index.
//
//   kferrox-scaleout-bench [--files N] [--kb N] [--jobs N] [--runs N] [--stores 1,2,4]
#include "bench/support/BenchSupport.h"
#include "core/CommandLine.h"
#include "tests/support/CephGateway.h"
#include "tests/support/HaproxyFront.h"
#include "tests/support/PgCluster.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace kferrox;
using kferrox::test::CephGateway;
using kferrox::test::HaproxyFront;
using kferrox::test::PgCluster;
using kferrox::test::ServerProcess;

namespace {

constexpr int kEmployees = 100;
constexpr double kFirstEmployee = 700001;
constexpr int kCurls = 8;

[[noreturn]] void Fail(const QString &what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(1);
}

double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QString Sha256Hex(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        Fail(u"cannot read "_s + path);
    return QString::fromLatin1(hash.result().toHex());
}

// A curl config line's value, quoted as curl reads it.
QString Quoted(const QString &value)
{
    QString text = value;
    text.replace(u'\\', u"\\\\"_s).replace(u'"', u"\\\""_s);
    return u'"' + text + u'"';
}

class Bench {
public:
    Bench(int files, qint64 kb, int jobs) : FFiles(files), FKb(kb), FJobs(jobs) {}

    void Start()
    {
        QString error;
        if (!FPg.Start(&error) || !FPg.CreateDatabase(u"ferrox"_s, &error))
            Fail(u"PostgreSQL: "_s + error);
        Run(test::BinPath(u"kferrox-appserver"_s),
            {u"--db"_s, FPg.Url(u"ferrox"_s), u"--init-db"_s, u"--seed"_s, u"demo"_s});
        QStringList employees;
        for (int e = 0; e < kEmployees; ++e)
            employees.append(u"(1, %1, 'BANCO', 'PRUEBA', 'ADMIN', '2024-01-15 08:00:00', 'A')"_s.arg(
                qint64(kFirstEmployee) + e));
        if (!FPg.RunSql(u"ferrox"_s,
                        {u"INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL, ACT_USUA, ACT_HORA, "
                         u"ACT_ESTA) VALUES "_s +
                         employees.join(u", "_s)},
                        &error))
            Fail(u"employees: "_s + error);
        if (!FAppServer.StartOnFreePort(u"kferrox-appserver"_s, {u"--db"_s, FPg.Url(u"ferrox"_s)}))
            Fail(u"kferrox-appserver: "_s + FAppServer.Output());

        FPassword = FWork.filePath(u"clave"_s);
        QFile password(FPassword);
        password.open(QIODevice::WriteOnly);
        password.write(bench::DemoPassword(test::SourceDir()).toUtf8() + "\n");
        password.close();

        QList<double> ids;
        for (int e = 0; e < kEmployees; ++e)
            ids.append(kFirstEmployee + e);
        FScans = FWork.filePath(u"escaneos"_s);
        FWritten = bench::WriteScans(FScans, ids, FFiles, FKb * 1000, 0);
        for (const QString &path : FWritten)
            FShas.append(Sha256Hex(path));
    }

    // Each case gets a gateway of its own: MemStore keeps every object in the OSD's memory, and
    // a gateway holding the cases before it grows slower with each.
    void FreshGateway()
    {
        FCeph.reset();
        FCeph = std::make_unique<CephGateway>();
        QString error;
        if (!FCeph->Start(&error))
            Fail(u"Ceph: "_s + error);
        WriteKeys();
        WarmUp();
    }

    // A new gateway makes its data pool with its first object (some 0.2 s, once per cluster):
    // one object written before the clock starts keeps that out of both the plain PUTs' figure
    // and the import's.
    void WarmUp()
    {
        const QString bucket = FCeph->NewBucketName(u"warm"_s);
        const QStringList signing{
            u"--silent"_s,    u"--show-error"_s,         u"--fail"_s,  u"--config"_s, FCredentials,
            u"--aws-sigv4"_s, u"aws:amz:us-east-1:s3"_s, u"--header"_s};
        const QString empty =
            u"x-amz-content-sha256: e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"_s;
        Run(u"curl"_s,
            signing + QStringList{empty, u"--request"_s, u"PUT"_s, FCeph->Endpoint() + u'/' + bucket});
        Run(u"curl"_s,
            signing + QStringList{empty, u"--request"_s, u"PUT"_s, u"--header"_s, u"Content-Length: 0"_s,
                                  FCeph->Endpoint() + u'/' + bucket + u"/warm"_s});
    }

    // The tool's lines of the files that did not go in.
    static QString Failed(const QByteArray &progress)
    {
        QStringList lines;
        for (const QByteArray &line : progress.split('\n'))
            if (!line.isEmpty() && !line.contains(": importado"))
                lines.append(QString::fromUtf8(line));
        return lines.join(u'\n');
    }

    // The import with `stores` store processes: files per second.
    // `direct`: one store, reached without HAProxy.
    double Import(int stores, int run, bool direct = false)
    {
        FreshGateway();
        QString error;
        const QString tag = u"s%1r%2%3"_s.arg(stores).arg(run).arg(direct ? u"d"_s : QString());
        const QString index = u"indice_"_s + tag;
        if (!FPg.CreateDatabase(index, &error) ||
            !FPg.RunSql(
                u"ferrox"_s,
                {u"DELETE FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_EMPL >= %1"_s.arg(qint64(kFirstEmployee))},
                &error))
            Fail(u"PostgreSQL: "_s + error);
        const QString bucket = FCeph->NewBucketName(u"import"_s);
        std::vector<std::unique_ptr<ServerProcess>> processes;
        QList<quint16> ports;
        for (int i = 0; i < stores; ++i) {
            auto store = std::make_unique<ServerProcess>();
            const QString spool = FWork.filePath(u"spool-%1-%2"_s.arg(tag).arg(i));
            if (!store->StartOnFreePort(u"kferrox-docstore"_s,
                                        {u"--s3"_s, FCeph->Endpoint(), u"--s3-bucket"_s, bucket,
                                         u"--s3-credentials"_s, FCeph->CredentialsFile(), u"--db"_s,
                                         FPg.Url(index), u"--data"_s, spool},
                                        60000))
                Fail(u"kferrox-docstore: "_s + store->Output());
            ports.append(store->Port());
            processes.push_back(std::move(store));
        }
        HaproxyFront front(HaproxyFront::Kind::DocumentStore, ports);
        if (!direct && !front.Start(&error))
            Fail(u"HAProxy: "_s + error);
        if (!direct && !front.WaitForBackendsUp(stores, 20000))
            Fail(u"HAProxy does not count every store up"_s);
        if (FProfile)
            Statements(true);

        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"XDG_STATE_HOME"_s, FWork.filePath(u"estado-"_s + tag));
        tool.setProcessEnvironment(environment);
        const QStringList arguments{u"--appserver"_s,
                                    u"127.0.0.1:%1"_s.arg(FAppServer.Port()),
                                    u"--user"_s,
                                    u"ADMIN"_s,
                                    u"--password-file"_s,
                                    FPassword,
                                    u"--empresa"_s,
                                    u"1"_s,
                                    u"--programa"_s,
                                    u"BIEMPDO"_s,
                                    u"--docstore"_s,
                                    u"http://127.0.0.1:%1/MTOMServiceManager/SMTOMServiceManager.svc"_s.arg(
                                        direct ? ports[0] : front.Port()),
                                    u"--jobs"_s,
                                    QString::number(FJobs),
                                    u"--json"_s,
                                    FScans};
        if (run == 0 && stores == 1)
            std::printf("import: kferrox-import %s\n", qPrintable(arguments.join(u' ')));
        QElapsedTimer timer;
        timer.start();
        tool.start(test::BinPath(u"kferrox-import"_s), arguments);
        // When the first file is stored: what came before is the login and the review.
        qint64 firstStoredNs = -1;
        QByteArray progress;
        while (tool.state() != QProcess::NotRunning) {
            tool.waitForReadyRead(5);
            progress += tool.readAllStandardError();
            if (firstStoredNs < 0 && progress.contains(": importado"))
                firstStoredNs = timer.nsecsElapsed();
            if (timer.elapsed() > 600000)
                Fail(u"kferrox-import did not end"_s);
        }
        if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
            // What the stores said besides their requests.
            for (const auto &store : processes)
                for (const QString &text : store->Output().split(u'\n'))
                    if (!text.contains(u" POST "_s))
                        std::fprintf(stderr, "store: %s\n", qPrintable(text));
            Fail(u"kferrox-import ended with %1: %2"_s.arg(tool.exitCode())
                     .arg(QString::fromUtf8(tool.readAllStandardOutput()) + u'\n' + Failed(progress)));
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        std::printf("  %d store(s)%s, run %d: %.2f s, %.0f files/s (first file stored after %.2f s) %s\n",
                    stores, direct ? " without HAProxy" : "", run + 1, seconds, FFiles / seconds,
                    double(firstStoredNs) / 1e9, tool.readAllStandardOutput().trimmed().constData());
        // The stores' own time per request, from their request log.
        QMap<QString, QPair<int, double>> operations;
        static const QRegularExpression line(u" POST (\\S+) .*\\((\\d+) bytes recibidos, ([\\d.]+) ms\\)"_s);
        for (const auto &store : processes) {
            for (const QString &text : store->Output().split(u'\n')) {
                const QRegularExpressionMatch match = line.match(text);
                if (!match.hasMatch())
                    continue;
                auto &[count, ms] = operations[match.captured(1)];
                ++count;
                ms += match.captured(3).toDouble();
            }
        }
        for (auto it = operations.cbegin(); it != operations.cend(); ++it)
            std::printf("    %s: %d requests, %.1f ms each in the store\n", qPrintable(it.key()), it->first,
                        it->second / it->first);
        if (FProfile) {
            // Processor time of the stores, and what PostgreSQL spent executing statements.
            double cpu = 0;
            for (const auto &store : processes)
                cpu += CpuSeconds(store->ProcessId());
            std::printf("    stores' processor time: %.2f ms a file\n", cpu * 1000 / FFiles);
            Statements(false, index);
        }
        return FFiles / seconds;
    }

    // 8 curl processes, each putting its share of the files one after another on one
    // connection: files per second.
    double PlainPuts(int run)
    {
        FreshGateway();
        const QString bucket = FCeph->NewBucketName(u"plain"_s);
        Run(u"curl"_s,
            {u"--silent"_s, u"--show-error"_s, u"--fail"_s, u"--config"_s, FCredentials, u"--aws-sigv4"_s,
             u"aws:amz:us-east-1:s3"_s, u"--header"_s,
             u"x-amz-content-sha256: e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"_s,
             u"--request"_s, u"PUT"_s, FCeph->Endpoint() + u'/' + bucket});
        const QStringList configs = WriteCurlConfigs(bucket);
        std::vector<std::unique_ptr<QProcess>> curls;
        QElapsedTimer timer;
        timer.start();
        for (const QString &config : configs) {
            auto curl = std::make_unique<QProcess>();
            curl->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            curl->setStandardOutputFile(QProcess::nullDevice());
            curl->start(u"curl"_s, {u"--config"_s, config});
            curls.push_back(std::move(curl));
        }
        for (auto &curl : curls)
            if (!curl->waitForFinished(600000) || curl->exitCode() != 0)
                Fail(u"a plain PUT failed"_s);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        std::printf("  plain PUTs, run %d: %.2f s, %.0f files/s\n", run + 1, seconds, FFiles / seconds);
        return FFiles / seconds;
    }

    bool FProfile = false;

    // Puts pg_stat_statements into the cluster (a restart) for the profile.
    void EnableStatements()
    {
        QString error;
        if (!FPg.RunSql(u"ferrox"_s, {u"ALTER SYSTEM SET shared_preload_libraries = 'pg_stat_statements'"_s},
                        &error) ||
            !FPg.RestartImmediately(&error) ||
            !FPg.RunSql(u"ferrox"_s, {u"CREATE EXTENSION pg_stat_statements"_s}, &error))
            Fail(u"pg_stat_statements: "_s + error);
        FProfile = true;
    }

private:
    static double CpuSeconds(qint64 pid)
    {
        QFile stat(u"/proc/%1/stat"_s.arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // utime and stime: fields 14 and 15 of the line, 12 and 13 after the name.
        return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(::sysconf(_SC_CLK_TCK));
    }

    // Resets the statements' figures, or prints them for the store's index and the application
    // server's database, a file's share.
    void Statements(bool reset, const QString &index = {})
    {
        QSqlDatabase db = QSqlDatabase::database(u"profile"_s, false);
        if (!db.isValid()) {
            db = QSqlDatabase::addDatabase(u"QPSQL"_s, u"profile"_s);
            db.setHostName(u"127.0.0.1"_s);
            db.setPort(FPg.Port());
            db.setUserName(FPg.Superuser());
            db.setDatabaseName(u"ferrox"_s);
        }
        if (!db.isOpen() && !db.open())
            Fail(u"profile: "_s + db.lastError().text());
        QSqlQuery query(db);
        if (reset) {
            query.exec(u"SELECT pg_stat_statements_reset()"_s);
            return;
        }
        for (const QString &name : {index, u"ferrox"_s}) {
            query.prepare(
                u"SELECT COALESCE(SUM(calls), 0), COALESCE(SUM(total_exec_time), 0) FROM pg_stat_statements "
                u"WHERE dbid = (SELECT oid FROM pg_database WHERE datname = ?)"_s);
            query.addBindValue(name);
            if (!query.exec() || !query.next())
                Fail(u"profile: "_s + query.lastError().text());
            std::printf("    PostgreSQL, %s: %.1f statements and %.2f ms of execution a file\n",
                        qPrintable(name), query.value(0).toDouble() / FFiles,
                        query.value(1).toDouble() / FFiles);
        }
    }

    void Run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0)
            Fail(program + u": "_s + QString::fromUtf8(process.readAll()));
    }

    // The keys in a file of their own (0600) for the bucket's creation, and each curl's share of
    // the files, every PUT an operation of its own (`next`), signed, with its SHA-256.
    void WriteKeys()
    {
        FCredentials = FWork.filePath(u"curl-keys"_s);
        QFile keys(FCredentials);
        keys.open(QIODevice::WriteOnly);
        keys.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        keys.write(u"user = %1\n"_s.arg(Quoted(FCeph->AccessKey() + u':' + FCeph->SecretKey())).toUtf8());
    }
    QStringList WriteCurlConfigs(const QString &bucket)
    {
        QStringList configs;
        QList<QByteArray> texts(kCurls);
        for (int i = 0; i < FWritten.size(); ++i) {
            QByteArray &text = texts[i % kCurls];
            if (!text.isEmpty())
                text += "next\n";
            text +=
                u"url = %1\nupload-file = %2\nheader = %3\naws-sigv4 = \"aws:amz:us-east-1:s3\"\n"
                u"user = %4\nsilent\nshow-error\nfail\noutput = \"/dev/null\"\n"_s
                    .arg(Quoted(FCeph->Endpoint() + u'/' + bucket + u'/' + QFileInfo(FWritten[i]).fileName()),
                         Quoted(FWritten[i]), Quoted(u"x-amz-content-sha256: "_s + FShas[i]),
                         Quoted(FCeph->AccessKey() + u':' + FCeph->SecretKey()))
                    .toUtf8();
        }
        for (int k = 0; k < kCurls; ++k) {
            const QString path = FWork.filePath(u"curl-%1-%2"_s.arg(bucket).arg(k));
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            file.write(texts[k]);
            configs.append(path);
        }
        return configs;
    }

    int FFiles;
    qint64 FKb;
    int FJobs;
    QTemporaryDir FWork;
    PgCluster FPg;
    std::unique_ptr<CephGateway> FCeph;
    ServerProcess FAppServer;
    QString FPassword;
    QString FScans;
    QStringList FWritten;
    QString FCredentials;
    QStringList FShas;
};

} // namespace

int main(int argc, char **argv)
{
    cli::CommandLine commandLine(
        u"kferrox-scaleout-bench"_s,
        u"kferrox-import contra 1, 2 y 4 procesos del almacén de documentos sobre un S3 de Ceph detrás de "
        u"HAProxy, frente a PUT de S3 sin más con 8 procesos de curl, con los mismos archivos."_s);
    commandLine.AddOptions({
        {u"files"_s, u"Archivos de cada carga (por omisión 1000)."_s, u"n"_s},
        {u"kb"_s, u"Tamaño de cada uno en KB (por omisión 400)."_s, u"n"_s},
        {u"jobs"_s, u"Subidas a la vez de kferrox-import (por omisión 8)."_s, u"n"_s},
        {u"runs"_s, u"Ejecuciones de cada caso; se da la mediana (por omisión 3)."_s, u"n"_s},
        {u"profile"_s,
         u"Además: un almacén sin HAProxy, el tiempo de procesador de los almacenes y lo que PostgreSQL "
         u"ejecuta por archivo."_s},
    });
    return cli::Run(commandLine, cli::ArgumentsOf(argc, argv), [&] {
        QCoreApplication app(argc, argv);
        const int files = int(commandLine.Integer(u"files"_s, 1, 100000, 1000));
        const qint64 kb = commandLine.Integer(u"kb"_s, 1, 100000, 400);
        const int jobs = int(commandLine.Integer(u"jobs"_s, 1, 64, 8));
        const int runs = int(commandLine.Integer(u"runs"_s, 1, 20, 3));
        Bench bench(files, kb, jobs);
        bench.Start();
        if (commandLine.IsSet(u"profile"_s))
            bench.EnableStatements();
        QList<double> plain;
        QMap<int, QList<double>> imports;
        QList<double> direct;
        for (int run = 0; run < runs; ++run) {
            plain.append(bench.PlainPuts(run));
            for (const int stores : {1, 2, 4})
                imports[stores].append(bench.Import(stores, run));
            if (bench.FProfile)
                direct.append(bench.Import(1, run, true));
        }
        const double plainRate = Median(plain);
        std::printf("%d files of %lld KB, median of %d runs\n", files, static_cast<long long>(kb), runs);
        std::printf("plain S3 PUTs, 8 curl processes: %.0f files/s\n", plainRate);
        for (auto it = imports.cbegin(); it != imports.cend(); ++it)
            std::printf("kferrox-import --jobs %d, %d store(s): %.0f files/s, %.2f of plain PUTs\n", jobs,
                        it.key(), Median(it.value()), Median(it.value()) / plainRate);
        if (!direct.isEmpty())
            std::printf(
                "kferrox-import --jobs %d, 1 store without HAProxy: %.0f files/s, %.2f of plain PUTs\n", jobs,
                Median(direct), Median(direct) / plainRate);
        return 0;
    });
}
