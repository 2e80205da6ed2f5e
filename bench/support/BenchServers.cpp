/*
 * Runs the application server and the document store as child processes over one temporary folder,
 * for benchmarks that need both. Start first fills the database in a separate run, then launches
 * the servers and waits for their ports; StoreUrl is meaningful only after that. The destructor
 * stops both before the folder is removed.
 */
#include "bench/support/BenchServers.h"

#include "bench/support/BenchSupport.h"

#include <QCoreApplication>
#include <QDir>

using namespace Qt::StringLiterals;

namespace kferrox::bench {

bool BenchServers::Start(bool keepLogs)
{
    const auto output = [&](const QString &name) {
        return keepLogs ? Work.filePath(name) : QProcess::nullDevice();
    };
    Db = Work.filePath(u"appserver.sqlite"_s);
    const QString bin = QCoreApplication::applicationDirPath();
    QProcess seed;
    seed.start(bin + u"/kferrox-appserver"_s, {u"--db"_s, Db, u"--init-db"_s, u"--seed"_s, u"demo"_s});
    // The seeding run must end with code 0 before the server opens the same database; otherwise
    // neither server is launched.
    if (!seed.waitForFinished(60000) || seed.exitCode() != 0)
        return false;
    AppPort = FreeLoopbackPort();
    AppServer.setStandardOutputFile(output(u"appserver.log"_s));
    AppServer.setStandardErrorFile(output(u"appserver.err"_s));
    AppServer.start(bin + u"/kferrox-appserver"_s, {u"--db"_s, Db, u"--port"_s, QString::number(AppPort)});
    DocPort = FreeLoopbackPort();
    DocStore.setStandardOutputFile(QProcess::nullDevice());
    DocStore.setStandardErrorFile(output(u"docstore.log"_s));
    DocStore.start(bin + u"/kferrox-docstore"_s, {u"--data"_s, Work.filePath(u"store"_s), u"--port"_s,
                                                  QString::number(DocPort), u"--max-size"_s, u"1G"_s});
    // Both are already starting, so their start-up times overlap instead of adding up.
    return WaitForPort(AppPort) && WaitForPort(DocPort);
}

BenchServers::~BenchServers()
{
    for (QProcess *process : {&AppServer, &DocStore}) {
        process->terminate();
        if (!process->waitForFinished(5000))
            process->kill();
        process->waitForFinished(2000);
    }
}

QString BenchServers::StoreUrl() const
{
    return u"http://127.0.0.1:%1/MTOMServiceManager/SMTOMServiceManager.svc"_s.arg(DocPort);
}

void BenchServers::DropStoredFiles() const
{
    const QString files = Work.filePath(u"store/files"_s);
    QDir(files).removeRecursively();
    // The emptied folder is made again so the store still finds it.
    QDir().mkpath(files);
}

} // namespace kferrox::bench
