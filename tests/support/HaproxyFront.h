#pragma once
// HAProxy from Debian's package in front of several servers of one kind, on a free loopback
// port, for tests: round robin, each back end health-checked with an HTTP request of the
// kind's own (the store's IsServiceOnline, the application server's status route), a back end
// that stops answering taken out and put back when it answers again; each request carries its
// client's address in X-Forwarded-For. Stopped when the object goes.

#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace kferrox::test {

class ServerProcess;

class HaproxyFront {
public:
    enum class Kind { DocumentStore, AppServer };

    HaproxyFront(Kind kind, QList<quint16> backendPorts);
    ~HaproxyFront();
    HaproxyFront(const HaproxyFront &) = delete;
    HaproxyFront &operator=(const HaproxyFront &) = delete;

    // Where haproxy is (KFERROX_HAPROXY, else PATH, else /usr/sbin), empty when it is not installed.
    static QString Program();
    static bool Available(QString *why = nullptr);

    bool Start(QString *error);
    void Stop();
    quint16 Port() const { return FPort; }
    // How many back ends HAProxy counts as up now (its stats socket); -1 when it cannot be asked.
    int BackendsUp() const;
    // Waits until BackendsUp() is `count`, checking every 50 ms; false when timeoutMs pass first.
    bool WaitForBackendsUp(int count, int timeoutMs = 10000) const;
    // The configuration it runs with.
    QString ConfigPath() const;

private:
    Kind FKind;
    QList<quint16> FBackends;
    std::unique_ptr<QTemporaryDir> FDir;
    quint16 FPort = 0;
    std::unique_ptr<ServerProcess> FProcess;
};

} // namespace kferrox::test
