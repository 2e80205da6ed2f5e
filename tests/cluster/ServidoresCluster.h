#pragma once
// The servers of a scaled-out installation on one machine, behind the addresses the tests use:
// PostgreSQL with the demo data, several kferrox-docstore processes keeping the bytes in one
// bucket of a Ceph S3 gateway and their index in PostgreSQL, several kferrox-appserver on the
// same database, and HAProxy in front of each kind. Processes can be killed and started again
// on their own port, as a crash and an operator's restart would do.

#include "tests/importer/FerroxServidores.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace kferrox::test {

class CephGateway;
class HaproxyFront;
class PgCluster;

class ServidoresCluster : public FerroxServidores {
public:
    ServidoresCluster(int almacenes, int appServers);
    ~ServidoresCluster() override;

    // PostgreSQL's, Ceph's or HAProxy's programs not installed.
    QString Faltante() const override;

    QString Iniciar(bool tiquetes = false, bool firmados = true) override;
    void Detener() override;
    // What runs, for the test's log.
    QString Descripcion() const;

    int Almacenes() const { return int(FAlmacenes.size()); }
    int AppServers() const { return int(FAppServers.size()); }
    // SIGKILL, as a crash does.
    void MatarAlmacen(int i);
    void MatarAppServer(int i);
    // Started again on the port it had (the balancer knows it by that port), with `extra`
    // arguments; empty on success.
    QString ReiniciarAlmacen(int i, const QStringList &extra = {});
    QString ReiniciarAppServer(int i);
    bool AlmacenVivo(int i) const;
    bool AppServerVivo(int i) const;

    // The store as its engines hold it. Keys of the stored objects, and the object keys its rows
    // name (with their SHA-256 after a space); an error leaves `error` set.
    QStringList Objetos(QString *error) const;
    QStringList FilasDelAlmacen(QString *error) const;
    // Puts an object into the bucket behind the store's back (curl); empty on success.
    QString PonerObjeto(const QString &clave, const QByteArray &bytes) const;
    // Runs statements on the store's index (PostgreSQL); empty on success.
    QString EjecutarEnIndice(const QStringList &sentencias) const;
    // Stops the stores and starts them again with `--sweep-after` of `gracia`, which also sweeps
    // once at start; empty on success.
    QString Barrer(const QString &gracia);

private:
    QStringList ArgumentosAlmacen(int i) const;
    QStringList ArgumentosAppServer() const;
    // curl signed with the gateway's keys; `sha256` is the payload's (hex), an empty one's by default.
    QString Curl(const QStringList &argumentos, QByteArray *salida, const QByteArray &sha256 = {}) const;

    int FNumAlmacenes;
    int FNumAppServers;
    std::unique_ptr<PgCluster> FPg;
    std::unique_ptr<CephGateway> FCeph;
    QString FBucket;
    std::vector<std::unique_ptr<ServerProcess>> FAlmacenes;
    std::vector<std::unique_ptr<ServerProcess>> FAppServers;
    QList<quint16> FPuertosAlmacen;
    QList<quint16> FPuertosApp;
    std::unique_ptr<HaproxyFront> FFrenteAlmacen;
    std::unique_ptr<HaproxyFront> FFrenteApp;
    QStringList FExtraAlmacen;
};

} // namespace kferrox::test
