#include "servers/docstore/s3/S3Client.h"

#include "core/PrivateFile.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace kferrox::s3 {

namespace {

[[noreturn]] void Refuse(const QString &path, const QString &why)
{
    throw EStoreError((u"Credenciales del almacén de objetos (%1): %2"_s.arg(path, why)).toStdString());
}

} // namespace

void LoadCredentials(const QString &path, S3Settings &settings)
{
    // A key others may read is no secret: refused, as ssh refuses such a key.
    const QString problem = PrivateFileProblem(path);
    if (!problem.isEmpty())
        Refuse(path, problem);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Refuse(path, u"no se puede leer: "_s + file.errorString());
    // Lines before any section count as [default], as the AWS tools read them.
    QString section = u"default"_s;
    QString access;
    QByteArray secret;
    int number = 0;
    while (!file.atEnd()) {
        ++number;
        const QByteArray line = file.readLine(64 * 1024).trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            section = QString::fromUtf8(line.mid(1, line.size() - 2)).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // The line is never quoted: it may hold the secret.
        if (equals < 0)
            Refuse(path, u"la línea %1 no tiene la forma nombre = valor"_s.arg(number));
        if (section != "default"_L1)
            continue;
        const QByteArray name = line.left(equals).trimmed().toLower();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if (name == "aws_access_key_id")
            access = QString::fromUtf8(value);
        else if (name == "aws_secret_access_key")
            secret = value;
    }
    if (access.isEmpty() || secret.isEmpty())
        Refuse(path, u"falta aws_access_key_id o aws_secret_access_key en la sección [default]"_s);
    settings.AccessKey = access;
    settings.SecretKey = secret;
}

} // namespace kferrox::s3
