// The real store on a small file system of its own, filled to the last block: a tmpfs mounted
// in a private mount namespace (unshare), so that nothing of it outlives the store's process.

#include "docstore/MTOMDBStoreNativeObject.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <sys/statvfs.h>

using namespace Qt::StringLiterals;

namespace kferrox {
namespace {

QByteArray RandomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

class StoreFullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString unshare = QStandardPaths::findExecutable(u"unshare"_s);
        if (unshare.isEmpty())
            GTEST_SKIP() << "unshare is not installed: no small file system of the test's own";
        ASSERT_TRUE(QDir().mkpath(Disk()));
        // -r maps the caller to root in a user namespace, so that the mount is allowed; the
        // namespace and its tmpfs end with the store's process. The store gets the arguments after
        // the binary ("--port 0").
        const QString script =
            u"mount -t tmpfs -o size=24m kferrox-test \"$1\" && disk=\"$1\" store=\"$2\" && "
            u"shift 2 && exec \"$store\" --data \"$disk\" \"$@\""_s;
        if (!Server.StartOnFreePort(unshare, {u"-rm"_s, u"sh"_s, u"-c"_s, script, u"sh"_s, Disk(),
                                              test::BinPath(u"kferrox-docstore"_s)}))
            GTEST_SKIP() << "this machine does not let a test mount a tmpfs of its own: "
                         << Server.Output().toStdString();
        Port = Server.Port();
        Client.SetURL(u"http://127.0.0.1:%1/MTOMServiceManager/SMTOMServiceManager.svc"_s.arg(Port));
    }
    QString Disk() const { return Root.filePath(u"disk"_s); }
    // The store's folder as its own mount namespace sees it.
    QString Inside(const QString &relative) const
    {
        return u"/proc/%1/root%2/%3"_s.arg(Server.ProcessId()).arg(Disk(), relative);
    }
    std::unique_ptr<T_SALIDA> Upload(const QByteArray &bytes)
    {
        Client.DATA()->SetEMPRESA(1);
        Client.DATA()->SetTABLA(u"BI_EMPDO"_s);
        Client.DATA()->SetPROGRAMA(u"FERROX"_s);
        Client.DATA()->SetLLAVE(QString());
        Client.DATA()->SetARCHIVO(u"lleno.pdf"_s);
        Client.DATA()->SetTIPO(2);
        Client.DATA()->SetGUID(QString());
        return Client.LoadFileOnNativeStorage(bytes);
    }
    int KeyOf(const QString &guid)
    {
        Client.KEY()->SetEMPRESA(1);
        Client.KEY()->SetGUID(guid);
        const auto outcome = Client.ViewListOfAttachments();
        return QJsonDocument::fromJson(outcome->DESCRIPCION_SALIDA().toUtf8())
            .array()
            .first()
            .toObject()[u"KEY"_s]
            .toInt();
    }
    // Uploads `size` bytes at a time until the store refuses one; the GUIDs it took.
    QStringList Fill(qsizetype size, QString &refusal, int &code)
    {
        QStringList stored;
        for (int i = 0; i < 4000; ++i) {
            const auto outcome = Upload(RandomBytes(size));
            if (outcome->CODIGO_SALIDA() != 0) {
                code = outcome->CODIGO_SALIDA();
                refusal = outcome->DESCRIPCION_SALIDA();
                return stored;
            }
            stored.append(outcome->DESCRIPCION_SALIDA());
        }
        ADD_FAILURE() << "the disk never filled up";
        return stored;
    }

    QTemporaryDir Root;
    quint16 Port = 0;
    test::ServerProcess Server;
    TMTOMDBStoreNativeObject Client;
};

TEST_F(StoreFullDisk, AnswersOutcomesNamingTheCauseAndStillDropsFiles)
{
    // Large files fill it while they arrive: the temporary file cannot be written.
    QString refusal;
    int code = 0;
    const QStringList large = Fill(1 << 20, refusal, code);
    ASSERT_GE(large.size(), 3);
    EXPECT_EQ(code, 5) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(u"archivo temporal"_s)) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(u"(ENOSPC)"_s)) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(u"libere espacio"_s)) << refusal.toStdString();
    EXPECT_EQ(QDir(Inside(u"tmp"_s)).entryList(QDir::Files), QStringList());

    // Small ones take the last blocks, until the database itself has no room.
    const QStringList small = Fill(4096, refusal, code);
    EXPECT_EQ(code, 5) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(u"(ENOSPC)"_s)) << refusal.toStdString();
    EXPECT_FALSE(refusal.contains(u"transaction"_s))
        << "a follow-on error hid the cause: " << refusal.toStdString();
    EXPECT_EQ(QDir(Inside(u"tmp"_s)).entryList(QDir::Files), QStringList());
    const QString log = Server.ReadOutputUntil(u"ENOSPC"_s);
    EXPECT_TRUE(log.contains(u"-> 5"_s) && log.contains(u"(ENOSPC)"_s)) << log.toStdString();

    // Space is freed through the store itself, on the full disk.
    Client.INFO()->SetEMPRESA(1);
    Client.INFO()->SetKEY(KeyOf(large.at(0)));
    Client.INFO()->SetCURRENT(1);
    const auto dropped = Client.DropFileOnNativeStorage();
    EXPECT_EQ(dropped->CODIGO_SALIDA(), 0) << dropped->DESCRIPCION_SALIDA().toStdString();
    EXPECT_FALSE(QFile::exists(Inside(u"files/"_s + large.at(0) + u"/1"_s)));
    Client.INFO()->SetKEY(KeyOf(large.at(1)));
    const auto all = Client.DropAllFilesOnNativeStorage();
    EXPECT_EQ(all->CODIGO_SALIDA(), 0) << all->DESCRIPCION_SALIDA().toStdString();
    EXPECT_FALSE(QDir(Inside(u"files/"_s + large.at(1))).exists());

    // And the store takes files again.
    const auto again = Upload(RandomBytes(256 * 1024));
    EXPECT_EQ(again->CODIGO_SALIDA(), 0) << again->DESCRIPCION_SALIDA().toStdString();
    Client.KEY()->SetGUID(large.at(2));
    EXPECT_EQ(Client.ViewListOfAttachments()->CODIGO_SALIDA(), 0);
    EXPECT_FALSE(small.isEmpty());
}

TEST_F(StoreFullDisk, AnUploadWhoseLastBlockDoesNotFitNamesTheFullDisk)
{
    // The disk keeps room for the first blocks the upload writes as it arrives (256 KiB at a
    // time), not for the last one, which is written when the request ends.
    struct statvfs disk {};
    ASSERT_EQ(::statvfs(QFile::encodeName(Inside(QString())).constData(), &disk), 0);
    const qint64 room = 320 * 1024;
    QFile filler(Inside(u"filler"_s));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(1 << 20, '\0');
    for (qint64 left = qint64(disk.f_bavail) * qint64(disk.f_frsize) - room; left > 0; left -= block.size())
        ASSERT_EQ(filler.write(block.constData(), qMin<qint64>(left, block.size())),
                  qMin<qint64>(left, block.size()));
    filler.close();

    const auto outcome = Upload(RandomBytes(256 * 1024 + 200 * 1024));
    EXPECT_EQ(outcome->CODIGO_SALIDA(), 5) << outcome->DESCRIPCION_SALIDA().toStdString();
    EXPECT_TRUE(outcome->DESCRIPCION_SALIDA().contains(u"(ENOSPC)"_s))
        << outcome->DESCRIPCION_SALIDA().toStdString();
    EXPECT_FALSE(outcome->DESCRIPCION_SALIDA().contains(u"EBADF"_s))
        << outcome->DESCRIPCION_SALIDA().toStdString();
    EXPECT_EQ(QDir(Inside(u"tmp"_s)).entryList(QDir::Files), QStringList());

    ASSERT_TRUE(QFile::remove(Inside(u"filler"_s)));
    EXPECT_EQ(Upload(RandomBytes(256 * 1024 + 200 * 1024))->CODIGO_SALIDA(), 0);
}

} // namespace
} // namespace kferrox
