#pragma once
// Where application servers are: the stand-in for the COM registry. A settings file
// (servers.ini under $ZELNOR_HOME, else ~/.config/zelnor) maps each ProgID to its class
// GUID, its port and optionally a host that overrides the computer name, and whether it is
// reached over TLS (Scheme=https; how the certificate is checked: [TLS], core/ClientTls.h):
//
//   [KFerrox.KFerroxDmr]
//   CLSID={...}
//   Port=8710
//   Scheme=https
//
// The suite's two servers have their class GUIDs and default ports even without a file.

#include <QHash>
#include <QString>
#include <QUuid>

#include <optional>

namespace kferrox {

class TServerRegistry {
public:
    struct Entry {
        QString ProgID;
        QUuid ClassID;
        quint16 Port = 0;
        QString Host;                            // empty: the connection's computer name
        QString Scheme = QStringLiteral("http"); // "http" or "https"
    };

    TServerRegistry(); // the two default servers only
    // Reads the file; a missing file leaves the defaults. Raises EInOutError for a file
    // that exists but cannot be read or holds a malformed entry.
    static TServerRegistry Load(const QString &fileName);
    // The file in the settings root.
    static TServerRegistry LoadDefault();
    static QString DefaultFileName();

    void Register(const Entry &entry);
    std::optional<Entry> Find(const QString &progId) const; // without regard to case
    std::optional<QString> ProgIDFromClassID(const QUuid &classId) const;
    std::optional<QUuid> ClassIDFromProgID(const QString &progId) const;

private:
    QHash<QString, Entry> FEntries; // by upper-cased ProgID
};

} // namespace kferrox
