/*
 * Makes a test's certificates by running the openssl command inside the object's temporary folder.
 * Every artefact is found by its base name: a name gives name.key and name.pem, and a signed one
 * also name.csr and name.ext. The order in Make() matters, since signing reads the authority's
 * .pem and .key, and the encrypted key is a copy of one made earlier. The steps are joined with
 * &&, so the first that fails ends the chain and leaves its reason in FError.
 */
#include "tests/support/TestCertificates.h"

#include <QFile>
#include <QProcess>

namespace kferrox::test {

using namespace Qt::StringLiterals;

bool TestCertificates::Run(const QStringList &arguments)
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // The other methods pass bare file names, which resolve only because openssl runs in this
    // folder.
    openssl.setWorkingDirectory(FDir.path());
    openssl.start(u"openssl"_s, arguments);
    // A missing openssl ends up here too: the wait returns false and errorString() tells why. When
    // openssl ran but refused, the reason is in its own output, merged above from both channels.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        FError = u"openssl %1: %2 %3"_s.arg(arguments.join(u' '), openssl.errorString(),
                                            QString::fromLocal8Bit(openssl.readAll()));
        return false;
    }
    return true;
}

bool TestCertificates::Authority(const QString &name, const QString &subject)
{
    // The key is left without a passphrase (-nodes), so openssl has nothing to ask for.
    return Run({u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
                u"-nodes"_s, u"-keyout"_s, name + u".key"_s, u"-out"_s, name + u".pem"_s, u"-days"_s, u"2"_s,
                u"-subj"_s, subject, u"-addext"_s, u"basicConstraints=critical,CA:TRUE"_s, u"-addext"_s,
                u"keyUsage=critical,keyCertSign,cRLSign"_s});
}

bool TestCertificates::Signed(const QString &name, const QString &subject, const QString &ca,
                              const QString &extensions)
{
    QFile file(Path(name + u".ext"_s));
    if (!file.open(QIODevice::WriteOnly) || file.write(extensions.toUtf8()) < 0) {
        FError = file.errorString();
        return false;
    }
    // Closing flushes the text to disk; the second command below reads it through -extfile.
    file.close();
    return Run({u"req"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:prime256v1"_s,
                u"-nodes"_s, u"-keyout"_s, name + u".key"_s, u"-out"_s, name + u".csr"_s, u"-subj"_s,
                subject}) &&
           Run({u"x509"_s, u"-req"_s, u"-in"_s, name + u".csr"_s, u"-CA"_s, ca + u".pem"_s, u"-CAkey"_s,
                ca + u".key"_s, u"-CAcreateserial"_s, u"-out"_s, name + u".pem"_s, u"-days"_s, u"2"_s,
                u"-extfile"_s, name + u".ext"_s});
}

bool TestCertificates::Make()
{
    if (!FDir.isValid()) {
        FError = FDir.errorString();
        return false;
    }
    return Authority(u"ca"_s, u"/O=KFerrox pruebas/CN=Autoridad de pruebas"_s) &&
           Authority(u"otra-ca"_s, u"/O=Otra empresa/CN=Otra autoridad"_s) &&
           Signed(u"servidor"_s, u"/O=KFerrox pruebas/CN=localhost"_s, u"ca"_s,
                  u"basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n"
                  u"subjectAltName=IP:127.0.0.1,DNS:localhost\n"_s) &&
           Signed(u"cliente"_s, u"/O=KFerrox pruebas/CN=equipo-rrhh"_s, u"ca"_s,
                  u"basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=clientAuth\n"_s) &&
           Signed(u"otro-cliente"_s, u"/O=Otra empresa/CN=equipo-ajeno"_s, u"otra-ca"_s,
                  u"basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=clientAuth\n"_s) &&
           Run({u"pkey"_s, u"-in"_s, u"cliente.key"_s, u"-out"_s, u"cliente-cifrada.key"_s, u"-aes128"_s,
                u"-passout"_s, u"pass:secreto"_s});
}

} // namespace kferrox::test
