// The document store's tickets as the transfers keep them: asked of the application server,
// renewed with a third of their life left, and kept while good when a renewal gets no answer.

#include "importer/TicketsAlmacen.h"
#include "servers/common/StoreTicket.h"
#include "tests/importer/FerroxServidores.h"

#include <gtest/gtest.h>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

class TicketsAlmacenTest : public FerroxServidoresTest {
protected:
    static void SetUpTestSuite()
    {
        FServidores = new FerroxServidores;
        FError = FServidores->Iniciar(true);
    }
    static QString Rechazo(const QString &ticket)
    {
        return servers::StoreTicketKey(QByteArray(FerroxServidores::kClaveTiquetes))
            .Check(ticket, 1, servers::UnixSeconds());
    }
};

TEST_F(TicketsAlmacenTest, ARenewalWithoutAnAnswerKeepsTheTicketOnlyWhileItIsGood)
{
    TTicketsAlmacen tickets;
    qint64 ahora = 0;
    tickets.RelojMs = [&] { return ahora; };
    SDCOMConnection *sinServidor = nullptr;

    const QString primero = tickets.Ticket(1, &FSesion.Conexion);
    ASSERT_FALSE(primero.isEmpty());
    EXPECT_EQ(Rechazo(primero), QString());
    EXPECT_EQ(tickets.Ticket(2, sinServidor), QString()) << "none was ever asked for company 2";

    const struct {
        const char *Caso;
        qint64 Segundos;
        bool Conectado;
        bool Vigente; // a ticket is given
    } pasos[] = {
        {"kept, not yet due", 300, false, true},
        {"due, no answer: the good one", 700, false, true},
        {"due, answered: renewed at 700 s", 700, true, true},
        {"past the first one's life: the renewed one", 1400, false, true},
        {"past the renewed one's life, no answer: none", 1700, false, false},
    };
    for (const auto &paso : pasos) {
        SCOPED_TRACE(paso.Caso);
        ahora = paso.Segundos * 1000;
        const QString ticket = tickets.Ticket(1, paso.Conectado ? &FSesion.Conexion : sinServidor);
        EXPECT_EQ(ticket.isEmpty(), !paso.Vigente);
        if (paso.Vigente)
            EXPECT_EQ(Rechazo(ticket), QString());
    }
}

} // namespace
