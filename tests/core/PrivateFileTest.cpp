// Files with secrets are the owner's alone whatever the umask the process was started with.

#include "core/PrivateFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kferrox;

namespace {

mode_t ModeOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

// The umask of a shell started by hand, put back at the end.
class OpenUmask : public ::testing::Test {
protected:
    void SetUp() override { FSaved = ::umask(022); }
    void TearDown() override { ::umask(FSaved); }
    mode_t FSaved = 0;
    QTemporaryDir FDir;
};

TEST_F(OpenUmask, ANewFileIsTheOwnersAloneAndAnOldOneLosesWhatOthersHad)
{
    const QString fresh = FDir.filePath(QStringLiteral("nuevo.sqlite"));
    MakePrivateFile(fresh);
    EXPECT_EQ(ModeOf(fresh), mode_t(0600));
    EXPECT_EQ(QFile(fresh).size(), 0);

    const QString old = FDir.filePath(QStringLiteral("viejo.sqlite"));
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("datos");
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(old).constData(), 0664), 0);
    MakePrivateFile(old);
    EXPECT_EQ(ModeOf(old), mode_t(0660));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("datos")); // nothing of it lost
}

} // namespace
