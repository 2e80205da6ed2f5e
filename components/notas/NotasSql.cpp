/*
 * Builds the SQL text for the notes, their files, linked employees and mailboxes. Longer
 * statements are lists of lines joined by Lineas, and those that read whole notes start from
 * ColumnasNota. Where a function takes conCampo, the flag decides which parameters appear in the
 * text, so the caller must bind the set that belongs to the same flag.
 */
#include "components/notas/NotasSql.h"

#include <QStringList>

namespace kferrox::notas {

using namespace Qt::StringLiterals;

namespace {

QString Lineas(const QStringList &lineas)
{
    return lineas.join(u"\r\n"_s);
}

// Ends with the FROM line, so a statement built on it only has to add its WHERE. A column added
// here reaches the list, single-note and view queries at once.
QStringList ColumnasNota()
{
    return {u" SELECT FOR_NOTA, RMT_NOTA, CAM_NOTA, CON_CAMP, "_s,
            u" ALE_NOTA, TIP_ALER, FEC_ALER, CUM_ALER, "_s,
            u" TEM_NOTA, PRI_ALER, COR_ALER, USU_NOTA, "_s,
            u" USU_ALTE, FEC_NOTA, DES_NOT1, DES_NOT2, "_s,
            u" DES_NOT3, DES_NOT4, DES_NOT5, MOS_NOTA, "_s,
            u" LIT_NOTA, ACT_USUA, ACT_HORA, ACT_ESTA  "_s,
            u" FROM GN_NOTAS "_s};
}

} // namespace

QString SqlListaNotas(bool conCampo)
{
    QStringList lineas = ColumnasNota();
    // The first group takes the user's own notes; the OR group leaves the user out and selects by
    // alert type. The parenthesis opened here is closed within each branch below, so both must
    // keep their closing one. Only the columns are upper-cased, so values should be bound in upper
    // case.
    lineas << u" WHERE (UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA "_s
           << u"   AND  UPPER(USU_NOTA) LIKE :PST_USU_NOTA "_s;
    if (conCampo)
        lineas << u"  AND  UPPER(CAM_NOTA) LIKE :PST_CAM_NOTA "_s
               << u"  AND  UPPER(CON_CAMP) LIKE :PST_CON_CAMP) "_s
               << u"  OR (UPPER(TIP_ALER) = :PST_TIP_ALER "_s
               << u"      AND UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA "_s
               << u"      AND UPPER(CAM_NOTA) LIKE :PST_CAM_NOTA "_s
               << u"      AND UPPER(CON_CAMP) LIKE :PST_CON_CAMP) "_s;
    else
        lineas << u" AND CAM_NOTA IS NULL) "_s << u" OR (UPPER(TIP_ALER) = :PST_TIP_ALER "_s
               << u"     AND UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA "_s
               << u"     AND UPPER(CAM_NOTA) IS NULL) "_s;
    return Lineas(lineas);
}

QString SqlExistenNotas(bool conCampo)
{
    // The alert type is the literal 'G' here, while SqlListaNotas takes it from PST_TIP_ALER;
    // count and list agree only if the caller binds a value that selects the same notes.
    QStringList lineas{u" SELECT COUNT(FOR_NOTA) AS EXISTE "_s, u" FROM GN_NOTAS "_s,
                       u" WHERE (UPPER(FOR_NOTA) LIKE :P_FOR_NOTA "_s,
                       u"   AND  UPPER(USU_NOTA) LIKE :P_USU_NOTA "_s};
    if (conCampo)
        lineas << u" AND UPPER(CAM_NOTA) LIKE UPPER(:P_CAM_NOTA)  "_s
               << u" AND UPPER(CON_CAMP) LIKE :P_CON_CAMP) "_s << u" OR (TIP_ALER LIKE 'G'        "_s
               << u"     AND UPPER(FOR_NOTA) LIKE :P_FOR_NOTA "_s
               << u"     AND UPPER(CAM_NOTA) LIKE :P_CAM_NOTA "_s
               << u"     AND UPPER(CON_CAMP) LIKE :P_CON_CAMP) "_s;
    else
        lineas << u"  AND CAM_NOTA IS NULL) "_s << u"  OR (TIP_ALER LIKE 'G' "_s
               << u"      AND UPPER(FOR_NOTA) LIKE :P_FOR_NOTA "_s << u"      AND CAM_NOTA IS NULL) "_s;
    return Lineas(lineas);
}

QString SqlNotaUnica()
{
    QStringList lineas = ColumnasNota();
    // The user is part of the condition, so a note with this number under another user is not
    // returned.
    lineas << u" WHERE UPPER(FOR_NOTA) LIKE :P_FOR_NOTA "_s << u"   AND UPPER(USU_NOTA) LIKE :P_USU_NOTA "_s
           << u"   AND RMT_NOTA = :P_RMT_NOTA "_s;
    return Lineas(lineas);
}

QString SqlVerNota()
{
    QStringList lineas = ColumnasNota();
    // Does not filter by user, unlike SqlNotaUnica, so a note of any user can be read.
    lineas << u" WHERE UPPER(FOR_NOTA) = :FOR_NOTA "_s << u"   AND RMT_NOTA = :RMT_NOTA "_s;
    return Lineas(lineas);
}

QString SqlUltimaNota()
{
    // MAX over no rows still gives one row, with a null number, which the caller must take as no
    // notes yet. FOR_NOTA is compared as stored, so the form should be bound in its stored case.
    return u" SELECT MAX(RMT_NOTA) AS RMT_NOTA FROM GN_NOTAS  WHERE (FOR_NOTA = :P_FOR_NOTA or FOR_NOTA like "
           ":P_FOR_NOTA) "_s;
}

QString SqlArchivosNota()
{
    // The stored form name is trimmed at the end and upper-cased before comparing, so the
    // parameter must be bound in that shape.
    return Lineas({u" SELECT ACT_USUA, ACT_HORA, ACT_ESTA, "_s, u" FOR_NOTA, RMT_NOTA, RUT_FILE, "_s,
                   u" DES_FILE "_s, u" FROM GN_NFILE "_s, u" WHERE UPPER(RTRIM(FOR_NOTA)) = :PST_FOR_NOTA "_s,
                   u"   AND RMT_NOTA = :PIN_RMT_NOTA "_s});
}

QString SqlEmpleadosNota()
{
    return u" SELECT  * FROM GN_CONOT  WHERE  FOR_NOTA  = :FOR_NOTA  AND      RMT_NOTA = :RMT_NOTA "_s;
}

QString SqlValidarEmpleado()
{
    // The inner join drops an employee without a row in nm_contr and repeats one with several.
    // Only the employee code is filtered, so a code used in two companies gives rows for both;
    // ind_acti is returned for the caller to judge, not tested here.
    return u" select   a.cod_empr,a.cod_empl,a.nom_empl,a.ape_empl,ind_acti  from      bi_emple a , nm_contr "
           u"b  "
           "where   a.cod_empr =  b.cod_empr  and       a.cod_empl =  b.cod_empl  and       a.cod_empl = "
           ":P_COD_EMPL "_s;
}

QString SqlUsuarios()
{
    return u"select cod_usua,nom_usua from gn_usuar"_s;
}

QString SqlBuzonRemitente()
{
    // Both sides are upper-cased, so the case of the user code does not matter. The row carries
    // the mailbox password, so its values should not be logged or shown.
    return u" SELECT NOM_USUA, USU_MBOX, PAS_MBOX  FROM GN_USUAR  WHERE (UPPER (COD_USUA) = UPPER (:P_COD_USUA)) "_s;
}

QString SqlBuzonDestinatario()
{
    // Here the code is compared as it stands, so it should be bound as it is stored.
    return u" select usu_mbox  from gn_usuar  where (cod_usua = :P_COD_USUA) "_s;
}

} // namespace kferrox::notas
