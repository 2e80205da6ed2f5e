#include "importer/TicketsAlmacen.h"

#include "core/Variant.h"
#include "data/remote/SDCOMConnection.h"

#include <chrono>

namespace kferrox {

using namespace Qt::StringLiterals;

QString TTicketsAlmacen::Ticket(qint32 empresa, SDCOMConnection *connection)
{
    const qint64 ahora = RelojMs ? RelojMs()
                                 : std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count();
    const auto kept = FKept.constFind(empresa);
    if (kept != FKept.cend() && ahora < kept->renewAtMs)
        return kept->ticket;
    // No answer: asked again next time; meanwhile the kept ticket serves while it is good.
    const auto sinRespuesta = [&] {
        return kept != FKept.cend() && ahora < kept->expiresAtMs ? kept->ticket : QString();
    };
    if (!connection || !connection->Connected())
        return sinRespuesta();
    Kept fresh;
    try {
        Variant request(VariantArray{Variant(u"TicketAlmacen"_s), Variant(empresa)});
        Variant response;
        const int result = connection->GetAppServer().Call(u"Generic"_s, {&request, &response}).ToInt();
        if (result == 0 && response.IsArray() && response.ArrayCount() >= 3) {
            fresh.ticket = response[1].ToString();
            const qint64 vida = qint64(response[2].ToInt()) * 1000;
            // Renewed with a third of its life left.
            fresh.renewAtMs = ahora + vida * 2 / 3;
            fresh.expiresAtMs = ahora + vida;
        } else {
            // No ticket from this server: asked again in a while, not before every file.
            fresh.renewAtMs = ahora + 60 * 1000;
        }
    } catch (...) {
        return sinRespuesta();
    }
    FKept.insert(empresa, fresh);
    return fresh.ticket;
}

} // namespace kferrox
