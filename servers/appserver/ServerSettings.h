#pragma once
// What the operator chooses for a running server, and what the login answers from it.

#include "servers/common/StoreTicket.h"

#include <QString>

#include <chrono>
#include <memory>

namespace kferrox::appserver {

struct ServerSettings {
    bool requireLaunchMarker = false; // ProgramLogin answers 2: the program must come from the menu
    QString dateFormat = QStringLiteral("dd/mm/yyyy"); // the session's short date format
    int workerThreads = 4;                             // threads a program may use, as reported
    bool trace = false;                                // trace mode, as reported
    std::chrono::minutes sessionIdleLimit{480};
    int maxSessions = 20000; // open sessions at most; a login beyond it ends the one idle the longest
    std::chrono::seconds lockoutPeriod{900}; // logins refused after too many failures
    QString version;                         // server version (login response, Generic "VersionServidor")
    QString serverDate;                      // date of the server's file
    int serverThreads = 16;                  // the workers that serve requests (--threads)
    // Signs the document store's tickets (--docstore-ticket-key); none without it.
    std::shared_ptr<const servers::StoreTicketKey> storeTicketKey;
};

} // namespace kferrox::appserver
