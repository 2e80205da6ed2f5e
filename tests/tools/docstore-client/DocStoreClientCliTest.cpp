#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kferrox {
namespace {

struct CliRun {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
    QList<QByteArray> Lines() const { return Out.trimmed().split('\n'); }
    QByteArray Value(const QByteArray &name) const
    {
        for (const QByteArray &line : Lines()) {
            if (line.startsWith(QByteArray(name + "=")))
                return line.mid(name.size() + 1);
        }
        return {};
    }
};

class DocStoreClientCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(
            Server.StartOnFreePort(u"kferrox-docstore"_s, {u"--data"_s, Data.path(), u"--max-size"_s, u"64K"_s}))
            << Server.Output().toStdString();
        Port = Server.Port();
    }
    QString Url() const
    {
        return u"http://127.0.0.1:%1/MTOMServiceManager/SMTOMServiceManager.svc"_s.arg(Port);
    }
    CliRun Client(const QStringList &arguments, bool withUrl = true) const
    {
        QProcess process;
        test::StopWithTest(process);
        process.start(test::BinPath(u"kferrox-docstore-client"_s),
                      withUrl ? QStringList{u"--url"_s, Url()} + arguments : arguments);
        EXPECT_TRUE(process.waitForFinished(30000));
        return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
    }
    QString WriteFile(const QString &name, const QByteArray &bytes) const
    {
        const QString path = Files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir Data;
    QTemporaryDir Files;
    quint16 Port = 0;
    test::ServerProcess Server;
};

TEST_F(DocStoreClientCli, OutcomesAreTwoLinesAndTheExitCodeFollowsThem)
{
    const CliRun online = Client({u"is-online"_s});
    EXPECT_EQ(online.ExitCode, 0);
    EXPECT_EQ(online.Out,
              QByteArray("CODIGO_SALIDA=0\nDESCRIPCION_SALIDA=Servicio de documentos disponible\n"));

    const QByteArray bytes("\x00\x01%PDF\xFF", 8);
    const CliRun upload =
        Client({u"upload"_s, u"--empresa"_s, u"4"_s, u"--tabla"_s, u"BI_EMPDO"_s, u"--programa"_s,
                u"FERROX"_s, u"--tipo"_s, u"7"_s, WriteFile(u"1234_7_contrato.pdf"_s, bytes)});
    ASSERT_EQ(upload.ExitCode, 0) << upload.Out.constData();
    ASSERT_EQ(upload.Lines().size(), 2);
    const QByteArray guid = upload.Value("DESCRIPCION_SALIDA");

    const CliRun list = Client({u"list"_s, u"--empresa"_s, u"4"_s, u"--guid"_s, QString::fromLatin1(guid)});
    EXPECT_EQ(list.ExitCode, 0);
    ASSERT_EQ(list.Lines().size(), 2);
    EXPECT_TRUE(list.Value("DESCRIPCION_SALIDA").contains("\"FILE\":\"1234_7_contrato.pdf\""));

    const CliRun raw = Client({u"get"_s, u"--empresa"_s, u"4"_s, u"--key"_s, u"1"_s, u"--current"_s, u"1"_s});
    EXPECT_EQ(raw.ExitCode, 0);
    EXPECT_EQ(raw.Out, bytes);
    const QString out = Files.filePath(u"back.pdf"_s);
    const CliRun saved = Client(
        {u"get"_s, u"--empresa"_s, u"4"_s, u"--key"_s, u"1"_s, u"--current"_s, u"1"_s, u"--out"_s, out});
    EXPECT_EQ(saved.ExitCode, 0);
    EXPECT_EQ(saved.Value("CODIGO_SALIDA"), QByteArray("0"));
    QFile back(out);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), bytes);

    const CliRun refused =
        Client({u"upload"_s, u"--empresa"_s, u"4"_s, u"--tabla"_s, u"T"_s, u"--programa"_s, u"P"_s,
                u"--tipo"_s, u"1"_s, WriteFile(u"big.pdf"_s, QByteArray(65537, 'b'))});
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_EQ(refused.Value("CODIGO_SALIDA"), QByteArray("3"));
    EXPECT_EQ(refused.Lines().size(), 2);

    const CliRun missing = Client({u"get"_s, u"--empresa"_s, u"4"_s, u"--key"_s, u"9"_s, u"--current"_s,
                                   u"1"_s, u"--out"_s, Files.filePath(u"none.pdf"_s)});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_EQ(missing.Value("CODIGO_SALIDA"), QByteArray("-1"));
    EXPECT_FALSE(QFile::exists(Files.filePath(u"none.pdf"_s)));
}

TEST_F(DocStoreClientCli, FailuresAndUsageErrors)
{
    Server.Stop();
    const CliRun down = Client({u"is-online"_s});
    EXPECT_EQ(down.ExitCode, 1);
    EXPECT_EQ(down.Value("CODIGO_SALIDA"), QByteArray("-1"));
    EXPECT_EQ(down.Lines().size(), 2);

    const CliRun unreadable =
        Client({u"upload"_s, u"--empresa"_s, u"1"_s, u"--tabla"_s, u"T"_s, u"--programa"_s, u"P"_s,
                u"--tipo"_s, u"1"_s, Files.filePath(u"missing.pdf"_s)});
    EXPECT_EQ(unreadable.ExitCode, 1);
    EXPECT_EQ(unreadable.Value("CODIGO_SALIDA"), QByteArray("-1"));

    const QList<QStringList> usage = {
        {},
        {u"frobnicate"_s},
        {u"list"_s, u"--empresa"_s, u"1"_s},
        {u"list"_s, u"--empresa"_s, u"uno"_s, u"--guid"_s, u"g"_s},
        {u"upload"_s, u"--empresa"_s, u"1"_s, u"--tabla"_s, u"T"_s, u"--programa"_s, u"P"_s, u"--tipo"_s,
         u"1"_s},
        {u"get"_s, u"--empresa"_s, u"1"_s, u"--key"_s, u"1"_s, u"--current"_s},
        {u"is-online"_s, u"--guid"_s, u"g"_s},
    };
    for (const QStringList &arguments : usage) {
        const CliRun run = Client(arguments);
        EXPECT_EQ(run.ExitCode, 2) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.Out.isEmpty());
        EXPECT_TRUE(run.Err.contains("kferrox-docstore-client --help")) << run.Err.toStdString();
    }
}

} // namespace
} // namespace kferrox
