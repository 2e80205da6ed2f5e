#pragma once
// Certificates made for one test with the openssl command: two authorities, a server
// certificate for 127.0.0.1 and localhost signed by the first, and a client certificate from
// each. Nothing is kept: the files live in a temporary folder that goes with the object.

#include <QString>
#include <QTemporaryDir>

namespace kferrox::test {

class TestCertificates {
public:
    // Makes every file; false, with the command's output in Error(), when openssl fails.
    bool Make();
    const QString &Error() const { return FError; }

    QString Path(const QString &name) const { return FDir.filePath(name); }
    QString CaFile() const { return Path(QStringLiteral("ca.pem")); }           // signs the rest
    QString OtherCaFile() const { return Path(QStringLiteral("otra-ca.pem")); } // signs only otro-cliente
    QString ServerCertificate() const { return Path(QStringLiteral("servidor.pem")); }
    QString ServerKey() const { return Path(QStringLiteral("servidor.key")); }
    QString ClientCertificate() const { return Path(QStringLiteral("cliente.pem")); }
    QString ClientKey() const { return Path(QStringLiteral("cliente.key")); }
    // The client's key under a passphrase ("secreto"), which the clients never ask for.
    QString EncryptedClientKey() const { return Path(QStringLiteral("cliente-cifrada.key")); }
    QString OtherClientCertificate() const { return Path(QStringLiteral("otro-cliente.pem")); }
    QString OtherClientKey() const { return Path(QStringLiteral("otro-cliente.key")); }

private:
    bool Run(const QStringList &arguments);
    bool Authority(const QString &name, const QString &subject);
    bool Signed(const QString &name, const QString &subject, const QString &ca, const QString &extensions);

    QTemporaryDir FDir;
    QString FError;
};

} // namespace kferrox::test
