/*
 * Holds the fixed table of dataset providers and looks one up by name. The table is built once, on
 * the first call of Standard(), and does not change afterwards, so callers share the same entries.
 * ProviderService finds its provider here for both kinds of request: opening falls back on the
 * default query when the dataset sends no command text, and applying needs the main table and key
 * fields. The values of an entry follow the field order of ProviderDefinition: name, default
 * query, main table, key fields.
 */
#include "servers/appserver/ProviderRegistry.h"

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

// The registry is a function-local static, which C++ initialises once even when several threads
// make the first call. It lives until the program ends, so pointers that Find() returns into it
// stay valid.
const ProviderRegistry &ProviderRegistry::Standard()
{
    // An entry with an empty query, such as DtsPTemporal, makes ProviderService::Open refuse a
    // request without command text. A query with WHERE 1 = 0 yields columns but no rows;
    // DtsPGnNfile still accepts change logs, because it names a main table and keys. Parameters
    // such as :P_COD_EMPR have to come from the request, while the :SES_ ones are filled in by
    // Open.
    static const ProviderRegistry registry({
        // Session start-up and the window framework.
        {u"DtsPTemporal"_s, {}, {}, {}},
        {u"DtsPGnUempr"_s,
         u"SELECT COD_USUA, COD_EMPR, TIP_USUA, PER_USUA FROM GN_UEMPR "
         "WHERE UPPER(RTRIM(COD_USUA)) = UPPER(:SES_COD_USUA) ORDER BY COD_EMPR"_s,
         {},
         {}},
        {u"DtsGnEmpre"_s,
         u"SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR FROM GN_EMPRE "
         "WHERE COD_EMPR = :PSM_COD_EMPR"_s,
         {},
         {}},

        // The importer's data module.
        {u"SPrvdrInfoEmpty"_s, u"Select cod_empr, cod_empl from bi_emple where 1 = 0"_s, {}, {}},
        {u"SPrvdrBiEmple"_s,
         u"SELECT COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL FROM BI_EMPLE WHERE COD_EMPR = :SES_COD_EMPR "
         "ORDER BY APE_EMPL, NOM_EMPL"_s,
         {},
         {}},
        {u"SPrvdrRlEmple"_s,
         u"SELECT COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL FROM RL_EMPLE WHERE COD_EMPR = :SES_COD_EMPR "
         "ORDER BY APE_EMPL, NOM_EMPL"_s,
         {},
         {}},
        {u"SPrvdrBoDocum"_s,
         u"SELECT COD_DOCU, NOM_DOCU FROM BI_DOCUM WHERE COD_EMPR = :SES_COD_EMPR ORDER BY COD_DOCU"_s,
         {},
         {}},
        {u"SPrvdrBiDocum"_s,
         u"SELECT COD_DOCU, NOM_DOCU FROM BI_DOCUM WHERE COD_EMPR = :P_COD_EMPR ORDER BY COD_DOCU"_s,
         {},
         {}},
        {u"DtsPAGnPakac"_s,
         u"SELECT ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, USA_RFTP, FTP_RUTA, FTP_USUA, FTP_PASS, ARC_PHAT, "
         "PES_ARCH, FTP_PUER, FTP_HOST, USA_BASD FROM GN_PAKAC WHERE COD_EMPR = :PSM_COD_EMPR"_s,
         u"GN_PAKAC"_s,
         {u"COD_EMPR"_s}},
        {u"SPrvdrGnDpext"_s,
         u"SELECT RMT_EXTE, NOM_EXTE FROM GN_DPEXT WHERE COD_EMPR = :P_COD_EMPR ORDER BY RMT_EXTE"_s,
         {},
         {}},
        {u"SPrvdrGnPafex"_s,
         u"SELECT COD_EMPR, IDE_FEXD, NOM_FEXD, URL_FEXD, DAT_FEXD, COD_SERV FROM GN_PAFEX "
         "WHERE COD_EMPR = :SES_COD_EMPR ORDER BY IDE_FEXD"_s,
         {},
         {}},
        {u"SPrvdrGnWebse"_s,
         u"SELECT * FROM GN_WEBSE WHERE COD_EMPR = :P_COD_EMPR AND TIP_SERV = :P_TIP_SERV"_s,
         {},
         {}},
        {u"SPrvdrBiEmpdo"_s,
         u"SELECT COD_EMPR, COD_EMPL, COD_DOCU, NUM_DOCU, FEC_EXPE, PAI_EXPE, DTO_EXPE, MPI_EXPE, FEC_VENC, "
         "OBS_ERVA, ACT_USUA, ACT_HORA, ACT_ESTA, RMT_IMAG, IND_ENTR, LOC_EXPE, EST_DOCU, FOL_INIC, "
         "FOL_FINA, "
         "ADJ_GUID FROM BI_EMPDO WHERE COD_EMPR = :SES_COD_EMPR"_s,
         u"BI_EMPDO"_s,
         {u"COD_EMPR"_s, u"COD_EMPL"_s, u"COD_DOCU"_s, u"NUM_DOCU"_s}},

        // Notes.
        {u"DtsPGnNotas"_s,
         u"SELECT * FROM GN_NOTAS WHERE UPPER(RTRIM(USU_NOTA)) = UPPER(:SES_COD_USUA) OR TIP_ALER = 'G'"_s,
         u"GN_NOTAS"_s,
         {u"FOR_NOTA"_s, u"RMT_NOTA"_s}},
        {u"DtsPGnNfile"_s,
         u"SELECT * FROM GN_NFILE WHERE 1 = 0"_s,
         u"GN_NFILE"_s,
         {u"FOR_NOTA"_s, u"RMT_NOTA"_s, u"RUT_FILE"_s}},
        {u"DtsPGnConot"_s,
         u" SELECT  * FROM GN_CONOT  WHERE  FOR_NOTA  = :FOR_NOTA  AND      RMT_NOTA = :RMT_NOTA "_s,
         u"GN_CONOT"_s,
         {u"FOR_NOTA"_s, u"RMT_NOTA"_s, u"COD_EMPR"_s, u"COD_EMPL"_s}},
        {u"DtsPExiste"_s, {}, {}, {}},
        {u"DtsPGnUsuar"_s, u"select cod_usua,nom_usua from gn_usuar"_s, {}, {}},

        // Process log.
        {u"DtsPGnDloge"_s,
         u"SELECT COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, FEC_PROC, RMT_ERRO, TXT_ERRO FROM GN_DLOGE "
         "WHERE COD_EMPR = :PSM_COD_EMPR AND RMT_LOGP = :PIN_RMT_LOGP ORDER BY RMT_ERRO"_s,
         {},
         {}},
    });
    return registry;
}

// Walks the list in order and returns the first match, so a second entry whose name differs only
// in case would never be reached. The pointer belongs to the registry and must not be deleted.
const ProviderDefinition *ProviderRegistry::Find(const QString &name) const
{
    for (const ProviderDefinition &provider : FProviders)
        if (provider.name.compare(name, Qt::CaseInsensitive) == 0)
            return &provider;
    return nullptr;
}

} // namespace kferrox::appserver
