#include "servers/docstore/StorePaths.h"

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

} // namespace kferrox
