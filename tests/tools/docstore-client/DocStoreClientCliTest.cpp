#include "servers/common/StoreTicket.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kferrox {
namespace {

struct CliRun {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
    // Trimming first keeps the final newline from adding an empty element. Empty output still
    // gives a list of one empty line, so a size of 2 is a real check.
    QList<QByteArray> Lines() const { return Out.trimmed().split('\n'); }
    QByteArray Value(const QByteArray &name) const
    {
        for (const QByteArray &line : Lines()) {
            // The "=" belongs to the prefix, so a longer name that begins the same way does not
            // match. For "CODIGO_SALIDA=3" the name has 13 characters and mid(14) gives "3".
            if (line.startsWith(QByteArray(name + "=")))
                return line.mid(name.size() + 1);
        }
        return {};
    }
};

class DocStoreClientCli : public ::testing::Test {
protected:
    void SetUp() override { StartStore({}); }
    void StartStore(const QStringList &options)
    {
        ASSERT_TRUE(Server.StartOnFreePort(u"kferrox-docstore"_s,
                                           QStringList{u"--data"_s, Data.path(), u"--max-size"_s, u"64K"_s} +
                                               options))
            << Server.Output().toStdString();
        Port = Server.Port();
    }
    // The test's environment, without a ticket of the developer's.
    static QProcessEnvironment Environment()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(u"KFERROX_DOCSTORE_TICKET"_s);
        return environment;
    }
    QString Url() const
    {
        return u"http://127.0.0.1:%1/MTOMServiceManager/SMTOMServiceManager.svc"_s.arg(Port);
    }
    CliRun Client(const QStringList &arguments, bool withUrl = true,
                  const QProcessEnvironment &environment = Environment()) const
    {
        QProcess process;
        test::StopWithTest(process);
        process.setProcessEnvironment(environment);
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

    // Members are destroyed in reverse order, so Server goes before the folder it was given as
    // --data.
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

    // The explicit length is needed because the first byte is zero. It counts the seven written
    // bytes plus the literal's own terminating zero.
    const QByteArray bytes("\x00\x01%PDF\xFF", 8);
    const CliRun upload =
        Client({u"upload"_s, u"--empresa"_s, u"4"_s, u"--tabla"_s, u"BI_EMPDO"_s, u"--programa"_s,
                u"FERROX"_s, u"--tipo"_s, u"7"_s, WriteFile(u"1234_7_contrato.pdf"_s, bytes)});
    // Fatal, because the following steps need the GUID of this upload.
    ASSERT_EQ(upload.ExitCode, 0) << upload.Out.constData();
    ASSERT_EQ(upload.Lines().size(), 2);
    const QByteArray guid = upload.Value("DESCRIPCION_SALIDA");

    const CliRun list = Client({u"list"_s, u"--empresa"_s, u"4"_s, u"--guid"_s, QString::fromLatin1(guid)});
    EXPECT_EQ(list.ExitCode, 0);
    ASSERT_EQ(list.Lines().size(), 2);
    EXPECT_TRUE(list.Value("DESCRIPCION_SALIDA").contains("\"FILE\":\"1234_7_contrato.pdf\""));

    // Without --out the document itself goes to standard output, so the whole stream is compared
    // and no outcome lines are expected.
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

    // 65537 bytes is 64 * 1024 + 1. The exit code is 1 while CODIGO_SALIDA is 3: the process code
    // tells only that it failed, the line tells how.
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
    // A failed get must not leave an empty file at the --out path.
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
        {u"is-online"_s, u"--ticket-file="_s},
    };
    for (const QStringList &arguments : usage) {
        const CliRun run = Client(arguments);
        EXPECT_EQ(run.ExitCode, 2) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.Out.isEmpty());
        EXPECT_TRUE(run.Err.contains("kferrox-docstore-client --help")) << run.Err.toStdString();
    }
}

// A store started with --require-ticket, and tickets signed with its key.
class DocStoreClientTickets : public DocStoreClientCli {
protected:
    static constexpr char kKey[] = "9f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a6978";
    void SetUp() override
    {
        const QString key = Files.filePath(u"store.key"_s);
        QFile file(key);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(kKey) + '\n');
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        file.close();
        StartStore({u"--require-ticket"_s, key});
    }
    static QString Ticket(qint32 company)
    {
        return servers::StoreTicketKey(QByteArray(kKey))
            .Sign(u"OPERADOR"_s, company, servers::UnixSeconds() + servers::StoreTicketKey::kLifetimeSeconds);
    }
    QString TicketFile(const QString &name, const QByteArray &text, QFile::Permissions permissions) const
    {
        const QString path = WriteFile(name, text);
        EXPECT_TRUE(QFile::setPermissions(path, permissions));
        return path;
    }
};

TEST_F(DocStoreClientTickets, ATicketFromItsFileOrTheVariableOpensTheCompanysAttachments)
{
    const QFile::Permissions mine = QFile::ReadOwner | QFile::WriteOwner;
    const QString ticket = Ticket(4);
    const QString good = TicketFile(u"good.ticket"_s, ticket.toUtf8() + "\n", mine);
    const QByteArray bytes = "%PDF-1.4 contrato con tiquete";
    const CliRun upload =
        Client({u"--ticket-file"_s, good, u"upload"_s, u"--empresa"_s, u"4"_s, u"--tabla"_s, u"BI_EMPDO"_s,
                u"--programa"_s, u"FERROX"_s, u"--tipo"_s, u"7"_s, WriteFile(u"contrato.pdf"_s, bytes)});
    ASSERT_EQ(upload.ExitCode, 0) << upload.Out.constData();
    const QString guid = QString::fromLatin1(upload.Value("DESCRIPCION_SALIDA"));

    QProcessEnvironment withVariable = Environment();
    withVariable.insert(u"KFERROX_DOCSTORE_TICKET"_s, ticket);
    const struct {
        const char *Case;
        QStringList Options;
        QProcessEnvironment Environment;
        QByteArray Code;
        QByteArray Text; // part of DESCRIPCION_SALIDA
    } cases[] = {
        {"no ticket", {}, Environment(), "6", "la solicitud no lo trae"},
        {"its file", {u"--ticket-file"_s, good}, Environment(), "0", "contrato.pdf"},
        {"the variable", {}, withVariable, "0", "contrato.pdf"},
        {"another company's",
         {u"--ticket-file"_s, TicketFile(u"other.ticket"_s, Ticket(5).toUtf8(), mine)},
         Environment(),
         "6",
         "es de la empresa 5"},
        {"a file others may read",
         {u"--ticket-file"_s,
          TicketFile(u"open.ticket"_s, ticket.toUtf8(), mine | QFile::ReadGroup | QFile::ReadOther)},
         Environment(),
         "-1",
         "chmod 600"},
        {"an empty file",
         {u"--ticket-file"_s, TicketFile(u"empty.ticket"_s, "\n", mine)},
         Environment(),
         "-1",
         "no trae un tiquete"},
        {"no such file",
         {u"--ticket-file"_s, Files.filePath(u"none.ticket"_s)},
         Environment(),
         "-1",
         "no es un archivo"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        const CliRun list =
            Client(c.Options + QStringList{u"list"_s, u"--empresa"_s, u"4"_s, u"--guid"_s, guid}, true,
                   c.Environment);
        EXPECT_EQ(list.ExitCode, c.Code == "0" ? 0 : 1);
        EXPECT_EQ(list.Value("CODIGO_SALIDA"), c.Code) << list.Out.constData();
        EXPECT_TRUE(list.Value("DESCRIPCION_SALIDA").contains(c.Text)) << list.Out.constData();
        EXPECT_FALSE(list.Out.contains(ticket.toUtf8()) || list.Err.contains(ticket.toUtf8()))
            << "the ticket was printed";
    }

    // The bytes come back only with the ticket.
    const QStringList get = {u"get"_s, u"--empresa"_s, u"4"_s, u"--key"_s, u"1"_s, u"--current"_s, u"1"_s};
    const CliRun refused = Client(get);
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_TRUE(refused.Out.isEmpty());
    const CliRun raw = Client(QStringList{u"--ticket-file"_s, good} + get);
    EXPECT_EQ(raw.ExitCode, 0) << raw.Err.constData();
    EXPECT_EQ(raw.Out, bytes);
}

} // namespace
} // namespace kferrox
