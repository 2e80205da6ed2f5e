#pragma once
// The suite's shared library data module: process log, flags and error report, and the
// date, number and text helpers every process window of the suite shares. One instance per
// loaded module, created with the importer's data module and released after it.
//
// The helpers keep no state of their own and are static; only the political-division
// look-ups keep their four datasets open between calls.

#include "core/Variant.h"
#include "host/SessionContext.h"
#include "ui/UiServices.h"

#include <QFile>
#include <QObject>
#include <QStringList>

#include <array>
#include <functional>

namespace kferrox {

class SClientDataSet;
class SDatabase;
class SDCOMConnection;
class SQuery;
class TClientDataSet;
class TDataSet;
struct TDatosRptErrores;

enum class TTipoRedondeo { trNormal, trPorArriba, trPorAbajo };
// Index 0 the lower bound, index 1 the upper bound.
using TArrayVar = std::array<Variant, 2>;
using TArrayPalabras = QStringList;

class TDtmGnLibre : public QObject {
    Q_OBJECT
public:
    TDtmGnLibre(QObject *owner, TSessionContext &session, UiServices &ui);
    ~TDtmGnLibre() override;

    TSessionContext &Session() const { return FSession; }

    // Calendar (GnLibreFechas.cpp). Impossible dates raise EConvertError.
    static int Year(TDateTime pTDFecha);
    static int Month(TDateTime pTDFecha);
    static int Day(TDateTime pTDFecha);
    static TDateTime EneroPrimero(TDateTime pDTFecha);
    static TDateTime DiciembreUltimo(TDateTime pDTFecha);
    static TDateTime PrimerDiaDelMes(TDateTime pDTFecha);
    static TDateTime UltimoDiaDelMes(TDateTime pDTFecha);
    // Every fourth year, without the century rule, as the suite's payroll counts them.
    static bool EsBisiesto(int Year);
    static QString NombreMes(int pSmMes, QChar pChTipo);
    // Tolerates months outside 1..12 and month-end days beyond the month's last.
    static TDateTime EncodeDateC(int pSmAno, int pSmMes, int pSmDia);
    static TDateTime SumaAFecha(int pSmCantidad, QChar pChUnidad, TDateTime pTDFecha, bool pBoAjusteUnDia);
    static TDateTime SumaAFechaComerc(int pSmCantidad, QChar pChUnidad, TDateTime pTDFecha,
                                      bool pBoAjusteUnDia, QChar pChTipoCalen);
    static TDateTime SumaATiempo(int pSmCantidad, QChar pChUnidad, TDateTime pTDTiempo);
    static qint16 DiasEntre(TDateTime pDTFechaIni, TDateTime pDTFechaFin, const QString &pStTipoDeCalentario);
    static qint16 DiasEntreConsol(TDateTime pDTFechaIni, TDateTime pDTFechaFin,
                                  const QString &pStTipoDeCalentario);
    static void ValidarLimFecCalCom(int &pWoYear, int &pWoMonth, int &pWoDay);
    static void ValidarLimFecCalComInic(int &pWoYear, int &pWoMonth, int &pWoDay);
    // The date in the pattern of [FormatoFechaServidor] Formato of Version/Textos.ini.
    static QString FechaServidor(TDateTime pDTFecha);
    static QString FormatearFecha(TDateTime pTDFecha, const QString &pStFormato);

    // Numbers (GnLibreNumeros.cpp).
    static double RedondearFloat(double pExNumero, int pSmPotenciaDiez);
    static double RedondearValor(double pNumeroARedondear, int pNumeroDeRedondeo,
                                 TTipoRedondeo pTipoRedondeo);
    static double RedondearVenez(double pExNumero);
    static QString FormatFloatDef(const QString &Format, const Variant &Value, double Default);
    static double FormatearFloat(const QString &pStFormato, double pExNumero);
    static QString FStFormatearFlotante(double PExValFlot);
    static QString FormatearNumero(double pExNumero, const QString &pStSeparador, int pSmDecimales);
    static bool EsNumero(const Variant &pVrNumero);
    static bool EsFecha(const Variant &pVrFecha);
    static TArrayVar IntersecRangNum(const Variant &pVrRango1Izq, const Variant &pVrRango1Der,
                                     const Variant &pVrRango2Izq, const Variant &pVrRango2Der);

    // Text and SQL (GnLibreTextos.cpp).
    static QString CorregirLongitud(int pSmLongitud, const QString &pStCadena, QChar pChTruncamiento,
                                    QChar pChRelleno, QChar pChJustificacion);
    static TArrayPalabras SepararPalabras(const QString &pStFrase);
    static QString SentenciaWhere(const SClientDataSet &pQry);
    static QString SentenciaWhere(const QString &pStComando);
    static void VerOrden(SQuery &pQuery, const QString &pStFiltro);
    // Re-opens with the values by position only when forced, closed, or a value differs.
    static void ReConsultar(SClientDataSet &pDataset, const VariantArray &pValores, bool pBoForzar = false);
    static void ReConsultar(SQuery &pQuery, const VariantArray &pValores, bool pBoForzar = false);
    // The dataset of the same name inside the component named as its owner, when that
    // owner's name carries "_"; else the dataset itself.
    TDataSet *BuscarDataset(TDataSet *pDataset) const;
    // Where BuscarDataset looks for components; by default the children of this module's owner.
    std::function<QObjectList()> ComponentesAplicacion;
    // The position of the first column bound to NomCampo, given the grid's columns' field
    // names in order. Raises EConvertError naming the index when none is.
    static int NumeroColumna(const QStringList &pColumnas, const QString &NomCampo);

    // Political division (GnLibreDivPol.cpp).
    void LocalQuerys(SDCOMConnection &DComConnection, const Variant &Pais, const Variant &Dpto,
                     const Variant &Mpio, const Variant &Loca, QString &NomPais, QString &NomDpto,
                     QString &NomMpio, QString &NomLoca);
    static void DiviPol(SDCOMConnection &pServer, TDataSet &pDataset, const VariantArray &pCodigos,
                        const QStringList &pCampos);
    SClientDataSet *QryPais() const { return FQryPais; }
    SClientDataSet *QryDpto() const { return FQryDpto; }
    SClientDataSet *QryMpio() const { return FQryMpio; }
    SClientDataSet *QryLoca() const { return FQryLoca; }

    // Process log (GnLibreLog.cpp). A run's log is written directly (one row per run whose
    // text grows), in batches (one row per message, written every 50), or kept in memory.
    void InicLog(const QString &pStNomProg, int pSmCodigoEmpresa, int pInSessionID, SDatabase *pDataBase,
                 const QString &pStCodUsua, TDateTime pDtFecProc, const QString &pStSqlQbe, int pInThreadID);
    void InicLogCache(const QString &pStNomProg, int pSmCodigoEmpresa, int pInSessionID, SDatabase *pDataBase,
                      const QString &pStCodUsua, TDateTime pDtFecProc, const QString &pStSqlQbe,
                      int pInThreadID);
    void InicLog();
    void GrabarLog(const Variant &pVaCodigo, const QString &pStMenErro);
    void GrabarLogQ2(const QString &pStMenErro);
    void GrabarLogCli(const Variant &pVaCodigo, const QString &pStMenErro);
    void GrabarLogQ2Cli(const QString &pStMenErro);
    // Writes the batched rows; a batch that fails stays pending and raises "Error AplicarLogCache: ".
    void AplicarLogCache();
    // The error text file GrabarTitulo writes to; opened for appending.
    void AbrirArchivoErrores(const QString &pStArchivo);
    void GrabarTitulo(const QString &pStMenErro);
    void CerrarLog(TDateTime pDtHorInic, TDateTime &pDtHorFina);
    void CopiarErrores(const QString &pStErrores);
    static QString LimpiarMensaje(const QString &pStMensaje);

    // Error report (GnLibreReporte.cpp). The preview itself is the windows' business: the
    // report library installs MostrarRptErrores.
    void GenerarRptError(int pInSessionID, SClientDataSet *pQryGnEmpre, bool pBoCliente);
    void RptErroresGetValue(const QString &VarName, Variant &Value) const;
    std::function<void(const TDatosRptErrores &)> MostrarRptErrores;

    // Clean-up through the application server, flags, numbering (GnLibreBanderas.cpp).
    static void LimpiarLogErrores(SDCOMConnection &pDcomCnction, int pSmCodEmpr, int pInSessionID,
                                  const QString &pStCodUsua, const QString &pStCodProg);
    static void LimpiarRegistroProc(SDCOMConnection &pDcomCnction, int pSmCodEmpr, int pInSessionID,
                                    const QString &pStCodUsua, const QString &pStCodProg);
    void InicBanderas(const QString &pStArchivoBanderas, SDatabase *pDataBase, const QString &pStCodUsua,
                      TDateTime pDtFecProc);
    void GenerarBandera(const QString &pStMenBand);
    void CerrarBanderas(TDateTime pDtHorInic, TDateTime pDtHorFina);
    int GenerarRMT(const Variant &pDataIn);

    // Files, stopwatches, settings (GnLibreArchivos.cpp).
    static QString GenerarSecuenciaArchivo(const QString &pStFileName, bool pBoUseExist);
    static void GenerarSecuenciaArchivo(const QString &pStFileName, const QString &pStFileExt,
                                        QString &pStArchivoError);
    static bool ArchivoenUso(const QString &pStFileName);
    static int VersionMSSQL();
    static void IniciarCronometro(int pByCronometro);
    static TDateTime GetTiempoCronometro(int pByCronometro);
    static TDateTime Cronometro(int pByCronometro, QChar pChAccion);
    static QString TimeEllapsed(TDateTime pDtHorInic, TDateTime pDtHorFina);

    // The module's own database connection (GnLibreConexion.cpp): driver, server, database,
    // user and password from [DBGnLibre] of Version/GnLibre.ini under the settings root.
    SDatabase &DBGnLibre() const { return *FDBGnLibre; }
    static QString ArchivoConexion();
    void ConectarDBGnLibre();
    void DBGnLibreAfterConnect(SDatabase &Sender);

    // State of a run, as process windows read and set it.
    bool gBoCacheLogErrores = false;
    int gSmCodigoEmpresa = 0;
    bool gBoBanderasAbierto = false;
    bool gBoIndErro = false;
    bool gBoArchivoAbierto = false;
    QString gStCodUsua;
    QString gStCodProg;
    QString gStRptDefinicion;
    QString gStTituloRpt;
    TDateTime gDtFecProc;
    int gInRmtLogP = 0;
    int gInRmtThrd = 0;
    Variant gDataIB;

    SQuery *QryGnProgr() const { return FQryGnProgr; }
    SQuery *QryGnDlogeCount() const { return FQryGnDlogeCount; }
    SQuery *QryGnDlogeIns() const { return FQryGnDlogeIns; }
    SQuery *QryUpdGnDloge() const { return FQryUpdGnDloge; }
    SQuery *QryInsGnDlogeCache() const { return FQryInsGnDlogeCache; }
    SClientDataSet *QryGnDloge() const { return FQryGnDloge; }
    TClientDataSet *CdsRptErrores() const { return FCdsRptErrores; }
    SQuery *gQrTemporalB() const { return FgQrTemporalB; }

private:
    void CrearDivPol();
    void CrearLog();
    QList<SQuery *> Consultas() const;
    void PrepararRptErrores();
    void AgregarError(const QString &pStTexto);
    QString ProgramaEjecutable() const;
    void AsegurarDBGnLibre();

    TSessionContext &FSession;
    UiServices &FUi;
    SClientDataSet *FQryPais = nullptr;
    SClientDataSet *FQryDpto = nullptr;
    SClientDataSet *FQryMpio = nullptr;
    SClientDataSet *FQryLoca = nullptr;
    SDatabase *FDBGnLibre = nullptr;
    SQuery *FQryGnProgr = nullptr;
    SQuery *FQryGnDlogeCount = nullptr;
    SQuery *FQryGnDlogeIns = nullptr;
    SQuery *FQryUpdGnDloge = nullptr;
    SQuery *FQryInsGnDlogeCache = nullptr;
    SClientDataSet *FQryGnDloge = nullptr;
    TClientDataSet *FCdsRptErrores = nullptr;
    TClientDataSet *FCdsRptErrorAux = nullptr;
    SQuery *FgQrTemporalB = nullptr;
    QFile FTxArcErro;
    QFile FTxArcBand;
};

} // namespace kferrox
