#pragma once
// What the process window's start-up does before the importer can work, reduced to what a
// development command needs: reach the application server, log the user in, choose the company.

#include <QString>

namespace kferrox {
class SDCOMConnection;
}

namespace kferrox::tools {

// Points the connection at host:port, connects, logs `user` in for the program and tells the
// server the company. Raises the connection's error, or Exception with the server's reason.
void StartAppServerSession(SDCOMConnection &connection, const QString &host, quint16 port,
                           const QString &user, const QString &password, int empresa);

// Tells the server that the program leaves (ActualizarSalidas), which ends its session. Errors
// are ignored: a server that cannot be reached ends the session by itself later.
void EndAppServerSession(SDCOMConnection &connection, const QString &program);

// Ends the connection's session when it goes, also when what owns it fails half made.
class EndsAppServerSession {
public:
    EndsAppServerSession(SDCOMConnection &connection, QString program)
        : FConnection(connection), FProgram(std::move(program))
    {
    }
    ~EndsAppServerSession() { EndAppServerSession(FConnection, FProgram); }
    EndsAppServerSession(const EndsAppServerSession &) = delete;
    EndsAppServerSession &operator=(const EndsAppServerSession &) = delete;

private:
    SDCOMConnection &FConnection;
    QString FProgram;
};

// The first line of the file; raises EInOutError when it cannot be read.
QString ReadPasswordFile(const QString &fileName);
// Asks on the terminal without echo (or reads one line of standard input when it is not a
// terminal). Raises EInOutError when nothing can be read.
QString AskPassword(const QString &user);

} // namespace kferrox::tools
