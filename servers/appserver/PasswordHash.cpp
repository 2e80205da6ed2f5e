/*
 * Derives a fixed-length key from a password and a salt, and stores or compares it as hex. Create
 * and Verify share Derive, so a record verifies only with the salt and iteration count saved in
 * it.
 */
#include "servers/appserver/PasswordHash.h"

#include "core/Errors.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace kferrox::appserver {

namespace {

// Verify demands exactly this length, so changing it makes existing records fail.
constexpr int kHashBytes = 32;

QByteArray Derive(const QString &password, const QByteArray &salt, int iterations)
{
    const QByteArray utf8 = password.toUtf8();
    QByteArray out(kHashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                          iterations, EVP_sha256(), kHashBytes,
                          reinterpret_cast<unsigned char *>(out.data())) != 1)
        throw EOutOfResources(QStringLiteral("No se pudo calcular la clave."));
    return out;
}

} // namespace

PasswordHash PasswordHash::Create(const QString &password, int iterations)
{
    // Sixteen random bytes become 32 hex characters; the hash takes 64.
    QByteArray salt(16, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), int(salt.size())) != 1)
        throw EOutOfResources(QStringLiteral("No hay entropía para la sal de la clave."));
    PasswordHash record;
    record.iterations = iterations;
    record.salt = QString::fromLatin1(salt.toHex());
    record.hash = QString::fromLatin1(Derive(password, salt, iterations).toHex());
    return record;
}

bool PasswordHash::Verify(const QString &password) const
{
    // An iteration count below 1 is turned away before it reaches the derivation.
    if (algorithm.trimmed().compare(kAlgorithm, Qt::CaseInsensitive) != 0 || iterations < 1)
        return false;
    const QByteArray expected = QByteArray::fromHex(hash.trimmed().toLatin1());
    const QByteArray saltBytes = QByteArray::fromHex(salt.trimmed().toLatin1());
    // fromHex skips invalid characters, so damage shows as a wrong length. The comparison below
    // reads kHashBytes from both buffers and depends on this check.
    if (expected.size() != kHashBytes || saltBytes.isEmpty())
        return false;
    const QByteArray actual = Derive(password, saltBytes, iterations);
    return CRYPTO_memcmp(actual.constData(), expected.constData(), kHashBytes) == 0;
}

} // namespace kferrox::appserver
