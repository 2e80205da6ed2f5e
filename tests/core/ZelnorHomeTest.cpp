/*
 * Checks that drive-letter suite paths map to files below the directory named by ZELNOR_HOME,
 * using the spelling on disk where an entry exists.
 */
#include "core/ZelnorHome.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kferrox;

TEST(ZelnorHome, MapsSuitePathsBelowTheRootWithoutRegardToCase)
{
    QTemporaryDir root;
    qputenv("ZELNOR_HOME", root.path().toUtf8());
    QDir(root.path()).mkpath(u"version"_qs);
    QFile existing(root.filePath(u"version/Help.INI"_qs));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));

    EXPECT_EQ(ZelnorHome(), root.path());
    EXPECT_EQ(ZelnorPath(u"c:\\Zelnor\\Version\\help.ini"_qs), root.filePath(u"version/Help.INI"_qs));
    EXPECT_EQ(ZelnorPath(u"c:\\zelnor\\version\\textos.ini"_qs), root.filePath(u"version/textos.ini"_qs));
    EXPECT_EQ(ZelnorPath(u"c:\\Zelnor\\Consultas\\a.kqb"_qs), root.filePath(u"Consultas/a.kqb"_qs));
    // Parent steps cannot climb above the root, so the rest of the path is still resolved below
    // it.
    EXPECT_EQ(ZelnorPath(u"c:\\Zelnor\\..\\..\\etc\\passwd"_qs), root.filePath(u"etc/passwd"_qs));
    qunsetenv("ZELNOR_HOME");
}
