#pragma once
// The document store's tickets of a run: asked of the application server (Generic
// "TicketAlmacen") for each company as its first file goes, and asked again when a third of its
// life is left. A server that signs none (an older one, or one without --docstore-ticket-key)
// gives an empty ticket, and the store then gets the requests as it always did. A renewal that
// gets no answer keeps the ticket it has while that is still good.

#include <QHash>
#include <QString>

#include <functional>

namespace kferrox {

class SDCOMConnection;

class TTicketsAlmacen {
public:
    // The ticket for `empresa`, asked through `connection` when none is kept, or empty; never
    // raises (a store that needs one says why it refused).
    QString Ticket(qint32 empresa, SDCOMConnection *connection);

    // Milliseconds of a monotonic clock; tests move it.
    std::function<qint64()> RelojMs;

private:
    struct Kept {
        QString ticket;
        qint64 renewAtMs = 0;   // of RelojMs
        qint64 expiresAtMs = 0; // of RelojMs
    };
    QHash<qint32, Kept> FKept;
};

} // namespace kferrox
