#include "tools/transfer-window/AppServerSession.h"

#include "core/Console.h"
#include "core/Errors.h"
#include "data/remote/SDCOMConnection.h"
#include "host/SessionContext.h"

#include <QFile>
#include <QTextStream>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace kferrox::tools {

void StartAppServerSession(SDCOMConnection &connection, const QString &host, quint16 port,
                           const QString &user, const QString &password, int empresa)
{
    TServerRegistry registry;
    registry.Register(
        {QString::fromUtf16(kNombreServidor), QUuid::fromString(QStringView(kGuidServidor)), port, host});
    // The registry, computer and server names must be set before Open, which has to know where to
    // connect.
    connection.SetRegistry(std::make_shared<const TServerRegistry>(registry));
    connection.SetComputerName(host);
    connection.SetServerName(QString::fromUtf16(kNombreServidor));
    connection.Open();

    // The login request as the process window builds it.
    Variant request =
        Variant::Array({u""_s, user, password, u""_s, empresa, u"KFerrox"_s, u"127.0.0.1"_s, u"DCOM"_s});
    Variant response(VariantArray{});
    Variant error(QString{});
    // The three arguments go as pointers, and error is read back after the call. An ordinal result
    // of 1 is the refusal; any other result counts as logged in.
    const Variant result = connection.GetAppServer().Call(u"ProgramLogin"_s, {&request, &response, &error});
    if (result.IsOrdinal() && result.ToInt() == 1)
        throw Exception(u"Error al iniciar sesión: "_s + error.ToString());

    Variant companies = Variant::Array({empresa});
    connection.GetAppServer().Call(u"AsignaEmpresa"_s, {&companies});
}

void EndAppServerSession(SDCOMConnection &connection, const QString &program)
{
    if (!connection.HasSession())
        return;
    try {
        Variant name(program);
        connection.GetAppServer().Call(u"ActualizarSalidas"_s, {&name});
    } catch (...) {
    }
}

QString ReadPasswordFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw EInOutError(
            u"No se puede leer el archivo de la contraseña %1: %2"_s.arg(fileName, file.errorString()));
    QString line = QString::fromUtf8(file.readLine());
    // Only line ends are removed, so spaces at the start or end stay part of the password. An
    // empty file gives an empty password, not an error.
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

QString AskPassword(const QString &user)
{
    const std::optional<QString> password = ReadSecretLine(u"Contraseña de %1: "_s.arg(user));
    if (!password)
        throw EInOutError(u"No se recibió la contraseña: escríbala cuando se pida o use --password-file"_s);
    return *password;
}

} // namespace kferrox::tools
