#include "host/HostLibraries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

TEST(HostLibrariesTest, LooksBesideTheBinaryFirstThenOnTheLibraryPath)
{
    // Linked into this test, the module's code lives in the test executable.
    EXPECT_EQ(ModuleFolder(), QCoreApplication::applicationDirPath());
    EXPECT_EQ(HostLibraryPath(u"LumoNoExiste"_s), u"LumoNoExiste"_s);

    // The only place the look-up reads is the binary's folder; the name is unique to this run.
    const QString baseName = u"LumoPrueba%1"_s.arg(QCoreApplication::applicationPid());
    const QString beside = QDir(ModuleFolder()).filePath(u"lib%1.so"_s.arg(baseName));
    QFile file(beside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(HostLibraryPath(baseName), beside);
    QFile::remove(beside);
}

} // namespace
