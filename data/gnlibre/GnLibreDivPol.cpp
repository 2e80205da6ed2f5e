// Names of the political division: countries, departments, municipalities and localities,
// read once through the generic provider and looked up client-side afterwards.

#include "core/Errors.h"
#include "data/dataset/SClientDataSet.h"
#include "data/gnlibre/UGnLibre.h"
#include "data/remote/SDCOMConnection.h"

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// Turns codes of the political division into names in two ways. LocalQuerys opens four client
// datasets on first use and then looks names up in memory; DiviPol instead asks the application
// server at each call and writes the answers into fields of a dataset. CrearDivPol has to run
// before LocalQuerys, because it creates those datasets. In the lookups this text stands for a
// code that is missing or not found.
const QString kNoExiste = u"NO EXISTE"_s;

SClientDataSet *CrearConsulta(QObject *owner, const QString &nombre, const QString &comando,
                              const QString &filtro)
{
    auto *consulta = new SClientDataSet(owner);
    consulta->SetName(nombre);
    // The four datasets share one provider; the command text tells them apart.
    consulta->SetProviderName(u"DtsPTemporal"_s);
    consulta->SetCommandText(comando);
    consulta->SetFilter(filtro);
    consulta->SetFiltered(true);
    return consulta;
}

QString Nombre(SClientDataSet &consulta, const QString &campos, const VariantArray &codigos,
               const QString &campoNombre)
{
    for (const Variant &codigo : codigos)
        if (codigo.IsEmptyOrNull())
            return kNoExiste;
    // Lookup gets a bare value for one key field and an array for several, in the order of the
    // field list.
    const Variant valor =
        consulta.Lookup(campos, codigos.size() == 1 ? codigos.first() : Variant(codigos), campoNombre);
    return valor.IsEmptyOrNull() ? kNoExiste : valor.ToString().trimmed();
}

} // namespace

void TDtmGnLibre::CrearDivPol()
{
    FQryPais = CrearConsulta(this, u"QryPais"_s, u"select * from gn_paise"_s, u"cod_pais > 0"_s);
    // Departments sit in gn_divip as rows with municipality 0, so nom_mpio holds the department's
    // name there.
    FQryDpto = CrearConsulta(this, u"QryDpto"_s,
                             u"select  cod_pais,cod_dpto,nom_mpio from gn_divip where  cod_mpio =  0"_s,
                             u"cod_dpto > 0"_s);
    FQryMpio = CrearConsulta(
        this, u"QryMpio"_s,
        u"select   cod_pais,cod_dpto,cod_mpio,nom_mpio from gn_divip where   cod_mpio  >  0 and cod_loca = 0"_s,
        u"cod_mpio > 0"_s);
    FQryLoca = CrearConsulta(
        this, u"QryLoca"_s,
        u"select cod_pais,cod_dpto,cod_mpio,cod_loca,nom_mpio from gn_divip where cod_loca > 0"_s,
        u"cod_loca > 0"_s);
}

void TDtmGnLibre::LocalQuerys(SDCOMConnection &DComConnection, const Variant &Pais, const Variant &Dpto,
                              const Variant &Mpio, const Variant &Loca, QString &NomPais, QString &NomDpto,
                              QString &NomMpio, QString &NomLoca)
{
    for (SClientDataSet *consulta : {FQryPais, FQryDpto, FQryMpio, FQryLoca}) {
        // An open dataset is kept, so a later call with another connection still reads the rows
        // loaded earlier.
        if (consulta->Active())
            continue;
        consulta->SetRemoteServer(&DComConnection);
        consulta->Open();
    }
    NomPais = Nombre(*FQryPais, u"cod_pais"_s, {Pais}, u"nom_pais"_s);
    NomDpto = Nombre(*FQryDpto, u"cod_pais;cod_dpto"_s, {Pais, Dpto}, u"nom_mpio"_s);
    NomMpio = Nombre(*FQryMpio, u"cod_pais;cod_dpto;cod_mpio"_s, {Pais, Dpto, Mpio}, u"nom_mpio"_s);
    NomLoca.clear();
    if (!Loca.IsNull()) {
        NomLoca = Nombre(*FQryLoca, u"cod_pais;cod_dpto;cod_mpio;cod_loca"_s, {Pais, Dpto, Mpio, Loca},
                         u"nom_mpio"_s);
        // Locality 0 is filtered out of the dataset and yields an empty name, while an unknown 7
        // stays NO EXISTE, as does an empty code.
        if (NomLoca == kNoExiste && !Loca.IsEmpty() && Loca.ToDouble() == 0)
            NomLoca.clear();
    }
}

void TDtmGnLibre::DiviPol(SDCOMConnection &pServer, TDataSet &pDataset, const VariantArray &pCodigos,
                          const QStringList &pCampos)
{
    VariantArray codigos;
    // Gaps become 0, so the codes keep the positions in which they were passed.
    for (const Variant &codigo : pCodigos)
        codigos.append(codigo.IsEmptyOrNull() ? Variant(0) : codigo);
    Variant entrada(codigos);
    Variant nombres(VariantArray{});
    Variant error(QString{});
    const Variant resultado = pServer.GetAppServer().Call(u"DiviPol"_s, {&entrada, &nombres, &error});
    if (resultado.ToInt() != 0)
        throw Exception(error.ToString());
    // With three fields and two names, the third field keeps its value. Neither an edit nor a post
    // is issued here, so both are left to the caller.
    const qsizetype cuantos = std::min(pCampos.size(), nombres.IsArray() ? nombres.ArrayCount() : 0);
    for (qsizetype i = 0; i < cuantos; ++i)
        pDataset.FieldByName(pCampos.at(i)).SetAsString(nombres[i].ToString());
}

} // namespace kferrox
