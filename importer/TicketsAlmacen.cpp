#include "importer/TicketsAlmacen.h"

#include "core/Variant.h"
#include "data/remote/SDCOMConnection.h"

namespace kferrox {

using namespace Qt::StringLiterals;

QString TTicketsAlmacen::Ticket(qint32 empresa, SDCOMConnection *connection)
{
    if (!FClock.isValid())
        FClock.start();
    const auto kept = FKept.constFind(empresa);
    if (kept != FKept.cend() && FClock.elapsed() < kept->renewAtMs)
        return kept->ticket;
    if (!connection || !connection->Connected())
        return {};
    Kept fresh;
    try {
        Variant request(VariantArray{Variant(u"TicketAlmacen"_s), Variant(empresa)});
        Variant response;
        const int result = connection->GetAppServer().Call(u"Generic"_s, {&request, &response}).ToInt();
        if (result == 0 && response.IsArray() && response.ArrayCount() >= 3) {
            fresh.ticket = response[1].ToString();
            const qint64 vida = qint64(response[2].ToInt()) * 1000;
            // Renewed with a third of its life left.
            fresh.renewAtMs = FClock.elapsed() + vida * 2 / 3;
            fresh.expiresAtMs = FClock.elapsed() + vida;
        } else {
            // No ticket from this server: asked again in a while, not before every file.
            fresh.renewAtMs = FClock.elapsed() + 60 * 1000;
        }
    } catch (...) {
        // No answer: asked again next time; meanwhile the kept ticket serves while it is good.
        if (kept != FKept.cend() && FClock.elapsed() < kept->expiresAtMs)
            return kept->ticket;
        return {};
    }
    FKept.insert(empresa, fresh);
    return fresh.ticket;
}

} // namespace kferrox
