// The object store's index on a real PostgreSQL: several indexes on one database (as several
// store processes) start together and number concurrent uploads from the database alone; an
// upload whose intent is gone or whose GUID is another company's records nothing; a restart of
// PostgreSQL under a running index costs nothing but the statements it cut.

#include "servers/docstore/objectstore/PgIndex.h"
#include "tests/servers/docstore/objectstore/DurableDatabase.h"
#include "tests/support/PgCluster.h"

#include <QSet>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace kferrox::test {
namespace {

using objectstore::PendingWhy;
using objectstore::PgIndex;

QString NewGuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString NewObjectKey()
{
    return u"files/"_s + QUuid::createUuid().toString(QUuid::Id128);
}

StoredFile NewFile(const QString &guid, qint32 empresa = 1)
{
    StoredFile file;
    file.Guid = guid;
    file.Empresa = empresa;
    file.Tabla = u"BI_EMPDO"_s;
    file.Programa = u"FERROX"_s;
    file.Llave = u"O'Brien; DROP TABLE files; --"_s; // a value, never SQL
    file.Archivo = u"scan.pdf"_s;
    file.Tipo = 7;
    file.Size = 3;
    file.Sha256 = QString(64, u'a');
    file.Path = NewObjectKey();
    return file;
}

class PgIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        if (!PgCluster::ServerAvailable(&why))
            GTEST_SKIP() << "PostgreSQL is not installed: " << why.toStdString();
        QString error;
        Cluster = PgCluster::Shared(&error);
        ASSERT_TRUE(Cluster) << error.toStdString();
        static std::atomic<int> databases{0};
        Settings.Database = u"pgindex_%1_%2"_s.arg(::getpid()).arg(++databases);
        ASSERT_TRUE(Cluster->CreateDatabase(Settings.Database, &error)) << error.toStdString();
        Settings.Port = Cluster->Port();
        Settings.User = Cluster->Superuser();
    }
    // An upload's index steps: the intent, then the row.
    static StoredFile Commit(PgIndex &index, StoredFile file)
    {
        index.AddPending(file.Path, PendingWhy::Upload);
        return index.CommitUpload(std::move(file));
    }

    PgCluster *Cluster = nullptr;
    objectstore::PgSettings Settings;
};

TEST_F(PgIndexTest, SeveralIndexesStartTogetherAndNumberConcurrentUploadsWithoutGapsOrTwins)
{
    constexpr int kIndexes = 4, kThreadsEach = 3, kEach = 15;
    std::vector<std::unique_ptr<PgIndex>> indexes(kIndexes);
    {
        std::vector<std::thread> starts;
        std::atomic<int> failed{0};
        for (int i = 0; i < kIndexes; ++i)
            starts.emplace_back([&, i] {
                try {
                    indexes[size_t(i)] = std::make_unique<PgIndex>(Settings);
                } catch (const std::exception &) {
                    ++failed;
                }
            });
        for (std::thread &start : starts)
            start.join();
        ASSERT_EQ(failed, 0); // the schema step of each waited for the others
    }
    const QString shared = NewGuid();
    std::mutex lock;
    QList<StoredFile> committed;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kIndexes * kThreadsEach; ++t)
        threads.emplace_back([&, t] {
            PgIndex &index = *indexes[size_t(t % kIndexes)];
            for (int i = 0; i < kEach; ++i)
                try {
                    const StoredFile one = Commit(index, NewFile(shared));
                    const StoredFile own = Commit(index, NewFile(NewGuid()));
                    std::lock_guard locker(lock);
                    committed << one << own;
                } catch (const std::exception &) {
                    ++failures;
                }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);

    const QList<StoredFile> files = indexes[0]->FilesOf(1, shared);
    ASSERT_EQ(files.size(), kIndexes * kThreadsEach * kEach);
    QSet<qint64> keys;
    for (int i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files.at(i).Current, i + 1);
        EXPECT_EQ(files.at(i).Key, files.first().Key);
        EXPECT_EQ(files.at(i).Llave, u"O'Brien; DROP TABLE files; --"_s);
    }
    for (const StoredFile &file : committed)
        if (file.Guid != shared) {
            EXPECT_EQ(file.Current, 1);
            keys.insert(file.Key);
        }
    keys.insert(files.first().Key);
    EXPECT_EQ(keys.size(), kIndexes * kThreadsEach * kEach + 1);
    EXPECT_TRUE(indexes[0]->Pending().isEmpty());
}

TEST_F(PgIndexTest, AnUploadThatCannotBeRecordedRecordsNothing)
{
    PgIndex index(Settings);
    const QString guid = NewGuid();
    const StoredFile first = Commit(index, NewFile(guid));

    // Another company's GUID: refused, its intent kept for the caller to clean up.
    const StoredFile foreign = NewFile(guid, 2);
    index.AddPending(foreign.Path, PendingWhy::Upload);
    try {
        index.CommitUpload(foreign);
        ADD_FAILURE() << "another company's GUID was taken";
    } catch (const objectstore::EIntentGone &) {
        ADD_FAILURE() << "refused for the wrong reason";
    } catch (const EStoreError &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(u"otra empresa"_s)) << error.what();
    }
    EXPECT_EQ(index.OwnerOf(guid, 2), DocumentStore::GuidOwner::OtherCompany);
    ASSERT_EQ(index.Pending().size(), 1);
    index.RemovePending(foreign.Path);

    // No intent (the sweep took it): nothing is recorded.
    try {
        index.CommitUpload(NewFile(guid));
        ADD_FAILURE() << "an upload without its intent was recorded";
    } catch (const objectstore::EIntentGone &) {
    }
    const QList<StoredFile> files = index.FilesOf(1, guid);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.first().Path, first.Path);
    EXPECT_TRUE(index.FilesOf(2, guid).isEmpty());
    StoredFile found;
    EXPECT_FALSE(index.Find(2, first.Key, 1, found));
    ASSERT_TRUE(index.Find(1, first.Key, 0, found));
    EXPECT_EQ(found.Current, 1);
    EXPECT_EQ(found.Stored.toMSecsSinceEpoch(), first.Stored.toMSecsSinceEpoch());
}

TEST_F(PgIndexTest, TheSweepTakesRemovalsAtOnceAndUploadsAfterTheirGracePeriod)
{
    PgIndex index(Settings);
    const StoredFile file = Commit(index, NewFile(NewGuid()));
    const std::optional<QString> removed = index.DropFile(1, file.Key, file.Current);
    ASSERT_TRUE(removed);
    EXPECT_EQ(*removed, file.Path);
    const QString upload = NewObjectKey();
    index.AddPending(upload, PendingWhy::Upload);

    QStringList seen;
    const auto sweep = [&](qint64 graceMs) {
        return index.Sweep(graceMs, 100, [&](const objectstore::PendingObject &pending) {
            seen.append(pending.ObjectKey);
            if (pending.ObjectKey.endsWith(u"fails"_s))
                throw EStoreError("the gateway refused");
        });
    };
    const QList<objectstore::PendingObject> first = sweep(3600 * 1000);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first.first().ObjectKey, file.Path);
    EXPECT_EQ(first.first().Why, PendingWhy::Removal);
    ASSERT_EQ(index.Pending().size(), 1);
    EXPECT_EQ(index.Pending().first().ObjectKey, upload);

    // An object that cannot be removed keeps its row for the next round.
    index.AddPending(u"files/fails"_s, PendingWhy::Removal);
    const QList<objectstore::PendingObject> second = sweep(0);
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(second.first().ObjectKey, upload);
    ASSERT_EQ(index.Pending().size(), 1);
    EXPECT_EQ(index.Pending().first().ObjectKey, u"files/fails"_s);
    EXPECT_TRUE(seen.contains(u"files/fails"_s));
}

// A removal the gateway answered with an error may still have taken the object (the answer was
// lost, a timeout): the upload whose intent that was must not record a row naming it afterwards.
TEST_F(PgIndexTest, AnUploadWhoseObjectTheSweepFailedToRemoveIsNotRecorded)
{
    PgIndex index(Settings);
    const StoredFile late = NewFile(NewGuid());
    index.AddPending(late.Path, PendingWhy::Upload);
    const QList<objectstore::PendingObject> swept =
        index.Sweep(0, 100, [](const objectstore::PendingObject &) { throw EStoreError("HTTP 500"); });
    EXPECT_TRUE(swept.isEmpty());
    ASSERT_EQ(index.Pending().size(), 1); // still to be removed
    try {
        index.CommitUpload(late);
        ADD_FAILURE() << "a row names an object the sweep may have removed";
    } catch (const objectstore::EIntentGone &) {
    }
    EXPECT_TRUE(index.FilesOf(1, late.Guid).isEmpty());
    ASSERT_EQ(index.Pending().size(), 1);
    EXPECT_EQ(index.Pending().first().Why, PendingWhy::Removal);
}

TEST_F(PgIndexTest, ARestartOfPostgreSqlUnderARunningIndexCostsNothing)
{
    PgCluster own;
    QString error;
    ASSERT_TRUE(StartWithDurableDatabase(own, u"restarted"_s, &error)) << error.toStdString();
    objectstore::PgSettings settings = Settings;
    settings.Port = own.Port();
    settings.Database = u"restarted"_s;
    PgIndex index(settings);
    const QString guid = NewGuid();
    Commit(index, NewFile(guid));
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(own.RestartImmediately(&error)) << error.toStdString();
        EXPECT_EQ(index.OwnerOf(guid, 1), DocumentStore::GuidOwner::ThisCompany) << round;
        EXPECT_EQ(Commit(index, NewFile(guid)).Current, round + 2) << round;
    }
    own.Stop();
    try {
        index.OwnerOf(guid, 1);
        ADD_FAILURE() << "an index without its database answered";
    } catch (const EStoreError &failure) {
        EXPECT_TRUE(QString::fromUtf8(failure.what()).contains(u"PostgreSQL"_s)) << failure.what();
    }
}

} // namespace
} // namespace kferrox::test
