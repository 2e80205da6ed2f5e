// The error log of a process run: written directly to GN_DLOGE (one row per run whose text
// grows message by message), in batches (one row per message, applied every 50), or only
// kept in memory for the error report.

#include "core/Errors.h"
#include "core/TextUtils.h"
#include "data/dataset/SClientDataSet.h"
#include "data/dataset/SDatabase.h"
#include "data/dataset/SQuery.h"
#include "data/dataset/TField.h"
#include "data/gnlibre/UGnLibre.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// Records the errors of a process run, either in GN_DLOGE or in the in-memory report
// FCdsRptErrores. CrearLog builds the queries; the full InicLog must then set the run's keys,
// connection and engine-specific SQL before GrabarLog or GrabarLogQ2 write. Those two pass cleaned
// text to TEscritor, which adds to a batch or writes at once, as gBoCacheLogErrores says; the Cli
// variants go to the report instead. In batch mode the last rows stay in memory until
// AplicarLogCache is called, since CerrarLog does not call it.
constexpr int kLargoTexto = 1024;
constexpr int kLoteCache = 50;

SQuery *CrearQuery(QObject *owner, const QString &nombre, const QStringList &lineas)
{
    auto *query = new SQuery(owner);
    query->SetName(nombre);
    query->SQL().AddStrings(lineas);
    return query;
}

// The log line's code: a number rounded to a whole, else the value's text.
QString TextoCodigo(const Variant &codigo)
{
    if (TDtmGnLibre::EsNumero(codigo))
        return FormatFloat(u"0"_s, codigo.ToDouble());
    return codigo.ToString();
}

// Code 12 with the message Fallo gives 12 and a colon in bold, two blanks, then Fallo.
QString LineaLog(const Variant &codigo, const QString &mensaje)
{
    return u"<b>"_s + TextoCodigo(codigo) + u":</b>  "_s + mensaje;
}

// A query without a connection counts as not Oracle, so ask after SetConnection.
bool EsOracle(const SQuery &query)
{
    return query.Connection() && query.Connection()->DriverName() == u"ORA"_s;
}

} // namespace

void TDtmGnLibre::CrearLog()
{
    FQryGnProgr = CrearQuery(
        this, u"QryGnProgr"_s,
        {u"SELECT COD_PROG"_s, u"FROM GN_PROGR"_s, u"WHERE UPPER (COD_PROG) = UPPER (:PSTCODPROG)"_s});
    FQryGnDlogeCount = CrearQuery(
        this, u"QryGnDlogeCount"_s,
        {u"SELECT COUNT(COD_EMPR) AS CONTEO"_s, u"FROM GN_DLOGE"_s, u"WHERE COD_EMPR = :PSM_COD_EMPR"_s,
         u"AND RMT_LOGP = :PIN_RMT_LOGP"_s, u"AND UPPER(RTRIM(COD_USUA)) = UPPER(:PST_COD_USUA)"_s,
         u"AND UPPER(RTRIM(COD_PROG)) = UPPER(:PST_COD_PROG)"_s, u"AND RMT_THRD = :PIN_RMT_THRD"_s});
    // Left empty because the column list depends on the engine; InicLog fills it in.
    FQryGnDlogeIns = CrearQuery(this, u"QryGnDlogeIns"_s, {});
    // InicLog replaces this text with one for the connected engine before the run writes.
    FQryUpdGnDloge =
        CrearQuery(this, u"QryUpdGnDloge"_s,
                   {u"UPDATE GN_DLOGE"_s, u"SET"_s,
                    u"TXT_ERRO = {IF MSSQL}CAST(TXT_ERRO AS NVARCHAR(MAX)) +CHAR(13)+CHAR(10) + {fi}"_s,
                    u"{IF ORA}TXT_ERRO || CHR(13)||CHR(10) || {fi} :PST_TXT_ERRO"_s,
                    u"WHERE (COD_EMPR = :PSM_COD_EMPR)"_s, u"AND (RMT_LOGP = :PIN_RMT_LOGP)"_s,
                    u"AND (UPPER (COD_USUA) LIKE UPPER (:PST_COD_USUA))"_s,
                    u"AND (UPPER (COD_PROG) LIKE UPPER (:PST_COD_PROG))"_s,
                    u"AND (FEC_PROC = :PDT_FEC_PROC)"_s, u"AND (RMT_THRD = :PIN_RMT_THRD)"_s});
    // WHERE 1 = 0 brings the columns without a row, so Lote can append to the dataset without
    // loading the existing log.
    FQryInsGnDlogeCache = CrearQuery(this, u"QryInsGnDlogeCache"_s,
                                     {u"SELECT ACT_USUA, ACT_HORA, ACT_ESTA,"_s,
                                      u"COD_EMPR, RMT_LOGP, COD_USUA,"_s, u"COD_PROG, FEC_PROC, RMT_ERRO,"_s,
                                      u"RMT_THRD, TXT_ERRO"_s, u"FROM GN_DLOGE"_s, u"WHERE 1 = 0"_s});
    // Posted rows stay in memory until ApplyUpdates sends them to the table named in
    // UpdateTableName.
    FQryInsGnDlogeCache->SetCachedUpdates(true);
    FQryInsGnDlogeCache->UpdateTableName = u"GN_DLOGE"_s;

    FQryGnDloge = new SClientDataSet(this, &FUi);
    FQryGnDloge->SetName(u"QryGnDloge"_s);
    FQryGnDloge->SetProviderName(u"DtsPGnDloge"_s);
    FQryGnDloge->Params().CreateParam(TFieldType::ftSmallint, u"PSM_COD_EMPR"_s);
    FQryGnDloge->Params().CreateParam(TFieldType::ftInteger, u"PIN_RMT_LOGP"_s);
    FQryGnDloge->Params().CreateParam(TFieldType::ftString, u"PST_COD_PROG"_s);

    FCdsRptErrores = new TClientDataSet(this);
    FCdsRptErrores->SetName(u"CdsRptErrores"_s);
    FCdsRptErrores->AddField(u"TXT_ERRO"_s, TFieldType::ftString, kLargoTexto);
    FCdsRptErrorAux = new TClientDataSet(this);
    FCdsRptErrorAux->SetName(u"CdsRptErrorAux"_s);
    FCdsRptErrorAux->AddField(u"TEX_EROR"_s, TFieldType::ftMemo);
}

// InicLog and InicBanderas use this list to hand out the connection, so a query added to the log
// has to be listed here or it does not receive one from them.
QList<SQuery *> TDtmGnLibre::Consultas() const
{
    return {FQryGnProgr, FQryGnDlogeCount, FQryGnDlogeIns, FQryUpdGnDloge, FQryInsGnDlogeCache};
}

// Strips driver and schema marks wherever they occur: a message naming dbo.GN_LOGPR ends up with
// GN_LOGPR. The bracketed marks match as a whole, so [SQL Server] does not bite into [SQL Server
// Native Client 11.0].
QString TDtmGnLibre::LimpiarMensaje(const QString &pStMensaje)
{
    static const QStringList marcas = {u"[Phys]"_s,
                                       u"[ODBC]"_s,
                                       u"[Microsoft]"_s,
                                       u"[SQL Server Native Client 10.0]"_s,
                                       u"[SQL Server Native Client 11.0]"_s,
                                       u"[SQL Server Native Client 12.0]"_s,
                                       u"[SQL Server]"_s,
                                       u"dbo."_s,
                                       u"[Firedac]"_s};
    QString texto = pStMensaje;
    for (const QString &marca : marcas)
        texto.remove(marca, Qt::CaseInsensitive);
    return texto;
}

QString TDtmGnLibre::ProgramaEjecutable() const
{
    QString nombre = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    nombre.remove(u".exe"_s, Qt::CaseInsensitive);
    return nombre;
}

// A dataset that is already open is emptied and not created again, so errors of an earlier run do
// not reach the new report.
void TDtmGnLibre::PrepararRptErrores()
{
    if (!FCdsRptErrores->Active())
        FCdsRptErrores->CreateDataSet();
    FCdsRptErrores->EmptyDataSet();
}

void TDtmGnLibre::InicLog(const QString &pStNomProg, int pSmCodigoEmpresa, int pInSessionID,
                          SDatabase *pDataBase, const QString &pStCodUsua, TDateTime pDtFecProc,
                          const QString &, int pInThreadID)
{
    gBoCacheLogErrores = false;
    if (Trim(gStCodUsua).isEmpty())
        gStCodUsua = pStCodUsua;
    gStCodProg = pStNomProg;
    gSmCodigoEmpresa = pSmCodigoEmpresa;
    gBoIndErro = false;
    PrepararRptErrores();
    // Has to come before the GN_PROGR lookup and the EsOracle test below, since both use the
    // connection set here.
    for (SQuery *query : Consultas())
        query->SetConnection(pDataBase);
    if (Trim(gStCodProg).isEmpty())
        gStCodProg = ProgramaEjecutable();
    if (Trim(gStCodProg).isEmpty())
        throw Exception(u"Error al iniciar Log de Errores: El código de programa no ha sido encontrado en el "
                        u"maestro de programas."_s);
    // The destructor closes the lookup query on the way out, also when an exception passes.
    struct Cierre {
        SQuery *q;
        ~Cierre() { q->Close(); }
    } cierre{FQryGnProgr};
    FQryGnProgr->Close();
    FQryGnProgr->ParamByName(u"PSTCODPROG"_s).SetAsString(gStCodProg);
    FQryGnProgr->Open();
    // The spelling stored in GN_PROGR takes the place of the one passed, which may differ in
    // letter case.
    gStCodProg =
        FQryGnProgr->IsEmpty() ? QString() : Trim(FQryGnProgr->FieldByName(u"COD_PROG"_s).AsString());

    if (!(pDtFecProc == gDtFecProc))
        gDtFecProc = pDtFecProc;
    gInRmtLogP = pInSessionID;
    gInRmtThrd = pInThreadID;

    const QString motor = pDataBase ? pDataBase->DriverName() : QString();
    QString concatenar;
    // On SQL Server the old text is cast first, because the older text types do not allow
    // concatenation with +.
    if (motor == u"MSSQL"_s)
        concatenar = u" TXT_ERRO = CAST(TXT_ERRO AS NVARCHAR(MAX)) + CHAR(13) + CHAR(10) + :PST_TXT_ERRO "_s;
    else if (motor.compare(u"SQLite"_s, Qt::CaseInsensitive) == 0)
        concatenar = u" TXT_ERRO = TXT_ERRO || CHAR(13) || CHAR(10) || :PST_TXT_ERRO "_s; // SQLite has no CHR
    else
        concatenar = u" TXT_ERRO = TXT_ERRO || CHR(13)||CHR(10) || :PST_TXT_ERRO "_s;
    // Between BeginUpdate and EndUpdate a listener is not told of the cleared or half-built
    // statement, just of the finished one.
    FQryUpdGnDloge->SQL().BeginUpdate();
    FQryUpdGnDloge->SQL().Clear();
    FQryUpdGnDloge->SQL().AddStrings(
        {u" UPDATE GN_DLOGE SET "_s, concatenar, u" WHERE COD_EMPR = :PSM_COD_EMPR "_s,
         u"AND RMT_LOGP = :PIN_RMT_LOGP "_s, u"   AND UPPER(RTRIM(COD_USUA)) = UPPER(:PST_COD_USUA) "_s,
         u"   AND UPPER(RTRIM(COD_PROG)) = UPPER(:PST_COD_PROG) "_s, u"   AND RMT_THRD = :PIN_RMT_THRD "_s});
    FQryUpdGnDloge->SQL().EndUpdate();

    const bool oracle = EsOracle(*FQryGnDlogeIns);
    QStringList insertar{u" INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, "_s,
                         u"     COD_EMPR, RMT_LOGP, COD_USUA, "_s, u"     COD_PROG, FEC_PROC, "_s,
                         u"     RMT_THRD, TXT_ERRO  "_s};
    // The Oracle column here and its marker below must be added together, or the counts of columns
    // and values differ.
    if (oracle)
        insertar.append(u"   , RMT_ERRO "_s);
    insertar += {u") "_s, u" VALUES (:PST_ACT_USUA, :PDT_ACT_HORA, :PST_ACT_ESTA, "_s,
                 u"     :PSM_COD_EMPR, :PIN_RMT_LOGP, :PST_COD_USUA, "_s,
                 u"     :PST_COD_PROG, :PDT_FEC_PROC, "_s, u"     :PIN_RMT_THRD, :PST_TXT_ERRO  "_s};
    if (oracle)
        insertar.append(u"   , :PIN_RMT_ERRO "_s);
    insertar.append(u") "_s);
    FQryGnDlogeIns->SQL().BeginUpdate();
    FQryGnDlogeIns->SQL().Clear();
    FQryGnDlogeIns->SQL().AddStrings(insertar);
    FQryGnDlogeIns->SQL().EndUpdate();
}

void TDtmGnLibre::InicLogCache(const QString &pStNomProg, int pSmCodigoEmpresa, int pInSessionID,
                               SDatabase *pDataBase, const QString &pStCodUsua, TDateTime pDtFecProc,
                               const QString &pStSqlQbe, int pInThreadID)
{
    // InicLog sets gBoCacheLogErrores to false, so the flag has to be raised after it returns.
    InicLog(pStNomProg, pSmCodigoEmpresa, pInSessionID, pDataBase, pStCodUsua, pDtFecProc, pStSqlQbe,
            pInThreadID);
    // On Oracle RMT_ERRO is written by the client (0); elsewhere the database numbers it.
    gBoCacheLogErrores = true;
}

// The form without parameters serves the in-memory report: company, user, program and run keys
// keep their earlier values and no query is prepared.
void TDtmGnLibre::InicLog()
{
    gBoCacheLogErrores = false;
    gBoIndErro = false;
    PrepararRptErrores();
}

// Adds one row to the report, opening the dataset if no InicLog has done so; text beyond 1024
// characters is dropped.
void TDtmGnLibre::AgregarError(const QString &pStTexto)
{
    if (!FCdsRptErrores->Active())
        FCdsRptErrores->CreateDataSet();
    FCdsRptErrores->Append();
    FCdsRptErrores->FieldByName(u"TXT_ERRO"_s).SetAsString(pStTexto.left(kLargoTexto));
    FCdsRptErrores->Post();
}

namespace {

// The run's program code as written to GN_DLOGE. A program missing from the master leaves
// it empty, and an empty text must reach the NOT NULL column as '' (a null string binds NULL).
QString CodigoPrograma(const QString &codigo)
{
    const QString texto = Trim(codigo);
    return texto.isNull() ? QStringLiteral("") : texto;
}

// One log text to GN_DLOGE: a row of the batch, a new row, or appended to the run's row.
struct TEscritor {
    TDtmGnLibre &m;

    void Lote(const QString &texto)
    {
        SQuery &q = *m.QryInsGnDlogeCache();
        if (!q.Active())
            q.Open();
        q.Append();
        q.FieldByName(u"ACT_USUA"_s).SetAsString(m.gStCodUsua);
        q.FieldByName(u"ACT_HORA"_s).SetAsDateTime(TDateTime::Now());
        q.FieldByName(u"ACT_ESTA"_s).SetAsString(u"A"_s);
        q.FieldByName(u"COD_EMPR"_s).SetAsInteger(m.gSmCodigoEmpresa);
        q.FieldByName(u"RMT_LOGP"_s).SetAsInteger(m.gInRmtLogP);
        q.FieldByName(u"COD_USUA"_s).SetAsString(m.gStCodUsua);
        q.FieldByName(u"COD_PROG"_s).SetAsString(CodigoPrograma(m.gStCodProg));
        q.FieldByName(u"FEC_PROC"_s).SetAsDateTime(m.gDtFecProc);
        if (EsOracle(q))
            q.FieldByName(u"RMT_ERRO"_s).SetAsInteger(0);
        q.FieldByName(u"RMT_THRD"_s).SetAsInteger(m.gInRmtThrd);
        q.FieldByName(u"TXT_ERRO"_s).SetAsString(texto);
        q.Post();
        if (q.ChangeCount() >= kLoteCache)
            m.AplicarLogCache();
    }

    // The run's row of GN_DLOGE, as the count and the update name it.
    void AsignarLlave(SQuery &q)
    {
        q.ParamByName(u"PSM_COD_EMPR"_s).SetValue(Variant::SmallInt(qint16(m.gSmCodigoEmpresa)));
        q.ParamByName(u"PIN_RMT_LOGP"_s).SetAsInteger(m.gInRmtLogP);
        q.ParamByName(u"PST_COD_USUA"_s).SetAsString(Trim(m.gStCodUsua).toUpper());
        q.ParamByName(u"PST_COD_PROG"_s).SetAsString(CodigoPrograma(m.gStCodProg).toUpper());
        q.ParamByName(u"PIN_RMT_THRD"_s).SetAsInteger(m.gInRmtThrd);
    }

    void Directo(const QString &textoNuevo, const QString &textoAnexo)
    {
        try {
            SQuery &contar = *m.QryGnDlogeCount();
            contar.Close();
            AsignarLlave(contar);
            contar.Open();
            const int filas = contar.FieldByName(u"CONTEO"_s).AsInteger();
            contar.Close();
            if (filas < 1) {
                SQuery &q = *m.QryGnDlogeIns();
                q.ParamByName(u"PST_ACT_USUA"_s).SetAsString(m.gStCodUsua);
                q.ParamByName(u"PDT_ACT_HORA"_s).SetAsDateTime(TDateTime::Now());
                q.ParamByName(u"PST_ACT_ESTA"_s).SetAsString(u"A"_s);
                q.ParamByName(u"PSM_COD_EMPR"_s).SetValue(Variant::SmallInt(qint16(m.gSmCodigoEmpresa)));
                q.ParamByName(u"PIN_RMT_LOGP"_s).SetAsInteger(m.gInRmtLogP);
                q.ParamByName(u"PST_COD_USUA"_s).SetAsString(m.gStCodUsua);
                q.ParamByName(u"PST_COD_PROG"_s).SetAsString(CodigoPrograma(m.gStCodProg));
                q.ParamByName(u"PDT_FEC_PROC"_s).SetAsDateTime(m.gDtFecProc);
                if (EsOracle(q))
                    q.ParamByName(u"PIN_RMT_ERRO"_s).SetAsInteger(0);
                q.ParamByName(u"PIN_RMT_THRD"_s).SetAsInteger(m.gInRmtThrd);
                q.ParamByName(u"PST_TXT_ERRO"_s).SetAsString(textoNuevo);
                q.ExecSQL();
            } else {
                SQuery &q = *m.QryUpdGnDloge();
                q.ParamByName(u"PST_TXT_ERRO"_s).SetAsString(textoAnexo);
                AsignarLlave(q);
                q.ExecSQL();
            }
        } catch (const Exception &e) {
            throw EDatabaseError(u"Error GrabarLog: "_s + e.Message());
        } catch (const std::exception &e) {
            throw EDatabaseError(u"Error GrabarLog: "_s + QString::fromUtf8(e.what()));
        }
    }
};

} // namespace

void TDtmGnLibre::GrabarLog(const Variant &pVaCodigo, const QString &pStMenErro)
{
    const QString mensaje = LimpiarMensaje(pStMenErro);
    gBoIndErro = true;
    const QString linea = LineaLog(pVaCodigo, mensaje);
    TEscritor escritor{*this};
    // A line of 1500 characters is cut to 1024 for a batch row or a first row, but goes in whole
    // when appended to an existing row.
    if (gBoCacheLogErrores)
        escritor.Lote(linea.left(kLargoTexto));
    else
        escritor.Directo(linea.left(kLargoTexto), linea);
}

void TDtmGnLibre::GrabarLogQ2(const QString &pStMenErro)
{
    gBoIndErro = true;
    // No code is put in front and nothing is cut here; the text goes on at its cleaned length.
    const QString mensaje = LimpiarMensaje(pStMenErro);
    TEscritor escritor{*this};
    if (gBoCacheLogErrores)
        escritor.Lote(mensaje);
    else
        escritor.Directo(mensaje, mensaje);
}

void TDtmGnLibre::GrabarLogCli(const Variant &pVaCodigo, const QString &pStMenErro)
{
    // Marks the run as having errors although nothing goes to the database.
    gBoIndErro = true;
    AgregarError(LineaLog(pVaCodigo, Trim(LimpiarMensaje(pStMenErro))));
}

void TDtmGnLibre::GrabarLogQ2Cli(const QString &pStMenErro)
{
    const QString mensaje = LimpiarMensaje(pStMenErro);
    gBoIndErro = true;
    AgregarError(Trim(mensaje));
}

void TDtmGnLibre::AplicarLogCache()
{
    SQuery &q = *FQryInsGnDlogeCache;
    if (!q.Active() || q.ChangeCount() == 0)
        return;
    SDatabase *db = q.Connection();
    if (!db)
        return;
    try {
        if (db->InTransaction())
            db->Rollback();
        db->StartTransaction();
        q.ApplyUpdates();
        db->Commit();
    } catch (...) {
        // A batch that cannot be written stays pending for the next apply, and the caller
        // learns why: a run must not end believing its log was written.
        if (db->InTransaction())
            db->Rollback();
        throw EDatabaseError(u"Error AplicarLogCache: "_s + MessageOf(std::current_exception()));
    }
}

void TDtmGnLibre::AbrirArchivoErrores(const QString &pStArchivo)
{
    // QFile has to be closed before a new name is set; Append below keeps what the file already
    // holds.
    FTxArcErro.close();
    FTxArcErro.setFileName(pStArchivo);
    if (!FTxArcErro.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        throw EInOutError(
            u"No se pudo abrir el archivo de errores %1: %2"_s.arg(pStArchivo, FTxArcErro.errorString()));
}

void TDtmGnLibre::GrabarTitulo(const QString &pStMenErro)
{
    if (!FTxArcErro.isOpen())
        throw EInOutError(u"El archivo de errores no está abierto; ábralo antes de escribir en él."_s);
    QTextStream salida(&FTxArcErro);
    salida << pStMenErro << u' ' << u'\n';
    // Flushed at each title, so the text does not wait in a buffer until the file is closed.
    salida.flush();
}

void TDtmGnLibre::CerrarLog(TDateTime, TDateTime &pDtHorFina)
{
    // Reports the end time and nothing else: no file is closed and no batch is applied.
    pDtHorFina = TDateTime::Now();
}

void TDtmGnLibre::CopiarErrores(const QString &pStErrores)
{
    FCdsRptErrorAux->Close();
    FCdsRptErrorAux->SetXMLData(pStErrores);
    if (!FCdsRptErrorAux->FindField(u"TEX_EROR"_s))
        throw EDatabaseError(u"Los errores recibidos no traen el campo TEX_EROR."_s);
    // Rows are added to the report without emptying it first, each cut to 1024 characters by
    // AgregarError; gBoIndErro is left as it was.
    for (FCdsRptErrorAux->First(); !FCdsRptErrorAux->Eof(); FCdsRptErrorAux->Next())
        AgregarError(FCdsRptErrorAux->FieldByName(u"TEX_EROR"_s).AsString());
}

} // namespace kferrox
