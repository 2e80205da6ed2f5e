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

Cargador::Cargador(const QString &url, Cola<Resultado> &resultados)
    : FUrl(url.isEmpty() ? TMTOMDBStoreNativeObject::DefaultURL() : url), FResultados(resultados)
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

// Whether the store holds this content under the attachment.
bool Cargador::Guardado(const TInfoAnexo &E, const QString &guid, const QString &sha)
{
    for (const TArchivoAlmacen &archivo : ArchivosDelAnexo(FCliente, E.CodEmpr, guid))
        if (archivo.Sha256 == sha)
            return true;
    return false;
}

Resultado Cargador::CargarUno(Grupo &g, size_t i, const QString &guid, bool guidNuevo)
{
    const TInfoAnexo &E = *g.Anexos[i];
    const QString &sha = g.Sha256[i];
    Resultado r{&g, i, false, false, guid, {}};
    try {
        // The same content already under the attachment is never stored twice.
        if ((g.Reanudado[i] || !guidNuevo) && Guardado(E, guid, sha)) {
            r.Ok = true;
            r.YaEstaba = true;
            return r;
        }
        QByteArray bytes = LeerAnexo(E.NmbFile, FCliente);
        if (ContentHash::HexOf(bytes) != sha) {
            r.Motivo = u"Fallido: el archivo cambió después de la revisión; vuelva a ejecutar la misma orden "
                       u"para revisarlo de nuevo."_s;
            r.Nada = true; // never sent, and not in the store when it was asked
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
        QString fallo;
        int codigo = -1;
        try {
            FCliente.LoadFileOnNativeStorage(bytes);
            codigo = FCliente.SALIDA()->CODIGO_SALIDA();
            fallo = FCliente.SALIDA()->DESCRIPCION_SALIDA();
        } catch (...) {
            fallo = MessageOf(std::current_exception());
        }
        if (codigo == 0) {
            r.Ok = true;
            r.Guid = FCliente.SALIDA()->DESCRIPCION_SALIDA().trimmed();
            return r;
        }
        if (codigo != -1) {
            // The store's refusal: nothing of it was kept.
            r.Motivo = u"Fallido: "_s + kProblemaTransferencia + fallo +
                       u"; el almacén de documentos no lo aceptó: corrija lo que indica (o consulte al "
                       u"administrador del almacén) y vuelva a ejecutar la misma orden."_s;
            r.Nada = true;
            return r;
        }
        // The call did not complete: the store may have kept the file all the same. It is asked,
        // never sent again blindly.
        r.Motivo = u"Fallido: "_s + kProblemaTransferencia + fallo;
        try {
            if (Guardado(E, guid, sha)) {
                r.Ok = true;
                r.Motivo.clear();
                return r;
            }
            r.Motivo += u"; el almacén no lo guardó"_s;
        } catch (...) {
            r.Motivo += u"; no se pudo saber si el almacén lo guardó ("_s +
                        MessageOf(std::current_exception()) +
                        u"): la próxima ejecución lo busca antes de enviarlo"_s;
        }
        r.Motivo += u". Compruebe que el almacén de documentos responda en %1 y vuelva a ejecutar la misma "
                    u"orden."_s.arg(FUrl);
    } catch (...) {
        r.Motivo = u"Fallido: "_s + kProblemaTransfiriendo + MessageOf(std::current_exception()) +
                   u"; revise el archivo y vuelva a ejecutar la misma orden."_s;
    }
    return r;
}

} // namespace kferrox::tools
