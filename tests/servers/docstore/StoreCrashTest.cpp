// The real store, killed with SIGKILL while uploads arrive, then started again: what the
// crash left is removed before it serves, what it answered as stored is still there, and
// every file on disk has its row and every row its file.

#include "docstore/MTOMDBStoreNativeObject.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace kferrox {
namespace {

// "guid/current" of every committed row; read with the store stopped.
QSet<QString> CommittedFiles(const QString &dataDir)
{
    // The GUID is in attachments and the number in files, so the two are joined by key; a row of
    // files without its attachment would not be listed.
    QSet<QString> rows;
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(dataDir + u"/docstore.sqlite"_s);
    // Read-write because a killed store can leave a journal that SQLite has to recover before
    // reading, which needs write access. Without the CREATE flag a missing database is an error
    // instead of a new empty one.
    EXPECT_EQ(sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt *query = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT a.guid, f.current FROM files f JOIN attachments a ON a.key = f.key",
                                 -1, &query, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    // `query` is still null if the statement could not be prepared, since EXPECT_EQ lets the
    // function go on. The text is copied at once because SQLite's pointer lasts only until the
    // next step.
    while (query && sqlite3_step(query) == SQLITE_ROW)
        rows.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(query, 0))) + u'/' +
                    QString::number(sqlite3_column_int64(query, 1)));
    // Finalized before the close: sqlite3_close refuses to close a connection that still has
    // statements.
    sqlite3_finalize(query);
    sqlite3_close(db);
    return rows;
}

// Stored uses the same "guid/current" keys as CommittedFiles, so disk and database can be compared
// directly.
struct DiskFiles {
    QHash<QString, qint64> Stored; // "guid/current" -> size
    int Temps = 0;
    qint64 TempBytes = 0;
};

// Reads files/<guid>/<number> and tmp as they are, without asking the store. A folder that does
// not exist counts as empty.
DiskFiles OnDisk(const QString &dataDir)
{
    DiskFiles disk;
    for (const QFileInfo &folder :
         QDir(dataDir + u"/files"_s).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QFileInfo &file : QDir(folder.absoluteFilePath()).entryInfoList(QDir::Files))
            disk.Stored.insert(folder.fileName() + u'/' + file.fileName(), file.size());
    for (const QFileInfo &temp : QDir(dataDir + u"/tmp"_s).entryInfoList(QDir::Files)) {
        ++disk.Temps;
        disk.TempBytes += temp.size();
    }
    return disk;
}

// Keeps `count` clients uploading, each in its own thread, from construction until Join. The
// threads share the stop flag and the list of answers, which the mutex guards.
class Uploaders {
public:
    Uploaders(const QString &url, int count)
    {
        // All the clients are made before the first thread starts: a thread looks up its client in
        // FClients, which must not grow meanwhile.
        for (int i = 0; i < count; ++i) {
            auto client = std::make_unique<TMTOMDBStoreNativeObject>();
            client->SetURL(url);
            FClients.push_back(std::move(client));
        }
        for (std::size_t i = 0; i < FClients.size(); ++i)
            FThreads.emplace_back([this, i] { Run(*FClients[i], quint32(i)); });
    }
    // The threads use the members, so they have to end before those are destroyed. After an
    // explicit Join none is joinable and this does nothing.
    ~Uploaders() { Join(); }
    void Join()
    {
        // The flag is read between uploads, so the join waits until each thread's current upload
        // has been answered or has failed.
        FStop = true;
        for (std::thread &thread : FThreads)
            if (thread.joinable())
                thread.join();
    }
    QStringList Answered()
    {
        std::lock_guard lock(FMutex);
        return FAnswered;
    }

private:
    void Run(TMTOMDBStoreNativeObject &client, quint32 seed)
    {
        QRandomGenerator random(seed);
        while (!FStop) {
            // Large enough that a kill finds uploads half written.
            QByteArray bytes(random.bounded(256 * 1024, 3 * 1024 * 1024), char('a' + random.bounded(26)));
            client.DATA()->SetEMPRESA(1);
            client.DATA()->SetTABLA(u"BI_EMPDO"_s);
            client.DATA()->SetPROGRAMA(u"FERROX"_s);
            client.DATA()->SetLLAVE(QString());
            client.DATA()->SetARCHIVO(u"anexo.pdf"_s);
            client.DATA()->SetTIPO(3);
            client.DATA()->SetGUID(QString());
            const auto outcome = client.LoadFileOnNativeStorage(bytes);
            if (outcome->CODIGO_SALIDA() == 0) {
                std::lock_guard lock(FMutex);
                // Every upload goes without a GUID and makes a new attachment, so its file is
                // number 1; the result has the form of the keys in CommittedFiles. An upload cut
                // off before its answer is not listed, even if the store had committed it.
                FAnswered.append(outcome->DESCRIPCION_SALIDA() + u"/1"_s);
            } else if (outcome->CODIGO_SALIDA() == -1) {
                QThread::msleep(20); // the store is gone
            }
        }
    }

    std::vector<std::unique_ptr<TMTOMDBStoreNativeObject>> FClients;
    std::vector<std::thread> FThreads;
    std::atomic<bool> FStop{false};
    std::mutex FMutex;
    QStringList FAnswered;
};

TEST(StoreCrash, AKilledStoreLeavesNothingBehindAfterARestart)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(seed);
    QRandomGenerator random(seed);
    constexpr int kCrashes = 5;
    QStringList answered;
    int tempsSeen = 0;
    DiskFiles left;
    QSet<QString> leftRows;

    for (int round = 0; round <= kCrashes; ++round) {
        SCOPED_TRACE(round);
        test::ServerProcess server;
        ASSERT_TRUE(server.StartOnFreePort(u"kferrox-docstore"_s, {u"--data"_s, data.path()}))
            << server.Output().toStdString();
        const quint16 port = server.Port();
        const QString output = server.ReadOutputUntil(u"escuchando"_s);

        // The start-up line counts exactly what the crash left.
        qint64 orphans = 0, orphanBytes = 0;
        for (auto it = left.Stored.cbegin(); it != left.Stored.cend(); ++it)
            if (!leftRows.contains(it.key())) {
                ++orphans;
                orphanBytes += it.value();
            }
        const QString expected =
            u"limpieza al arrancar: %1 archivos temporales (%2 bytes) y %3 archivos sin "
            u"registro confirmado (%4 bytes) eliminados, %5 bytes liberados"_s.arg(left.Temps)
                .arg(left.TempBytes)
                .arg(orphans)
                .arg(orphanBytes)
                .arg(left.TempBytes + orphanBytes);
        if (left.Temps + orphans > 0)
            EXPECT_TRUE(output.contains(expected)) << expected.toStdString() << "\n" << output.toStdString();
        else
            EXPECT_FALSE(output.contains(u"limpieza"_s))
                << output.toStdString(); // a clean start says nothing
        if (round == kCrashes) {
            server.Stop();
            break;
        }

        {
            const QString url = u"http://127.0.0.1:%1/MTOMServiceManager/SMTOMServiceManager.svc"_s.arg(port);
            Uploaders uploaders(url, 6);
            QThread::msleep(random.bounded(300, 1500));
            server.Kill();
            uploaders.Join();
            answered += uploaders.Answered();
        }
        left = OnDisk(data.path());
        leftRows = CommittedFiles(data.path());
        tempsSeen += left.Temps;
        // Even right after the crash no row names a file that is not there.
        for (const QString &row : leftRows)
            EXPECT_TRUE(left.Stored.contains(row)) << "row without its file: " << row.toStdString();
    }

    const DiskFiles disk = OnDisk(data.path());
    const QSet<QString> rows = CommittedFiles(data.path());
    EXPECT_EQ(disk.Temps, 0);
    EXPECT_EQ(QDir(data.filePath(u"tmp"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList());
    for (auto it = disk.Stored.cbegin(); it != disk.Stored.cend(); ++it)
        EXPECT_TRUE(rows.contains(it.key())) << "file without its row: " << it.key().toStdString();
    for (const QString &row : rows)
        EXPECT_TRUE(disk.Stored.contains(row)) << "row without its file: " << row.toStdString();
    // What the store answered as stored survived every crash.
    for (const QString &file : answered)
        EXPECT_TRUE(rows.contains(file)) << "answered but lost: " << file.toStdString();
    EXPECT_FALSE(answered.isEmpty());
    // Six uploads of up to 3 MiB at a time: the kills found some of them half written.
    EXPECT_GT(tempsSeen, 0);
    // No empty GUID folder of an attachment that was never committed.
    for (const QFileInfo &folder :
         QDir(data.filePath(u"files"_s)).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        EXPECT_FALSE(QDir(folder.absoluteFilePath()).isEmpty()) << folder.fileName().toStdString();
}

} // namespace
} // namespace kferrox
