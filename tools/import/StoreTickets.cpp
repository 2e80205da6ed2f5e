#include "tools/import/StoreTickets.h"

using namespace Qt::StringLiterals;

namespace kferrox::tools {

QString StoreTickets::Renovar(qint32 empresa)
{
    const QString ticket = FTickets.Ticket(empresa, &FConnection);
    std::lock_guard lock(FMutex);
    FActuales.insert(empresa, ticket);
    return ticket;
}

void StoreTickets::RenovarTodos()
{
    QList<qint32> empresas;
    {
        std::lock_guard lock(FMutex);
        empresas = FActuales.keys();
    }
    for (const qint32 empresa : empresas)
        Renovar(empresa);
}

QString StoreTickets::Actual(qint32 empresa) const
{
    std::lock_guard lock(FMutex);
    return FActuales.value(empresa);
}

QString StoreTickets::Motivo(const QString &tiquete, const QString &respuesta)
{
    if (tiquete.isEmpty())
        return u"Fallido: el almacén de documentos exige un tiquete del servidor de aplicaciones y este no "
               u"firma ninguno (el almacén respondió: %1). Inicie el servidor de aplicaciones con "
               u"--docstore-ticket-key y el mismo archivo de clave que el almacén usa en --require-ticket, "
               u"y vuelva a ejecutar la misma orden."_s.arg(respuesta);
    return u"Fallido: el almacén de documentos no aceptó el tiquete del servidor de aplicaciones (el almacén "
           u"respondió: %1). El servidor de aplicaciones (--docstore-ticket-key) y el almacén "
           u"(--require-ticket) deben usar el mismo archivo de clave, y sus equipos la misma hora; corríjalo "
           u"y vuelva a ejecutar la misma orden."_s.arg(respuesta);
}

} // namespace kferrox::tools
