#include "servers/docstore/DurableSync.h"

#include "servers/docstore/FileStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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
    SyncThreads Threads{4};
};

// More files than there are threads to sync them: every one is synced, none is an error.
TEST_F(DurableSyncTest, ManyFilesAndFoldersAreSyncedWithoutError)
{
    QStringList files;
    for (int i = 0; i < 40; ++i)
        files.append(File(i));
    EXPECT_NO_THROW(Threads.SyncTogether(files, {Dir.path(), QDir::tempPath()}));
    EXPECT_NO_THROW(Threads.SyncTogether({}, {}));
}

// A name that cannot be synced is never taken for a durable one.
TEST_F(DurableSyncTest, AFileOrFolderThatCannotBeSyncedIsAnError)
{
    const QString gone = Dir.filePath(u"gone"_s);
    EXPECT_THROW(Threads.SyncTogether({File(1), gone, File(2)}, {Dir.path()}), EStoreError);
    EXPECT_THROW(Threads.SyncTogether({File(3)}, {Dir.filePath(u"no-such-folder"_s)}), EStoreError);
}

// The work done alongside (the store's commit) runs while the syncs are in flight; each failure
// is told apart, and the round always waits for every sync before it returns.
TEST_F(DurableSyncTest, WorkAlongsideAndItsFailureAreReported)
{
    int ran = 0;
    EXPECT_NO_THROW(Threads.SyncTogether({File(1)}, {Dir.path()}, [&] { ++ran; }));
    EXPECT_EQ(ran, 1);

    // The syncs fail, the work alongside did not: the sync's error.
    try {
        Threads.SyncTogether({Dir.filePath(u"gone"_s)}, {}, [&] { ++ran; });
        ADD_FAILURE() << "a file that cannot be synced was taken for a durable one";
    } catch (const EStoreError &error) {
        EXPECT_NE(std::string(error.what()).find("archivo"), std::string::npos) << error.what();
    }
    EXPECT_EQ(ran, 2);

    // The work alongside fails: its own error, whatever the syncs did.
    EXPECT_THROW(Threads.SyncTogether({File(2), Dir.filePath(u"gone"_s)}, {},
                                      [] { throw std::runtime_error("commit"); }),
                 std::runtime_error);
    EXPECT_THROW(Threads.SyncTogether({}, {}, [] { throw std::runtime_error("commit"); }),
                 std::runtime_error);
}

// Rounds from several threads take turns; none is lost or mixed with another.
TEST_F(DurableSyncTest, RoundsFromSeveralThreadsTakeTurns)
{
    QStringList files;
    for (int i = 0; i < 8; ++i)
        files.append(File(10 + i));
    std::atomic<int> done{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 6; ++t)
        callers.emplace_back([&] {
            for (int round = 0; round < 5; ++round) {
                Threads.SyncTogether(files, {Dir.path()});
                ++done;
            }
        });
    for (std::thread &caller : callers)
        caller.join();
    EXPECT_EQ(done, 30);
}

} // namespace
} // namespace kferrox
