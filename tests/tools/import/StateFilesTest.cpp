// kferrox-import's journal and history name the files it loaded and their GUIDs: they are the
// user's alone, whatever the umask of the shell it was started from.

#include "tools/import/ImportState.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kferrox::tools;
using namespace Qt::StringLiterals;

namespace {

TEST(ImportStateFiles, TheJournalAndTheHistoryAreTheOwnersAlone)
{
    QTemporaryDir dir;
    const mode_t saved = ::umask(022);
    {
        ImportJournal journal(dir.filePath(u"diario.sqlite"_s));
        ImportHistory history(dir.filePath(u"importados.sqlite"_s), u"localhost:8710"_s, 1);
        history.Agregar({{u"ab"_s, u"/tmp/a.pdf"_s, u"6F1C2A9E-3B47-4D85-9E21-7C0A5D3B8F14"_s}});
        for (const QString &name : {u"diario.sqlite"_s, u"importados.sqlite"_s, u"importados.sqlite-wal"_s}) {
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(name)).constData(), &info), 0)
                << name.toStdString();
            EXPECT_EQ(info.st_mode & 0777, mode_t(0600)) << name.toStdString();
        }
    }
    ::umask(saved);
}

} // namespace
