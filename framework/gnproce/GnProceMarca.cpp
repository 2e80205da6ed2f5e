/*
 * Reads the launch marker from the parameter library and from the settings store, tries to empty
 * both places, and reports whether either held something. The values read stay in FMarca1 and
 * FMarca2 until the next Consumir.
 */
#include "framework/gnproce/GnProceMarca.h"

#include "host/HostLibraries.h"
#include "host/LumoStrings.h"
#include "lumo/LaunchMarkerStore.h"
#include "lumo/LumoParamsAbi.h"

#include <QDebug>

namespace kferrox {

using namespace Qt::StringLiterals;

TMarcaArranque::TMarcaArranque(QString root, QString library)
    : FRoot(root.isEmpty() ? LaunchMarkerStore::DefaultRoot() : std::move(root))
{
    FParams.setFileName(library.isEmpty() ? HostLibraryPath(u"LumoParams"_s) : library);
}

bool TMarcaArranque::Consumir()
{
    // Both reads are done before the test; joined directly with || a marker in the first place
    // would leave the second one uncleared.
    FMarca1 = LeerParams();
    FMarca2 = LeerRegistro();
    return !FMarca1.isEmpty() || !FMarca2.isEmpty();
}

QString TMarcaArranque::LeerParams()
{
    if (!FParams.isLoaded() && !FParams.load())
        return QString();
    auto getParams = reinterpret_cast<LumoGetParamsFn>(FParams.resolve("GetParams"));
    auto setParams = reinterpret_cast<LumoSetParamsFn>(FParams.resolve("SetParams"));
    QString marca;
    if (getParams) {
        LumoBStr valor = nullptr;
        getParams(&valor);
        marca = lumo::FromCounted(valor);
        lumo::FreeCounted(valor);
    }
    // Done after the read, and even when GetParams did not resolve.
    if (setParams)
        setParams(u"");
    return marca;
}

QString TMarcaArranque::LeerRegistro()
{
    const LaunchMarkerStore store(FRoot);
    // The key is opened without being created: an absent key stays absent.
    const std::optional<QString> valor = store.ReadRegistryValue();
    if (!valor) {
        if (!store.ErrorString().isEmpty())
            qWarning().noquote() << store.ErrorString();
        return QString();
    }
    // A failed clearing is logged, and the marker just read still counts for this start.
    if (!store.WriteRegistryValue(QString(), false))
        qWarning().noquote() << store.ErrorString();
    return *valor;
}

} // namespace kferrox
