// The document store's tickets on the whole road: the application server signs one for a
// session's company, the client object sends it, and a store started with --require-ticket
// serves a company's attachments to nobody without a good ticket of that company. A store
// without the option, and a server without a key, work as before.

#include "docstore/MTOMDBStoreNativeObject.h"
#include "servers/common/StoreTicket.h"
#include "tests/servers/appserver/AppServerFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

const QByteArray kKey = "9b2e41c07d5a3f86e1b4c9d20a7f5e3b6c8d1e2f3a4b5c6d";

// [error, ticket, seconds] of Generic TicketAlmacen, and its result.
struct TicketAnswer {
    int result = -1;
    QString error;
    QString ticket;
};

TicketAnswer AskTicket(WireClient &client, int company)
{
    const WireAnswer answer =
        client.Call(u"Generic"_s, {Variant(VariantArray{Variant(u"TicketAlmacen"_s), Variant(company)}),
                                   Variant(VariantArray())});
    TicketAnswer ticket;
    ticket.result = answer.Result().ToInt();
    const Variant outputs = answer.Arg(1);
    if (outputs.IsArray() && outputs.ArrayCount() > 0)
        ticket.error = outputs[0].ToString();
    if (outputs.IsArray() && outputs.ArrayCount() > 1)
        ticket.ticket = outputs[1].ToString();
    return ticket;
}

class StoreTicketRoad : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        FKeyFile = FDir.filePath(u"tiquetes.key"_s);
        QFile key(FKeyFile);
        ASSERT_TRUE(key.open(QIODevice::WriteOnly));
        key.write(kKey + '\n');
        key.close();
        ASSERT_TRUE(key.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        QString error;
        bool skipped = false;
        ASSERT_TRUE(FServer.Start(GetParam(), {u"--docstore-ticket-key"_s, FKeyFile}, error, skipped))
            << error.toStdString();
    }
    void StartStore(const QStringList &extra)
    {
        ASSERT_TRUE(
            FStore.StartOnFreePort(u"kferrox-docstore"_s, QStringList{u"--data"_s, FData.path()} + extra))
            << FStore.Output().toStdString();
        FUrl = u"http://127.0.0.1:%1/MTOMServiceManager/SMTOMServiceManager.svc"_s.arg(FStore.Port());
    }
    // An upload to `company` with `ticket`: the outcome's code and text.
    std::pair<int, QString> Upload(int company, const QString &ticket, const QString &guid = {})
    {
        TMTOMDBStoreNativeObject client;
        client.SetURL(FUrl);
        client.SetTICKET(ticket);
        client.DATA()->SetEMPRESA(company);
        client.DATA()->SetTABLA(u"BI_EMPDO"_s);
        client.DATA()->SetPROGRAMA(u"FERROX"_s);
        client.DATA()->SetARCHIVO(u"cedula.pdf"_s);
        client.DATA()->SetTIPO(3);
        client.DATA()->SetGUID(guid);
        const auto outcome = client.LoadFileOnNativeStorage("%PDF-1.4 prueba\n%%EOF\n");
        return {outcome->CODIGO_SALIDA(), outcome->DESCRIPCION_SALIDA()};
    }
    // The files of `guid` in `company`, as a ticket of that company sees them.
    std::pair<int, QString> List(int company, const QString &guid, const QString &ticket)
    {
        TMTOMDBStoreNativeObject client;
        client.SetURL(FUrl);
        client.SetTICKET(ticket);
        client.KEY()->SetEMPRESA(company);
        client.KEY()->SetGUID(guid);
        const auto outcome = client.ViewListOfAttachments();
        return {outcome->CODIGO_SALIDA(), outcome->DESCRIPCION_SALIDA()};
    }

    QTemporaryDir FDir;
    QTemporaryDir FData;
    QString FKeyFile;
    QString FUrl;
    AppServerInstance FServer;
    ServerProcess FStore;
};

TEST_P(StoreTicketRoad, AStoreThatRequiresTicketsServesACompanyOnlyWithItsOwn)
{
    StartStore({u"--require-ticket"_s, FKeyFile});
    WireClient admin(FServer.Port());
    ASSERT_EQ(admin.Login(u"ADMIN"_s, u"Admin.2024"_s).Result().ToInt(), 0);
    const QString adminTicket = AskTicket(admin, 2).ticket;
    ASSERT_FALSE(adminTicket.isEmpty());
    const auto [stored, companyTwoGuid] = Upload(2, adminTicket);
    ASSERT_EQ(stored, 0) << companyTwoGuid.toStdString();

    // JRUIZ has company 1 only: no ticket of company 2 is signed for him.
    WireClient jruiz(FServer.Port());
    ASSERT_EQ(jruiz.Login(u"JRUIZ"_s, u"Ruiz.2024"_s).Result().ToInt(), 0);
    const TicketAnswer refused = AskTicket(jruiz, 2);
    EXPECT_EQ(refused.result, 1);
    EXPECT_TRUE(refused.ticket.isEmpty());
    const QString ticket = AskTicket(jruiz, 1).ticket;
    ASSERT_FALSE(ticket.isEmpty());
    QString forged = ticket;
    forged.replace(u".1."_s, u".2."_s);
    const servers::StoreTicketKey key(kKey);
    const QString expired = key.Sign(u"JRUIZ"_s, 2, servers::UnixSeconds() - 5);

    struct Case {
        const char *name;
        int company;
        QString ticket;
        int code;     // of an upload
        int listCode; // of the list of company 2's attachment, named as this company's
    };
    const Case cases[] = {
        {"own company, own ticket", 1, ticket, 0, 1},
        {"own company, no ticket", 1, QString(), 6, 6},
        {"another company, own ticket", 2, ticket, 6, 6},
        {"another company, ticket changed", 2, forged, 6, 6},
        {"another company, expired ticket", 2, expired, 6, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Upload(c.company, c.ticket).first, c.code);
        EXPECT_EQ(List(c.company, companyTwoGuid, c.ticket).first, c.listCode);
    }
    // Reading and deleting company 2's files with company 1's ticket.
    TMTOMDBStoreNativeObject client;
    client.SetURL(FUrl);
    client.SetTICKET(ticket);
    client.INFO()->SetEMPRESA(2);
    client.INFO()->SetKEY(1);
    client.INFO()->SetCURRENT(0);
    EXPECT_TRUE(client.GetFileFromNativeStorage().isEmpty());
    EXPECT_TRUE(client.ErrorGetFile().contains(u"tiquete"_s)) << client.ErrorGetFile().toStdString();
    const auto dropped = client.DropAllFilesOnNativeStorage();
    EXPECT_EQ(dropped->CODIGO_SALIDA(), 6);
    EXPECT_TRUE(dropped->DESCRIPCION_SALIDA().contains(u"empresa 2"_s))
        << dropped->DESCRIPCION_SALIDA().toStdString();
    EXPECT_EQ(client.IsServiceOnline()->CODIGO_SALIDA(), 0); // names no company

    // Company 2's attachment is as it was: one file.
    const auto [listed, files] = List(2, companyTwoGuid, adminTicket);
    ASSERT_EQ(listed, 0) << files.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(files.toUtf8()).array().size(), 1);
    // The tickets are never written to the log.
    EXPECT_FALSE(FStore.Output().contains(ticket.section(u'.', 4)));
    EXPECT_FALSE(FServer.Output().contains(ticket.section(u'.', 4)));
}

TEST_P(StoreTicketRoad, PeersWithoutTicketsWorkAsBefore)
{
    // A store without the option takes requests with and without a ticket.
    StartStore({});
    EXPECT_EQ(Upload(2, QString()).first, 0);
    WireClient jruiz(FServer.Port());
    ASSERT_EQ(jruiz.Login(u"JRUIZ"_s, u"Ruiz.2024"_s).Result().ToInt(), 0);
    EXPECT_EQ(Upload(1, AskTicket(jruiz, 1).ticket).first, 0);
    // A server without a key signs none, and says why.
    QString error;
    ASSERT_TRUE(FServer.Restart({}, error)) << error.toStdString();
    WireClient again(FServer.Port());
    ASSERT_EQ(again.Login(u"JRUIZ"_s, u"Ruiz.2024"_s).Result().ToInt(), 0);
    const TicketAnswer none = AskTicket(again, 1);
    EXPECT_EQ(none.result, 1);
    EXPECT_TRUE(none.error.contains(u"--docstore-ticket-key"_s)) << none.error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreTicketRoad, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         EngineName);

} // namespace
