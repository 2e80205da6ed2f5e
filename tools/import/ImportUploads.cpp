#include "tools/import/ImportUploads.h"

#include "core/Errors.h"
#include "core/TextUtils.h"
#include "importer/AlmacenAnexos.h"
#include "core/ContentHash.h"
#include "importer/TextosTransferencia.h"
#include "importer/TransferenciaAnexos.h"
#include "tools/import/StoreTickets.h"

using namespace Qt::StringLiterals;

namespace kferrox::tools {

using namespace TextosTransferencia;

namespace {

// The store refused a request for its ticket; the message is the store's answer.
class ETiqueteRechazado : public Exception {
public:
    using Exception::Exception;
};

} // namespace

Cargador::Cargador(const QString &url, Cola<Resultado> &resultados, const StoreTickets *tickets)
    : FUrl(url.isEmpty() ? TMTOMDBStoreNativeObject::DefaultURL() : url), FResultados(resultados),
      FTickets(tickets)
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
    QList<TArchivoAlmacen> archivos;
    try {
        archivos = ArchivosDelAnexo(FCliente, E.CodEmpr, guid);
    } catch (const EMTOMResultMissing &) {
        throw; // SALIDA is an earlier call's
    } catch (const Exception &) {
        if (FCliente.SALIDA()->CODIGO_SALIDA() == StoreTickets::kSinTiquete)
            throw ETiqueteRechazado(FCliente.SALIDA()->DESCRIPCION_SALIDA());
        throw;
    }
    for (const TArchivoAlmacen &archivo : archivos)
        if (archivo.Sha256 == sha)
            return true;
    return false;
}

Resultado Cargador::CargarUno(Grupo &g, size_t i, const QString &guid, bool guidNuevo)
{
    const TInfoAnexo &E = *g.Anexos[i];
    const QString &sha = g.Sha256[i];
    Resultado r{&g, i, false, false, guid, {}};
    // Read for each file: the transfer's thread renews it while the uploads go on.
    const QString ticket = FTickets ? FTickets->Actual(E.CodEmpr) : QString();
    FCliente.SetTICKET(ticket);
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
        if (codigo == StoreTickets::kSinTiquete)
            throw ETiqueteRechazado(fallo);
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
    } catch (const ETiqueteRechazado &rechazo) {
        r.Motivo = StoreTickets::Motivo(ticket, rechazo.Message());
        // Nothing of it was sent; a file an interrupted run may have stored keeps its GUID.
        r.Nada = !g.Reanudado[i];
    } catch (...) {
        r.Motivo = u"Fallido: "_s + kProblemaTransfiriendo + MessageOf(std::current_exception()) +
                   u"; revise el archivo y vuelva a ejecutar la misma orden."_s;
    }
    return r;
}

} // namespace kferrox::tools
