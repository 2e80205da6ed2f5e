#pragma once
// HAProxy from Debian's package in front of several servers of one kind, on a free loopback
// port, for tests: round robin, each back end health-checked with an HTTP request of the
// kind's own (the store's IsServiceOnline, the application server's status route), a back end
// that stops answering taken out and put back when it answers again. Stopped when the object goes.

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace kferrox::test {

class HaproxyFront {
public:
    enum class Kind { DocumentStore, AppServer };

    HaproxyFront(Kind kind, QList<quint16> backendPorts);
    ~HaproxyFront();
    HaproxyFront(const HaproxyFront &) = delete;
    HaproxyFront &operator=(const HaproxyFront &) = delete;

    static bool Available(QString *why = nullptr);

    bool Start(QString *error);
    void Stop();
    quint16 Port() const { return FPort; }
    // How many back ends HAProxy counts as up now (its stats socket).
    int BackendsUp() const;

private:
    Kind FKind;
    QList<quint16> FBackends;
    std::unique_ptr<QTemporaryDir> FDir;
    quint16 FPort = 0;
    qint64 FPid = 0;
};

} // namespace kferrox::test
