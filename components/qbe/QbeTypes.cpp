/*
 * Holds the tables that pair each filter row's label with its column, and the tests for whether a
 * set of filter texts has content. Row and text are matched by position, so the SQL builder takes
 * the column from the table and the value from the same index of TFiltrosQbe.
 */
#include "components/qbe/QbeTypes.h"

namespace kferrox {

// Moving a row here without moving its text in TFiltrosQbe::Contrato would apply the value to
// another column.
const std::array<TFiltroQbe, kFiltrosContrato> gFiltrosContrato{{
    {u"Cargo", u"COD_CARG"},
    {u"Centro de Costo", u"COD_CCOS"},
    {u"Centro de Trabajo", u"COD_CENP"},
    {u"Area de Riesgo", u"COD_AREA"},
    {u"Grupo de Prototipos", u"COD_GPRO"},
    {u"Clase de Nómina", u"COD_TNOM"},
    {u"Tipo de Contrato", u"TIP_CONT"},
    {u"Tipo de Salario", u"TIP_SALA"},
    {u"Forma de Pago", u"FOR_PAGO"},
    {u"Arbol", u"COD_ARBO"},
    {u"Identificador de Arbol", u"IDE_ARBO"},
    {u"Código Nivel 1", u"COD_NIV1"},
    {u"Código Nivel 2", u"COD_NIV2"},
    {u"Código Nivel 3", u"COD_NIV3"},
    {u"Código Nivel 4", u"COD_NIV4"},
    {u"Código Nivel 5", u"COD_NIV5"},
    {u"Código Nivel 6", u"COD_NIV6"},
    {u"Código Nivel 7", u"COD_NIV7"},
    {u"Dependencia", u"RMT_NIVE"},
    {u"Fecha de Contrato", u"FEC_INGR"},
}};

const std::array<TFiltroQbe, kFiltrosPersonales> gFiltrosPersonales{{
    {u"Nombres", u"NOM_EMPL"},
    {u"Apellidos", u"APE_EMPL"},
    {u"Tipo de Documento", u"TIP_DOCU"},
    {u"Código Interno", u"COD_INTE"},
    {u"Sexo", u"SEX_EMPL"},
    {u"Nacionalidad", u"NAC_IONA"},
    {u"Fecha de Nacimiento", u"FEC_NACI"},
    {u"Estado Civil", u"EST_CIVI"},
    {u"", u"REL_EMPL"},
}};

namespace {
// Text made of blanks counts as empty. The size is a template parameter so that both filter arrays
// can use it.
template <size_t N> bool AlgunoLleno(const std::array<QString, N> &textos)
{
    for (const QString &texto : textos)
        if (!texto.trimmed().isEmpty())
            return true;
    return false;
}
} // namespace

bool TFiltrosQbe::HayContrato() const
{
    return AlgunoLleno(Contrato);
}

bool TFiltrosQbe::HayPersonal() const
{
    return AlgunoLleno(Personal);
}

} // namespace kferrox
