#include "servers/common/StoreTicket.h"

#include "core/Errors.h"

#include <QDateTime>
#include <QFile>
#include <QList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <sys/stat.h>

namespace kferrox::servers {

using namespace Qt::StringLiterals;

namespace {

constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
constexpr qsizetype kMinimumKey = 32;

} // namespace

qint64 UnixSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

StoreTicketKey::StoreTicketKey(QByteArray key) : FKey(std::move(key)) {}

std::shared_ptr<const StoreTicketKey> StoreTicketKey::Load(const QString &file, const QString &option)
{
    const QByteArray path = QFile::encodeName(file);
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        throw Exception(u"%1: %2 no es un archivo que se pueda leer"_s.arg(option, file));
    // A secret others may read is no secret: refused, as ssh refuses such a key.
    if (info.st_mode & (S_IROTH | S_IWOTH))
        throw Exception(u"%1: cualquier usuario del equipo puede leer %2; déjelo legible solo por la cuenta "
                        u"del servicio (chmod 600, o 640 con su grupo)"_s.arg(option, file));
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        throw Exception(u"%1: no se puede leer %2: %3"_s.arg(option, file, source.errorString()));
    const QByteArray key = source.readLine().trimmed();
    if (key.size() < kMinimumKey)
        throw Exception(
            u"%1: la clave de %2 tiene menos de %3 caracteres; use una larga y al azar (por ejemplo, "
            u"openssl rand -hex 32)"_s.arg(option, file)
                .arg(kMinimumKey));
    return std::make_shared<const StoreTicketKey>(key);
}

QByteArray StoreTicketKey::Mac(const QByteArray &user, qint32 company, qint64 expiresAt) const
{
    const QByteArray message = "kferrox-ticket-1\n" + user + '\n' + QByteArray::number(company) + '\n' +
                               QByteArray::number(expiresAt);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), FKey.constData(), int(FKey.size()),
              reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()), digest,
              &length))
        throw Exception(u"No se pudo firmar el tiquete del almacén de documentos."_s);
    return QByteArray(reinterpret_cast<const char *>(digest), int(length));
}

QString StoreTicketKey::Sign(const QString &user, qint32 company, qint64 expiresAt) const
{
    const QByteArray name = user.toUtf8();
    const QByteArray text = "1." + name.toBase64(kBase64Url) + '.' + QByteArray::number(company) + '.' +
                            QByteArray::number(expiresAt) + '.' +
                            Mac(name, company, expiresAt).toBase64(kBase64Url);
    return QString::fromLatin1(text);
}

QString StoreTicketKey::Check(const QString &ticket, qint32 company, qint64 now) const
{
    const QList<QByteArray> parts = ticket.trimmed().toLatin1().split('.');
    if (parts.size() != 5 || parts[0] != "1")
        return u"el tiquete no tiene la forma que firma el servidor de aplicaciones"_s;
    const auto user =
        QByteArray::fromBase64Encoding(parts[1], kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    const auto mac =
        QByteArray::fromBase64Encoding(parts[4], kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    bool companyOk = false;
    bool expiryOk = false;
    const qint32 named = parts[2].toInt(&companyOk);
    const qint64 expiresAt = parts[3].toLongLong(&expiryOk);
    if (!user || !mac || !companyOk || !expiryOk)
        return u"el tiquete no tiene la forma que firma el servidor de aplicaciones"_s;
    const QByteArray expected = Mac(*user, named, expiresAt);
    const QByteArray &given = mac.decoded;
    if (given.size() != expected.size() ||
        CRYPTO_memcmp(given.constData(), expected.constData(), size_t(expected.size())) != 0)
        return u"la firma del tiquete no es válida (¿comparten el almacén y el servidor de aplicaciones la "
               u"misma "
               u"clave?)"_s;
    if (expiresAt <= now)
        return u"el tiquete venció; el programa debe pedir otro al servidor de aplicaciones"_s;
    if (expiresAt > now + kLifetimeSeconds + 300)
        return u"el tiquete vence más tarde de lo que el servidor de aplicaciones firma (¿relojes desfasados?)"_s;
    if (named != company)
        return u"el tiquete es de la empresa %1, no de la %2"_s.arg(named).arg(company);
    return {};
}

} // namespace kferrox::servers
