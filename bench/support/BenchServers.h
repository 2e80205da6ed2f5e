#pragma once
// Both servers of the whole road, on loopback over a throw-away folder with the demo data.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kferrox::bench {

struct BenchServers {
    QTemporaryDir Work;
    QProcess AppServer;
    QProcess DocStore;
    quint16 AppPort = 0;
    quint16 DocPort = 0;
    QString Db;

    // keepLogs: the servers' output goes to files in Work, else it is dropped.
    bool Start(bool keepLogs);
    ~BenchServers();
    QString StoreUrl() const;
    void DropStoredFiles() const;
};

} // namespace kferrox::bench
