#include "core/PrivateFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kferrox {

void MakePrivateFile(const QString &path)
{
    if (path.isEmpty() || path.startsWith(u':') || path.startsWith(QStringLiteral("file:")))
        return;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // The umask can only take bits away; 0600 is what was asked for either way.
        ::fchmod(fd, 0600);
        ::close(fd);
        return;
    }
    struct stat info {};
    if (::stat(name.constData(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IRWXO) != 0)
        ::chmod(name.constData(), info.st_mode & (S_IRWXU | S_IRWXG));
}

QString PrivateFileProblem(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return u"%1 no es un archivo que se pueda leer"_s.arg(path);
    if (info.st_mode & (S_IRWXG | S_IRWXO))
        return u"otros usuarios del equipo pueden leer o cambiar %1; déjelo solo para la cuenta del "
               u"servicio (chmod 600 %1)"_s.arg(path);
    return {};
}

} // namespace kferrox
