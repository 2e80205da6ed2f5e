#include "tests/devtools/DevToolsSupport.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace kferrox::test {

ToolRun RunTool(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    StopWithTest(process);
    process.start(program, arguments);
    ToolRun run;
    const bool finished = process.waitForStarted(10000) && process.waitForFinished(timeoutMs);
    if (!finished) {
        process.kill();
        process.waitForFinished(5000);
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.ExitCode = process.exitCode();
    }
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    return run;
}

ToolRun RunCephDev(const QStringList &arguments)
{
    return RunTool(QStringLiteral("bash"),
                   QStringList{QDir(SourceDir()).filePath(QStringLiteral("scripts/ceph-dev.sh"))} + arguments,
                   180000);
}

QStringList CephDaemonsOf(const QString &folder)
{
    const QByteArray config = QFile::encodeName(QDir(folder).filePath(QStringLiteral("ceph.conf")));
    QStringList found;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        if (pid.toLongLong() <= 0)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> arguments = cmdline.readAll().split('\0');
        if (!arguments.contains(config))
            continue;
        const QByteArray state = status.readAll();
        if (state.contains("\nState:\tZ") || state.contains("\nState:\tX"))
            continue;
        // The script and the test's own tools name the folder too: only the daemons count.
        const QString name = QFileInfo(QString::fromLocal8Bit(arguments.value(0))).fileName();
        if (name.startsWith(QStringLiteral("ceph-")) || name == QStringLiteral("radosgw"))
            found << QStringLiteral("%1 %2").arg(name, pid);
    }
    return found;
}

} // namespace kferrox::test
