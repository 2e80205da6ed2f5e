// The review's reasons for files that are not what they were when they were listed.

#include "tools/import/PreFlight.h"
#include "importer/ArbolFerrox.h"
#include "importer/CargaMasiva.h"
#include "importer/DefinicionesArbol.h"
#include "tests/importer/FerroxServidores.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace kferrox::test;
using namespace kferrox::tools;
using namespace Qt::StringLiterals;

namespace {

class PreFlightReview : public FerroxServidoresTest {};

TEST_F(PreFlightReview, AScanDeletedAfterTheListingIsSaidToBeGoneNotUnreadable)
{
    Variant definiciones;
    QString error;
    FSesion.Dtm->GetParametersFromDB(Variant::Array({u"GetParametersFromDB"_s}), definiciones, error);
    TArbolFerrox arbol;
    ConstruirArbol(arbol, definiciones);
    TNodoFerrox *programa = BuscarPrograma(arbol, u"BIEMPDO"_s);
    ASSERT_NE(programa, nullptr);
    TNodoFerrox *carga = AgregarCargaMasiva(arbol, programa, std::nullopt);
    QTemporaryDir carpeta;
    const QString borrado =
        carpeta.filePath(u"%1_3_borrado.pdf"_s.arg(qint64(FServidores->NuevoEmpleado(1))));

    PreFlight revision(*FSesion.Dtm, arbol, carga, 1);
    const QList<ImportRow> filas = revision.Revisar({borrado});
    ASSERT_EQ(filas.size(), 1);
    EXPECT_EQ(filas[0].Estado, u"rechazado");
    EXPECT_TRUE(filas[0].Motivo.contains(u"ya no está"_s)) << filas[0].Motivo.toStdString();
    EXPECT_FALSE(filas[0].Motivo.contains(u"permisos"_s)) << filas[0].Motivo.toStdString();
}

} // namespace
