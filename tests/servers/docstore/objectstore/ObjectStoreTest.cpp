// The object store's promises across crashes and races: a row never names a missing object, an
// object without its row is swept once its grace period is over and not before, and an object
// changed behind the store's back is refused, not sent.

#include "servers/docstore/objectstore/PgPool.h"
#include "tests/servers/docstore/objectstore/ObjectStoreFixture.h"
#include "tests/support/FaultProxy.h"
#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <csignal>
#include <future>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace kferrox::test {
namespace {

using objectstore::PendingWhy;

QString NewGuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

class ObjectStoreCrash : public ObjectStoreFixture {};

// A child process stores a file and dies (_exit) right after the object was written, before its
// row: the object stays with its intent; the sweep keeps it during the grace period and removes it
// afterwards, at the next start of a store, touching nothing else.
TEST_F(ObjectStoreCrash, AnObjectWithoutItsRowIsSweptOnceItsGracePeriodIsOver)
{
    const StoredFile kept = Upload(*Store, "kept bytes", NewGuid());
    const QString crashedGuid = NewGuid();
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        try {
            const auto store = NewStore([&](const QString &key) {
                const QByteArray text = key.toUtf8();
                (void)!::write(pipeFds[1], text.constData(), size_t(text.size()));
                ::_exit(0); // as a crash would: nothing after this runs
            });
            Upload(*store, "never committed", crashedGuid);
        } catch (...) {
        }
        ::_exit(1);
    }
    ::close(pipeFds[1]);
    char buffer[256];
    const ssize_t count = ::read(pipeFds[0], buffer, sizeof buffer);
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_GT(count, 0);
    const QString orphan = QString::fromUtf8(buffer, int(count));

    EXPECT_TRUE(ObjectExists(orphan));
    EXPECT_TRUE(Store->FilesOf(1, crashedGuid).isEmpty());
    ASSERT_EQ(Index->Pending().size(), 1);
    EXPECT_EQ(Index->Pending().first().ObjectKey, orphan);

    // Within the grace period it stays: an upload that slow may still commit.
    EXPECT_TRUE(Store->Sweep(3600 * 1000).Removed.isEmpty());
    EXPECT_TRUE(ObjectExists(orphan));

    // A store started with a 1 s grace period, once that is over, sweeps at start.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    QTemporaryDir data;
    ServerProcess server;
    ASSERT_TRUE(server.StartOnFreePort(u"kferrox-docstore"_s, ServerArguments(data.path()) +
                                                                  QStringList{u"--sweep-after"_s, u"1s"_s}))
        << server.Output().toStdString();
    EXPECT_FALSE(ObjectExists(orphan));
    EXPECT_TRUE(Index->Pending().isEmpty());
    EXPECT_TRUE(server.Output().contains(orphan)) << server.Output().toStdString();
    EXPECT_TRUE(server.Output().contains(u"bucket %1"_s.arg(S3.Bucket))) << server.Output().toStdString();

    // While it runs, it sweeps again every --sweep-after: what another crash leaves goes too.
    const QString later = u"files/left-by-another-crash"_s;
    Index->AddPending(later, PendingWhy::Upload);
    const QString path = Temp.filePath(u"later"_s);
    QFile bytes(path);
    ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
    bytes.write("later");
    bytes.close();
    Objects->PutFile(later, path, 5, Sha256Hex("later"));
    for (QDeadlineTimer deadline(20000); ObjectExists(later) && !deadline.hasExpired();)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(ObjectExists(later));
    EXPECT_TRUE(Index->Pending().isEmpty());
    server.Stop();

    // Nothing else was touched.
    EXPECT_TRUE(ObjectExists(kept.Path));
    EXPECT_EQ(ReadBack(kept), QByteArray("kept bytes"));
    EXPECT_EQ(Store->FilesOf(1, kept.Guid).size(), 1);
}

// The sweep takes an upload's intent and removes its object while the upload is about to commit
// its row: the commit waits for the sweep's row lock, finds its intent gone and fails, leaving no
// row that names the missing object.
TEST_F(ObjectStoreCrash, ASweepRacingACommitNeverLeavesARowWithoutItsObject)
{
    std::future<QList<objectstore::PendingObject>> sweep;
    std::promise<void> objectTaken;
    bool raced = false;
    const auto racing = NewStore([&](const QString &) {
        if (std::exchange(raced, true))
            return; // the first upload only
        sweep = std::async(std::launch::async, [&] {
            return Index->Sweep(0, 100, [&](const objectstore::PendingObject &pending) {
                Objects->Delete(pending.ObjectKey);
                objectTaken.set_value();
                // The upload reaches its commit meanwhile and waits for this transaction.
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
            });
        });
        ASSERT_EQ(objectTaken.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    });
    const QString guid = NewGuid();
    try {
        Upload(*racing, "raced", guid);
        ADD_FAILURE() << "the upload was answered as stored although the sweep took its object";
    } catch (const objectstore::EIntentGone &) {
    }
    ASSERT_TRUE(sweep.valid());
    const QList<objectstore::PendingObject> swept = sweep.get();
    ASSERT_EQ(swept.size(), 1);
    EXPECT_EQ(swept.first().Why, PendingWhy::Upload);
    EXPECT_TRUE(racing->FilesOf(1, guid).isEmpty());
    EXPECT_FALSE(ObjectExists(swept.first().ObjectKey));
    EXPECT_TRUE(Index->Pending().isEmpty());

    // The next upload under the same GUID is stored as its first file.
    const StoredFile next = Upload(*racing, "again", guid);
    EXPECT_EQ(next.Current, 1);
    EXPECT_EQ(ReadBack(next), QByteArray("again"));
}

// The connection to PostgreSQL is cut while the row's COMMIT is on its way: the store cannot know
// whether the row is there, so the object and its intent both stay (a row may name the object;
// if none does, the sweep removes it) and the caller hears that the outcome is unknown.
TEST_F(ObjectStoreCrash, ACommitCutInFlightKeepsTheObjectForTheSweepToDecide)
{
    objectstore::PgConnection admin(Pg);
    // Held at COMMIT long enough for the cut to land there.
    admin.Exec("CREATE FUNCTION slow_commit() RETURNS trigger LANGUAGE plpgsql AS"
               " $$ BEGIN PERFORM pg_sleep(3); RETURN NULL; END $$");
    admin.Exec("CREATE CONSTRAINT TRIGGER slow_commit AFTER INSERT ON files DEFERRABLE INITIALLY DEFERRED"
               " FOR EACH ROW EXECUTE FUNCTION slow_commit()");
    std::future<bool> cut;
    const auto store = NewStore([&](const QString &) {
        cut = std::async(std::launch::async, [&] {
            objectstore::PgConnection killer(Pg);
            for (QDeadlineTimer deadline(20000); !deadline.hasExpired();) {
                if (killer
                        .Exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query = 'COMMIT'"
                              " AND state = 'active' AND datname = current_database()")
                        .Rows() > 0)
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return false;
        });
    });
    const QString guid = NewGuid();
    try {
        Upload(*store, "cut at commit", guid);
        ADD_FAILURE() << "an upload whose commit was cut was answered as stored";
    } catch (const objectstore::ECommitUnknown &) {
    } catch (const std::exception &error) {
        ADD_FAILURE() << "not reported as unknown: " << error.what();
    }
    ASSERT_TRUE(cut.valid());
    ASSERT_TRUE(cut.get());
    admin.Exec("DROP TRIGGER slow_commit ON files");

    // The server rolled it back: no row, and the object is still there with its intent.
    EXPECT_TRUE(Store->FilesOf(1, guid).isEmpty());
    const QList<objectstore::PendingObject> pending = Index->Pending();
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending.first().Why, PendingWhy::Upload);
    EXPECT_TRUE(ObjectExists(pending.first().ObjectKey));
    const objectstore::ObjectStore::SweepSummary swept = Store->Sweep(0);
    ASSERT_EQ(swept.Removed.size(), 1);
    EXPECT_FALSE(ObjectExists(pending.first().ObjectKey));
    EXPECT_TRUE(Index->Pending().isEmpty());
}

// A child process killed in the middle of a multipart upload (its third part held up on the way)
// leaves the upload incomplete, its parts in the bucket; the sweep aborts it with the intent, so
// neither parts nor object stay.
TEST_F(ObjectStoreCrash, AMultipartUploadCutByAKillLeavesNoPartsAfterTheSweep)
{
    const QString guid = NewGuid();
    // The child is forked before the proxy's threads start (one of them holding the allocator's
    // lock at the fork would leave the child waiting on it for ever) and learns its port by a pipe.
    int portPipe[2];
    ASSERT_EQ(::pipe(portPipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            ::close(portPipe[1]);
            quint16 port = 0;
            if (::read(portPipe[0], &port, sizeof port) != qint64(sizeof port))
                ::_exit(1);
            s3::S3Settings throughProxy = S3;
            throughProxy.Endpoint = u"http://127.0.0.1:%1"_s.arg(port);
            throughProxy.PartSize = 5ll << 20; // the gateway's smallest part
            objectstore::ObjectStore store(std::make_shared<objectstore::PgIndex>(Pg),
                                           std::make_shared<s3::S3Client>(throughProxy), Temp.path());
            Upload(store, QByteArray(4 * throughProxy.PartSize, 'p'), guid);
        } catch (...) {
        }
        ::_exit(1);
    }
    const struct Reap {
        pid_t Child;
        ~Reap()
        {
            ::kill(Child, SIGKILL);
            ::waitpid(Child, nullptr, 0);
        }
    } reap{child};
    ::close(portPipe[0]);
    FaultProxy proxy(QUrl(S3.Endpoint).port());
    const bool started = proxy.Start();
    proxy.AddRule({"partNumber=3&", FaultProxy::Fault::Delay, 1, 1, 0, 1, 60000});
    const quint16 port = started ? proxy.Port() : 0;
    const bool told = ::write(portPipe[1], &port, sizeof port) == qint64(sizeof port);
    ::close(portPipe[1]);
    ASSERT_TRUE(started && told);
    QString key;
    for (QDeadlineTimer deadline(60000); !deadline.hasExpired();
         std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
        const QList<objectstore::PendingObject> pending = Index->Pending();
        if (!pending.isEmpty() && proxy.Requests("partNumber=3&") > 0) {
            key = pending.first().ObjectKey;
            break;
        }
    }
    ASSERT_FALSE(key.isEmpty()) << "the child never reached its third part";
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    proxy.Stop();

    ASSERT_EQ(Objects->IncompleteUploads(key).size(), 1) << "the killed upload is not listed";
    EXPECT_FALSE(ObjectExists(key));
    EXPECT_EQ(Store->Sweep(3600 * 1000).Removed.size(), 0);
    EXPECT_EQ(Objects->IncompleteUploads(key).size(), 1);

    const objectstore::ObjectStore::SweepSummary swept = Store->Sweep(0);
    ASSERT_EQ(swept.Removed.size(), 1) << swept.Failed.join(u"; "_s).toStdString();
    EXPECT_EQ(swept.Removed.first().ObjectKey, key);
    EXPECT_TRUE(Objects->IncompleteUploads(key).isEmpty());
    EXPECT_FALSE(ObjectExists(key));
    EXPECT_TRUE(Index->Pending().isEmpty());
    EXPECT_TRUE(Store->FilesOf(1, guid).isEmpty());
}

// Removals take the rows first and their objects after; nothing stays pending.
TEST_F(ObjectStoreCrash, RemovalsTakeTheRowsAndThenTheObjects)
{
    const QString guid = NewGuid();
    const StoredFile first = Upload(*Store, "one", guid);
    const StoredFile second = Upload(*Store, "two", guid);
    const StoredFile third = Upload(*Store, "three", guid);
    EXPECT_EQ(QList<qint64>({first.Current, second.Current, third.Current}), QList<qint64>({1, 2, 3}));
    EXPECT_FALSE(Store->Drop(2, first.Key, 1)); // another company's
    EXPECT_TRUE(ObjectExists(first.Path));
    EXPECT_TRUE(Store->Drop(1, first.Key, 1));
    EXPECT_FALSE(ObjectExists(first.Path));
    EXPECT_EQ(Store->DropAll(2, first.Key), -1);
    EXPECT_EQ(Store->DropAll(1, first.Key), 2);
    EXPECT_FALSE(ObjectExists(second.Path));
    EXPECT_FALSE(ObjectExists(third.Path));
    EXPECT_EQ(Store->OwnerOf(guid, 1), DocumentStore::GuidOwner::Free);
    EXPECT_TRUE(Index->Pending().isEmpty());
}

class ObjectStoreReads : public ObjectStoreFixture {};

// An object whose bytes differ from its row (changed behind the store's back) is refused before
// any of them is given; the intact one reads byte for byte.
TEST_F(ObjectStoreReads, AnObjectChangedBehindTheStoresBackIsRefused)
{
    const QByteArray original(300000, 'o');
    const struct {
        const char *Name;
        QByteArray Replacement;
    } cases[] = {
        {"same size, other bytes", QByteArray(300000, 'x')},
        {"shorter", QByteArray(1000, 'o')},
        {"longer", original + "tail"},
    };
    for (const auto &sample : cases) {
        SCOPED_TRACE(sample.Name);
        const StoredFile file = Upload(*Store, original, NewGuid());
        ASSERT_TRUE(ReadBack(file) == original);
        const QString path = Temp.filePath(u"replacement"_s);
        QFile replacement(path);
        ASSERT_TRUE(replacement.open(QIODevice::WriteOnly));
        replacement.write(sample.Replacement);
        replacement.close();
        Objects->PutFile(file.Path, path, sample.Replacement.size(), Sha256Hex(sample.Replacement));
        try {
            Store->Read(file);
            ADD_FAILURE() << "the changed object was given";
        } catch (const EStoreError &) {
        }
    }
    // Nothing of the reads stays in the folder.
    EXPECT_EQ(QDir(Temp.path()).entryList({u"read-*"_s}, QDir::Files).size(), 0);
}

} // namespace
} // namespace kferrox::test
