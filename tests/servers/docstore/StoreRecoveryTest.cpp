#include "servers/docstore/StoreRecovery.h"
#include "servers/docstore/FileStore.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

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
