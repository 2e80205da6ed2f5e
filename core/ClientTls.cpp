/*
 * Reads the [TLS] section of a settings file into a ClientTls, recognises https addresses and
 * words TLS failures for the user. Load() settles on servers.ini and hands over to
 * Load(settingsFile), which passes the three file keys through FileOf, so a path in the result is
 * either empty or belonged to a readable file at that moment. The contents are not opened here:
 * whether a file holds a usable certificate or key is left to whoever connects, and TlsFailureText
 * has a text for that case.
 */
#include "core/ClientTls.h"

#include "core/Errors.h"
#include "core/ZelnorHome.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// `name` from the section, checked; relative to the folder of the settings file.
QString FileOf(const QSettings &ini, const QString &key, const QString &settingsFile)
{
    // An absent key, an empty value and one made of blanks all end as an empty name, which gives
    // an empty path: "not named", not an error.
    const QString name = ini.value(key).toString().trimmed();
    if (name.isEmpty())
        return {};
    // With /srv/app/servers.ini, "ca.pem" becomes /srv/app/ca.pem, while "/etc/ca.pem" stays as
    // written.
    const QString path = QFileInfo(name).isAbsolute() ? name : QFileInfo(settingsFile).dir().filePath(name);
    const QFileInfo info(path);
    if (!info.exists())
        throw EInOutError(
            u"El archivo %1 que nombra %2 en [TLS] de %3 no existe"_s.arg(path, key, settingsFile));
    if (!info.isFile() || !info.isReadable())
        throw EInOutError(
            u"El archivo %1 que nombra %2 en [TLS] de %3 no se puede leer (compruebe sus permisos)"_s.arg(
                path, key, settingsFile));
    return path;
}

} // namespace

ClientTls ClientTls::Load()
{
    return Load(ZelnorPath(u"servers.ini"_s));
}

ClientTls ClientTls::Load(const QString &settingsFile)
{
    ClientTls tls;
    tls.SettingsFile = settingsFile;
    // A missing settings file is a normal state: the result names no files but already carries
    // SettingsFile for later messages.
    if (!QFileInfo::exists(settingsFile))
        return tls;
    QSettings ini(settingsFile, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw EInOutError(u"El registro de servidores %1 no tiene un formato válido"_s.arg(settingsFile));
    ini.beginGroup(u"TLS"_s);
    tls.CaFile = FileOf(ini, u"CAFile"_s, settingsFile);
    tls.CertificateFile = FileOf(ini, u"ClientCertificate"_s, settingsFile);
    tls.KeyFile = FileOf(ini, u"ClientKey"_s, settingsFile);
    // The two tests differ when exactly one of the pair is named; both or neither pass.
    if (tls.CertificateFile.isEmpty() != tls.KeyFile.isEmpty())
        throw EInOutError(
            u"[TLS] de %1: ClientCertificate y ClientKey van juntos (el certificado del cliente y "
            u"su clave privada)"_s.arg(settingsFile));
    return tls;
}

bool IsHttpsUrl(const QString &url)
{
    return url.trimmed().startsWith(u"https://"_s, Qt::CaseInsensitive);
}

QString TlsFailureText(TlsFailure failure, const QString &address, const QString &detail,
                       const QString &settingsFile)
{
    switch (failure) {
    case TlsFailure::ServerNotTrusted:
        return u"El certificado del servidor %1 no es de confianza (%2). Si lo firmó una autoridad propia, "
               u"nombre su certificado en CAFile de [TLS] en %3; compruebe también que el nombre de la "
               u"dirección es el del certificado."_s.arg(address, detail, settingsFile);
    case TlsFailure::HandshakeRefused:
        return u"El servidor %1 rechazó la conexión segura (%2). Si pide un certificado de cliente, "
               u"nómbrelo en ClientCertificate y ClientKey de [TLS] en %3."_s.arg(address, detail,
                                                                                  settingsFile);
    case TlsFailure::LocalFilesRejected:
        break;
    }
    // LocalFilesRejected lands here by its break. The settings file is %1 in this text and the
    // address %2, the reverse of the order used above.
    return u"Los archivos de [TLS] en %1 (CAFile, ClientCertificate, ClientKey) no se pueden usar para "
           u"conectar con %2 (%3). Compruebe que son certificados y claves PEM."_s.arg(settingsFile, address,
                                                                                       detail);
}

} // namespace kferrox
