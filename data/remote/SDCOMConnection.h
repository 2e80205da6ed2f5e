#pragma once
// The suite's connection to its application server. It names the server by ProgID
// (ServerName) or class GUID (ServerGUID) on a computer, finds its endpoint through the
// server registry, checks that it answers when connected, keeps the session that
// ProgramLogin opens, and offers the server's late-bound interface (GetAppServer) and
// its providers to client datasets. It also carries the second server identity of the
// local bridge (ServerGUIDNet, ServerNameNet, PublicKeyToken).

#include "data/dataset/TCustomRemoteServer.h"
#include "data/remote/AppServerHttpClient.h"
#include "data/remote/TServerRegistry.h"

#include <QUuid>

#include <functional>
#include <initializer_list>
#include <memory>

namespace kferrox {

class SDCOMConnection;

// The server's automation interface: methods called by name, every argument by
// reference (the server's values after the call are copied back into the variables).
class TAppServer {
public:
    explicit TAppServer(SDCOMConnection &connection) : FConnection(connection) {}
    Variant Call(const QString &method, std::initializer_list<Variant *> args = {});
    Variant Call(const QString &method, const QList<Variant *> &args);

private:
    SDCOMConnection &FConnection;
};

class SDCOMConnection : public TCustomRemoteServer {
    Q_OBJECT
public:
    explicit SDCOMConnection(QObject *owner = nullptr);
    ~SDCOMConnection() override;

    void BeginLoading() { FLoading = true; }
    void Loaded() { FLoading = false; }
    bool IsLoading() const { return FLoading; }

    // The server's identity. Changing any of them disconnects (unless loading).
    const QString &ComputerName() const { return FComputerName; }
    void SetComputerName(const QString &value);
    QUuid ServerGUID() const { return FServerGUIDBase; }
    void SetServerGUID(const QUuid &value); // takes the ProgID the registry knows for it
    const QString &ServerName() const { return FServerNameBase; }
    void SetServerName(const QString &value); // takes the class GUID the registry knows for it

    bool Connected() const override { return FConnected; }
    // A failure raises a plain error whose text names the component, the computer and
    // the server, and ends with the underlying message (lines separated by "\r").
    void SetConnected(bool value) override;
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    // The registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, or "" when unset.
    QString ServerGUIDNet() const;
    void SetServerGUIDNet(const QString &value); // raises EConvertError for a malformed GUID
    const QString &ServerNameNet() const { return FServerName; }
    void SetServerNameNet(const QString &value);
    const QString &PublicKeyToken() const { return FPublicKeyToken; }
    void SetPublicKeyToken(const QString &value) { FPublicKeyToken = value; }

    // Connects when needed.
    TAppServer &GetAppServer();

    // The server registry used to find endpoints and translate identities; by default
    // the settings file, read when first needed.
    void SetRegistry(std::shared_ptr<const TServerRegistry> value) { FRegistry = std::move(value); }
    const TServerRegistry &Registry();
    void SetTimeouts(int connectMs, int totalMs) { FHttp.SetTimeouts(connectMs, totalMs); }
    // "http://host:port" of the connected server, empty while disconnected.
    QString Endpoint() const { return FConnected ? FHttp.BaseUrl() : QString(); }
    bool HasSession() const { return !FSession.isEmpty(); }

    TProviderPacket OpenProvider(const TProviderRequest &request) override;
    // Asks for the rows in the binary encoding and hands them over as they arrive.
    void ReadProvider(const TProviderRequest &request, TPacketReceiver &receiver) override;
    TApplyResult ApplyProvider(const TProviderRequest &request, const QList<TDeltaRecord> &delta,
                               int maxErrors) override;
    // Runs the statement through the server's EjecutarSQL with the parameter values in
    // order of first appearance; a refusal raises EDatabaseError with the server's text.
    void ExecuteCommand(const TProviderRequest &request) override;

    Variant CallMethod(const QString &method, const QList<Variant *> &args);

    std::function<void(SDCOMConnection &)> BeforeConnect, AfterConnect, AfterDisconnect;

private:
    void DoConnect();
    void DoDisconnect();
    QString FailureText(const QString &message) const;
    QString ResolveProgID();
    QJsonObject Envelope() const;
    QJsonObject Send(const QString &path, QJsonObject body);
    void AddEnvelope(QJsonObject &body) const;

    QString FComputerName;
    QUuid FServerGUIDBase;
    QString FServerNameBase;
    QUuid FServerGUID;   // the bridge's identity
    QString FServerName; // its ProgID
    QString FPublicKeyToken;
    bool FConnected = false;
    bool FLoading = false;
    QString FConnectedProgID;
    QString FSession;
    AppServerHttpClient FHttp;
    std::shared_ptr<const TServerRegistry> FRegistry;
    TAppServer FAppServer;
};

} // namespace kferrox
