// --backup while the store serves, --restore into a fresh folder, and every file read back
// from a server on the restored folder, byte for byte.

#include "docstore/MTOMDBStoreNativeObject.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace kferrox {
namespace {

// A file as it was sent, with the company, key and number by which it is read back later, also
// from a restored store.
struct Stored {
    int Empresa = 0;
    QString Guid;
    int Key = 0;
    int Current = 0;
    QByteArray Bytes;
};

// ExitCode stays -1 for a run that crashed or was killed, so it matches neither the 0 of a success
// nor the 1 of a refusal.
struct ToolRun {
    int ExitCode = -1;
    QString Err;
};

// Runs the store's program to its end and returns its exit code and error output. A run that takes
// more than 60 seconds is killed and recorded as a failure, and the caller still gets a result,
// with -1.
ToolRun Docstore(const QStringList &arguments)
{
    QProcess process;
    test::StopWithTest(process);
    process.start(test::BinPath(u"kferrox-docstore"_s), arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        // Waits again so that the killed process has ended before its exit status is read and the
        // QProcess is destroyed.
        process.waitForFinished();
        ADD_FAILURE() << "kferrox-docstore did not end: " << arguments.join(u' ').toStdString();
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

class StoreBackup : public ::testing::Test {
protected:
    // A store serving `data` on a free port, with its client pointed at it.
    void Serve(test::ServerProcess &server, const QString &data, TMTOMDBStoreNativeObject &client)
    {
        ASSERT_TRUE(server.StartOnFreePort(u"kferrox-docstore"_s, {u"--data"_s, data}))
            << server.Output().toStdString();
        client.SetURL(u"http://127.0.0.1:%1/MTOMServiceManager/SMTOMServiceManager.svc"_s.arg(server.Port()));
    }

    // Stores `size` bytes and finds out where they went. The answer to the upload carries just the
    // GUID, so the key and number come from the attachment's list. Without a GUID a new attachment
    // is made; with one the file is added to it.
    Stored Upload(TMTOMDBStoreNativeObject &client, int empresa, const QString &guid, qsizetype size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        // Seeded from the size and the company, so a run can be repeated: 70000 bytes for company
        // 1 always start from seed 70001.
        QRandomGenerator generator(quint32(size + empresa));
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char(generator.bounded(256));
        client.DATA()->SetEMPRESA(empresa);
        client.DATA()->SetTABLA(u"BI_EMPDO"_s);
        client.DATA()->SetPROGRAMA(u"FERROX"_s);
        client.DATA()->SetARCHIVO(u"anexo.pdf"_s);
        client.DATA()->SetTIPO(3);
        client.DATA()->SetGUID(guid);
        const auto outcome = client.LoadFileOnNativeStorage(bytes);
        EXPECT_EQ(outcome->CODIGO_SALIDA(), 0) << outcome->DESCRIPCION_SALIDA().toStdString();
        Stored stored{empresa, outcome->DESCRIPCION_SALIDA(), 0, 0, bytes};
        client.KEY()->SetEMPRESA(empresa);
        client.KEY()->SetGUID(stored.Guid);
        const QJsonArray files =
            QJsonDocument::fromJson(client.ViewListOfAttachments()->DESCRIPCION_SALIDA().toUtf8()).array();
        // The last entry is taken for the file just sent, which holds as long as nobody else
        // uploads to the same GUID meanwhile. An empty or unreadable list leaves key and number at
        // 0.
        const QJsonObject last = files.last().toObject();
        stored.Key = last[u"KEY"_s].toInt();
        stored.Current = last[u"CURRENT"_s].toInt();
        return stored;
    }

    QTemporaryDir Root;
};

TEST_F(StoreBackup, ARestoredStoreServesEveryFileByteForByte)
{
    // The umask of a shell started by hand, put back at the end.
    struct Umask {
        mode_t saved = ::umask(022);
        ~Umask() { ::umask(saved); }
    } umask;
    const QString data = Root.filePath(u"datos"_s);
    const QString backup = Root.filePath(u"copia"_s);
    const QString fresh = Root.filePath(u"nueva"_s);
    QList<Stored> stored;
    {
        test::ServerProcess server;
        TMTOMDBStoreNativeObject client;
        Serve(server, data, client);
        stored.append(Upload(client, 1, QString(), 0));
        stored.append(Upload(client, 1, stored.last().Guid, 70000));
        stored.append(Upload(client, 2, QString(), 2 * 1024 * 1024 + 3));
        ASSERT_FALSE(HasFailure());

        // While the store runs.
        const ToolRun run = Docstore({u"--data"_s, data, u"--backup"_s, backup});
        ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(u"3 archivos"_s)) << run.Err.toStdString();
        stored.append(Upload(client, 1, QString(), 10)); // after the backup: not in it
    }
    const ToolRun restore = Docstore({u"--data"_s, fresh, u"--restore"_s, backup});
    ASSERT_EQ(restore.ExitCode, 0) << restore.Err.toStdString();
    // The copies of the store's database are as private as the database, whatever the umask.
    for (const QString &folder : {backup, fresh}) {
        struct stat info {};
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(u"docstore.sqlite"_s));
        ASSERT_EQ(::stat(path.constData(), &info), 0) << path.toStdString();
        EXPECT_EQ(info.st_mode & 0777, mode_t(0600)) << path.toStdString();
    }

    test::ServerProcess server;
    TMTOMDBStoreNativeObject client;
    Serve(server, fresh, client);
    for (int i = 0; i < stored.size(); ++i) {
        const Stored &file = stored.at(i);
        client.INFO()->SetEMPRESA(file.Empresa);
        client.INFO()->SetKEY(file.Key);
        client.INFO()->SetCURRENT(file.Current);
        const QByteArray bytes = client.GetFileFromNativeStorage();
        if (i < 3) {
            EXPECT_TRUE(client.ErrorGetFile().isEmpty()) << i << client.ErrorGetFile().toStdString();
            EXPECT_TRUE(bytes == file.Bytes) << "file " << i << " differs after the restore";
        } else {
            EXPECT_FALSE(client.ErrorGetFile().isEmpty()) << "a file stored after the backup was restored";
        }
    }
    // The restored store goes on numbering where the original was.
    const Stored next = Upload(client, 1, stored.first().Guid, 5);
    EXPECT_EQ(next.Key, stored.first().Key);
    EXPECT_EQ(next.Current, 3);
}

TEST_F(StoreBackup, RefusesToMixStoresOrToCopyADamagedFile)
{
    const QString data = Root.filePath(u"datos"_s);
    Stored file;
    {
        test::ServerProcess server;
        TMTOMDBStoreNativeObject client;
        Serve(server, data, client);
        file = Upload(client, 1, QString(), 100);
    }
    const QString used = Root.filePath(u"usada"_s);
    ASSERT_TRUE(QDir().mkpath(used));
    // One foreign file is enough to make the folder not empty. The same folder then serves as a
    // backup target, a restore target and a source that is no backup.
    QFile(used + u"/otro.txt"_s).open(QIODevice::WriteOnly);
    const struct {
        QStringList Arguments;
        QString Reason;
    } cases[] = {
        {{u"--data"_s, data, u"--backup"_s, used}, u"no está vacía"_s},
        {{u"--data"_s, used, u"--restore"_s, data}, u"no está vacía"_s},
        {{u"--data"_s, Root.filePath(u"nada"_s), u"--backup"_s, Root.filePath(u"c1"_s)},
         u"no es la carpeta de un almacén"_s},
        {{u"--data"_s, Root.filePath(u"c2"_s), u"--restore"_s, used}, u"no es una copia completa"_s},
    };
    for (const auto &c : cases) {
        const ToolRun run = Docstore(c.Arguments);
        // Exactly 1, so that a crash, which Docstore reports as -1, is not taken for a refusal.
        EXPECT_EQ(run.ExitCode, 1) << c.Arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.Err.contains(c.Reason)) << run.Err.toStdString();
    }

    // The only file of its attachment, so its name is 1. ReadWrite does not truncate: the X
    // replaces the first byte and the size stays 100, so a check of the size alone would not
    // notice.
    QFile bytes(data + u"/files/%1/1"_s.arg(file.Guid));
    ASSERT_TRUE(bytes.open(QIODevice::ReadWrite));
    bytes.write("X");
    bytes.close();
    const QString backup = Root.filePath(u"copia"_s);
    const ToolRun damaged = Docstore({u"--data"_s, data, u"--backup"_s, backup});
    EXPECT_EQ(damaged.ExitCode, 1);
    EXPECT_TRUE(damaged.Err.contains(u"SHA-256"_s)) << damaged.Err.toStdString();
    EXPECT_FALSE(QFile::exists(backup + u"/docstore.sqlite"_s)) << "an unfinished backup looks whole";
}

} // namespace
} // namespace kferrox
