#include "importer/TransferenciaAnexos.h"

#include "core/Errors.h"
#include "core/TextUtils.h"
#include "docstore/MTOMDBStoreNativeObject.h"
#include "importer/AlmacenAnexos.h"
#include "importer/DFerrox.h"
#include "importer/TextosTransferencia.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QScopeGuard>

namespace kferrox {

using namespace Qt::StringLiterals;
using namespace TextosTransferencia;

namespace {

const QString kBiEmpdo = u"BI_EMPDO"_s;

// Must be called inside a catch block, since only there is a current exception available.
QString MensajeActual()
{
    return MessageOf(std::current_exception());
}

QString GuidNormal(QString guid)
{
    guid = guid.trimmed().toLower();
    if (guid.startsWith(u'{') && guid.endsWith(u'}'))
        guid = guid.mid(1, guid.size() - 2);
    return guid;
}

} // namespace

// This test separates two ways of recording: BI_EMPDO rows are written per document inside
// CargarAnexo, while other tables receive their GUID afterwards through RegistrarGuid.
bool EsTablaBiEmpdo(const QString &RadTabl)
{
    return RadTabl.compare(kBiEmpdo, Qt::CaseInsensitive) == 0;
}

TTransferenciaAnexos::TTransferenciaAnexos(TDtmFerrox &dtmFerrox, QObject *owner)
    : QObject(owner), FDtmFerrox(dtmFerrox)
{
}

TTransferenciaAnexos::~TTransferenciaAnexos() = default;

void TTransferenciaAnexos::AdicionarAdjunto(const Variant &PDataIN)
{
    // The conversion runs first, so an array that is refused leaves the list unchanged.
    FLista.push_back(TInfoAnexo::DesdeArreglo(PDataIN));
}

// The return type is deduced, so this definition must stay above its callers in the file.
template <typename F> auto TTransferenciaAnexos::Medir(qint64 &acumulado, F &&paso)
{
    QElapsedTimer reloj;
    reloj.start();
    // The destructor adds the time, so a step that throws is counted as well.
    struct Sumar {
        qint64 &total;
        QElapsedTimer &reloj;
        ~Sumar() { total += reloj.nsecsElapsed(); }
    } sumar{acumulado, reloj};
    return paso();
}

QString TTransferenciaAnexos::FormatoLog(const QString &Texto) const
{
    const TFormatSettings &formato = FormatSettings();
    const QString fecha = FormatDateTime(formato.ShortDateFormat + u' ' + formato.LongTimeFormat, Reloj());
    return Format(u"[%s]:%s"_s, {fecha, Texto});
}

void TTransferenciaAnexos::Registrar(const QString &Texto)
{
    // The line is stored before the signal goes out, so a listener that reads Log() already finds
    // it there.
    FLog.append(FormatoLog(Texto));
    emit LineaAgregada(FLog.constLast());
}

void TTransferenciaAnexos::RegistrarProblema(const QString &Texto)
{
    FEntradaFallida = true;
    FMotivosEntrada.append(Texto);
    Registrar(Texto);
}

void TTransferenciaAnexos::TerminarEntrada(const TInfoAnexo &E)
{
    if (FEntradaFallida) {
        ++FFallidos;
        AnotarProblema(E, FMotivosEntrada.join(u' '));
    }
    FEntradaFallida = false;
    FMotivosEntrada.clear();
}

void TTransferenciaAnexos::AnotarProblema(const TInfoAnexo &E, const QString &motivo)
{
    TFilaAnexo fila;
    fila.Archivo = E.NmbFile;
    fila.Estado = u"fallido"_s;
    fila.Motivo = motivo;
    if (E.CodEmpl > 0)
        fila.Empleado = qint64(E.CodEmpl);
    if (E.TipDocu >= 0)
        fila.Tipo = E.TipDocu;
    FProblemas.append(fila);
}

void TTransferenciaAnexos::Transferir()
{
    if (FEsMasivo)
        TransferirMasivo();
    else
        TransferirIndividual();
}

bool TTransferenciaAnexos::VerificarRegistroBase(const TInfoAnexo &E)
{
    Registrar(kVerificando);
    try {
        Medir(FTiempos.ServidorNs,
              [&] { return FDtmFerrox.ExisteRegistroBase(E.CodEmpr, E.FldBrow, E.RadTabl, E.CodEmpl); });
    } catch (...) {
        Registrar(kProblemaVerificando + MensajeActual());
        // The answer is read from the data module's flag, so a failed check must clear it, or a
        // value left by an earlier entry could pass as this one's.
        FDtmFerrox.SetRegistroBase(false);
    }
    FDtmFerrox.SetUsuario(FUsuario);
    return FDtmFerrox.RegistroBase();
}

void TTransferenciaAnexos::TransferirMasivo()
{
    QElapsedTimer total;
    total.start();
    auto cliente = std::make_unique<TMTOMDBStoreNativeObject>();
    cliente->SetURL(FURL);
    const int cuenta = Anexos();
    for (int i = 0; i < cuenta; ++i) {
        TInfoAnexo &E = *FLista.at(size_t(i));
        IniciarEntrada();
        Registrar(kProcesando + E.NmbFile);
        bool sigue = false;
        if (VerificarRegistroBase(E)) {
            sigue = true;
            E.AdjGuid = FDtmFerrox.Identificador();
        } else {
            sigue = EsTablaBiEmpdo(E.RadTabl);
            if (!sigue)
                RegistrarProblema(kNoExisteRegistroBase);
        }
        if (!FDtmFerrox.ExisteTipoDocumento(qint16(E.TipDocu))) {
            RegistrarProblema(kTipoInvalido);
            sigue = false;
        }
        if (sigue) {
            CargarAnexo(E, *cliente);
            if (!EsTablaBiEmpdo(E.RadTabl))
                RegistrarGuid(E);
        }
        TerminarEntrada(E);
        emit Avance(i + 1, cuenta);
    }
    FTiempos.TotalNs += total.nsecsElapsed();
}

void TTransferenciaAnexos::TransferirIndividual()
{
    // The caller never hands over an empty list; without a first entry there is no record.
    if (FLista.empty())
        return;
    QElapsedTimer total;
    total.start();
    auto cliente = std::make_unique<TMTOMDBStoreNativeObject>();
    cliente->SetURL(FURL);
    TInfoAnexo &F = *FLista.front();
    IniciarEntrada();
    bool sigue = false;
    if (VerificarRegistroBase(F)) {
        sigue = true;
        F.AdjGuid = FDtmFerrox.Identificador();
    } else if (EsTablaBiEmpdo(F.RadTabl)) {
        try {
            sigue =
                Medir(FTiempos.ServidorNs, [&] { return FDtmFerrox.AddRegistroBase(F.CodEmpr, F.CodEmpl); });
            if (!sigue)
                RegistrarProblema(kProblemaRegistroBase);
        } catch (...) {
            RegistrarProblema(kProblemaRegistroBase + MensajeActual());
        }
    }
    const int cuenta = Anexos();
    if (!sigue) {
        // Without the record none of the entries can be stored.
        FFallidos += cuenta;
        const QString motivo = FMotivosEntrada.isEmpty() ? kNoExisteRegistroBase : FMotivosEntrada.join(u' ');
        for (const auto &E : FLista)
            AnotarProblema(*E, motivo);
        FEntradaFallida = false;
        FMotivosEntrada.clear();
        emit Avance(cuenta, cuenta);
    } else {
        bool ultimaFallida = false;
        for (int i = 0; i < cuenta; ++i) {
            TInfoAnexo &E = *FLista.at(size_t(i));
            IniciarEntrada();
            Registrar(kProcesando + E.NmbFile);
            CargarAnexo(E, *cliente);
            ultimaFallida = FEntradaFallida;
            TerminarEntrada(E);
            emit Avance(i + 1, cuenta);
        }
        const TInfoAnexo &ultimo = *FLista.back();
        if (!EsTablaBiEmpdo(ultimo.RadTabl)) {
            RegistrarGuid(ultimo);
            if (FEntradaFallida && !ultimaFallida)
                ++FFallidos;
            // The last file's row, when it has one already, tells this problem too.
            if (FEntradaFallida && ultimaFallida)
                FProblemas.last().Motivo += u' ' + FMotivosEntrada.join(u' ');
            else if (FEntradaFallida)
                AnotarProblema(ultimo, FMotivosEntrada.join(u' '));
            FEntradaFallida = false;
            FMotivosEntrada.clear();
        }
    }
    FTiempos.TotalNs += total.nsecsElapsed();
}

void TTransferenciaAnexos::CargarAnexo(TInfoAnexo &E, TMTOMDBStoreNativeObject &cliente)
{
    try {
        // An employee's row may exist without a GUID; it then takes the GUID, never a twin row.
        bool existeFila = false;
        if (EsTablaBiEmpdo(E.RadTabl))
            E.AdjGuid = Medir(FTiempos.ServidorNs, [&] {
                return FDtmFerrox.GetRegistroBaseDocumento(E.CodEmpr, E.TipDocu, E.CodEmpl, existeFila);
            });
        else
            E.AdjGuid = FDtmFerrox.Identificador();
        Registrar(kExtrayendo);
        QByteArray bytes = Medir(FTiempos.LecturaNs, [&] { return LeerAnexo(E.NmbFile, cliente); });
        MTOMHeaders::T_KEY_ATACHINFO &datos = *cliente.DATA();
        datos.SetEMPRESA(E.CodEmpr);
        datos.SetPROGRAMA(E.ProCodi);
        datos.SetTABLA(E.RadTabl);
        datos.SetGUID(E.AdjGuid);
        datos.SetLLAVE(QString());
        datos.SetARCHIVO(ExtractFileName(E.NmbFile));
        datos.SetTIPO(E.TipDocu);
        cliente.SetTICKET(Medir(FTiempos.ServidorNs, [&] { return FDtmFerrox.TiqueteAlmacen(E.CodEmpr); }));
        Registrar(kTransfiriendo);
        Medir(FTiempos.CargaNs, [&] { return cliente.LoadFileOnNativeStorage(bytes); });
        FTiempos.BytesCargados += bytes.size();
        // -1: the call did not complete, and the store may have kept the file all the same.
        if (cliente.SALIDA()->CODIGO_SALIDA() == -1 && !E.AdjGuid.isEmpty())
            ConfirmarCarga(E, bytes, cliente);
        bytes = QByteArray(); // a large file need not outlive its upload
        const T_SALIDA &salida = *cliente.SALIDA();
        if (salida.CODIGO_SALIDA() != 0) {
            RegistrarProblema(kProblemaTransferencia + salida.DESCRIPCION_SALIDA());
            return;
        }
        Registrar(kTransferenciaOk);
        const QString guid = salida.DESCRIPCION_SALIDA();
        FDtmFerrox.SetIdentificador(guid);
        if (E.AdjGuid.isEmpty())
            FGuidsSinRegistro.insert(guid);
        if (EsTablaBiEmpdo(E.RadTabl) && E.AdjGuid.isEmpty()) {
            bool registrado = false;
            QString causa;
            try {
                registrado = Medir(FTiempos.ServidorNs, [&] {
                    return existeFila ? FDtmFerrox.UpdateGuidDocumento(E.CodEmpr, E.TipDocu, E.CodEmpl, guid)
                                      : FDtmFerrox.AddRegistroBase(E.CodEmpr, E.TipDocu, E.CodEmpl, guid);
                });
                if (!registrado)
                    causa = FDtmFerrox.ErrorEscritura();
            } catch (...) {
                causa = MensajeActual();
            }
            if (!registrado)
                registrado = TrasFalloDeRegistro(
                    kProblemaRegistroBase, causa,
                    [&] {
                        bool existe = false;
                        return FDtmFerrox.GetRegistroBaseDocumento(E.CodEmpr, E.TipDocu, E.CodEmpl, existe);
                    },
                    guid, E.CodEmpr, true);
            if (registrado)
                FGuidsSinRegistro.remove(guid);
        }
    } catch (...) {
        RegistrarProblema(kProblemaTransfiriendo + MensajeActual());
    }
}

void TTransferenciaAnexos::ConfirmarCarga(const TInfoAnexo &E, const QByteArray &bytes,
                                          TMTOMDBStoreNativeObject &cliente)
{
    const QString motivo = cliente.SALIDA()->DESCRIPCION_SALIDA();
    Registrar(kProblemaTransferencia + motivo);
    Registrar(kVerificandoAlmacen);
    const QString sha =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    try {
        const QList<TArchivoAlmacen> archivos =
            Medir(FTiempos.CargaNs, [&] { return ArchivosDelAnexo(cliente, E.CodEmpr, E.AdjGuid); });
        for (const TArchivoAlmacen &archivo : archivos) {
            if (archivo.Sha256 == sha) {
                Registrar(kYaEnAlmacen);
                cliente.SALIDA()->SetCODIGO_SALIDA(0);
                cliente.SALIDA()->SetDESCRIPCION_SALIDA(E.AdjGuid);
                return;
            }
        }
    } catch (...) {
        // Without knowing, nothing is sent again: a second copy is worse than a failure.
        cliente.SALIDA()->SetCODIGO_SALIDA(-1);
        cliente.SALIDA()->SetDESCRIPCION_SALIDA(
            motivo + u"; no se pudo comprobar si el almacén de documentos lo guardó: "_s + MensajeActual());
        return;
    }
    // Not there: it never arrived whole, and is sent once more.
    Registrar(kTransfiriendo);
    Medir(FTiempos.CargaNs, [&] { return cliente.LoadFileOnNativeStorage(bytes); });
}

bool TTransferenciaAnexos::TrasFalloDeRegistro(const QString &problema, const QString &causa,
                                               const std::function<QString()> &guidEnFila,
                                               const QString &guid, qint32 empresa, bool retirar)
{
    QString enFila;
    try {
        enFila = Medir(FTiempos.ServidorNs, guidEnFila);
    } catch (...) {
        // Taking out a file a row may point to would lose it: it stays, and the log says why.
        RegistrarProblema(problema + causa + kSinComprobarRegistro + MensajeActual() + kAnexoSeConserva);
        FGuidsSinRegistro.remove(guid);
        return false;
    }
    if (!guid.isEmpty() && GuidNormal(enFila) == GuidNormal(guid)) {
        Registrar(kRegistroConfirmado);
        return true;
    }
    RegistrarProblema(problema + causa);
    if (retirar)
        RetirarDelAlmacen(guid, empresa);
    return false;
}

void TTransferenciaAnexos::RegistrarGuid(const TInfoAnexo &E)
{
    const QString guid = E.AdjGuid.isEmpty() ? FDtmFerrox.Identificador() : E.AdjGuid;
    const bool registrado = Medir(FTiempos.ServidorNs, [&] {
        return FDtmFerrox.UpdateStatusGuidOnTable(E.CodEmpr, E.FldBrow, E.RadTabl, E.CodEmpl, guid);
    });
    if (registrado) {
        FGuidsSinRegistro.remove(guid);
        return;
    }
    // A stored file whose GUID did not reach its record must not pass unnoticed.
    const auto guidEnFila = [&] {
        // The look-up sets what the individual run carries from entry to entry: kept as it was.
        const bool registroBase = FDtmFerrox.RegistroBase();
        const QString identificador = FDtmFerrox.Identificador();
        const auto restaurar = qScopeGuard([&] {
            FDtmFerrox.SetRegistroBase(registroBase);
            FDtmFerrox.SetIdentificador(identificador);
        });
        FDtmFerrox.SetIdentificador(QString());
        return FDtmFerrox.ExisteRegistroBase(E.CodEmpr, E.FldBrow, E.RadTabl, E.CodEmpl)
                   ? FDtmFerrox.Identificador()
                   : QString();
    };
    if (TrasFalloDeRegistro(kProblemaRegistrandoGuid + E.RadTabl + u".."_s, FDtmFerrox.ErrorEscritura(),
                            guidEnFila, guid, E.CodEmpr, FGuidsSinRegistro.contains(guid)))
        FGuidsSinRegistro.remove(guid);
}

void TTransferenciaAnexos::RetirarDelAlmacen(const QString &guid, qint32 empresa)
{
    FGuidsSinRegistro.remove(guid);
    const QString error = RetirarAnexo(FURL, empresa, guid, FDtmFerrox.TiqueteAlmacen(empresa));
    if (error.isEmpty())
        Registrar(kAnexoRetirado);
    else
        RegistrarProblema(kProblemaRetirando + guid + u": "_s + error);
}

QString TTransferenciaAnexos::NombreLogPropuesto() const
{
    return Format(u"LOG_KFERROX_[%s].txt"_s, {FormatDateTime(u"yyyymmddhhss"_s, Reloj())});
}

void TTransferenciaAnexos::GuardarLog(const QString &FileName) const
{
    QString texto;
    for (const QString &linea : FLog)
        texto += linea + u"\r\n"_s;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves an earlier log intact.
    QSaveFile archivo(FileName);
    if (!archivo.open(QIODevice::WriteOnly) || archivo.write(CodificarTexto(texto, FCodigoPagina)) < 0 ||
        !archivo.commit())
        throw EInOutError(u"No se pudo guardar el LOG en %1: %2. Elija otra carpeta o nombre."_s.arg(
            FileName, archivo.errorString()));
}

} // namespace kferrox
