// kferrox-import over the folder of the link cases the importer window's test links: each file
// gets the verdict and the whole reason the window gives it at linking.

#include "tests/importer/CasosVinculo.h"
#include "tests/tools/import/ImportToolFixture.h"

#include <gtest/gtest.h>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

TEST_F(ImportTool, TheLinkCasesGetTheVerdictsAndReasonsTheWindowGives)
{
    const qint64 empleado = qint64(FServidores->NuevoEmpleado(1));
    QString guidGuardado;
    for (const CasoVinculo &caso : CasosVinculo()) {
        if (caso.SoloVentana)
            continue;
        if (caso.Prep == CasoVinculo::Preparacion::EnAlmacen)
            guidGuardado =
                GuardarComoAnexo(*FServidores, *FSesion.Dtm, double(empleado), caso.Tipo, caso.Bytes);
        EscribirCaso(caso, FAnexos, empleado);
    }
    ASSERT_FALSE(guidGuardado.isEmpty());

    const QString informe = FCarpeta.filePath(u"casos.csv"_s);
    const Salida salida =
        Ejecutar(Conexion() + QStringList{u"--programa"_s, u"BIEMPDO"_s, u"--docstore"_s,
                                          FServidores->UrlDocStore(), u"--report"_s, informe, FAnexos});
    EXPECT_EQ(salida.Codigo, 1) << salida.Errores.toStdString();
    const QMap<QString, QStringList> filas = LeerInforme(informe);
    for (const CasoVinculo &caso : CasosVinculo()) {
        if (caso.SoloVentana)
            continue;
        const QString nombre = NombreCaso(caso, empleado);
        SCOPED_TRACE(nombre.toStdString());
        const QStringList fila = filas.value(nombre);
        ASSERT_EQ(fila.size(), 7);
        // What linking accepted, the tool's run stores, or fails to.
        const QString estado = caso.Estado != u"aceptado" ? caso.Estado
                               : caso.FallaAlCargar       ? u"fallido"_s
                                                          : u"importado"_s;
        EXPECT_EQ(fila.at(1), estado) << fila.at(2).toStdString();
        if (estado != u"fallido")
            EXPECT_EQ(fila.at(2), MotivoEsperado(caso, empleado, FAnexos, guidGuardado));
    }
    // The stored content was not sent again.
    EXPECT_EQ(FServidores->ArchivosGuardados(1, guidGuardado).size(), 1);
}

} // namespace
