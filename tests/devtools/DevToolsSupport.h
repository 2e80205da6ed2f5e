#pragma once
// Small helpers of the developer tools' tests: running a program to its end, and the daemons
// of a Ceph folder.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kferrox::test {

struct ToolRun {
    int ExitCode = -1; // -1: did not start, crashed or outlasted the time-out
    QByteArray Out;
    QByteArray Err;
};

ToolRun RunTool(const QString &program, const QStringList &arguments, int timeoutMs = 60000);
ToolRun RunCephDev(const QStringList &arguments);

// The live processes (not zombies) started on `folder`'s ceph.conf, as "name pid".
QStringList CephDaemonsOf(const QString &folder);

} // namespace kferrox::test
