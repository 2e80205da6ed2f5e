#include "tools/import/PreFlight.h"

#include "importer/ArbolFerrox.h"
#include "importer/DFerrox.h"
#include "importer/RegistrosFerrox.h"
#include "importer/VinculoAnexos.h"
#include "tools/import/KnownPersons.h"
#include "tools/import/SeenContents.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace kferrox::tools {

namespace {

// What the checks' reasons do not tell by themselves: a person who could not be looked up says
// nothing against the file, which is tried again (fallido, never copied as rejected); a file
// unreadable because it is gone since the listing is said to be gone.
void Ajustar(ImportRow &fila)
{
    if (fila.Estado != u"rechazado")
        return;
    if (fila.Motivo.startsWith(u"Rechazado: no se pudo verificar "_s)) {
        fila.Estado = u"fallido"_s;
        fila.Motivo = u"Fallido: "_s + fila.Motivo.mid(u"Rechazado: "_s.size());
    } else if (fila.Motivo.startsWith(u"Rechazado: no se pudo leer el archivo"_s) &&
               !QFileInfo::exists(fila.Archivo)) {
        fila.Motivo =
            u"Rechazado: el archivo ya no está en la carpeta (se borró o se movió después de listarlo)."_s;
    }
}

} // namespace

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
        QList<ImportRow> revisadas = FRevision.Revisar(parte, [&](int hechos, int, const ImportRow &fila) {
            if (!avance)
                return;
            ImportRow ajustada = fila;
            Ajustar(ajustada);
            avance(int(desde) + hechos, int(archivos.size()), ajustada);
        });
        for (ImportRow &fila : revisadas)
            Ajustar(fila);
        filas += revisadas;
    }
    return filas;
}

} // namespace kferrox::tools
