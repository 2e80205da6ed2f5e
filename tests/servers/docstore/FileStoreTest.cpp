#include "servers/docstore/FileStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace kferrox {
namespace {

class FileStoreTest : public ::testing::Test {
protected:
    // A synced upload as the receiver leaves it in the store's temporary folder.
    QString Upload(const QByteArray &bytes)
    {
        // The counter gives each upload its own name. It is a plain int, so uploads are written
        // from the test's thread, before any other thread starts.
        const QString path = QDir(Store.TempDir()).filePath(u"upload-%1"_s.arg(++FCount));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    StoredFile File(qint32 empresa, const QString &guid, qint64 size)
    {
        StoredFile file;
        file.Empresa = empresa;
        file.Guid = guid;
        file.Tabla = u"BI_EMPDO"_s;
        file.Archivo = u"contrato.pdf"_s;
        file.Size = size;
        return file;
    }
    QStringList LeftInTemp() const { return QDir(Store.TempDir()).entryList(QDir::Files); }

    QTemporaryDir Data;
    // Built from Data.path(), so Data has to stay declared before it.
    FileStore Store{Data.path()};

private:
    int FCount = 0;
};

TEST_F(FileStoreTest, AFailedStoreLeavesNoTemporaryFileBehind)
{
    const QString guid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const StoredFile first = Store.Store(File(1, guid, 3), Upload("abc"));
    EXPECT_TRUE(QFile::exists(first.Path));
    EXPECT_TRUE(LeftInTemp().isEmpty());

    // The GUID belongs to company 1: company 2 is refused and its upload is not kept.
    EXPECT_THROW(Store.Store(File(2, guid, 3), Upload("xyz")), EStoreError);
    EXPECT_TRUE(LeftInTemp().isEmpty()) << LeftInTemp().join(u", "_s).toStdString();
    EXPECT_EQ(Store.FilesOf(1, guid).size(), 1);
    // The refused upload had the same size, 3 bytes, so only the content shows that the first file
    // was not overwritten.
    QFile kept(first.Path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "abc");
}

// Uploads that arrive together are committed together; the ones that fail in the middle of
// such a batch (another company's GUID, a temporary file gone) fail alone and leave nothing.
TEST_F(FileStoreTest, UploadsCommittedTogetherFailAlone)
{
    const QString guid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Ties the GUID to company 1 and takes number 1 before the threads start, so that attempt 4,
    // for company 2, fails in whatever order they run.
    Store.Store(File(1, guid, 1), Upload("0"));
    constexpr int kUploads = 12;
    struct Attempt {
        StoredFile File;
        QString Temp;
        QByteArray Bytes;
        bool ShouldFail = false;
        bool Failed = false;
        StoredFile Stored;
    };
    // Sized once and not grown again: each thread keeps a reference to its own element and writes
    // its result there, so no lock is needed.
    std::vector<Attempt> attempts(kUploads);
    for (int i = 0; i < kUploads; ++i) {
        Attempt &attempt = attempts[size_t(i)];
        attempt.Bytes = QByteArray(1000 + i, char('a' + i));
        attempt.ShouldFail = i == 4 || i == 9;
        attempt.File = File(i == 4 ? 2 : 1, guid, attempt.Bytes.size());
        attempt.Temp = Upload(attempt.Bytes);
        if (i == 9)
            QFile::remove(attempt.Temp); // gone before the store moves it
    }
    // Each thread waits until all twelve are counted, so that the calls to Store overlap instead
    // of following one another.
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (Attempt &attempt : attempts) {
        threads.emplace_back([&] {
            ++ready;
            while (ready < kUploads)
                std::this_thread::yield();
            try {
                attempt.Stored = Store.Store(attempt.File, attempt.Temp);
            } catch (const EStoreError &) {
                // Recorded here and checked after the join, because an exception that leaves a
                // thread's function ends the whole program.
                attempt.Failed = true;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    QList<qint64> currents;
    for (const Attempt &attempt : attempts) {
        EXPECT_EQ(attempt.Failed, attempt.ShouldFail);
        if (attempt.Failed)
            continue;
        currents.append(attempt.Stored.Current);
        QFile stored(attempt.Stored.Path);
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        EXPECT_EQ(stored.readAll(), attempt.Bytes);
    }
    std::sort(currents.begin(), currents.end());
    QList<qint64> expected;
    // Twelve uploads less two failures leave ten, numbered 2 to 11 after the first file's 1. With
    // that first file the GUID has 11 files, which is kUploads - 1.
    for (qint64 current = 2; current <= kUploads - 1; ++current)
        expected.append(current);
    EXPECT_EQ(currents, expected); // numbered without a gap or a repeat
    EXPECT_EQ(Store.FilesOf(1, guid).size(), kUploads - 1);
    EXPECT_TRUE(Store.FilesOf(2, guid).isEmpty());
    EXPECT_TRUE(LeftInTemp().isEmpty()) << LeftInTemp().join(u", "_s).toStdString();
    EXPECT_EQ(QDir(Data.filePath(u"files/"_s + guid)).entryList(QDir::Files).size(), kUploads - 1);
}

// The syncs run while the rows are committed. When a sync fails after the commit went through,
// the upload is still refused and what it committed is taken out again: no row, no file, no
// attachment, no mark left for the next start; the store goes on serving.
// A store that cannot open its database gives the folder's lock back: once the file is mended,
// the same process opens the folder instead of being told another store holds it.
TEST(FileStoreOpening, ADamagedDatabaseGivesTheFolderBack)
{
    QTemporaryDir data;
    const QString dbPath = data.filePath(u"docstore.sqlite"_s);
    {
        QFile damaged(dbPath);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(8192, 'x'));
    }
    try {
        FileStore store(data.path());
        FAIL() << "a damaged database was opened";
    } catch (const EStoreError &error) {
        EXPECT_EQ(std::string(error.what()).find("otro almac"), std::string::npos) << error.what();
    }

    ASSERT_TRUE(QFile::remove(dbPath));
    try {
        FileStore store(data.path());
        StoredFile file;
        EXPECT_FALSE(store.Find(1, 1, 1, file));
    } catch (const EStoreError &error) {
        FAIL() << error.what();
    }
}

// The store's database names every stored file's company and owner: a store started from a
// shell with the usual umask still makes it, and the files SQLite keeps beside it, its user's.
TEST(FileStoreOpening, TheDatabaseIsTheOwnersAloneWhateverTheUmask)
{
    QTemporaryDir data;
    const mode_t saved = ::umask(022);
    {
        FileStore store(data.path());
        StoredFile file;
        store.Find(1, 1, 1, file);
        for (const char *suffix : {"", "-wal", "-shm"}) {
            const QString path = data.filePath(u"docstore.sqlite"_s + QLatin1StringView(suffix));
            struct stat info {};
            if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
                EXPECT_NE(*suffix, '\0') << "no database";
                continue;
            }
            EXPECT_EQ(info.st_mode & 0777, mode_t(0600)) << path.toStdString();
        }
    }
    ::umask(saved);
}

TEST(FileStoreSyncFailure, ACommittedBatchWhoseSyncFailsLeavesNothing)
{
    QTemporaryDir data;
    std::atomic<bool> diskFails{true};
    std::atomic<int> syncs{0};
    auto store = std::make_unique<FileStore>(data.path(), [&](const QByteArray &path, bool folder) {
        ++syncs;
        return diskFails && !folder ? EIO : SyncThreads::SyncPath(path, folder);
    });
    const auto upload = [&](const QString &guid, const QByteArray &bytes, FileStore::GuidOrigin origin) {
        const QString temp = QDir(store->TempDir()).filePath(u"upload-"_s + guid);
        QFile file(temp);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        StoredFile stored;
        stored.Empresa = 1;
        stored.Guid = guid;
        stored.Size = bytes.size();
        return store->Store(stored, temp, origin);
    };
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString given = QUuid::createUuid().toString(QUuid::WithoutBraces);
    for (const auto &[guid, origin] : {std::pair{fresh, FileStore::GuidOrigin::Generated},
                                       std::pair{given, FileStore::GuidOrigin::Given}}) {
        try {
            upload(guid, "lost", origin);
            ADD_FAILURE() << "an upload whose file was not synced was taken as stored";
        } catch (const EStoreError &error) {
            EXPECT_EQ(error.SystemError(), EIO);
            EXPECT_NE(std::string(error.what()).find("no se pudo asegurar el archivo"), std::string::npos)
                << error.what();
        }
        EXPECT_TRUE(store->FilesOf(1, guid).isEmpty());
        EXPECT_EQ(store->OwnerOf(guid, 1), FileStore::GuidOwner::Free); // its attachment went too
        EXPECT_FALSE(QFileInfo::exists(store->FilesDir() + u'/' + guid + u"/1"_s));
    }
    EXPECT_GT(syncs, 0);
    EXPECT_TRUE(QDir(store->TempDir()).isEmpty());

    diskFails = false;
    const StoredFile kept = upload(fresh, "kept", FileStore::GuidOrigin::Given);
    EXPECT_EQ(kept.Current, 1);
    store.reset();
    FileStore again(data.path());
    EXPECT_TRUE(again.RecheckUnsynced().isEmpty());
    EXPECT_EQ(again.FilesOf(1, fresh).size(), 1);
}

} // namespace
} // namespace kferrox
