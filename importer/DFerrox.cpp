#include "importer/DFerrox.h"

#include "core/Errors.h"
#include "core/TextUtils.h"
#include "data/remote/SDCOMConnection.h"
#include "importer/FerroxSql.h"
#include "importer/RegistrosFerrox.h"

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

void AgregarCampos(SClientDataSet &dataSet,
                   std::initializer_list<std::tuple<const char16_t *, TFieldType, int, bool>> campos)
{
    // Each name is read up to its terminating zero, so it must be a complete literal. Text types
    // give a size; numbers and dates pass 0.
    for (const auto &[nombre, tipo, tamano, requerido] : campos)
        dataSet.AddField(QString::fromUtf16(nombre), tipo, tamano, requerido);
}

constexpr TFieldType ftSmallint = TFieldType::ftSmallint;
constexpr TFieldType ftInteger = TFieldType::ftInteger;
constexpr TFieldType ftFloat = TFieldType::ftFloat;
constexpr TFieldType ftString = TFieldType::ftString;
constexpr TFieldType ftFixedChar = TFieldType::ftFixedChar;
constexpr TFieldType ftDateTime = TFieldType::ftDateTime;

// One layout for both employee lists, BiEmple and RlEmple, so a change here reaches both.
void AgregarCamposEmpleado(SClientDataSet &dataSet)
{
    AgregarCampos(dataSet, {{u"COD_EMPR", ftSmallint, 0, true},
                            {u"COD_EMPL", ftFloat, 0, true},
                            {u"NOM_EMPL", ftString, 40, false},
                            {u"APE_EMPL", ftString, 40, false}});
}

void AgregarCamposDocumento(SClientDataSet &dataSet)
{
    AgregarCampos(dataSet, {{u"COD_DOCU", ftSmallint, 0, true}, {u"NOM_DOCU", ftFixedChar, 100, false}});
}

void AgregarCamposAuditoria(SClientDataSet &dataSet)
{
    AgregarCampos(dataSet, {{u"ACT_USUA", ftFixedChar, 8, true},
                            {u"ACT_HORA", ftDateTime, 0, true},
                            {u"ACT_ESTA", ftFixedChar, 1, true}});
}

} // namespace

TDtmFerrox::TDtmFerrox(QObject *owner, TSessionContext &session, UiServices &ui)
    : QObject(owner), FSession(session), FUi(ui)
{
    setObjectName(u"DtmFerrox"_s);
    CrearComponentes();
}

TDtmFerrox::~TDtmFerrox() = default;

SClientDataSet *TDtmFerrox::CrearDataSet(const QString &name, const QString &provider)
{
    // Being a child of this module does two jobs: it settles ownership, and it is how
    // SetRemoteServer finds the dataset.
    auto *dataSet = new SClientDataSet(this, &FUi);
    dataSet->SetName(name);
    dataSet->SetProviderName(provider);
    dataSet->SetCompany(0);
    dataSet->SetSAuditFields(false);
    return dataSet;
}

void TDtmFerrox::CrearComponentes()
{
    FSClntDtStGnInfoEmpty = CrearDataSet(u"SClntDtStGnInfoEmpty"_s, u"SPrvdrInfoEmpty"_s);
    // A starting text only; SetSQLInfoEmptyDataSet later replaces it.
    FSClntDtStGnInfoEmpty->SQL().AddStrings(FerroxSql::LineasInfoEmptyIniciales());

    FSClntDtSBiEmple = CrearDataSet(u"SClntDtSBiEmple"_s, u"SPrvdrBiEmple"_s);
    AgregarCamposEmpleado(*FSClntDtSBiEmple);
    FSClntDtSRlEmple = CrearDataSet(u"SClntDtSRlEmple"_s, u"SPrvdrRlEmple"_s);
    AgregarCamposEmpleado(*FSClntDtSRlEmple);

    FSClntDtSBoDocum = CrearDataSet(u"SClntDtSBoDocum"_s, u"SPrvdrBoDocum"_s);
    AgregarCamposDocumento(*FSClntDtSBoDocum);
    FSClntDtsBiDocum = CrearDataSet(u"SClntDtsBiDocum"_s, u"SPrvdrBiDocum"_s);
    // The parameter must be created here, because OpenInfoQuerys looks it up by this exact name to
    // set the company.
    FSClntDtsBiDocum->Params().CreateParam(ftSmallint, u"P_COD_EMPR"_s);
    AgregarCamposDocumento(*FSClntDtsBiDocum);

    FSClntDtSGnPakac = CrearDataSet(u"SClntDtSGnPakac"_s, u"DtsPAGnPakac"_s);
    FSClntDtSGnPakac->SetSMainTable(u"GN_PAKAC"_s);
    // This provider's parameter is PSM_COD_EMPR, not P_COD_EMPR as in the other datasets;
    // OpenInfoQuerys has to use the same spelling.
    FSClntDtSGnPakac->Params().CreateParam(ftSmallint, u"PSM_COD_EMPR"_s);
    AgregarCamposAuditoria(*FSClntDtSGnPakac);
    AgregarCampos(*FSClntDtSGnPakac, {{u"COD_EMPR", ftSmallint, 0, true},
                                      {u"USA_RFTP", ftFixedChar, 1, true},
                                      {u"FTP_RUTA", ftString, 255, false},
                                      {u"FTP_USUA", ftString, 50, false},
                                      {u"FTP_PASS", ftString, 100, false},
                                      {u"ARC_PHAT", ftString, 255, false},
                                      {u"PES_ARCH", ftInteger, 0, false},
                                      {u"FTP_PUER", ftInteger, 0, false},
                                      {u"FTP_HOST", ftString, 255, false},
                                      {u"USA_BASD", ftFixedChar, 1, false}});

    FSClntDtSGnDpext = CrearDataSet(u"SClntDtSGnDpext"_s, u"SPrvdrGnDpext"_s);
    FSClntDtSGnDpext->Params().CreateParam(ftSmallint, u"P_COD_EMPR"_s);
    AgregarCampos(*FSClntDtSGnDpext, {{u"RMT_EXTE", ftInteger, 0, true}, {u"NOM_EXTE", ftString, 5, true}});

    FSClntGnPafex = CrearDataSet(u"SClntGnPafex"_s, u"SPrvdrGnPafex"_s);
    AgregarCampos(*FSClntGnPafex, {{u"COD_EMPR", ftSmallint, 0, true},
                                   {u"IDE_FEXD", ftInteger, 0, true},
                                   {u"NOM_FEXD", ftString, 100, true},
                                   {u"URL_FEXD", ftString, 200, true},
                                   {u"DAT_FEXD", ftString, 4000, true},
                                   {u"COD_SERV", ftString, 8, false}});

    FSClntDtStGnWebse = CrearDataSet(u"SClntDtStGnWebse"_s, u"SPrvdrGnWebse"_s);
    FSClntDtStGnWebse->SetSMainTable(u"GN_WEBSE"_s);
    FSClntDtStGnWebse->Params().CreateParam(ftSmallint, u"P_COD_EMPR"_s);
    FSClntDtStGnWebse->Params().CreateParam(ftString, u"P_TIP_SERV"_s);
    AgregarCamposAuditoria(*FSClntDtStGnWebse);
    AgregarCampos(*FSClntDtStGnWebse, {{u"COD_EMPR", ftSmallint, 0, true},
                                       {u"TIP_SERV", ftFixedChar, 1, true},
                                       {u"WES_WSDL", ftFixedChar, 100, false},
                                       {u"WES_URLU", ftString, 255, false},
                                       {u"WES_SERV", ftFixedChar, 100, true},
                                       {u"WES_PEUR", ftFixedChar, 100, true},
                                       {u"BDE_SERV", ftString, 50, false},
                                       {u"BDE_NOBD", ftString, 20, false},
                                       {u"BDE_USER", ftString, 20, false},
                                       {u"BDE_PASS", ftString, 20, false},
                                       {u"BDE_MOTO", ftFixedChar, 1, false},
                                       {u"CAS_CONT", ftInteger, 0, false},
                                       {u"EMP_CODA", ftString, 32, false},
                                       {u"MAN_CONT", ftFixedChar, 1, false},
                                       {u"MAN_PROX", ftFixedChar, 1, false},
                                       {u"RUT_CONT", ftString, 255, false},
                                       {u"DIR_PROX", ftString, 255, false}});

    // Declares no fields, unlike most of the others, since its columns change with each statement
    // that AbrirTemporal gives it.
    FSClntDtSTemporal = CrearDataSet(u"SClntDtSTemporal"_s, u"DtsPTemporal"_s);

    FSClntDtSBiEmpdo = CrearDataSet(u"SClntDtSBiEmpdo"_s, u"SPrvdrBiEmpdo"_s);
    FSClntDtSBiEmpdo->SetSMainTable(u"BI_EMPDO"_s);
    FSClntDtSBiEmpdo->SetPacketRecords(0);
    AgregarCampos(*FSClntDtSBiEmpdo,
                  {{u"cod_empr", ftSmallint, 0, true},   {u"cod_empl", ftFloat, 0, true},
                   {u"cod_docu", ftSmallint, 0, true},   {u"num_docu", ftString, 32, true},
                   {u"fec_expe", ftDateTime, 0, false},  {u"pai_expe", ftSmallint, 0, false},
                   {u"dto_expe", ftSmallint, 0, false},  {u"mpi_expe", ftSmallint, 0, false},
                   {u"fec_venc", ftDateTime, 0, false},  {u"obs_erva", ftString, 255, false},
                   {u"act_usua", ftFixedChar, 8, true},  {u"act_hora", ftDateTime, 0, true},
                   {u"act_esta", ftFixedChar, 1, true},  {u"rmt_imag", ftInteger, 0, false},
                   {u"IND_ENTR", ftFixedChar, 1, false}, {u"LOC_EXPE", ftSmallint, 0, false},
                   {u"EST_DOCU", ftFixedChar, 1, true},  {u"FOL_INIC", ftInteger, 0, false},
                   {u"FOL_FINA", ftInteger, 0, false},   {u"ADJ_GUID", ftString, 36, false}});
    // Forwards to the public method, so the conflict rule lives in one place.
    FSClntDtSBiEmpdo->OnReconcileError = [this](TClientDataSet &dataSet, const EReconcileError &e,
                                                TUpdateKind kind, TReconcileAction &action) {
        SClntDtSBiEmpdoReconcileError(dataSet, e, kind, action);
    };
}

void TDtmFerrox::SetRemoteServer(SDCOMConnection *value)
{
    FRemoteServer = value;
    FTiquetes = TTicketsAlmacen(); // another connection may be another user's
    for (SClientDataSet *dataSet : findChildren<SClientDataSet *>(Qt::FindDirectChildrenOnly)) {
        dataSet->Close();
        dataSet->SetRemoteServer(value);
    }
}

void TDtmFerrox::OpenInfoQuerys(int pCodEmpr)
{
    // All three are closed before any is reopened. If one Open raises, those after it stay closed
    // instead of still showing the previous company's rows.
    FSClntDtSGnPakac->Close();
    FSClntDtSGnDpext->Close();
    FSClntDtsBiDocum->Close();
    FSClntDtSGnPakac->Params().ParamByName(u"PSM_COD_EMPR"_s).SetValue(pCodEmpr);
    FSClntDtSGnDpext->Params().ParamByName(u"P_COD_EMPR"_s).SetValue(pCodEmpr);
    FSClntDtsBiDocum->Params().ParamByName(u"P_COD_EMPR"_s).SetValue(pCodEmpr);
    FSClntDtSGnPakac->Open();
    FSClntDtSGnDpext->Open();
    FSClntDtsBiDocum->Open();
}

bool TDtmFerrox::SetSQLInfoEmptyDataSet(int pCodEmpr)
{
    FSClntDtStGnInfoEmpty->SQL().Clear();
    // The company plays no part in the statement; the result below tells only whether it is 0.
    FSClntDtStGnInfoEmpty->SetCommandText(FerroxSql::SqlInfoEmpty());
    return pCodEmpr == 0;
}

// The first argument is ignored. Since the return value is always 0, callers must look at the
// status in `pDataOUT` or at `pStError`.
int TDtmFerrox::GetParametersFromDB(const Variant &, Variant &pDataOUT, QString &pStError)
{
    pDataOUT = Variant();
    pStError.clear();
    try {
        // Closing first forces a fresh read when the definitions were already open.
        FSClntGnPafex->Close();
        FSClntGnPafex->Open();
        // Indexed from 1, as the tree reads it: element 0 stays unassigned.
        if (FSClntGnPafex->RecordCount() > 0) {
            // Starts with one unassigned element so that row 0 lands at index 1. Two rows with
            // texts A and B give [0, [unassigned, A, B]].
            VariantArray definiciones{Variant()};
            // The column position is resolved once, outside the loop, and rows are then read by
            // number.
            const int campo = FSClntGnPafex->FieldByName(u"DAT_FEXD"_s).Index();
            for (int fila = 0; fila < FSClntGnPafex->ViewRowCount(); ++fila)
                definiciones.append(FSClntGnPafex->RowValue(fila, campo).ToString());
            pDataOUT = Variant::Array({0, std::move(definiciones)});
        } else {
            // No definitions also gives status 1, but `pStError` stays empty and the payload is an
            // array; after an error the payload is the message text itself.
            pDataOUT = Variant::Array({1, Variant::Array({Variant(), u""_s})});
        }
    } catch (...) {
        // The message has to be taken inside the handler, because std::current_exception refers to
        // the exception being handled.
        pStError = u"Problemas generando Registro Base.."_s + MessageOf(std::current_exception());
        pDataOUT = Variant::Array({1, pStError});
    }
    return 0;
}

// Needs OpenInfoQuerys first, as it searches the extensions loaded for that company.
bool TDtmFerrox::VerifyFileExtension(const QString &FileName)
{
    const QString nombre = ExtractFileName(FileName);
    const qsizetype punto = nombre.lastIndexOf(u'.');
    // The dot is kept: "Foto.Final.JPG" gives ".jpg", and a name without a dot gives an empty
    // extension.
    const QString extension = punto < 0 ? QString() : LowerCase(nombre.mid(punto));
    const int campo = FSClntDtSGnDpext->FieldByName(u"NOM_EXTE"_s).Index();
    for (int fila = 0; fila < FSClntDtSGnDpext->ViewRowCount(); ++fila) {
        const Variant valor = FSClntDtSGnDpext->RowValue(fila, campo);
        // The comparison is exact and only the file's side is lowered, so a NOM_EXTE row matches
        // when it is stored in lower case with its dot. Null rows are skipped.
        if (!valor.IsEmptyOrNull() && valor.ToString() == extension)
            return true;
    }
    return false;
}

// Searches the document types that OpenInfoQuerys loaded, so the answer holds for the company last
// opened there.
bool TDtmFerrox::ExisteTipoDocumento(qint16 pTipoDocu)
{
    const int campo = FSClntDtsBiDocum->FieldByName(u"COD_DOCU"_s).Index();
    for (int fila = 0; fila < FSClntDtsBiDocum->ViewRowCount(); ++fila) {
        const Variant valor = FSClntDtsBiDocum->RowValue(fila, campo);
        if (!valor.IsEmptyOrNull() && valor.ToInt() == pTipoDocu)
            return true;
    }
    return false;
}

void TDtmFerrox::AbrirTemporal(const QString &linea)
{
    // The dataset is closed before its text is replaced, so every look-up discards the rows of the
    // one before it. Callers must take what they need before the next look-up or write.
    FSClntDtSTemporal->Close();
    FSClntDtSTemporal->SQL().Clear();
    FSClntDtSTemporal->SQL().Add(linea);
    FSClntDtSTemporal->Open();
}

bool TDtmFerrox::ExisteRegistroBase(int pCodEmpr, const QString &pStField, const QString &pStTable,
                                    double pCodEmpl)
{
    // Both members are assigned after this call, so an error raised by it leaves RegistroBase and
    // Identificador as an earlier search set them.
    AbrirTemporal(FerroxSql::SqlExisteRegistroBase(pCodEmpr, pStField, pStTable, pCodEmpl));
    FRegistroBase = !FSClntDtSTemporal->IsEmpty();
    if (FRegistroBase) {
        FSClntDtSTemporal->First();
        FIdentificador = FSClntDtSTemporal->FieldByName(u"ADJ_GUID"_s).AsString();
    }
    return FRegistroBase;
}

QString TDtmFerrox::GetRegistroBaseDocumento(int pCodEmpr, int pCodDocu, double pCodEmpl)
{
    // For callers that need only the GUID: here "" can mean either no row or a row without a GUID.
    bool existe = false;
    return GetRegistroBaseDocumento(pCodEmpr, pCodDocu, pCodEmpl, existe);
}

QString TDtmFerrox::GetRegistroBaseDocumento(int pCodEmpr, int pCodDocu, double pCodEmpl, bool &pBoExiste)
{
    // Unlike ExisteRegistroBase, this leaves RegistroBase and Identificador alone and answers only
    // through its result and `pBoExiste`.
    AbrirTemporal(FerroxSql::SqlRegistroBaseDocumento(pCodEmpr, pCodDocu, pCodEmpl));
    pBoExiste = !FSClntDtSTemporal->IsEmpty();
    if (!pBoExiste)
        return QString();
    FSClntDtSTemporal->First();
    return FSClntDtSTemporal->FieldByName(u"ADJ_GUID"_s).AsString();
}

bool TDtmFerrox::ExistePersona(int pCodEmpr, double pCodEmpl, const QString &pTypEmpl)
{
    // The person's kind is reduced to a yes or no: "I" asks for an employee, anything else for an
    // applicant. Only the presence of a row counts; no column is read.
    AbrirTemporal(FerroxSql::SqlExistePersona(pCodEmpr, pCodEmpl, EsEmpleado(pTypEmpl)));
    return !FSClntDtSTemporal->IsEmpty();
}

bool TDtmFerrox::EjecutarSentencia(const QStringList &lineas, const VariantArray &pDataIN)
{
    FErrorEscritura.clear();
    try {
        FSClntDtSTemporal->Close();
        FSClntDtSTemporal->SQL().Clear();
        FSClntDtSTemporal->SQL().AddStrings(lineas);
        if (!FRemoteServer) {
            FErrorEscritura = u"no hay conexión con el servidor de aplicaciones"_s;
            return false;
        }
        Variant datosIn(pDataIN);
        Variant datosOut(VariantArray{});
        Variant error(QString{});
        const Variant resultado =
            FRemoteServer->GetAppServer().Call(u"EjecutarSQL"_s, {&datosIn, &datosOut, &error});
        const bool hecho = resultado.IsOrdinal() && resultado.ToInt() == 0;
        if (!hecho)
            FErrorEscritura = error.ToString();
        return hecho;
    } catch (...) {
        FErrorEscritura = MessageOf(std::current_exception());
        return false;
    }
}

bool TDtmFerrox::AddRegistroBase(int pCodEmpr, double pCodEmpl)
{
    // EjecutarSentencia catches its own errors, but its arguments are built before it is entered.
    // This handler covers those, including a `Reloj` that throws or is empty.
    try {
        return EjecutarSentencia(FerroxSql::LineasAddRegistroBase(),
                                 FerroxSql::DatosAddRegistroBase(pCodEmpr, pCodEmpl, FUsuario, Reloj()));
    } catch (...) {
        return false;
    }
}

// Takes the document type and the GUID as well, and so uses a different statement from the
// overload above. FUsuario and the clock are read at call time, so the user code must be set by
// then.
bool TDtmFerrox::AddRegistroBase(int pCodEmpr, int pCodDocu, double pCodEmpl, const QString &pAdjGUID)
{
    try {
        return EjecutarSentencia(FerroxSql::LineasAddRegistroBaseDocumento(),
                                 FerroxSql::DatosAddRegistroBaseDocumento(pCodEmpr, pCodDocu, pCodEmpl,
                                                                          pAdjGUID, FUsuario, Reloj()));
    } catch (...) {
        return false;
    }
}

bool TDtmFerrox::UpdateStatusGuidOnTable(int pCodEmpr, const QString &pStField, const QString &pStTable,
                                         double pCodEmpl, const QString &pGuid)
{
    try {
        // The two helpers take table and column in opposite order: table first for the lines,
        // column first for the data. Both are strings, so a swap would still compile.
        return EjecutarSentencia(FerroxSql::LineasUpdateStatusGuid(pStTable, pStField),
                                 FerroxSql::DatosUpdateStatusGuid(pCodEmpr, pStField, pStTable, pCodEmpl,
                                                                  pGuid, FUsuario, Reloj()));
    } catch (...) {
        return false;
    }
}

// Meant for a row that already exists; the `pBoExiste` of GetRegistroBaseDocumento lets a caller
// choose between this and the AddRegistroBase that takes a document type.
bool TDtmFerrox::UpdateGuidDocumento(int pCodEmpr, int pCodDocu, double pCodEmpl, const QString &pGuid)
{
    try {
        return EjecutarSentencia(
            FerroxSql::LineasUpdateGuidDocumento(),
            FerroxSql::DatosUpdateGuidDocumento(pCodEmpr, pCodDocu, pCodEmpl, pGuid, FUsuario, Reloj()));
    } catch (...) {
        return false;
    }
}

void TDtmFerrox::SClntDtSBiEmpdoReconcileError(TClientDataSet &, const EReconcileError &E, TUpdateKind,
                                               TReconcileAction &Action)
{
    // Set before the throw, since nothing after it runs; `Action` is a reference, so the caller's
    // variable already holds the cancel when the exception leaves.
    Action = TReconcileAction::raCancel;
    throw EDatabaseError(E.Message());
}

} // namespace kferrox
