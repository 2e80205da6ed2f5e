#include "servers/appserver/Bridge.h"

#include "core/Errors.h"
#include "core/VariantJson.h"
#include "core/ZelnorHome.h"
#include "servers/appserver/WireError.h"
#include "servers/appserver/WireJson.h"
#include "servers/appserver/WireRequestReader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

#include <httplib.h>
#include <openssl/x509.h>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

namespace {

// A kept-alive connection to a server is let go after this long unused; the server closes its
// side after two minutes anyway.
constexpr qint64 kUpstreamIdleMs = 2 * 60 * 1000;

// Counts from its own first call, so the values mean something only when compared with each other
// inside this process.
qint64 SteadyMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

} // namespace

QString DefaultRegistryFile()
{
    return ZelnorPath(u"servers.ini"_s);
}

int RegistryPort(const QString &registryFile)
{
    if (!QFile::exists(registryFile))
        return 0;
    QSettings registry(registryFile, QSettings::IniFormat);
    registry.beginGroup(u"KFerrox.KFerroxDmr"_s);
    bool ok = false;
    const int port = registry.value(u"Port"_s).toInt(&ok);
    // Only 1 to 65535 passes: "8710" gives 8710, while "70000", "abc" and a missing key all give
    // 0.
    return ok && port > 0 && port < 65536 ? port : 0;
}

QString RegistryScheme(const QString &registryFile)
{
    if (!QFile::exists(registryFile))
        return u"http"_s;
    QSettings registry(registryFile, QSettings::IniFormat);
    // Trimmed and lowercased, so " HTTPS " reads as "https" and a blank value counts as none.
    const QString scheme = registry.value(u"KFerrox.KFerroxDmr/Scheme"_s).toString().trimmed().toLower();
    return scheme.isEmpty() ? u"http"_s : scheme;
}

QStringList RegistryHosts(const QString &registryFile)
{
    QStringList hosts;
    if (!QFile::exists(registryFile))
        return hosts;
    QSettings registry(registryFile, QSettings::IniFormat);
    for (const QString &group : registry.childGroups()) {
        // This group holds connection settings and is no server entry, so a Host key in it must
        // not add a host.
        if (group.compare(u"TLS"_s, Qt::CaseInsensitive) == 0)
            continue;
        const QString host = registry.value(group + u"/Host"_s).toString().trimmed();
        if (!host.isEmpty())
            hosts.append(host);
    }
    return hosts;
}

Bridge::Bridge(int targetPort, const QStringList &allowedHosts, BridgeTransport transport)
    : FTargetPort(targetPort), FAllowedHosts(allowedHosts), FTransport(std::move(transport))
{
}

bool Bridge::IsAllowed(const QString &host) const
{
    const QHostAddress address(host);
    if (!address.isNull() && address.isLoopback())
        return true;
    for (const QString &allowed : FAllowedHosts)
        if (host.compare(HostOf(allowed), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString Bridge::HostOf(const QString &computer)
{
    const QString name = computer.trimmed();
    if (name.isEmpty() || name == u"."_s || name.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return u"127.0.0.1"_s;
    return name;
}

BridgeTarget Bridge::TargetFor(const QString &session, const WirePeer &peer)
{
    std::lock_guard lock(FMutex);
    if (const auto known = FSessions.constFind(session); known != FSessions.cend())
        return *known;
    // A choice is the connection's own: a later connection, whatever its address and port, never
    // inherits it.
    return FConnections.value(peer.connection, BridgeTarget{u"127.0.0.1"_s, FTargetPort});
}

WireResponse Bridge::SetAppserver(const QJsonObject &request, const WirePeer &peer)
{
    const QJsonArray args = OptionalArray(request, u"args"_s);
    const QString computer = args.size() > 1 ? TypedVariant(args[1], u"Argumento 1"_s).ToString() : QString();
    const QString host = HostOf(computer);
    if (!IsAllowed(host))
        throw WireError::Forbidden(u"El puente no reenvía al servidor de aplicaciones %1: no está en el "
                                   u"registro de servidores ni en "
                                   u"--allow-host."_s.arg(host));
    if (peer.connection == 0)
        throw WireError::Forbidden(u"El puente no sabe a qué conexión aplicar Set_Appserver."_s);
    {
        std::lock_guard lock(FMutex);
        FConnections.insert(peer.connection, BridgeTarget{host, FTargetPort});
    }
    WireResponse response;
    const QJsonObject answer{{u"ok"_s, true}, {u"result"_s, VariantToJson(Variant())}, {u"args"_s, args}};
    response.body = QJsonDocument(answer).toJson(QJsonDocument::Compact);
    response.outcome = u"ok"_s;
    return response;
}

WireResponse Bridge::Handle(const QString &path, RequestBody &body, const WirePeer &peer)
{
    WireResponse response;
    try {
        // Only the names that pick the target are read; the body goes on as it came.
        std::optional<WireRequest> plain =
            ReadPlainRequest(body, {u"session"_s, u"method"_s, u"provider"_s}, false);
        const QJsonObject request = plain ? std::move(plain->fields) : ParseRequestBody(body.View());
        const QString session = OptionalName(request, u"session"_s);
        response.subject =
            path == u"/v1/call"_s ? OptionalName(request, u"method"_s) : OptionalName(request, u"provider"_s);
        if (path == u"/v1/call"_s && response.subject.compare(u"Set_Appserver"_s, Qt::CaseInsensitive) == 0) {
            const QString subject = response.subject;
            response = SetAppserver(plain ? ParseRequestBody(body.View()) : request, peer);
            response.subject = subject;
            return response;
        }
        const BridgeTarget target = TargetFor(session, peer);
        response = Forward(target, path, body, peer);
        if (path == u"/v1/call"_s && response.status == 200) {
            const QJsonObject answer = QJsonDocument::fromJson(response.body).object();
            const QString opened = answer.value(u"session"_s).toString();
            if (!opened.isEmpty()) {
                std::lock_guard lock(FMutex);
                FSessions.insert(opened, target);
            }
        }
        if (path == u"/v1/call"_s &&
            response.subject.compare(u"ActualizarSalidas"_s, Qt::CaseInsensitive) == 0) {
            std::lock_guard lock(FMutex);
            FSessions.remove(session);
        }
    } catch (const WireError &e) {
        response.status = e.Status();
        response.outcome = e.Kind();
        response.body = ErrorBody(e.Kind(), e.Message());
    } catch (const Exception &e) {
        response.status = 500;
        response.outcome = u"internal"_s;
        response.body = ErrorBody(response.outcome, e.Message());
    }
    return response;
}

QString Bridge::TargetAddress(const BridgeTarget &target) const
{
    const QString scheme = FTransport.https ? u"https"_s : u"http"_s;
    const QString host = target.host.contains(u':') ? u'[' + target.host + u']' : target.host;
    return u"%1://%2:%3"_s.arg(scheme, host).arg(target.port);
}

void Bridge::ConnectionClosed(quint64 connection)
{
    QHash<QString, std::shared_ptr<BridgeUpstream>> upstreams;
    {
        std::lock_guard lock(FMutex);
        FConnections.remove(connection);
        upstreams = FUpstreams.take(connection);
    }
    // Closed outside the lock; one still forwarding an answer goes when that answer ends.
}

std::shared_ptr<BridgeUpstream> Bridge::UpstreamFor(const WirePeer &peer, const BridgeTarget &target)
{
    const QString address = TargetAddress(target);
    std::lock_guard lock(FMutex);
    const qint64 now = SteadyMs();
    QHash<QString, std::shared_ptr<BridgeUpstream>> &upstreams = FUpstreams[peer.connection];
    // One left unused for a while goes (the server closes its side after two minutes anyway).
    upstreams.removeIf([now](const auto &entry) {
        return entry.value().use_count() == 1 && now - entry.value()->lastUsedMs >= kUpstreamIdleMs;
    });
    std::shared_ptr<BridgeUpstream> &upstream = upstreams[address];
    if (!upstream) {
        upstream = std::make_shared<BridgeUpstream>();
        const ClientTls &tls = FTransport.tls;
        upstream->client = std::make_unique<httplib::Client>(
            address.toStdString(), QFile::encodeName(tls.CertificateFile).toStdString(),
            QFile::encodeName(tls.KeyFile).toStdString());
        httplib::Client &client = *upstream->client;
        if (FTransport.https) {
            // Verified as the module's client verifies: the registry's authority, else the system's.
            client.enable_server_certificate_verification(true);
            if (!tls.CaFile.isEmpty())
                client.set_ca_cert_path(QFile::encodeName(tls.CaFile).toStdString());
        }
        client.set_keep_alive(true);
        // A request goes in two writes (head, then body): on a kept-alive connection Nagle would
        // hold the second until the server's delayed acknowledgement of the first.
        client.set_tcp_nodelay(true);
        client.set_connection_timeout(10, 0);
        client.set_read_timeout(600, 0);
        client.set_write_timeout(600, 0);
    }
    upstream->lastUsedMs = now;
    return upstream;
}

WireResponse Bridge::Forward(const BridgeTarget &target, const QString &path, const RequestBody &body,
                             const WirePeer &peer)
{
    const QString address = TargetAddress(target);
    const ClientTls &tls = FTransport.tls;
    const std::shared_ptr<BridgeUpstream> upstream = UpstreamFor(peer, target);
    auto unreachable = [&](httplib::Error error) {
        QString detail = QString::fromStdString(httplib::to_string(error));
        if (error == httplib::Error::SSLServerVerification) {
            const long code = upstream->client->get_openssl_verify_result();
            detail = TlsFailureText(TlsFailure::ServerNotTrusted, address,
                                    code ? QString::fromUtf8(X509_verify_cert_error_string(code)) : detail,
                                    tls.SettingsFile);
        } else if (error == httplib::Error::SSLConnection) {
            detail = TlsFailureText(TlsFailure::HandshakeRefused, address, detail, tls.SettingsFile);
        }
        return WireError::Transport(
            u"No se pudo comunicar con el servidor de aplicaciones en %1: %2"_s.arg(address, detail));
    };
    WireResponse response;
    auto head = [&](int status, const std::string &contentType) {
        response.status = status;
        // Rows in the binary encoding travel back as they came.
        if (!contentType.empty())
            response.contentType = contentType;
        response.outcome = status == 200 ? u"forwarded"_s : u"forwarded %1"_s.arg(status);
    };
    if (path == u"/v1/call"_s) {
        // A call's answer is read whole (the bridge looks in it for the session a login opens),
        // on this thread.
        std::lock_guard busy(upstream->busy);
        httplib::Request request = UpstreamRequest(path.toStdString(), body.Data(), size_t(body.Size()));
        httplib::Response answer;
        httplib::Error error = httplib::Error::Success;
        if (!upstream->client->send(request, answer, error))
            throw unreachable(error == httplib::Error::Success ? httplib::Error::Unknown : error);
        head(answer.status, answer.has_header("Content-Type") ? answer.get_header_value("Content-Type") : "");
        response.body = QByteArray::fromStdString(answer.body);
        return response;
    }
    auto answer =
        std::make_shared<ForwardedAnswer>(upstream, path.toStdString(), body.Data(), size_t(body.Size()));
    if (!answer->Answered())
        throw unreachable(answer->Failure());
    head(answer->Status(), answer->ContentType());
    try {
        response.body = answer->NextBlock();
    } catch (const std::exception &) {
        // Nothing went to the client yet: a cut answer is a transport error, never a shorter one.
        throw unreachable(answer->Failure());
    }
    if (!answer->Finished())
        response.rows = std::move(answer);
    return response;
}

} // namespace kferrox::appserver
