// The client side of the application-server wire, against a stub server on loopback:
// requests as sent, answers read back, errors mapped, and an unreachable server.
#include "core/Errors.h"
#include "core/VariantJson.h"
#include "data/dataset/SClientDataSet.h"
#include "data/remote/SDCOMConnection.h"
#include "tests/data/remote/StubAppServer.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestSupport.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;
using test::StubAppServer;

namespace {

const QString kServer = u"KFerrox.KFerroxDmr"_s;

// The empty host leaves the choice of machine to the connection's computer name.
std::shared_ptr<TServerRegistry> RegistryWith(quint16 port)
{
    auto registry = std::make_shared<TServerRegistry>();
    registry->Register({kServer, QUuid(u"{6D1C1A2E-3F4B-4C5D-8E9F-0A1B2C3D4E5F}"_s), port, QString()});
    return registry;
}

// Prepares the connection without opening it; a test then connects explicitly or lets its first
// call do so.
void Configure(SDCOMConnection &conn, quint16 port, const QString &computer = QString())
{
    conn.SetName(u"DCOMCnction"_s);
    conn.SetRegistry(RegistryWith(port));
    conn.SetComputerName(computer);
    conn.SetServerName(kServer);
}

// Tries to connect and returns the error's message, or an empty string on success. EInOutError is
// caught ahead of its base class and gives a marker text, so a transport error that was not
// wrapped in the component's own message fails the comparison.
QString FailureOf(SDCOMConnection &conn)
{
    try {
        conn.SetConnected(true);
    } catch (const EInOutError &) {
        return u"<EInOutError escaped unwrapped>"_s;
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

TEST(Connection, AnUnreachableServerFailsAtConnectWithTheComponentsText)
{
    // A free port has nothing listening on it, so connecting is refused.
    const quint16 port = test::FreeLoopbackPort();
    // An empty computer name and one of spaces are both reported as LocalMachine; a real name
    // appears as given.
    struct Case {
        QString Computer;
        QString Block;
    } cases[] = {
        {QString(), u"ComputerName: LocalMachine"_s},
        {u"   "_s, u"ComputerName: LocalMachine"_s},
        {u"127.0.0.1"_s, u"ComputerName: 127.0.0.1"_s},
    };
    for (const Case &c : cases) {
        SDCOMConnection conn;
        Configure(conn, port, c.Computer);
        const QString text = FailureOf(conn);
        // Lines are parted by \r alone, and the check for '\n' below covers the transport's part
        // of the message too.
        const QString head = u"SDCOM DCOMCnction. Non successful connection Server!\r\r"_s + c.Block +
                             u"\rServer Name: KFerrox.KFerroxDmr\r\rError message:\r"_s;
        EXPECT_TRUE(text.startsWith(head)) << text.toStdString();
        EXPECT_GT(text.size(), head.size()); // the transport's own message ends it
        EXPECT_FALSE(text.contains(u'\n'));
        EXPECT_FALSE(conn.Connected());
    }
    // Here the name is missing from the registry, so the failure comes from the lookup, and the
    // message ends with the name of the registry file.
    SDCOMConnection unknown;
    unknown.SetRegistry(std::make_shared<TServerRegistry>());
    unknown.SetServerName(u"Otro.Servidor"_s);
    EXPECT_TRUE(FailureOf(unknown).endsWith(u"no está en el registro de servidores "_s +
                                            TServerRegistry::DefaultFileName()));
}

TEST(Connection, LateBoundCallsCarryEveryArgumentBothWaysAndTheSession)
{
    // Plays the server side of a late-bound call: the arguments come back with the result. For
    // ProgramLogin it replaces arguments 1 and 2 and adds a session token; other methods get
    // theirs back unchanged with an empty result.
    StubAppServer stub([](const StubAppServer::Request &r) {
        const QString method = r.Body.value(u"method").toString();
        QJsonArray args = r.Body.value(u"args").toArray();
        if (method == u"ProgramLogin") {
            args[1] = VariantToJson(Variant::Array({Variant(u"PG"), Variant(u"kferrox")}));
            args[2] = VariantToJson(Variant(u""));
            return StubAppServer::Ok(
                {{u"result"_s, VariantToJson(Variant(3))}, {u"args"_s, args}, {u"session"_s, u"tok-1"_s}});
        }
        return StubAppServer::Ok({{u"result"_s, VariantToJson(Variant())}, {u"args"_s, args}});
    });
    SDCOMConnection conn;
    Configure(conn, stub.Port());
    conn.SetConnected(true);
    EXPECT_EQ(conn.Endpoint(), u"http://127.0.0.1:%1"_s.arg(stub.Port()));

    Variant request =
        Variant::Array({Variant(u"login1"), Variant(u"ADMIN"), Variant(u""), Variant(u"C"), Variant(12),
                        Variant(u"KFERROX"), Variant(u"10.0.0.5"), Variant(u"DCOM")});
    // Passed by address: when the call returns, this variable holds the array the stub put in
    // argument 1, and errorText the one from argument 2.
    Variant response = Variant::ArrayOfSize(0);
    Variant errorText{QString()};
    const int r = conn.GetAppServer().Call(u"ProgramLogin"_s, {&request, &response, &errorText}).ToInt();
    EXPECT_EQ(r, 3);
    EXPECT_EQ(response, Variant::Array({Variant(u"PG"), Variant(u"kferrox")}));
    EXPECT_TRUE(conn.HasSession());

    Variant company = Variant::Array({Variant(12)});
    conn.GetAppServer().Call(u"AsignaEmpresa"_s, {&company});

    const QList<StubAppServer::Request> sent = stub.Requests();
    // Two calls, two requests: connecting reaches the server without sending one of its own.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].Path, u"/v1/call"_s);
    // Before the login the key is left out altogether, not sent empty; the next request carries
    // the token by itself.
    EXPECT_FALSE(sent[0].Body.contains(u"session"));
    EXPECT_EQ(sent[0].Body.value(u"server").toString(), kServer);
    EXPECT_EQ(VariantFromJson(sent[0].Body.value(u"args").toArray().at(0)), request);
    EXPECT_EQ(sent[1].Body.value(u"session").toString(), u"tok-1"_s);
    EXPECT_EQ(sent[1].Body.value(u"method").toString(), u"AsignaEmpresa"_s);
    EXPECT_TRUE(sent[0].ContentType.startsWith(u"application/json"));
    // No Expect header is sent, so the body does not wait for an interim answer from the server.
    EXPECT_TRUE(sent[0].Expect.isEmpty());
    EXPECT_EQ(sent[0].RemotePort, sent[1].RemotePort); // one kept-alive connection

    conn.SetConnected(false);
    EXPECT_FALSE(conn.HasSession()); // a new connection needs a new login
}

TEST(Connection, ServerErrorsBecomeTheProjectsErrors)
{
    // Names the exception class a case should end in. The error's kind decides it: "database"
    // gives EDatabaseError, "transport" gives EInOutError, and the other kinds the plain
    // Exception. An answer with status 200 that is not JSON is an error of the last sort too.
    enum class Raised { Database, InOut, Plain };
    struct Case {
        StubAppServer::Answer Answer;
        Raised Expected;
        QString Message;
    } cases[] = {
        {StubAppServer::Error(422, u"database"_s, u"no such table: GN_XXXXX"_s), Raised::Database,
         u"no such table: GN_XXXXX"_s},
        {StubAppServer::Error(502, u"transport"_s, u"Connection refused"_s), Raised::InOut,
         u"Connection refused"_s},
        {StubAppServer::Error(401, u"session"_s, u"Sesión no válida"_s), Raised::Plain,
         u"Sesión no válida"_s},
        {StubAppServer::Error(404, u"unknown"_s, u"Método desconocido: Xyz"_s), Raised::Plain,
         u"Método desconocido: Xyz"_s},
        {StubAppServer::Error(500, u"internal"_s, u"fallo interno"_s), Raised::Plain, u"fallo interno"_s},
        {{200, "<html>proxy</html>"}, Raised::Plain, u"no es del protocolo"_s},
    };
    for (const Case &c : cases) {
        StubAppServer stub([&](const StubAppServer::Request &) { return c.Answer; });
        SDCOMConnection conn;
        Configure(conn, stub.Port());
        try {
            // Called without connecting first, so the call opens the connection itself.
            conn.GetAppServer().Call(u"Xyz"_s);
            ADD_FAILURE() << "no error for " << c.Message.toStdString();
        } catch (const EDatabaseError &e) {
            // The two specific classes are caught before their base, and each handler checks that
            // its class was the expected one; with the base first, every case would look plain.
            EXPECT_EQ(c.Expected, Raised::Database) << e.Message().toStdString();
            EXPECT_EQ(e.Message(), c.Message);
        } catch (const EInOutError &e) {
            EXPECT_EQ(c.Expected, Raised::InOut) << e.Message().toStdString();
            EXPECT_EQ(e.Message(), c.Message);
        } catch (const Exception &e) {
            EXPECT_EQ(c.Expected, Raised::Plain) << e.Message().toStdString();
            // Compared by content, not equality, because the text for the HTML answer is only part
            // of a longer message.
            EXPECT_TRUE(e.Message().contains(c.Message)) << e.Message().toStdString();
        }
    }

    // A server that goes away after the connection was made: the transport's message.
    auto stub =
        std::make_unique<StubAppServer>([](const StubAppServer::Request &) { return StubAppServer::Ok({}); });
    SDCOMConnection conn;
    Configure(conn, stub->Port());
    conn.SetConnected(true);
    // The connection still counts as connected at this point, so the failure shows up in the call
    // itself.
    stub.reset();
    try {
        conn.GetAppServer().Call(u"BuscarFechaServidor"_s);
        ADD_FAILURE() << "no error from a stopped server";
    } catch (const EInOutError &e) {
        EXPECT_FALSE(e.Message().isEmpty());
    }
}

TEST(Connection, DatasetsOpenApplyAndExecuteThroughTheWire)
{
    // Answers by path: an open with seven typed fields and two rows, an apply that reports a
    // conflict, and for any other path a call whose statement is refused. The test below runs
    // through them in this order.
    StubAppServer stub([](const StubAppServer::Request &r) {
        if (r.Path == u"/v1/open") {
            const QJsonArray fields{
                QJsonObject{{u"name"_s, u"COD_EMPR"_s}, {u"type"_s, u"smallint"_s}, {u"required"_s, true}},
                QJsonObject{{u"name"_s, u"COD_EMPL"_s}, {u"type"_s, u"float"_s}},
                QJsonObject{{u"name"_s, u"NOM_EMPR"_s}, {u"type"_s, u"string"_s}, {u"size"_s, 80}},
                QJsonObject{{u"name"_s, u"ACT_HORA"_s}, {u"type"_s, u"datetime"_s}},
                QJsonObject{{u"name"_s, u"BMP_REPO"_s}, {u"type"_s, u"blob"_s}},
                QJsonObject{{u"name"_s, u"RMT_LOGP"_s}, {u"type"_s, u"largeint"_s}},
                QJsonObject{{u"name"_s, u"IND_ACTI"_s}, {u"type"_s, u"boolean"_s}}};
            // Rows are arrays in field order. Blobs travel as base64, "AAH/" being the bytes 00 01
            // ff. The large integer is sent as text because JSON numbers read as doubles would
            // lose its last digit; a small one such as 7 may come as a number.
            const QJsonArray rows{
                QJsonArray{1, 79512345.0, u"Zelnor S.A."_s, 45366.5, u"AAH/"_s, u"9007199254740993"_s, true},
                QJsonArray{2, QJsonValue::Null, QJsonValue::Null, QJsonValue::Null, QJsonValue::Null, 7,
                           false}};
            return StubAppServer::Ok({{u"fields"_s, fields}, {u"rows"_s, rows}});
        }
        if (r.Path == u"/v1/apply") {
            // The server's present row may be partial: it lists the key and the changed name, and
            // the client has to match them by field name.
            const QJsonObject current{{u"COD_EMPR"_s, 1}, {u"NOM_EMPR"_s, u"Zelnor Ltda."_s}};
            return StubAppServer::Ok({{u"applied"_s, 0},
                                      {u"errors"_s, QJsonArray{QJsonObject{{u"index"_s, 0},
                                                                           {u"message"_s, u"Conflicto"_s},
                                                                           {u"current"_s, current}}}}});
        }
        const QJsonArray args = r.Body.value(u"args").toArray();
        QJsonArray back = args;
        // A refused statement is not an HTTP error: the answer is ok, the result is 1 and argument
        // 2 holds the message.
        back[2] = VariantToJson(Variant(u"violación de llave primaria"));
        return StubAppServer::Ok({{u"result"_s, VariantToJson(Variant(1))}, {u"args"_s, back}});
    });
    SDCOMConnection conn;
    Configure(conn, stub.Port());
    conn.SetConnected(true);
    test::ScriptedUi ui;
    SClientDataSet ds(nullptr, &ui);
    ds.SetName(u"CdsGnEmpre"_s);
    ds.SetRemoteServer(&conn);
    ds.SetProviderName(u"DtsGnEmpre"_s);
    ds.SetCommandText(u"SELECT * FROM GN_EMPRE WHERE COD_EMPR = :PSM_COD_EMPR"_s);
    // The parameter was never created by hand; setting the command text made it from
    // :PSM_COD_EMPR.
    ds.Params().ParamByName(u"PSM_COD_EMPR"_s).SetAsInteger(1);
    ds.Open();

    ASSERT_EQ(ds.RecordCount(), 2);
    // JSON has a single kind of number, so the value takes its type from the field's declaration.
    EXPECT_EQ(ds.FieldByName(u"COD_EMPR"_s).AsVariant(), Variant::SmallInt(1));
    EXPECT_TRUE(ds.FieldByName(u"COD_EMPR"_s).Required());
    EXPECT_EQ(ds.FieldByName(u"NOM_EMPR"_s).Size(), 80);
    EXPECT_EQ(ds.FieldByName(u"ACT_HORA"_s).AsDateTime(), TDateTime(45366.5));
    EXPECT_EQ(ds.FieldByName(u"BMP_REPO"_s).AsBytes(), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(ds.FieldByName(u"RMT_LOGP"_s).AsLargeInt(), 9007199254740993LL);
    EXPECT_TRUE(ds.FieldByName(u"IND_ACTI"_s).AsBoolean());
    // The stub keeps requests in order of arrival: 0 is the open, 1 the apply and 2 the call.
    const QJsonObject open = stub.Requests().at(0).Body;
    EXPECT_EQ(open.value(u"provider").toString(), u"DtsGnEmpre"_s);
    EXPECT_EQ(open.value(u"commandText").toString(), ds.CommandText());
    EXPECT_EQ(open.value(u"packetRecords").toInt(), -1);
    EXPECT_EQ(open.value(u"params").toArray().at(0).toObject().value(u"name").toString(), u"PSM_COD_EMPR"_s);
    EXPECT_EQ(VariantFromJson(open.value(u"params").toArray().at(0).toObject().value(u"value")),
              Variant::SmallInt(1));

    ui.AnswerReconcile(TReconcileAction::raRefresh);
    ds.Edit();
    ds.FieldByName(u"NOM_EMPR"_s).SetAsString(u"Zelnor S.A.S."_s);
    // Posting sends the change at once, and the conflict in the stub's answer puts the queued
    // question before the call returns.
    ds.Post();
    const QJsonObject apply = stub.Requests().at(1).Body;
    EXPECT_EQ(apply.value(u"maxErrors").toInt(), -1);
    const QJsonObject delta = apply.value(u"delta").toArray().at(0).toObject();
    EXPECT_EQ(delta.value(u"kind").toString(), u"modify"_s);
    // The new values hold just the edited column, while the old ones also carry untouched columns,
    // which the server can compare with its row. Blob and large integer go back in the same text
    // form they came in.
    EXPECT_EQ(delta.value(u"new").toObject(), (QJsonObject{{u"NOM_EMPR"_s, u"Zelnor S.A.S."_s}}));
    EXPECT_EQ(delta.value(u"old").toObject().value(u"NOM_EMPR").toString(), u"Zelnor S.A."_s);
    EXPECT_EQ(delta.value(u"old").toObject().value(u"BMP_REPO").toString(), u"AAH/"_s);
    EXPECT_EQ(delta.value(u"old").toObject().value(u"RMT_LOGP").toString(), u"9007199254740993"_s);
    // Field 2 is NOM_EMPR, counted from 0 in the order of the open answer.
    EXPECT_EQ(ui.LastReconcile().Fields.at(2).Conflicting, u"Zelnor Ltda."_s);
    EXPECT_EQ(ds.FieldByName(u"NOM_EMPR"_s).AsString(), u"Zelnor Ltda."_s); // refreshed from the server
    // Refreshing took the server's name and gave up the edit, so no change is left to apply.
    EXPECT_EQ(ds.ChangeCount(), 0);

    ds.SetCommandText(
        u"UPDATE GN_CONSE SET NUM_CONS = NUM_CONS + 1 WHERE COD_EMPR = :COD_EMPR AND COD_CONS = :C"_s);
    // Set in the opposite order to the statement on purpose: the values must be sent as the names
    // occur in the SQL, so the array checked below reads text, 1, 4.
    ds.Params().ParamByName(u"C"_s).SetAsInteger(4);
    ds.Params().ParamByName(u"COD_EMPR"_s).SetAsInteger(1);
    try {
        ds.Execute();
        ADD_FAILURE() << "a refused statement did not raise";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message(), u"violación de llave primaria"_s);
    }
    const QJsonObject call = stub.Requests().at(2).Body;
    EXPECT_EQ(call.value(u"method").toString(), u"EjecutarSQL"_s);
    EXPECT_EQ(VariantFromJson(call.value(u"args").toArray().at(0)),
              Variant::Array({Variant(ds.CommandText()), Variant(1), Variant(4)}));
}

TEST(Connection, SecondServerIdentityFollowsTheRegistry)
{
    const QString guid = u"{6D1C1A2E-3F4B-4C5D-8E9F-0A1B2C3D4E5F}"_s;
    auto registry = std::make_shared<TServerRegistry>();
    registry->Register({u"KFerroxBD.KFerrox"_s, QUuid(guid), 8711, QString()});
    SDCOMConnection conn;
    conn.SetRegistry(registry);

    // The GUID and the name follow each other through the registry: writing one looks up the
    // other. Case does not matter for the search, and the GUID is read back in one fixed form.
    conn.SetServerGUIDNet(guid.toLower());
    EXPECT_EQ(conn.ServerGUIDNet(), guid); // registry form: upper case, braces
    EXPECT_EQ(conn.ServerNameNet(), u"KFerroxBD.KFerrox"_s);

    conn.SetServerGUIDNet(QString());
    EXPECT_EQ(conn.ServerGUIDNet(), QString());
    EXPECT_EQ(conn.ServerNameNet(), u"KFerroxBD.KFerrox"_s); // an empty GUID leaves the name

    // The written name finds its entry despite the case but is kept as typed, which the check
    // after the unknown GUID confirms.
    conn.SetServerNameNet(u"KFERROXBD.KFERROX"_s);
    EXPECT_EQ(conn.ServerGUIDNet(), guid);
    conn.SetServerGUIDNet(u"{11111111-2222-3333-4444-555555555555}"_s); // unknown: the name stays
    EXPECT_EQ(conn.ServerNameNet(), u"KFERROXBD.KFERROX"_s);
    conn.SetServerNameNet(u"Nadie.Conocido"_s); // unknown: the GUID is zeroed
    EXPECT_EQ(conn.ServerGUIDNet(), QString());
    // Text that is no GUID raises, whereas a well-formed but unknown one is accepted.
    EXPECT_THROW(conn.SetServerGUIDNet(u"no-es-un-guid"_s), EConvertError);

    conn.SetPublicKeyToken(u"b77a5c561934e089"_s);
    EXPECT_EQ(conn.PublicKeyToken(), u"b77a5c561934e089"_s);

    conn.BeginLoading(); // while loading, writing the name does not consult the registry
    conn.SetServerNameNet(u"KFerroxBD.KFerrox"_s);
    conn.Loaded();
    // Loaded does not make up for the skipped lookup, so the GUID stays empty although the name is
    // in the registry.
    EXPECT_EQ(conn.ServerGUIDNet(), QString());
}

TEST(Connection, WritingTheIdentityDisconnects)
{
    StubAppServer stub([](const StubAppServer::Request &) { return StubAppServer::Ok({}); });
    SDCOMConnection conn;
    Configure(conn, stub.Port());
    conn.SetConnected(true);
    // Even an empty GUID closes the connection, so a caller has to set the identity before
    // connecting or connect again afterwards.
    conn.SetServerGUIDNet(QString());
    EXPECT_FALSE(conn.Connected());
    conn.SetConnected(true);
    conn.SetServerNameNet(u"KFerroxBD.KFerrox"_s);
    EXPECT_FALSE(conn.Connected());
}

} // namespace
