/*
 * Looks up operations and types in a service description by exact, case-sensitive name, and keeps
 * one process-wide table of descriptions keyed by interface name. Each access to the table takes
 * its mutex, and Find returns a copy, so no caller holds a reference into the shared hash. A
 * service has to be registered before Find is called for it, because an unknown name raises.
 */
#include "soap/ServiceDescription.h"

#include "soap/SoapErrors.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

using namespace Qt::StringLiterals;

namespace kferrox {

QString SoapServiceDescription::SoapAction(const QString &operationName) const
{
    // replace() edits in place, so it works on a copy of the pattern; a pattern without the
    // placeholder comes back unchanged.
    QString action = ActionPattern;
    return action.replace(u"%operationName%"_s, operationName);
}

const SoapOperationDescription *SoapServiceDescription::FindOperation(const QString &name) const
{
    for (const SoapOperationDescription &operation : Operations) {
        if (operation.Name == name)
            return &operation;
    }
    // Null means no such operation; a non-null result points into Operations and is valid only
    // while this description lives and its list is unchanged.
    return nullptr;
}

const SoapComplexTypeDescription *SoapServiceDescription::FindType(const QString &ns,
                                                                   const QString &name) const
{
    for (const SoapComplexTypeDescription &type : Types) {
        if (type.Namespace == ns && type.Name == name)
            return &type;
    }
    return nullptr;
}

namespace {
struct Registry {
    QMutex Lock;
    QHash<QString, SoapServiceDescription> Services;
};

Registry &TheRegistry()
{
    // Built on first use, which C++ makes thread-safe, so registration also works during static
    // initialisation.
    static Registry registry;
    return registry;
}
} // namespace

void SoapRegistry::Register(const SoapServiceDescription &description)
{
    Registry &registry = TheRegistry();
    QMutexLocker locker(&registry.Lock);
    registry.Services.insert(description.InterfaceName, description);
}

SoapServiceDescription SoapRegistry::Find(const QString &interfaceName)
{
    Registry &registry = TheRegistry();
    QMutexLocker locker(&registry.Lock);
    const auto it = registry.Services.constFind(interfaceName);
    if (it == registry.Services.constEnd())
        throw ESOAPMessageError(u"La interfaz de servicio %1 no está registrada"_s.arg(interfaceName));
    // The copy is made before the locker releases the mutex, so a concurrent Register cannot
    // change it halfway.
    return it.value();
}

bool SoapRegistry::IsRegistered(const QString &interfaceName)
{
    Registry &registry = TheRegistry();
    QMutexLocker locker(&registry.Lock);
    return registry.Services.contains(interfaceName);
}

} // namespace kferrox
