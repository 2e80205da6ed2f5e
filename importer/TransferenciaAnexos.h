#pragma once
// The bulk attachment transfer without its window: the entries handed over by the importer,
// the two runs that check each record, upload each file to the document store and record
// the GUID it answers, and the log they write. The transfer window is a view over it; the
// runs are synchronous and announce every log line as it is written.

#include "core/TDateTime.h"
#include "core/Variant.h"
#include "importer/InfoAnexo.h"
#include "importer/InformeAnexos.h"
#include "importer/TextoAnsi.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace kferrox {

class TDtmFerrox;
class TMTOMDBStoreNativeObject;

// Where a run spent its time, for the benchmark and for diagnosing a slow run.
struct TTiemposTransferencia {
    qint64 ServidorNs = 0; // look-ups and writes through the application server
    qint64 LecturaNs = 0;  // reading the files
    qint64 CargaNs = 0;    // the uploads to the document store
    qint64 TotalNs = 0;
    qint64 BytesCargados = 0;
};

class TTransferenciaAnexos : public QObject {
    Q_OBJECT
public:
    explicit TTransferenciaAnexos(TDtmFerrox &dtmFerrox, QObject *owner = nullptr);
    ~TTransferenciaAnexos() override;

    // Endpoint of the document store, passed on to the client of each run.
    const QString &URL() const { return FURL; }
    void SetURL(const QString &value) { FURL = value; }
    // The caller's company; each entry carries its own, which is the one used.
    qint32 Empresa() const { return FEmpresa; }
    void SetEmpresa(qint32 value) { FEmpresa = value; }
    // The session user, recorded by the data module's writes.
    const QString &Usuario() const { return FUsuario; }
    void SetUsuario(const QString &value) { FUsuario = value; }
    // True: every entry is checked and recorded on its own. False: all entries belong to
    // the record of the first one.
    bool EsMasivo() const { return FEsMasivo; }
    void SetEsMasivo(bool value) { FEsMasivo = value; }

    qint32 Anexos() const { return qint32(FLista.size()); }
    const TInfoAnexo &Anexo(qint32 index) const { return *FLista.at(size_t(index)); }
    void LimpiarListaArchivos() { FLista.clear(); }
    // Appends one entry from a hand-over array (see TInfoAnexo::DesdeArreglo).
    void AdicionarAdjunto(const Variant &PDataIN);

    // The run of the chosen mode. Per-entry failures are logged; an error that escapes
    // (the document-type check of the bulk run has no guard) ends the run.
    void Transferir();
    void TransferirMasivo();
    void TransferirIndividual();

    // "[date time]:text".
    QString FormatoLog(const QString &Texto) const;
    const QStringList &Log() const { return FLog; }
    // "LOG_KFERROX_[YYYYMMDDHHSS].txt" for the current time (the minutes do not appear).
    QString NombreLogPropuesto() const;
    // Writes the log, one line per line ended by CR LF, in the chosen code page; replaces an
    // existing file. Raises EInOutError with the reason.
    void GuardarLog(const QString &FileName) const;
    TCodigoPagina CodigoPagina() const { return FCodigoPagina; }
    void SetCodigoPagina(TCodigoPagina value) { FCodigoPagina = value; }

    const TTiemposTransferencia &Tiempos() const { return FTiempos; }
    // Entries of the runs so far that did not reach the store or whose GUID did not reach
    // their record: each one logged a problem.
    int Fallidos() const { return FFallidos; }
    // Those entries, one row each ("fallido"), with what the log said went wrong with them.
    const QList<TFilaAnexo> &Problemas() const { return FProblemas; }

    // The clock of the log lines and of the proposed name.
    std::function<TDateTime()> Reloj = [] { return TDateTime::Now(); };

signals:
    void LineaAgregada(const QString &linea);
    // After each entry of a run: entries done, entries in the run.
    void Avance(int hechos, int total);

private:
    void Registrar(const QString &Texto);
    // A line that tells why the current entry failed.
    void RegistrarProblema(const QString &Texto);
    void IniciarEntrada()
    {
        FEntradaFallida = false;
        FMotivosEntrada.clear();
    }
    void TerminarEntrada(const TInfoAnexo &E);
    void AnotarProblema(const TInfoAnexo &E, const QString &motivo);
    bool VerificarRegistroBase(const TInfoAnexo &E);
    void CargarAnexo(TInfoAnexo &E, TMTOMDBStoreNativeObject &cliente);
    // After an upload that did not complete, under an attachment that exists: the file is
    // looked for there by its SHA-256 and sent once more only when it is not. Leaves the outcome
    // in the client's SALIDA.
    void ConfirmarCarga(const TInfoAnexo &E, const QByteArray &bytes, TMTOMDBStoreNativeObject &cliente);
    void RegistrarGuid(const TInfoAnexo &E);
    // A record write that failed may have been applied with its answer lost: `guidEnFila` reads
    // what the record holds before anything is undone. True when it holds `guid`; otherwise the
    // problem is logged with its cause and, when `retirar`, the stored file is taken out.
    bool TrasFalloDeRegistro(const QString &problema, const QString &causa,
                             const std::function<QString()> &guidEnFila, const QString &guid, qint32 empresa,
                             bool retirar);
    // A stored file whose record could not be written points nowhere: take it out again.
    void RetirarDelAlmacen(const QString &guid, qint32 empresa);
    template <typename F> auto Medir(qint64 &acumulado, F &&paso);

    TDtmFerrox &FDtmFerrox;
    TListaAnexos FLista;
    QString FURL;
    qint32 FEmpresa = 0;
    QString FUsuario;
    bool FEsMasivo = false;
    QStringList FLog;
    TCodigoPagina FCodigoPagina = TCodigoPagina::Local;
    TTiemposTransferencia FTiempos;
    int FFallidos = 0;
    bool FEntradaFallida = false;
    QStringList FMotivosEntrada; // the problems logged for the current entry
    QList<TFilaAnexo> FProblemas;
    // GUIDs this run's uploads created that no record holds yet.
    QSet<QString> FGuidsSinRegistro;
};

// Table names compare as SQL compares them: without regard to case.
bool EsTablaBiEmpdo(const QString &RadTabl);

} // namespace kferrox
