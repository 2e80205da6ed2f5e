#include "servers/appserver/SessionStore.h"

#include "core/Errors.h"
#include "servers/appserver/MemorySessionStore.h"
#include "servers/appserver/PgSessionStore.h"

#include <openssl/rand.h>

namespace kferrox::appserver {

QString NewSessionToken()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw EOutOfResources(QStringLiteral("No hay entropía para abrir una sesión."));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex());
}

std::unique_ptr<SessionStore> MakeSessionStore(Database &database, std::chrono::minutes idleLimit,
                                               int maxSessions)
{
    if (database.Engine() == SqlEngine::PostgreSQL)
        return std::make_unique<PgSessionStore>(database, idleLimit, maxSessions);
    return std::make_unique<MemorySessionStore>(idleLimit, maxSessions);
}

} // namespace kferrox::appserver
