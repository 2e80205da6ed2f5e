// Process flags (GN_DLOGF and a side text file), per-table sequence numbers (GN_CORMT),
// and the clean-up of a run's log and process records through the application server.

#include "core/Errors.h"
#include "core/TextUtils.h"
#include "data/dataset/SDatabase.h"
#include "data/dataset/SQuery.h"
#include "data/dataset/TField.h"
#include "data/gnlibre/UGnLibre.h"
#include "data/remote/SDCOMConnection.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// Keeps a run's flags in two places, a text file and GN_DLOGF, and removes a run's log and process
// rows through the application server. InicBanderas must come first: it opens the file, makes the
// insert query and fixes the numbering key. GenerarBandera then writes the line, asks GenerarRMT
// for a number and inserts the row, until CerrarBanderas ends the session. Flags and numbers use
// the module's own connection, while the deletes go to the server as statement text followed by
// values in marker order.
void EjecutarEnServidor(SDCOMConnection &conexion, const QString &sentencia, const VariantArray &valores,
                        const QString &prefijo)
{
    VariantArray datos{Variant(sentencia)};
    datos += valores;
    Variant entrada(datos);
    Variant salida;
    Variant error(QString{});
    // The result 1 means failure, with its text in the third argument; other results count as done
    // and the output is not read.
    if (conexion.GetAppServer().Call(u"EjecutarSQL"_s, {&entrada, &salida, &error}).ToInt() == 1)
        throw EDatabaseError(prefijo + error.ToString());
}

// Table and column names go into the numbering statements' text: only plain names pass.
void ValidarNombre(const QString &nombre, const QString &que)
{
    // At most 64 characters and no dot, so a name with a schema prefix, such as dbo.GN_DLOGF, is
    // refused.
    static const QRegularExpression simple(u"^[A-Za-z_][A-Za-z0-9_]{0,63}$"_s);
    if (!simple.match(nombre).hasMatch())
        throw EDatabaseError(
            u"GenerarRMT: el nombre de %1 '%2' no es un nombre de tabla o columna válido."_s.arg(que,
                                                                                                 nombre));
}

} // namespace

void TDtmGnLibre::LimpiarLogErrores(SDCOMConnection &pDcomCnction, int pSmCodEmpr, int pInSessionID,
                                    const QString &pStCodUsua, const QString &pStCodProg)
{
    const VariantArray valores{Variant::SmallInt(qint16(pSmCodEmpr)), Variant(pInSessionID),
                               Variant(Trim(pStCodUsua).toUpper()), Variant(Trim(pStCodProg).toUpper())};
    // Detail rows go before their header row in GN_LOGPR. A failure here throws, so the header
    // stays; the two calls are not joined by a transaction on this side.
    EjecutarEnServidor(
        pDcomCnction,
        u" DELETE FROM GN_DLOGE  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = :PIN_RMT_LOGP)  "
        u"  AND (UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))    AND "
        u"(UPPER(RTRIM(COD_PROG)) = UPPER(RTRIM(:PST_COD_PROG))) "_s,
        valores, u"Error al Borrar el Detalle del Log de Errores: "_s);
    EjecutarEnServidor(
        pDcomCnction,
        u" DELETE FROM GN_LOGPR  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = :PIN_RMT_LOGP)  "
        u"  AND (UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))    AND "
        u"(UPPER(RTRIM(COD_PROG)) = UPPER(RTRIM(:PST_COD_PROG))) "_s,
        valores, u"Error al Borrar el Log de Errores: "_s);
}

// Unlike LimpiarLogErrores, this sends user and program untrimmed; the statement evens out letter
// case alone.
void TDtmGnLibre::LimpiarRegistroProc(SDCOMConnection &pDcomCnction, int pSmCodEmpr, int pInSessionID,
                                      const QString &pStCodUsua, const QString &pStCodProg)
{
    EjecutarEnServidor(
        pDcomCnction,
        u" DELETE FROM GN_RGPRO  WHERE (COD_EMPR = :PSM_COD_EMPR) AND        (RMT_IPRO = :PIN_RMT_IPRO) "
        u"AND        (UPPER (COD_USUA) = UPPER (:PST_COD_USUA)) AND        (UPPER (COD_PROG) = UPPER "
        u"(:PST_COD_PROG)) "_s,
        {Variant::SmallInt(qint16(pSmCodEmpr)), Variant(pInSessionID), Variant(pStCodUsua),
         Variant(pStCodProg)},
        u"Error al Borrar el Registro del Proceso: "_s);
}

void TDtmGnLibre::InicBanderas(const QString &pStArchivoBanderas, SDatabase *pDataBase,
                               const QString &pStCodUsua, TDateTime pDtFecProc)
{
    const QString carpeta = QFileInfo(pStArchivoBanderas).absolutePath();
    if (!QDir().mkpath(carpeta))
        throw EInOutError(u"No se pudo crear la carpeta %1 del archivo de banderas."_s.arg(carpeta));
    for (SQuery *query : Consultas())
        query->SetConnection(pDataBase);
    AsegurarDBGnLibre();
    delete FgQrTemporalB;
    FgQrTemporalB = new SQuery(this);
    FgQrTemporalB->SetName(u"gQrTemporalB"_s);
    FgQrTemporalB->SetConnection(FDBGnLibre);
    // Program and user are filled in just when still empty, so values left by InicLog win; the
    // process date is replaced by the one passed.
    if (gStCodProg.isEmpty())
        gStCodProg = ProgramaEjecutable();
    if (gStCodUsua.isEmpty())
        gStCodUsua = pStCodUsua;
    if (!(pDtFecProc == gDtFecProc))
        gDtFecProc = pDtFecProc;
    // The company code is copied now. Set gSmCodigoEmpresa before this call: a later change
    // reaches the inserted rows but not the numbering key.
    gDataIB = Variant::Array({Variant(gSmCodigoEmpresa), Variant(u"GN_DLOGF"_s), Variant(u"RMT_FLAG"_s)});
    // The flag file gathers the flags of every run: opened for appending.
    FTxArcBand.close();
    // QFile has to be closed before its name changes; closing it first also lets InicBanderas be
    // called again with another file.
    FTxArcBand.setFileName(pStArchivoBanderas);
    if (!FTxArcBand.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        throw EInOutError(u"No se pudo abrir el archivo de banderas %1: %2"_s.arg(pStArchivoBanderas,
                                                                                  FTxArcBand.errorString()));
    gBoBanderasAbierto = true;
}

void TDtmGnLibre::GenerarBandera(const QString &pStMenBand)
{
    if (!gBoBanderasAbierto || !FgQrTemporalB)
        throw EInOutError(u"Las banderas no se han iniciado; llame InicBanderas antes de generar una."_s);
    // The file line is written and flushed before the database is touched, so it survives a failed
    // numbering or insert.
    QTextStream salida(&FTxArcBand);
    salida << pStMenBand << u'\n';
    salida.flush();
    // Outside a caller's transaction the number is already committed when the insert runs, so a
    // failed insert leaves a gap.
    const int numero = GenerarRMT(gDataIB);
    SQuery &q = *FgQrTemporalB;
    q.Close();
    q.SQL().SetText(
        u"INSERT INTO GN_DLOGF(ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, "
        u"FEC_PROC, RMT_FLAG, TXT_FLAG ) VALUES(:PSTACT_USUA, :PDTACT_HORA, :PSTACT_ESTA, :PSMCOD_EMPR, "
        u":PINRMT_LOGP, :PSTCOD_USUA, :PSTCOD_PROG, :PDTFEC_PROC, :PINRMT_FLAG, :PSTTXT_FLAG )"_s);
    q.ParamByName(u"PSTACT_USUA"_s).SetAsString(gStCodUsua);
    q.ParamByName(u"PDTACT_HORA"_s).SetAsDateTime(TDateTime::Now());
    q.ParamByName(u"PSTACT_ESTA"_s).SetAsString(u"A"_s);
    q.ParamByName(u"PSMCOD_EMPR"_s).SetValue(Variant::SmallInt(qint16(gSmCodigoEmpresa)));
    q.ParamByName(u"PINRMT_LOGP"_s).SetAsInteger(gInRmtLogP);
    q.ParamByName(u"PSTCOD_USUA"_s).SetAsString(gStCodUsua);
    q.ParamByName(u"PSTCOD_PROG"_s).SetAsString(gStCodProg);
    q.ParamByName(u"PDTFEC_PROC"_s).SetAsDateTime(gDtFecProc);
    q.ParamByName(u"PINRMT_FLAG"_s).SetAsInteger(numero);
    q.ParamByName(u"PSTTXT_FLAG"_s).SetAsString(pStMenBand);
    q.ExecSQL();
}

void TDtmGnLibre::CerrarBanderas(TDateTime, TDateTime)
{
    // A second call finds the flag down and a null query and does nothing; the two times are
    // ignored.
    if (gBoBanderasAbierto)
        FTxArcBand.close();
    gBoBanderasAbierto = false;
    delete FgQrTemporalB;
    FgQrTemporalB = nullptr;
}

// Gives the next number for a company and table, one above the larger of the stored counter and
// the column's own maximum, and stores it in GN_CORMT.
int TDtmGnLibre::GenerarRMT(const Variant &pDataIn)
{
    if (!pDataIn.IsArray() || pDataIn.ArrayCount() < 3)
        throw EDatabaseError(u"GenerarRMT espera un arreglo (empresa, tabla, columna)."_s);
    const int empresa = pDataIn[0].ToInt();
    const QString tabla = pDataIn[1].ToString().trimmed();
    const QString columna = pDataIn[2].ToString().trimmed();
    // Names cannot be bound as parameters and are joined into the SELECT MAX text, so they are
    // checked before a statement is built.
    ValidarNombre(tabla, u"tabla"_s);
    ValidarNombre(columna, u"columna"_s);
    AsegurarDBGnLibre();
    SDatabase &db = *FDBGnLibre;
    SQuery q(this);
    q.SetConnection(&db);
    // A transaction the caller already has open is joined, not ended: the row lock then lasts
    // until the caller commits or rolls back.
    const bool propia = !db.InTransaction();
    if (propia)
        db.StartTransaction();
    try {
        // Touching the row first takes its lock, so two callers never read the same maximum.
        q.SQL().SetText(u" UPDATE GN_CORMT SET RMT_MAXI = RMT_MAXI  WHERE (COD_EMPR = :P_COD_EMPR) AND  "
                        u"(UPPER (NOM_TABL) = UPPER (:P_NOM_TABL)) "_s);
        q.ParamByName(u"P_COD_EMPR"_s).SetAsInteger(empresa);
        q.ParamByName(u"P_NOM_TABL"_s).SetAsString(tabla);
        q.ExecSQL();

        q.SQL().SetText(
            u" SELECT RMT_MAXI  FROM GN_CORMT  WHERE (COD_EMPR = :P_COD_EMPR) AND  (UPPER (NOM_TABL) "
            u"= UPPER (:P_NOM_TABL)) "_s);
        q.ParamByName(u"P_COD_EMPR"_s).SetAsInteger(empresa);
        q.ParamByName(u"P_NOM_TABL"_s).SetAsString(tabla);
        q.Open();
        const bool sinFila = q.IsEmpty() || q.Fields(0).IsNull();
        const int maximo = sinFila ? 0 : q.Fields(0).AsInteger();
        q.Close();

        q.SQL().SetText(u" SELECT MAX ("_s + columna + u") AS SECUENCIAL "_s + u" FROM "_s + tabla +
                        u" WHERE (COD_EMPR = :P_COD_EMPR) "_s);
        q.ParamByName(u"P_COD_EMPR"_s).SetAsInteger(empresa);
        q.Open();
        const int enTabla = q.IsEmpty() ? 0 : q.Fields(0).AsInteger();
        q.Close();

        // A stored 40 with 42 in the table gives 43, so numbers written without the counter are
        // not repeated; a stored 50 gives 51. Without a counter row the table's maximum alone
        // counts.
        const int numero = (sinFila ? enTabla : std::max(maximo, enTabla)) + 1;
        // The INSERT has no column list, so it depends on GN_CORMT having company, table and
        // maximum in that order.
        q.SQL().SetText(
            sinFila ? u" INSERT INTO GN_CORMT  VALUES (:P_COD_EMPR, UPPER (:P_NOM_TABL), :P_RMT_MAXI) "_s
                    : u" UPDATE GN_CORMT SET RMT_MAXI = :P_RMT_MAXI  WHERE (COD_EMPR = :P_COD_EMPR) AND  "
                      u"(UPPER (NOM_TABL) = UPPER (:P_NOM_TABL)) "_s);
        q.ParamByName(u"P_COD_EMPR"_s).SetAsInteger(empresa);
        q.ParamByName(u"P_NOM_TABL"_s).SetAsString(tabla);
        q.ParamByName(u"P_RMT_MAXI"_s).SetAsInteger(numero);
        q.ExecSQL();
        if (propia)
            db.Commit();
        return numero;
    } catch (...) {
        // A transaction begun here is undone here; the rethrow leaves a caller's own transaction
        // for the caller to settle.
        if (propia)
            db.Rollback();
        throw;
    }
}

} // namespace kferrox
