#include "servers/docstore/objectstore/StoreMigration.h"

#include "core/CommandLine.h"
#include "core/Console.h"
#include "servers/docstore/StoreDatabase.h"
#include "servers/docstore/StorePaths.h"
#include "servers/docstore/StoredFileRows.h"
#include "servers/docstore/objectstore/ServedObjectStore.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kferrox::objectstore {

namespace {

struct LocalFile {
    StoredFile File; // Path: the local file
    QString AttachmentCreated;
};

// The local store, read only; its lock held so that no local store runs on it meanwhile.
class LocalStore {
public:
    explicit LocalStore(const QString &dataDir) : FPaths(QDir(dataDir).absolutePath())
    {
        const QString database = FPaths.DataDir() + u"/docstore.sqlite"_s;
        if (!QFileInfo::exists(database))
            throw EStoreError("--migrate-to-s3: " + FPaths.DataDir().toStdString() +
                              " no es la carpeta de un almacén local (no tiene docstore.sqlite)");
        try {
            FLockFd = LockDataDir(FPaths.DataDir());
        } catch (const EStoreError &error) {
            throw EStoreError(std::string("--migrate-to-s3: ") + error.what() +
                              "; detenga el almacén local antes de migrarlo: migrar uno en marcha perdería "
                              "lo que reciba mientras tanto");
        }
        // A store stopped cleanly leaves no WAL: then the database is opened as immutable, which
        // writes nothing next to it (a read-only WAL reader would leave -wal and -shm files).
        // A WAL a crash left is read, with those files.
        const bool wal = QFileInfo::exists(database + u"-wal"_s);
        const QByteArray uri =
            "file:" + QUrl::toPercentEncoding(database, "/") + (wal ? "?mode=ro" : "?immutable=1");
        if (sqlite3_open_v2(uri.constData(), &FDb,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            const std::string message = FDb ? sqlite3_errmsg(FDb) : "sin memoria";
            Close();
            throw EStoreError("--migrate-to-s3: no se pudo abrir " + database.toStdString() + ": " + message);
        }
        sqlite3_busy_timeout(FDb, 5000);
    }
    ~LocalStore() { Close(); }
    LocalStore(const LocalStore &) = delete;
    LocalStore &operator=(const LocalStore &) = delete;

    // Rows a crash left unchecked are checked by the local store at its next start.
    void RefuseUnchecked()
    {
        Statement unchecked(FDb, "SELECT count(*) FROM unsynced_files");
        unchecked.Step();
        if (unchecked.Int(0) > 0)
            throw EStoreError("--migrate-to-s3: el almacén local terminó con una caída y tiene " +
                              std::to_string(unchecked.Int(0)) +
                              " archivos sin comprobar; arránquelo una vez (los comprueba al empezar), "
                              "deténgalo y vuelva a migrar");
    }

    // The highest KEY the local store ever gave (removed attachments included).
    qint64 HighestKey()
    {
        qint64 highest = 0;
        Statement used(FDb, "SELECT COALESCE(MAX(key), 0) FROM attachments");
        if (used.Step())
            highest = used.Int(0);
        Statement given(FDb, "SELECT COALESCE(MAX(seq), 0) FROM sqlite_sequence WHERE name = 'attachments'");
        if (given.Step())
            highest = qMax(highest, given.Int(0));
        return highest;
    }

    // The next `limit` files after (key, current), in that order.
    std::vector<LocalFile> FilesAfter(qint64 key, qint64 current, int limit)
    {
        const QByteArray sql =
            SelectStoredFiles(", a.created FROM files f JOIN attachments a ON a.key = f.key"
                              " WHERE f.key > ?1 OR (f.key = ?1 AND f.current > ?2)"
                              " ORDER BY f.key, f.current LIMIT ?3");
        Statement query(FDb, sql.constData());
        query.Bind(1, key).Bind(2, current).Bind(3, qint64(limit));
        std::vector<LocalFile> files;
        while (query.Step())
            files.push_back({ReadStoredFile(query, FPaths), query.Text(12)});
        return files;
    }

private:
    void Close()
    {
        sqlite3_close(FDb);
        FDb = nullptr;
        if (FLockFd >= 0)
            ::close(FLockFd);
        FLockFd = -1;
    }

    const StorePaths FPaths;
    int FLockFd = -1;
    sqlite3 *FDb = nullptr;
};

// A file that cannot be copied: the others go on.
class EFileRefused : public EStoreError {
public:
    using EStoreError::EStoreError;
};

QString NameOf(const StoredFile &file)
{
    return u"%1/%2"_s.arg(file.Guid).arg(file.Current);
}

class Migration {
public:
    Migration(s3::S3Client &objects, PgIndex &index) : FObjects(objects), FIndex(index) {}

    // Counted from every thread.
    std::atomic<qint64> Copied{0}, AlreadyThere{0}, Bytes{0}, Files{0};

    void Copy(const LocalFile &local)
    {
        const StoredFile &file = local.File;
        StoredFile copy = file;
        copy.Path = MigratedObjectKey(file.Guid, file.Current);
        StoredFile there;
        if (FIndex.Find(file.Empresa, file.Key, file.Current, there)) {
            if (there.Guid != file.Guid || there.Sha256 != file.Sha256 || there.Path != copy.Path)
                throw EStoreError("--migrate-to-s3: el archivo " + NameOf(file).toStdString() +
                                  " ya es otro en PostgreSQL: migre a una base sin anexos propios");
            ++AlreadyThere; // checked with the rest at the end
            return;
        }
        const QFileInfo info(file.Path);
        if (!info.isFile())
            throw EFileRefused("no está en la carpeta del almacén local");
        if (info.size() != file.Size)
            throw EFileRefused(
                u"tiene %1 bytes y su registro dice %2"_s.arg(info.size()).arg(file.Size).toStdString());
        // The intent first: if this run stops between the object and its row, the sweep or the
        // next run takes the object.
        FIndex.RemovePending(copy.Path);
        FIndex.AddPending(copy.Path, PendingWhy::Upload);
        try {
            FObjects.PutFile(copy.Path, file.Path, file.Size, file.Sha256);
        } catch (const s3::ES3Error &error) {
            if (error.Code == "XAmzContentSHA256Mismatch"_L1 || error.Code == "BadDigest"_L1)
                throw EFileRefused(
                    u"sus bytes no tienen la suma SHA-256 de su registro; no se copió"_s.toStdString());
            throw;
        }
        FIndex.ImportFile(copy, local.AttachmentCreated);
        ++Copied;
        Bytes += file.Size;
    }

    void Check(const LocalFile &local)
    {
        ++Files;
        const StoredFile &file = local.File;
        StoredFile there;
        if (!FIndex.Find(file.Empresa, file.Key, file.Current, there) || there.Guid != file.Guid)
            throw EFileRefused("no quedó registrado en PostgreSQL");
        if (there.Sha256 != file.Sha256 || there.Size != file.Size)
            throw EFileRefused("su registro en PostgreSQL no tiene el tamaño o la suma SHA-256 del local");
        const std::optional<s3::S3Object> object = FObjects.Head(there.Path);
        if (!object)
            throw EFileRefused("su objeto no está en el bucket");
        if (object->Size != file.Size)
            throw EFileRefused(
                u"su objeto tiene %1 bytes, no %2"_s.arg(object->Size).arg(file.Size).toStdString());
    }

private:
    s3::S3Client &FObjects;
    PgIndex &FIndex;
};

// Runs `step` on every local file with `threads` threads; a file's EFileRefused goes in
// `failed`, anything else stops every thread and is raised here.
void ForEachFile(LocalStore &local, int threads, const std::function<void(const LocalFile &)> &step,
                 QStringList &failed, const std::function<void(qint64)> &done)
{
    std::mutex lock;
    qint64 lastKey = 0, lastCurrent = 0, count = 0;
    std::exception_ptr fatal;
    std::vector<LocalFile> batch;
    size_t next = 0;
    // The next file to take, reading a new batch when one ran out; false at the end or once stopped.
    auto take = [&](LocalFile &file) {
        std::lock_guard guard(lock);
        if (fatal)
            return false;
        if (next == batch.size()) {
            try {
                batch = local.FilesAfter(lastKey, lastCurrent, 256);
            } catch (...) {
                fatal = std::current_exception();
                return false;
            }
            next = 0;
            if (batch.empty())
                return false;
            lastKey = batch.back().File.Key;
            lastCurrent = batch.back().File.Current;
        }
        file = batch[next++];
        return true;
    };
    auto work = [&] {
        LocalFile file;
        while (take(file)) {
            try {
                step(file);
            } catch (const EFileRefused &refused) {
                std::lock_guard guard(lock);
                failed.append(NameOf(file.File) + u": "_s + QString::fromUtf8(refused.what()));
            } catch (...) {
                std::lock_guard guard(lock);
                if (!fatal)
                    fatal = std::current_exception();
                return;
            }
            std::lock_guard guard(lock);
            if (done)
                done(++count);
        }
    };
    std::vector<std::thread> pool;
    for (int i = 0; i < qMax(1, threads); ++i)
        pool.emplace_back(work);
    for (std::thread &thread : pool)
        thread.join();
    if (fatal)
        std::rethrow_exception(fatal);
}

} // namespace

QString MigrationSummary::Text() const
{
    QString text = u"%1 archivos: %2 copiados ahora (%3 bytes), %4 ya estaban copiados"_s.arg(Files)
                       .arg(Copied)
                       .arg(Bytes)
                       .arg(AlreadyThere);
    if (!Failed.isEmpty())
        text += u"; %1 no se pudieron copiar o no quedaron intactos:\n  "_s.arg(Failed.size()) +
                Failed.join(u"\n  "_s);
    return text;
}

QString MigratedObjectKey(const QString &guid, qint64 current)
{
    // The GUID is canonical (the store wrote it), so the name is safe and the same in every run.
    return u"files/%1/%2"_s.arg(guid).arg(current);
}

MigrationSummary MigrateToObjectStore(const QString &dataDir, s3::S3Client &objects, PgIndex &index,
                                      int threads, const std::function<void(const QString &)> &progress)
{
    LocalStore local(dataDir);
    local.RefuseUnchecked();
    // New attachments of stores already on the index must not take a KEY the local store gave.
    const qint64 highest = local.HighestKey();
    index.ReserveKeysUpTo(highest);

    Migration migration(objects, index);
    auto every = [&](const char *what) {
        return [&progress, what](qint64 count) {
            if (progress && count % 500 == 0)
                progress(u"%1 archivos %2"_s.arg(count).arg(QLatin1StringView(what)));
        };
    };
    QStringList refused;
    ForEachFile(
        local, threads, [&](const LocalFile &file) { migration.Copy(file); }, refused, every("copiados"));
    // Every file is checked, also those of earlier runs and those just copied.
    QStringList broken;
    ForEachFile(
        local, threads, [&](const LocalFile &file) { migration.Check(file); }, broken, every("comprobados"));
    MigrationSummary summary;
    summary.Files = migration.Files;
    summary.Copied = migration.Copied;
    summary.AlreadyThere = migration.AlreadyThere;
    summary.Bytes = migration.Bytes;
    // A file not copied fails its check too: the reason it was not copied says more.
    summary.Failed = refused;
    for (const QString &line : std::as_const(broken))
        if (std::none_of(refused.cbegin(), refused.cend(),
                         [&](const QString &r) { return r.section(u':', 0, 0) == line.section(u':', 0, 0); }))
            summary.Failed.append(line);
    index.ReserveKeysUpTo(highest);
    return summary;
}

int RunStoreMigration(const ObjectStoreOptions &options, const QString &dataDir)
{
    PgIndex index(PgSettingsFrom(options.Db, options.DbPasswordFile));
    s3::S3Settings settings;
    settings.Endpoint = options.Endpoint;
    settings.Bucket = options.Bucket;
    s3::LoadCredentials(options.CredentialsFile, settings);
    s3::S3Client objects(settings);
    objects.EnsureBucket();
    const QString where = u"%1 al bucket %2 de %3 y a %4"_s.arg(
        QDir(dataDir).absolutePath(), options.Bucket, options.Endpoint, index.Settings().Describe());
    PrintLine(stderr, u"kferrox-docstore: migrando %1"_s.arg(where));
    const MigrationSummary summary =
        MigrateToObjectStore(dataDir, objects, index, 4,
                             [](const QString &line) { PrintLine(stderr, u"kferrox-docstore: "_s + line); });
    PrintLine(stderr, u"kferrox-docstore: migración de %1: %2"_s.arg(where, summary.Text()));
    if (!summary.Failed.isEmpty()) {
        PrintLine(stderr,
                  u"kferrox-docstore: la migración no terminó: corrija lo anterior y vuelva a lanzarla; "
                  u"lo ya copiado no se copia de nuevo"_s);
        return cli::ExitFailure;
    }
    return cli::ExitOk;
}

} // namespace kferrox::objectstore
