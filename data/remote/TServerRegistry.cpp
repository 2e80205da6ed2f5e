/*
 * Maps ProgIDs to class GUIDs and endpoints, starting from two built-in servers and laying the
 * sections of an INI file over them. Load validates each section before Register stores it, so a
 * bad value raises and no partly filled registry is returned. Lookups by name go straight to the
 * hash, while a lookup by class GUID scans the entries.
 */
#include "data/remote/TServerRegistry.h"

#include "core/Errors.h"
#include "core/ZelnorHome.h"

#include <QFileInfo>
#include <QSettings>

namespace kferrox {

// Entries given here leave out the scheme and so get "http". Their empty host lets the
// connection's computer name decide.
TServerRegistry::TServerRegistry()
{
    // The suite's two servers, as docs/appserver-protocol.md registers them.
    Register({QStringLiteral("KFerrox.KFerroxDmr"),
              QUuid(QStringLiteral("{6F1C2A9E-3B47-4D85-9E21-7C0A5D3B8F14}")), 8710, QString()});
    Register({QStringLiteral("KFerroxBD.KFerrox"),
              QUuid(QStringLiteral("{B2D84E61-95C3-4A7F-8D0E-41F6A93C27B5}")), 8711, QString()});
}

QString TServerRegistry::DefaultFileName()
{
    return ZelnorPath(QStringLiteral("servers.ini"));
}

TServerRegistry TServerRegistry::LoadDefault()
{
    return Load(DefaultFileName());
}

TServerRegistry TServerRegistry::Load(const QString &fileName)
{
    TServerRegistry registry;
    const QFileInfo info(fileName);
    // A missing file is a normal setup and gives the defaults, whereas one that exists but cannot
    // be read raises, so its settings are not silently ignored.
    if (!info.exists())
        return registry;
    if (!info.isReadable())
        throw EInOutError(QStringLiteral("No se puede leer el registro de servidores %1").arg(fileName));
    QSettings ini(fileName, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw EInOutError(
            QStringLiteral("El registro de servidores %1 no tiene un formato válido").arg(fileName));
    for (const QString &group : ini.childGroups()) {
        if (group.compare(QStringLiteral("TLS"), Qt::CaseInsensitive) == 0)
            continue; // the clients' TLS settings, not a server
        ini.beginGroup(group);
        Entry entry;
        entry.ProgID = group;
        // This is a copy of the entry registered so far, used to fill in what the section leaves
        // out. A section for a built-in server that holds only Scheme=https keeps its GUID and
        // port.
        std::optional<Entry> known = registry.Find(group);
        const QString clsid = ini.value(QStringLiteral("CLSID")).toString().trimmed();
        // An unknown server without a CLSID keeps a null class GUID: it can be found by name but
        // not by class.
        if (clsid.isEmpty() && known) {
            entry.ClassID = known->ClassID;
        } else if (!clsid.isEmpty()) {
            entry.ClassID = QUuid::fromString(clsid);
            if (entry.ClassID.isNull())
                throw EInOutError(
                    QStringLiteral("El registro de servidores %1: el CLSID '%2' de [%3] no es un GUID")
                        .arg(fileName, clsid, group));
        }
        const QString port = ini.value(QStringLiteral("Port")).toString().trimmed();
        if (port.isEmpty()) {
            // Port 0 means "not given" and is let through here; DoConnect refuses it when the
            // server is used.
            entry.Port = known ? known->Port : 0;
        } else {
            bool ok = false;
            const uint value = port.toUInt(&ok);
            // The range is checked before narrowing to 16 bits, where 65537 would otherwise wrap
            // to 1. Text such as "-1" or "87x" already fails in toUInt.
            if (!ok || value == 0 || value > 65535)
                throw EInOutError(
                    QStringLiteral("El registro de servidores %1: el puerto '%2' de [%3] no es válido")
                        .arg(fileName, port, group));
            entry.Port = quint16(value);
        }
        // Unlike the other settings, the host is not inherited from the known entry: leaving it
        // out means an empty host.
        entry.Host = ini.value(QStringLiteral("Host")).toString().trimmed();
        const QString scheme = ini.value(QStringLiteral("Scheme")).toString().trimmed().toLower();
        if (!scheme.isEmpty() && scheme != u"http" && scheme != u"https")
            throw EInOutError(
                QStringLiteral("El registro de servidores %1: Scheme '%2' de [%3] no es http ni https")
                    .arg(fileName, scheme, group));
        entry.Scheme = scheme.isEmpty() ? (known ? known->Scheme : QStringLiteral("http")) : scheme;
        // Closes the group before the next pass, as the next beginGroup would otherwise nest
        // inside this one.
        ini.endGroup();
        registry.Register(entry);
    }
    return registry;
}

// A second entry whose name differs only in case replaces the first. The entry keeps its own
// spelling, which is what ProgIDFromClassID returns.
void TServerRegistry::Register(const Entry &entry)
{
    FEntries.insert(entry.ProgID.toUpper(), entry);
}

std::optional<TServerRegistry::Entry> TServerRegistry::Find(const QString &progId) const
{
    const auto it = FEntries.constFind(progId.trimmed().toUpper());
    if (it == FEntries.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> TServerRegistry::ProgIDFromClassID(const QUuid &classId) const
{
    // Entries without a class GUID hold a null one, so a null search would match an unrelated
    // server.
    if (classId.isNull())
        return std::nullopt;
    // Hash order is unspecified, so if two entries share a class GUID, either name may come back.
    for (const Entry &entry : FEntries)
        if (entry.ClassID == classId)
            return entry.ProgID;
    return std::nullopt;
}

std::optional<QUuid> TServerRegistry::ClassIDFromProgID(const QString &progId) const
{
    const std::optional<Entry> entry = Find(progId);
    // A known server without a class GUID gives the same answer as an unknown one.
    if (!entry || entry->ClassID.isNull())
        return std::nullopt;
    return entry->ClassID;
}

} // namespace kferrox
