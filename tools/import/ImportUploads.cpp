#include "tools/import/ImportUploads.h"

#include "core/Errors.h"
#include "core/TextUtils.h"
#include "importer/AlmacenAnexos.h"
#include "importer/TextosTransferencia.h"
#include "importer/TransferenciaAnexos.h"
#include "importer/ContentHash.h"

using namespace Qt::StringLiterals;

namespace kferrox::tools {

using namespace TextosTransferencia;

Cargador::Cargador(const QString &url, Cola<Resultado> &resultados) : FResultados(resultados)
{
    FCliente.SetURL(url);
}

void Cargador::Cargar(Grupo &g)
{
    // Taken before the first result goes back: from then on the other thread may change them.
    const QString guid = g.Guid;
    const bool guidNuevo = g.GuidNuevo;
    for (size_t i = 0; i < g.Anexos.size(); ++i)
        FResultados.Poner(CargarUno(g, i, guid, guidNuevo));
}

Resultado Cargador::CargarUno(Grupo &g, size_t i, const QString &guid, bool guidNuevo)
{
    const TInfoAnexo &E = *g.Anexos[i];
    const QString &sha = g.Sha256[i];
    Resultado r{&g, i, false, false, guid, {}};
    try {
        // The same content already under the attachment is never stored twice.
        if (g.Reanudado[i] || !guidNuevo) {
            for (const TArchivoAlmacen &archivo : ArchivosDelAnexo(FCliente, E.CodEmpr, guid))
                if (archivo.Sha256 == sha) {
                    r.Ok = true;
                    r.YaEstaba = true;
                    return r;
                }
        }
        QByteArray bytes = LeerAnexo(E.NmbFile, FCliente);
        if (ContentHash::HexOf(bytes) != sha) {
            r.Motivo = u"Fallido: el archivo cambió después de la revisión; vuelva a ejecutar la misma orden "
                       u"para revisarlo de nuevo."_s;
            return r;
        }
        MTOMHeaders::T_KEY_ATACHINFO &datos = *FCliente.DATA();
        datos.SetEMPRESA(E.CodEmpr);
        datos.SetPROGRAMA(E.ProCodi);
        datos.SetTABLA(E.RadTabl);
        datos.SetGUID(guid);
        datos.SetLLAVE(QString());
        datos.SetARCHIVO(ExtractFileName(E.NmbFile));
        datos.SetTIPO(E.TipDocu);
        FCliente.LoadFileOnNativeStorage(bytes);
        const T_SALIDA &salida = *FCliente.SALIDA();
        if (salida.CODIGO_SALIDA() != 0) {
            // -1: the call did not complete; anything else is the store's refusal.
            r.Motivo =
                u"Fallido: "_s + kProblemaTransferencia + salida.DESCRIPCION_SALIDA() +
                (salida.CODIGO_SALIDA() == -1
                     ? u"; compruebe que el almacén de documentos responda y vuelva a ejecutar la "
                       u"misma orden."_s
                     : u"; el almacén de documentos no lo aceptó: corrija lo que indica (o consulte al "
                       u"administrador del almacén) y vuelva a ejecutar la misma orden."_s);
            return r;
        }
        r.Ok = true;
        r.Guid = salida.DESCRIPCION_SALIDA().trimmed();
    } catch (...) {
        r.Motivo = u"Fallido: "_s + kProblemaTransfiriendo + MessageOf(std::current_exception()) +
                   u"; revise el archivo y vuelva a ejecutar la misma orden."_s;
    }
    return r;
}

} // namespace kferrox::tools
