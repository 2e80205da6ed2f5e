#include "servers/docstore/StoreRecovery.h"
#include "servers/docstore/FileStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace kferrox {
namespace {

void Write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QString NewGuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// What a crash can leave, planted by hand: each kind is removed or kept as it should be.
TEST(StoreRecovery, RemovesWhatNoCommittedRowNamesAndKeepsTheRest)
{
    QTemporaryDir data;
    auto store = std::make_unique<FileStore>(data.path());
    const QString kept = NewGuid();
    StoredFile file;
    file.Empresa = 1;
    file.Guid = kept;
    file.Size = 4;
    Write(store->TempDir() + u"/upload-a"_s, "keep");
    const StoredFile first = store->Store(file, store->TempDir() + u"/upload-a"_s);
    Write(store->TempDir() + u"/upload-b"_s, "gone");
    const StoredFile second = store->Store(file, store->TempDir() + u"/upload-b"_s);
    ASSERT_TRUE(store->Drop(1, second.Key, second.Current));
    const QString files = store->FilesDir();

    Write(store->TempDir() + u"/upload-Xy12ab"_s, QByteArray(1000, 'x')); // cut while arriving
    Write(store->TempDir() + u"/upload-Zz99zz"_s, QByteArray(24, 'x'));
    Write(files + u'/' + kept + u"/3"_s, QByteArray(100, 'o')); // renamed, never committed
    const QString uncommitted = NewGuid();
    Write(files + u'/' + uncommitted + u"/1"_s, QByteArray(50, 'o')); // a new attachment's first file
    QDir().mkpath(files + u'/' + NewGuid());                          // its folder, nothing in it yet
    Write(files + u'/' + kept + u"/notas.txt"_s, "not the store's");  // never written by the store
    Write(files + u"/LEEME"_s, "not the store's");
    const QString lostGuid = NewGuid();
    Write(store->TempDir() + u"/upload-c"_s, "lost");
    StoredFile lost = file;
    lost.Guid = lostGuid;
    store->Store(lost, store->TempDir() + u"/upload-c"_s);
    QFile::remove(files + u'/' + lostGuid + u"/1"_s); // its bytes went missing behind the store's back
    StoredFile later = file;
    later.Guid = NewGuid();
    Write(store->TempDir() + u"/upload-d"_s, "next");
    store->Store(later, store->TempDir() + u"/upload-d"_s); // a later batch: the last one's syncs ended well

    const RecoverySummary summary = RecoverStore(*store);
    EXPECT_EQ(summary.TempFiles, 2);
    EXPECT_EQ(summary.TempBytes, 1024);
    EXPECT_EQ(summary.Orphans, 2);
    EXPECT_EQ(summary.OrphanBytes, 150);
    EXPECT_EQ(summary.FreedBytes(), 1174);
    EXPECT_EQ(summary.EmptyFolders, 2);
    EXPECT_EQ(summary.MissingFiles, QStringList{lostGuid + u"/1"_s});
    EXPECT_EQ(QSet<QString>(summary.Unknown.cbegin(), summary.Unknown.cend()),
              (QSet<QString>{u"LEEME"_s, kept + u"/notas.txt"_s}));
    EXPECT_EQ(summary.Text(),
              u"limpieza al arrancar: 2 archivos temporales (1024 bytes) y 2 archivos sin registro "
              u"confirmado (150 bytes) eliminados, 1174 bytes liberados"_s);

    EXPECT_TRUE(QDir(store->TempDir()).isEmpty());
    EXPECT_TRUE(QFile::exists(first.Path));
    EXPECT_FALSE(QFile::exists(files + u'/' + kept + u"/3"_s));
    EXPECT_FALSE(QDir(files + u'/' + uncommitted).exists());
    EXPECT_TRUE(QFile::exists(files + u'/' + kept + u"/notas.txt"_s));
    EXPECT_TRUE(QDir(files + u'/' + lostGuid).exists()); // its attachment is committed
    EXPECT_EQ(store->FilesOf(1, kept).size(), 1);
    EXPECT_EQ(store->FilesOf(1, lostGuid).size(), 1); // reported, not deleted

    // A clean store has nothing to do.
    const RecoverySummary again = RecoverStore(*store);
    EXPECT_EQ(again.TempFiles + again.Orphans + again.EmptyFolders, 0);
}

// A power cut while a batch's syncs were still running leaves committed rows still marked
// unsynced, some of whose bytes never reached the disk: the next start removes exactly those,
// with their attachment, and keeps the marked rows whose bytes are whole.
TEST(StoreRecovery, RowsAPowerCutLeftWithoutTheirBytesAreRemoved)
{
    QTemporaryDir data;
    const QString whole = NewGuid(), torn = NewGuid(), gone = NewGuid();
    {
        FileStore store(data.path());
        for (const QString &guid : {whole, torn, gone}) {
            const QString temp = store.TempDir() + u"/upload-"_s + guid;
            const QByteArray bytes = "bytes of " + guid.toLatin1();
            Write(temp, bytes);
            StoredFile file;
            file.Empresa = 1;
            file.Guid = guid;
            file.Size = bytes.size();
            file.Sha256 =
                QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
            store.Store(file, temp, FileStore::GuidOrigin::Generated);
        }
    }
    // The marks as the cut left them, and what the disk kept of the bytes.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(data.path() + u"/docstore.sqlite"_s).constData(), &db),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "INSERT INTO unsynced_files SELECT key, current FROM files", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    const QString files = data.path() + u"/files/"_s;
    Write(files + torn + u"/1"_s, QByteArray("bytes of ").leftJustified(45, '\0'));
    QFile::remove(files + gone + u"/1"_s);

    FileStore store(data.path());
    const RecoverySummary summary = RecoverStore(store);
    EXPECT_EQ(QSet<QString>(summary.Unsynced.cbegin(), summary.Unsynced.cend()),
              (QSet<QString>{torn + u"/1"_s, gone + u"/1"_s}));
    EXPECT_TRUE(summary.MissingFiles.isEmpty());
    EXPECT_EQ(store.FilesOf(1, whole).size(), 1);
    for (const QString &guid : {torn, gone}) {
        EXPECT_TRUE(store.FilesOf(1, guid).isEmpty());
        EXPECT_EQ(store.OwnerOf(guid, 1), FileStore::GuidOwner::Free);
        EXPECT_FALSE(QDir(files + guid).exists());
    }
    EXPECT_TRUE(store.RecheckUnsynced().isEmpty()); // the marks are gone
}

// Start-up removes the uploads in progress of whoever else serves the folder: only one may.
TEST(StoreRecovery, ASecondStoreOnTheSameFolderIsRefused)
{
    QTemporaryDir data;
    {
        FileStore first(data.path());
        try {
            FileStore second(data.path());
            ADD_FAILURE() << "a second store opened the same folder";
        } catch (const EStoreError &error) {
            EXPECT_NE(std::string(error.what()).find("ya usa la carpeta"), std::string::npos) << error.what();
        }
    }
    EXPECT_NO_THROW(FileStore again(data.path())); // the lock goes with the store
}

} // namespace
} // namespace kferrox
