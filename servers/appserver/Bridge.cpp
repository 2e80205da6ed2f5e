#include "servers/appserver/Bridge.h"

#include "core/Errors.h"
#include "core/VariantJson.h"
#include "core/ZelnorHome.h"
#include "servers/appserver/WireError.h"
#include "servers/appserver/WireJson.h"

#include <QFile>
#include <QJsonDocument>
#include <QSettings>

#include <httplib.h>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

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
    return ok && port > 0 && port < 65536 ? port : 0;
}

Bridge::Bridge(int targetPort) : FTargetPort(targetPort)
{
    FCurrent.port = targetPort;
}

QString Bridge::HostOf(const QString &computer)
{
    const QString name = computer.trimmed();
    if (name.isEmpty() || name == u"."_s || name.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return u"127.0.0.1"_s;
    return name;
}

BridgeTarget Bridge::TargetFor(const QString &session)
{
    std::lock_guard lock(FMutex);
    return FSessions.value(session, FCurrent);
}

WireResponse Bridge::Handle(const QString &path, const QByteArray &body)
{
    WireResponse response;
    try {
        const QJsonObject request = ParseRequestBody(body);
        const QString session = OptionalString(request, u"session"_s);
        response.subject = path == u"/v1/call"_s ? OptionalString(request, u"method"_s)
                                                 : OptionalString(request, u"provider"_s);
        if (path == u"/v1/call"_s && response.subject.compare(u"Set_Appserver"_s, Qt::CaseInsensitive) == 0) {
            const QJsonArray args = OptionalArray(request, u"args"_s);
            const QString computer =
                args.size() > 1 ? TypedVariant(args[1], u"Argumento 1"_s).ToString() : QString();
            {
                std::lock_guard lock(FMutex);
                FCurrent = BridgeTarget{HostOf(computer), FTargetPort};
            }
            const QJsonObject answer{
                {u"ok"_s, true}, {u"result"_s, VariantToJson(Variant())}, {u"args"_s, args}};
            response.body = QJsonDocument(answer).toJson(QJsonDocument::Compact);
            response.outcome = u"ok"_s;
            return response;
        }
        const BridgeTarget target = TargetFor(session);
        response = Forward(target, path, body);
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

WireResponse Bridge::Forward(const BridgeTarget &target, const QString &path, const QByteArray &body)
{
    httplib::Client client(target.host.toStdString(), target.port);
    client.set_connection_timeout(10, 0);
    client.set_read_timeout(600, 0);
    client.set_write_timeout(600, 0);
    const auto result =
        client.Post(path.toStdString(), body.constData(), size_t(body.size()), "application/json");
    if (!result)
        throw WireError::Transport(
            u"No se pudo comunicar con el servidor de aplicaciones en %1:%2: %3"_s.arg(target.host)
                .arg(target.port)
                .arg(QString::fromStdString(httplib::to_string(result.error()))));
    WireResponse response;
    response.status = result->status;
    response.body = QByteArray::fromStdString(result->body);
    response.outcome = response.status == 200 ? u"forwarded"_s : u"forwarded %1"_s.arg(response.status);
    return response;
}

} // namespace kferrox::appserver
