#pragma once
// The document store's tickets of a kferrox-import run. The engine's TTicketsAlmacen asks the
// application server for them, on the thread that holds the session's connection; the uploads,
// each on a thread of its own, only read what it last got. A server that signs none leaves
// them empty, and the store gets the requests as it always did.

#include "importer/TicketsAlmacen.h"

#include <QHash>
#include <QString>

#include <mutex>

namespace kferrox {
class SDCOMConnection;
}

namespace kferrox::tools {

class StoreTickets {
public:
    // The store's outcome for a request without a valid ticket of its company.
    static constexpr int kSinTiquete = 6;

    explicit StoreTickets(SDCOMConnection &connection) : FConnection(connection) {}

    // On the connection's thread only: the company's ticket, asked for when it has none or is
    // due for renewal, and handed on to Actual(); "" when the server signs none.
    QString Renovar(qint32 empresa);
    // Renovar() for every company asked for so far: called often enough that a ticket is renewed
    // well before it expires, however long the run.
    void RenovarTodos();
    // On any thread: the ticket the company last got ("" none).
    QString Actual(qint32 empresa) const;

    // The reason of a file whose request the store refused for its ticket (`tiquete`, what it was
    // sent) with `respuesta`, and what to do about it.
    static QString Motivo(const QString &tiquete, const QString &respuesta);

private:
    SDCOMConnection &FConnection;
    TTicketsAlmacen FTickets; // the connection's thread's
    mutable std::mutex FMutex;
    QHash<qint32, QString> FActuales;
};

} // namespace kferrox::tools
