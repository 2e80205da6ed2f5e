#include "servers/docstore/DurableSync.h"

#include "servers/docstore/FileStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kferrox {
namespace {

class DurableSyncTest : public ::testing::Test {
protected:
    QString File(int index)
    {
        const QString path = Dir.filePath(u"file-%1"_s.arg(index));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(100 + index, 'x'));
        return path;
    }
    QTemporaryDir Dir;
};

// More files than there are threads to sync them: every one is synced, none is an error.
TEST_F(DurableSyncTest, ManyFilesAndFoldersAreSyncedWithoutError)
{
    QStringList files;
    for (int i = 0; i < 40; ++i)
        files.append(File(i));
    EXPECT_NO_THROW(SyncTogether(files, {Dir.path(), QDir::tempPath()}));
    EXPECT_NO_THROW(SyncTogether({}, {}));
}

// A name that cannot be synced is never taken for a durable one.
TEST_F(DurableSyncTest, AFileOrFolderThatCannotBeSyncedIsAnError)
{
    const QString gone = Dir.filePath(u"gone"_s);
    EXPECT_THROW(SyncTogether({File(1), gone, File(2)}, {Dir.path()}), EStoreError);
    EXPECT_THROW(SyncTogether({File(3)}, {Dir.filePath(u"no-such-folder"_s)}), EStoreError);
}

} // namespace
} // namespace kferrox
