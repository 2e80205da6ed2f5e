/*
 * Tells whether any note matches by running a COUNT statement and testing its result. The overload
 * that takes a server sets up a dataset of its own and passes it to the other one, which does the
 * work.
 */
#include "components/notas/NotasExistencia.h"

#include "components/notas/NotasSql.h"
#include "data/dataset/SClientDataSet.h"

namespace kferrox::notas {

using namespace Qt::StringLiterals;

bool ContarNotas(SClientDataSet &qryExiste, const QString &usuario, const QString &forma,
                 const QString &campo, const QString &tema)
{
    // This flag selects the statement and also the parameters to bind, so the two stay in step.
    // With a field name of blanks, tema is ignored.
    const bool conCampo = !campo.trimmed().isEmpty();
    qryExiste.Close();
    qryExiste.SetCommandText(SqlExistenNotas(conCampo));
    TParams &params = qryExiste.Params();
    // The statement compares against upper-cased columns, so the values are bound in upper case.
    params.ParamByName(u"P_FOR_NOTA"_s).SetAsString(forma.toUpper());
    params.ParamByName(u"P_USU_NOTA"_s).SetAsString(usuario.toUpper());
    if (conCampo) {
        params.ParamByName(u"P_CAM_NOTA"_s).SetAsString(campo.toUpper());
        params.ParamByName(u"P_CON_CAMP"_s).SetAsString(tema.toUpper());
    }
    qryExiste.Open();
    // COUNT gives a row even when nothing matches, so the number decides, not the presence of a
    // row.
    const bool existen = !qryExiste.IsEmpty() && qryExiste.FieldByName(u"EXISTE"_s).AsInteger() > 0;
    qryExiste.Close();
    return existen;
}

bool ContarNotas(TCustomRemoteServer *servidor, const QString &usuario, const QString &forma,
                 const QString &campo, const QString &tema)
{
    SClientDataSet qryExiste;
    qryExiste.SetName(u"QryExiste"_s);
    qryExiste.SetProviderName(u"DtsPExiste"_s);
    qryExiste.SetRemoteServer(servidor);
    return ContarNotas(qryExiste, usuario, forma, campo, tema);
}

} // namespace kferrox::notas
