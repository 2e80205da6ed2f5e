#include "servers/docstore/StorePaths.h"

#include "servers/docstore/StoreErrors.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kferrox {

QString StorePaths::TempDir() const
{
    return FDataDir + u"/tmp"_s;
}

QString StorePaths::FilesDir() const
{
    return FDataDir + u"/files"_s;
}

QString StorePaths::FilePath(const QString &guid, qint64 current) const
{
    return FilesDir() + u'/' + guid + u'/' + QString::number(current);
}

int LockDataDir(const QString &dataDir)
{
    const QByteArray path = QFile::encodeName(dataDir + u"/docstore.lock"_s);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        ThrowSystemError("no se pudo abrir " + path.toStdString(), errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        throw EStoreError("otro almacén de documentos ya usa la carpeta de datos " + dataDir.toStdString() +
                          ": deténgalo o indique otra carpeta");
    }
    return fd;
}

} // namespace kferrox
