#include "tests/servers/appserver/AppServerFixture.h"

#include "core/VariantJson.h"
#include "tests/support/PgCluster.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <httplib.h>

#include <atomic>

namespace kferrox::test {

namespace {

class PgClusterEnvironment : public ::testing::Environment {
public:
    void TearDown() override { PgCluster::StopShared(); }
};
// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// object, so it must not be deleted here; the variable exists only to make the call happen.
[[maybe_unused]] const ::testing::Environment *const gPgEnvironment =
    ::testing::AddGlobalTestEnvironment(new PgClusterEnvironment);

// Numbers both the PostgreSQL databases and the SQLite connections of RunSql. With the process id
// in front, as in kferrox_4242_1, test processes running side by side do not clash over a database
// name.
std::atomic<int> gDatabaseCounter{0};

} // namespace

// GoogleTest puts this text in the test's name, so it may hold only letters, digits and
// underscores.
std::string EngineName(const ::testing::TestParamInfo<Engine> &info)
{
    return info.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

// An answer without an error gives an empty string: a missing key reads as an undefined value,
// which converts to an empty object and then to empty text.
QString WireAnswer::ErrorKind() const
{
    return body.value(QStringLiteral("error")).toObject().value(QStringLiteral("kind")).toString();
}

QString WireAnswer::ErrorMessage() const
{
    return body.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
}

Variant WireAnswer::Result() const
{
    return VariantFromJson(body.value(QStringLiteral("result")));
}

// An index past the end is no crash: at() then gives an undefined value, and that is what gets
// converted.
Variant WireAnswer::Arg(int index) const
{
    return VariantFromJson(body.value(QStringLiteral("args")).toArray().at(index));
}

// The names keep the order of the columns in each row, which Value relies on to turn a name into a
// position.
QStringList WireAnswer::FieldNames() const
{
    QStringList names;
    for (const QJsonValue &field : Fields())
        names.append(field.toObject().value(QStringLiteral("name")).toString());
    return names;
}

// With fields A and B and the row [1, 2], asking for B finds column 1 and returns 2. An unknown
// field or a row out of range gives Undefined, which differs from the null a database column may
// hold.
QJsonValue WireAnswer::Value(int row, const QString &field) const
{
    const qsizetype column = FieldNames().indexOf(field);
    return column < 0 ? QJsonValue(QJsonValue::Undefined) : Rows().at(row).toArray().at(column);
}

// Calling it again gives this object a new connection, while copies made earlier go on with the
// one they share.
void WireClient::KeepConnection()
{
    FConnection = std::make_shared<httplib::Client>("127.0.0.1", FPort);
    FConnection->set_keep_alive(true);
    FConnection->set_read_timeout(120, 0);
}

WireAnswer WireClient::Post(const QString &path, const QByteArray &body)
{
    httplib::Client ownConnection("127.0.0.1", FPort);
    ownConnection.set_read_timeout(120, 0);
    // The kept connection wins if there is one; otherwise the local client serves this single
    // request and closes when the method returns.
    httplib::Client &client = FConnection ? *FConnection : ownConnection;
    const auto result =
        client.Post(path.toStdString(), body.constData(), size_t(body.size()), "application/json");
    WireAnswer answer;
    if (!result)
        return answer; // status 0: no answer at all
    answer.status = result->status;
    // A body that is not a JSON object turns into an empty one, so a test sees the status with no
    // fields instead of a parse error.
    answer.body = QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object();
    return answer;
}

QJsonObject WireClient::Envelope() const
{
    QJsonObject envelope{{QStringLiteral("server"), QStringLiteral("KFerrox.KFerroxDmr")}};
    // Before a login the key is left out altogether, not sent as an empty text.
    if (!session.isEmpty())
        envelope.insert(QStringLiteral("session"), session);
    return envelope;
}

WireAnswer WireClient::Call(const QString &method, const VariantArray &args)
{
    QJsonObject request = Envelope();
    request.insert(QStringLiteral("method"), method);
    QJsonArray items;
    for (const Variant &arg : args)
        items.append(VariantToJson(arg));
    request.insert(QStringLiteral("args"), items);
    return Post(QStringLiteral("/v1/call"), QJsonDocument(request).toJson(QJsonDocument::Compact));
}

WireAnswer WireClient::Open(const QString &provider, const QString &commandText,
                            const QList<QPair<QString, Variant>> &params, int packetRecords)
{
    QJsonObject request = Envelope();
    request.insert(QStringLiteral("provider"), provider);
    request.insert(QStringLiteral("commandText"), commandText);
    QJsonArray items;
    // Parameters travel as a list of name and value pairs, not as one object, so their order and
    // any repeated name survive.
    for (const auto &[name, value] : params)
        items.append(
            QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("value"), VariantToJson(value)}});
    request.insert(QStringLiteral("params"), items);
    request.insert(QStringLiteral("packetRecords"), packetRecords);
    return Post(QStringLiteral("/v1/open"), QJsonDocument(request).toJson(QJsonDocument::Compact));
}

WireAnswer WireClient::Apply(const QString &provider, const QJsonArray &delta, int maxErrors)
{
    QJsonObject request = Envelope();
    request.insert(QStringLiteral("provider"), provider);
    request.insert(QStringLiteral("maxErrors"), maxErrors);
    request.insert(QStringLiteral("delta"), delta);
    return Post(QStringLiteral("/v1/apply"), QJsonDocument(request).toJson(QJsonDocument::Compact));
}

// The server reads these by position, so the order is part of the protocol: user at index 1,
// password at 2, company at 4, program at 5.
VariantArray LoginRequest(const QString &user, const QString &password, int company, const QString &program)
{
    return {Variant(QString()),
            Variant(user),
            Variant(password),
            Variant(QStringLiteral("C")),
            Variant(company),
            Variant(program),
            Variant(QStringLiteral("127.0.0.1")),
            Variant(QStringLiteral("DCOM"))};
}

WireAnswer WireClient::Login(const QString &user, const QString &password, int company,
                             const QString &program)
{
    // Dropped first, so the login request carries no earlier session. If the login fails and the
    // answer has none, the client is left without a session, not with the old one.
    session.clear();
    const WireAnswer answer =
        Call(QStringLiteral("ProgramLogin"), {Variant(LoginRequest(user, password, company, program)),
                                              Variant(VariantArray()), Variant(QString())});
    session = answer.body.value(QStringLiteral("session")).toString();
    return answer;
}

WireAnswer WireClient::Execute(const QString &statement, const VariantArray &values)
{
    // The statement is the first element and its values follow in the same array; the other two
    // arguments are places for what the server returns.
    VariantArray data{Variant(statement)};
    data.append(values);
    return Call(QStringLiteral("EjecutarSQL"), {Variant(data), Variant(VariantArray()), Variant(QString())});
}

using namespace Qt::StringLiterals;

QString Lines(const QStringList &lines, int width)
{
    QString text;
    // Pads but never cuts: at width 5 "ab" gets three blanks, while "abcdefg" stays whole. With
    // the default width of 0 nothing is padded. The last line gets its CR LF too.
    for (const QString &line : lines)
        text += line.leftJustified(width, u' ') + u"\r\n"_s;
    return text;
}

QString NotesQuery()
{
    return Lines(
        {u" SELECT FOR_NOTA, RMT_NOTA, CAM_NOTA, CON_CAMP, "_s,
         u" ALE_NOTA, TIP_ALER, FEC_ALER, CUM_ALER, "_s, u" TEM_NOTA, PRI_ALER, COR_ALER, USU_NOTA, "_s,
         u" USU_ALTE, FEC_NOTA, DES_NOT1, DES_NOT2, "_s, u" DES_NOT3, DES_NOT4, DES_NOT5, MOS_NOTA, "_s,
         u" LIT_NOTA, ACT_USUA, ACT_HORA, ACT_ESTA  "_s, u" FROM GN_NOTAS "_s,
         u" WHERE (UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA "_s, u"   AND  UPPER(USU_NOTA) LIKE :PST_USU_NOTA "_s,
         u" AND CAM_NOTA IS NULL) "_s, u" OR (UPPER(TIP_ALER) = :PST_TIP_ALER "_s,
         u"     AND UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA "_s, u"     AND UPPER(CAM_NOTA) IS NULL) "_s});
}

// Three values serve four placeholders, since PST_FOR_NOTA occurs twice in the query. They are in
// capitals because the query compares them with UPPER() of the columns.
QList<QPair<QString, Variant>> NotesParams()
{
    return {{u"PST_FOR_NOTA"_s, Variant(u"FRMFERROX"_s)},
            {u"PST_USU_NOTA"_s, Variant(u"MGOMEZ"_s)},
            {u"PST_TIP_ALER"_s, Variant(u"G"_s)}};
}

bool RunAppServerTool(const QStringList &arguments, QString &output)
{
    QProcess process;
    StopWithTest(process);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(BinPath(QStringLiteral("kferrox-appserver")), arguments);
    // Both waits have a limit, so a tool that hangs gives false after two minutes. The output is
    // read in either case, so the caller can report what was printed up to then.
    const bool finished = process.waitForStarted(10000) && process.waitForFinished(120000);
    output = QString::fromLocal8Bit(process.readAll());
    // A crash must be ruled out apart from the code, because the exit code means something only
    // after a normal exit.
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool ServerRun::Start(const QStringList &arguments, const QString &logFile)
{
    Stop();
    FPort = 0;
    FLogFile = logFile;
    // The log gathers every run of the same server: this run's start-up line comes after it.
    const qint64 earlier = QFileInfo(logFile).size();
    FProcess = std::make_unique<QProcess>();
    StopWithTest(*FProcess);
    FProcess->setProcessChannelMode(QProcess::MergedChannels);
    FProcess->setStandardOutputFile(logFile, QIODevice::Append);
    FProcess->start(BinPath(QStringLiteral("kferrox-appserver")),
                    arguments + QStringList{QStringLiteral("--port"), QStringLiteral("0")});
    if (!FProcess->waitForStarted(10000))
        return false;
    for (QDeadlineTimer deadline(60000); !deadline.hasExpired();) {
        // Written once the port is bound; connections wait in its backlog from then on.
        QFile log(logFile);
        if (log.open(QIODevice::ReadOnly) && log.seek(earlier))
            FPort = AnnouncedPort(QString::fromUtf8(log.readAll()));
        if (FPort != 0)
            return true;
        // Also the pause between two looks; without an event loop only a wait sees the exit.
        if (FProcess->waitForFinished(20) || FProcess->state() == QProcess::NotRunning)
            return false;
    }
    return false;
}

// Asks the process to end and kills it only after ten seconds without success. With nothing
// running it returns at once, so it can be called repeatedly, as Start and the destructor do.
void ServerRun::Stop()
{
    if (!FProcess || FProcess->state() == QProcess::NotRunning)
        return;
    FProcess->terminate();
    if (!FProcess->waitForFinished(10000)) {
        FProcess->kill();
        FProcess->waitForFinished(5000);
    }
}

void ServerRun::Kill()
{
    if (!FProcess || FProcess->state() == QProcess::NotRunning)
        return;
    FProcess->kill();
    FProcess->waitForFinished(5000);
}

QString ServerRun::Output() const
{
    QFile file(FLogFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The server has to end before the temporary folder with its database and log is removed.
AppServerInstance::~AppServerInstance()
{
    Stop();
}

bool AppServerInstance::Start(Engine engine, const QStringList &extraArguments, QString &error, bool &skipped)
{
    skipped = false;
    if (engine == Engine::SQLite) {
        FDbSpec = QDir(FDir.path()).filePath(QStringLiteral("kferrox.db"));
    } else {
        // Only a missing PostgreSQL counts as skipped. Failures from here on return false with
        // skipped still unset, and so fail the test.
        if (!PgCluster::ServerAvailable(&error)) {
            skipped = true;
            return false;
        }
        PgCluster *cluster = PgCluster::Shared(&error);
        if (!cluster)
            return false;
        const QString name =
            QStringLiteral("kferrox_%1_%2").arg(QCoreApplication::applicationPid()).arg(++gDatabaseCounter);
        if (!cluster->CreateDatabase(name, &error))
            return false;
        FDbSpec = cluster->Url(name);
        // Set for PostgreSQL alone; RunSql chooses its route by whether this name is empty.
        FPgDatabase = name;
    }
    QString output;
    // The tool runs to its end before the server starts, so the server finds the schema and the
    // demo data complete.
    if (!RunAppServerTool({QStringLiteral("--db"), FDbSpec, QStringLiteral("--init-db"),
                           QStringLiteral("--seed"), QStringLiteral("demo")},
                          output)) {
        error = QStringLiteral("init and seed failed: ") + output;
        return false;
    }
    return Restart(extraArguments, error);
}

bool AppServerInstance::Restart(const QStringList &extraArguments, QString &error)
{
    FServer.Stop();
    const QStringList arguments = QStringList{QStringLiteral("--db"), FDbSpec} + extraArguments;
    if (!FServer.Start(arguments, QDir(FDir.path()).filePath(QStringLiteral("server.log")))) {
        error = QStringLiteral("the server did not start: ") + FServer.Output();
        return false;
    }
    FPort = FServer.Port();
    return true;
}

// On PostgreSQL the shared cluster runs the statements; on SQLite a second connection opens the
// database file directly.
bool AppServerInstance::RunSql(const QStringList &statements, QString &error)
{
    if (!FPgDatabase.isEmpty()) {
        PgCluster *cluster = PgCluster::Shared(&error);
        return cluster && cluster->RunSql(FPgDatabase, statements, &error);
    }
    const QString name = QStringLiteral("owner-%1").arg(++gDatabaseCounter);
    bool ok = true;
    {
        // Qt wants no database or query object left on a connection when it is removed, so this
        // block must end before removeDatabase.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(FDbSpec);
        // The server may hold a lock on the same file, so a statement waits up to 15 seconds for
        // it instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
        ok = db.open();
        for (const QString &statement : statements) {
            if (!ok)
                break;
            QSqlQuery query(db);
            ok = query.exec(statement);
            // Adds the statement to the driver's text, so a failure in a long list can be traced.
            // The next turn of the loop then stops.
            if (!ok)
                error = query.lastError().text() + QStringLiteral("\n") + statement;
        }
        // Reached when open() failed: no statement ran, and the reason is on the connection, not
        // on a query.
        if (!db.isOpen())
            error = db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

QString AppServerInstance::OwnerValue(const QString &sql)
{
    const QString name = QStringLiteral("owner-%1").arg(++gDatabaseCounter);
    QString value;
    {
        QString error;
        PgCluster *cluster = FPgDatabase.isEmpty() ? nullptr : PgCluster::Shared(&error);
        if (!FPgDatabase.isEmpty() && !cluster)
            return QStringLiteral("error: ") + error;
        QSqlDatabase db =
            QSqlDatabase::addDatabase(cluster ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), name);
        if (cluster) {
            db.setHostName(QStringLiteral("127.0.0.1"));
            db.setPort(cluster->Port());
            db.setUserName(cluster->Superuser());
            db.setDatabaseName(FPgDatabase);
        } else {
            db.setDatabaseName(FDbSpec);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
        }
        if (!db.open()) {
            value = QStringLiteral("error: ") + db.lastError().text();
        } else {
            QSqlQuery query(db);
            if (!query.exec(sql))
                value = QStringLiteral("error: ") + query.lastError().text();
            else if (query.next())
                value = query.value(0).toString().trimmed();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

void AppServerInstance::Stop()
{
    FServer.Stop();
}

void AppServerTest::SetUp()
{
    QString error;
    bool skipped = false;
    if (!FServer.Start(GetParam(), ExtraArguments(), error, skipped)) {
        // Skipping or failing here returns from SetUp and keeps the test body from running, so the
        // tests can use FClient without checking it.
        if (skipped)
            GTEST_SKIP() << error.toStdString();
        FAIL() << error.toStdString();
    }
    FClient = std::make_unique<WireClient>(FServer.Port());
    const WireAnswer login = FClient->Login(QStringLiteral("MGOMEZ"), QStringLiteral("Gomez.2024"));
    // A result of 0 means the login was accepted; otherwise argument 2 of the answer carries the
    // server's text.
    ASSERT_EQ(login.Result().ToInt(), 0) << login.Arg(2).ToString().toStdString();
}

// Runs even when SetUp failed or skipped, which is fine because stopping a server that never
// started does nothing.
void AppServerTest::TearDown()
{
    FServer.Stop();
}

} // namespace kferrox::test
