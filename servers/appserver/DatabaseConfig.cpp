/*
 * Turns the --db argument into a database configuration and describes it for messages and logins.
 * Parse chooses the engine by the URL scheme, and the other methods branch on that engine.
 */
#include "servers/appserver/DatabaseConfig.h"

#include "core/Errors.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QUrl>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

QString DatabaseConfig::Describe() const
{
    if (engine == SqlEngine::SQLite)
        return u"SQLite "_s + sqlitePath;
    return u"PostgreSQL %1@%2:%3/%4"_s.arg(user, host).arg(port).arg(name);
}

// For SQLite, "/data/demo.db" is reported as "demo.db".
QString DatabaseConfig::DatabaseName() const
{
    return engine == SqlEngine::SQLite ? QFileInfo(sqlitePath).fileName() : name;
}

QString DatabaseConfig::ServerName() const
{
    if (engine == SqlEngine::SQLite)
        return QSysInfo::machineHostName();
    return u"%1:%2"_s.arg(host).arg(port);
}

DatabaseConfig DatabaseConfig::Parse(const QString &location, const QString &passwordFile)
{
    DatabaseConfig config;
    if (!location.startsWith(u"postgresql://"_s, Qt::CaseInsensitive) &&
        !location.startsWith(u"postgres://"_s, Qt::CaseInsensitive)) {
        if (location.trimmed().isEmpty())
            throw Exception(u"--db necesita un archivo o una dirección postgresql://"_s);
        // Made absolute now, so a later change of working directory does not matter.
        config.sqlitePath = QFileInfo(location).absoluteFilePath();
        return config;
    }

    const QUrl url(location, QUrl::StrictMode);
    if (!url.isValid())
        throw Exception(u"--db: la dirección no es válida: "_s + url.errorString());
    if (!url.password().isEmpty())
        throw Exception(
            u"--db: la dirección no debe llevar la contraseña; use PGPASSWORD o --db-password-file"_s);
    config.engine = SqlEngine::PostgreSQL;
    config.host = url.host().isEmpty() ? u"127.0.0.1"_s : url.host();
    config.port = url.port(5432);
    config.user = url.userName();
    // Strips the leading slash of the path: "/ventas" gives "ventas".
    config.name = url.path().mid(1);
    if (config.user.isEmpty() || config.name.isEmpty())
        throw Exception(u"--db: escriba la dirección como postgresql://usuario@equipo[:puerto]/base"_s);

    if (!passwordFile.isEmpty()) {
        QFile file(passwordFile);
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(
                u"--db-password-file: no se puede leer %1: %2"_s.arg(passwordFile, file.errorString()));
        // Just the first line counts, without its line end or surrounding blanks. Once a file is
        // named, PGPASSWORD is not consulted, even if that line is empty.
        config.password = QString::fromUtf8(file.readLine()).trimmed();
    } else {
        config.password = qEnvironmentVariable("PGPASSWORD");
    }
    return config;
}

} // namespace kferrox::appserver
