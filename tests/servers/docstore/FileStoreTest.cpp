#include "servers/docstore/FileStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kferrox {
namespace {

class FileStoreTest : public ::testing::Test {
protected:
    // A synced upload as the receiver leaves it in the store's temporary folder.
    QString Upload(const QByteArray &bytes)
    {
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
    QFile kept(first.Path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "abc");
}

} // namespace
} // namespace kferrox
