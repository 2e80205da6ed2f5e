#include "tools/import/PreFlight.h"

#include "importer/ArbolFerrox.h"
#include "importer/DFerrox.h"
#include "importer/RegistrosFerrox.h"
#include "importer/VinculoAnexos.h"
#include "tools/import/KnownPersons.h"
#include "tools/import/SeenContents.h"

namespace kferrox::tools {

PreFlight::PreFlight(TDtmFerrox &dtmFerrox, TArbolFerrox &arbol, TNodoFerrox *cargaMasiva, qint32 empresa,
                     KnownPersons *personas)
    : FDtmFerrox(dtmFerrox), FCargaMasiva(cargaMasiva), FEmpresa(empresa), FPersonas(personas),
      FVistos(std::make_unique<SeenContents>()), FRevision(dtmFerrox, arbol, cargaMasiva, empresa)
{
    FRevision.ExistePersona = [this](qint32 empresa, qint32 empleado, const QString &tipo) {
        if (const std::optional<bool> conocida =
                FPersonas ? FPersonas->Existe(empresa, empleado, tipo) : std::nullopt)
            return *conocida;
        return FDtmFerrox.ExistePersona(empresa, empleado, tipo);
    };
    FRevision.VistoAntes = [this](const QByteArray &sha256, const QString &archivo) {
        return FVistos->SeenOrAdd(sha256, archivo);
    };
}

PreFlight::~PreFlight() = default;

void PreFlight::BuscarPersonas(const QStringList &archivos)
{
    const auto *datos = FCargaMasiva->RegistroComo<TRecGnDataX>();
    if (!FPersonas || !datos || FCargaMasiva->Tipo() != TipoNodo::CargaMasiva)
        return;
    QList<qint64> ids;
    for (const QString &archivo : archivos) {
        const TNombreMasivo nombre = LeerNombreMasivo(archivo, datos->TipDocu == -1);
        if (nombre.Cumple && nombre.CodEmpl)
            ids.append(*nombre.CodEmpl);
    }
    FPersonas->Prefetch(FEmpresa, datos->TypEmpl, ids);
}

QList<ImportRow> PreFlight::Revisar(const QStringList &archivos,
                                    const std::function<void(int, int, const ImportRow &)> &avance)
{
    FRevision.Reloj = Reloj;
    FRevision.Hilos = Hilos;
    QList<ImportRow> filas;
    filas.reserve(archivos.size());
    // A part at a time, each part's persons looked up at once.
    constexpr qsizetype kParte = 256;
    for (qsizetype desde = 0; desde < archivos.size(); desde += kParte) {
        const QStringList parte = archivos.mid(desde, kParte);
        BuscarPersonas(parte);
        filas += FRevision.Revisar(parte, [&](int hechos, int, const ImportRow &fila) {
            if (avance)
                avance(int(desde) + hechos, int(archivos.size()), fila);
        });
    }
    return filas;
}

} // namespace kferrox::tools
