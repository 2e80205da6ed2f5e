#pragma once
// A throw-away one-machine Ceph cluster with its S3 gateway for tests, brought up by
// scripts/ceph-dev.sh in a temporary folder (monitor, one OSD, radosgw on a free loopback port,
// one S3 user) and stopped and removed when the object goes, or by a watcher when the test
// process dies first. MemStore by default (ready in a few seconds, objects only in the OSD's
// memory); Durable::Yes puts the OSD on BlueStore over a sparse file, so Restart() keeps the
// objects.

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace kferrox::test {

class CephGateway {
public:
    enum class Durable { No, Yes };

    explicit CephGateway(Durable durable = Durable::No);
    ~CephGateway();
    CephGateway(const CephGateway &) = delete;
    CephGateway &operator=(const CephGateway &) = delete;

    // Whether Ceph's programs are installed; `why` says what is missing otherwise.
    static bool Available(QString *why = nullptr);

    bool Start(QString *error);
    void Stop();
    // Stops every daemon and starts them again on the same folder and port (Durable::Yes only).
    bool Restart(QString *error);
    bool IsRunning() const { return FRunning; }

    // "http://127.0.0.1:<port>"
    QString Endpoint() const;
    QString AccessKey() const { return FAccessKey; }
    QString SecretKey() const { return FSecretKey; }
    // An AWS-style credentials file with the user's keys, mode 0600.
    QString CredentialsFile() const;
    // The cluster's folder (ceph.conf, logs, gateway.env), for scripts/ceph-dev.sh on it.
    QString Folder() const;
    // A bucket name no other test of this gateway uses (not created).
    QString NewBucketName(const QString &hint);

    // The gateway every test of this process shares (MemStore), started on first use; nullptr
    // with `error` set when it cannot start. Stopped by StopShared() or at exit.
    static CephGateway *Shared(QString *error);
    static void StopShared();

private:
    // The endpoint's port and the user's keys from the files the script wrote.
    bool ReadGatewayFiles(QString *error);
    // Stops the daemons and removes the folder when this process dies without Stop().
    void StartWatchdog();

    Durable FDurable;
    std::unique_ptr<QTemporaryDir> FDir;
    quint16 FPort = 0;
    QString FAccessKey;
    QString FSecretKey;
    int FBuckets = 0;
    bool FRunning = false;
};

} // namespace kferrox::test
