/*
 * Checks FileStore directly, with no server or client between. A test writes an upload into the
 * store's temporary folder, describes it in a StoredFile and hands both to Store.Store, which
 * returns the record with its final path and number. The results are then compared from three
 * sides: the records the store lists, the files under the GUID's folder and what is left in the
 * temporary folder. One test does this in sequence, the other from twelve threads at once.
 */
#include "servers/docstore/FileStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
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

} // namespace
} // namespace kferrox
