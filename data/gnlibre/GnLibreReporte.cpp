// The error report's data: the company, the run's in-memory list and the log rows the
// server keeps. Laying it out and previewing it belongs to the report library (windows).

#include "core/Errors.h"
#include "data/dataset/SClientDataSet.h"
#include "data/dataset/TField.h"
#include "data/gnlibre/RptErroresDatos.h"
#include "data/gnlibre/UGnLibre.h"

namespace kferrox {

using namespace Qt::StringLiterals;

// A name that matches none of the four leaves Value as the caller passed it. A title of exactly
// one blank is replaced by the default heading, while an empty title is returned as it is.
void TDtmGnLibre::RptErroresGetValue(const QString &VarName, Variant &Value) const
{
    if (VarName == u"gStCodUsua"_s)
        Value = Variant(gStCodUsua);
    else if (VarName == u"gStNomProg"_s)
        Value = Variant(gStCodProg);
    else if (VarName == u"gStTituloReporte"_s)
        Value = Variant(gStTituloRpt == u" "_s ? u"Reporte Errores"_s : gStTituloRpt);
    else if (VarName == u"gStRptDefinicion"_s)
        Value = Variant(gStRptDefinicion);
}

void TDtmGnLibre::GenerarRptError(int pInSessionID, SClientDataSet *pQryGnEmpre, bool)
{
    // Both checks run before the log query is touched, so a refused report leaves its dataset and
    // parameters as they were.
    if (!pQryGnEmpre || !pQryGnEmpre->Active())
        throw Exception(u"El reporte de errores necesita los datos de la empresa abiertos."_s);
    if (!MostrarRptErrores)
        throw Exception(u"Esta instalación no tiene vista previa de reportes."_s);
    // The log query runs over the company dataset's connection. Closing it first makes Open fetch
    // the rows of this company and session instead of keeping those of an earlier report.
    FQryGnDloge->SetRemoteServer(pQryGnEmpre->RemoteServer());
    FQryGnDloge->Close();
    FQryGnDloge->Params()
        .ParamByName(u"PSM_COD_EMPR"_s)
        .SetValue(Variant::SmallInt(qint16(gSmCodigoEmpresa)));
    FQryGnDloge->Params().ParamByName(u"PIN_RMT_LOGP"_s).SetAsInteger(pInSessionID);
    FQryGnDloge->Open();

    TDatosRptErrores datos;
    // A company field the query lacks becomes empty text instead of stopping the report.
    auto campo = [&](const QString &nombre) {
        const TField *f = pQryGnEmpre->FindField(nombre);
        return f ? f->AsString().trimmed() : QString();
    };
    datos.NomEmpr = campo(u"NOM_EMPR"_s);
    datos.NitEmpr = campo(u"NIT_EMPR"_s);
    if (const TField *logo = pQryGnEmpre->FindField(u"BMP_REPO"_s))
        datos.Logo = logo->AsBytes();
    Variant valor;
    RptErroresGetValue(u"gStTituloReporte"_s, valor);
    datos.Titulo = valor.ToString();
    datos.Definicion = gStRptDefinicion;
    datos.Programa = gStCodProg;
    datos.Usuario = gStCodUsua;
    // The in-memory list may not be open, and then it contributes no lines. The walk leaves its
    // cursor at the end.
    if (FCdsRptErrores->Active())
        for (FCdsRptErrores->First(); !FCdsRptErrores->Eof(); FCdsRptErrores->Next())
            datos.ErroresCliente.append(FCdsRptErrores->FieldByName(u"TXT_ERRO"_s).AsString());
    for (FQryGnDloge->First(); !FQryGnDloge->Eof(); FQryGnDloge->Next())
        datos.ErroresServidor.append(FQryGnDloge->FieldByName(u"TXT_ERRO"_s).AsString());
    MostrarRptErrores(datos);
}

} // namespace kferrox
