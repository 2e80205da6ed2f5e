#include "importer/ArbolFerrox.h"
#include "importer/DefinicionesArbol.h"
#include "importer/VinculoAnexos.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// Imitates a successful answer: status 0 first, then the list. Two texts a and b give {0, {empty,
// a, b}}, so a reader that started at index 0 would take the empty slot for a definition.
Variant Definiciones(const QStringList &textos)
{
    VariantArray definiciones{Variant()}; // indexed from 1, as the data module answers
    for (const QString &texto : textos)
        definiciones.append(texto);
    return Variant::Array({0, Variant(definiciones)});
}

// The arg call with several values fills all the markers in one pass, so a percent sign inside a
// value is not taken for a marker. The name goes in twice: Contratos gives the nombre Contratos
// and the programa PContratos.
QString Programa(const QString &nombre, const QString &tabla = u"BI_EMPDO"_s, const QString &tipo = u"I"_s)
{
    return uR"({"tabla":"%1","programa":"P%2","nombre":"%2","campo":"COD_EMPL","tipo":"%3"})"_s.arg(
        tabla, nombre, tipo);
}

QStringList Textos(const TNodoFerrox *padre)
{
    QStringList textos;
    for (int i = 0; i < padre->Hijos(); ++i)
        textos.append(padre->Hijo(i)->Texto());
    return textos;
}

} // namespace

TEST(DefinicionesArbol, ModulesShowInReverseOrderAndKeepTheirProgramsUnderTheWrittenName)
{
    TArbolFerrox arbol;
    QAbstractItemModelTester tester(&arbol, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QString primera = uR"({"Modulos":[{"nombre":"Gestion_Humana"},{"nombre":"Nomina"}],
        "Gestion_Humana":[%1,%2],"Nomina":[%3]})"_s.arg(Programa(u"Documentos"_s),
                                                        Programa(u"Contratos"_s, u"NM_CONTR"_s),
                                                        Programa(u"Novedades"_s, u"NM_NOVED"_s));
    // A module whose program array is missing gets no programs.
    const QString segunda = uR"({"Modulos":[{"nombre":"Seleccion"},{"nombre":"Sin_Programas"}],
        "Seleccion":[%1]})"_s.arg(Programa(u"Hojas de vida"_s, u"RL_EMPLE"_s, u"A"_s));

    EXPECT_TRUE(ConstruirArbol(arbol, Definiciones({primera, segunda})).isEmpty());

    EXPECT_EQ(Textos(arbol.Raiz()),
              (QStringList{u"Sin Programas"_s, u"Seleccion"_s, u"Nomina"_s, u"Gestion Humana"_s}));
    const TNodoFerrox *gestion = arbol.Raiz()->Hijo(3);
    EXPECT_EQ(gestion->Tipo(), TipoNodo::Modulo);
    EXPECT_EQ(Textos(gestion), (QStringList{u"Documentos"_s, u"Contratos"_s}));
    EXPECT_EQ(arbol.Raiz()->Hijo(0)->Hijos(), 0);
    // Every module node shows an expander, one without programs too; a program does not yet.
    for (int i = 0; i < arbol.Raiz()->Hijos(); ++i)
        EXPECT_TRUE(arbol.hasChildren(arbol.Indice(arbol.Raiz()->Hijo(i)))) << i;
    EXPECT_FALSE(arbol.hasChildren(arbol.Indice(gestion->Hijo(0))));

    const TNodoFerrox *contratos = gestion->Hijo(1);
    EXPECT_EQ(contratos->Tipo(), TipoNodo::Programa);
    const TRecFerrox *registro = contratos->Registro();
    ASSERT_NE(registro, nullptr);
    EXPECT_EQ(registro->RadTabl, u"NM_CONTR");
    EXPECT_EQ(registro->ProCodi, u"PContratos");
    EXPECT_EQ(registro->NomProg, u"Contratos");
    EXPECT_EQ(registro->FldBrow, u"COD_EMPL");
    EXPECT_EQ(registro->TypEmpl, u"I");
    EXPECT_EQ(arbol.data(arbol.Indice(contratos), TArbolFerrox::RolTipo).toInt(), TipoNodo::Programa);
}

TEST(DefinicionesArbol, ABrokenDefinitionIsNamedWithWhatIsWrongAndTheOthersStillBuild)
{
    const QString buena =
        uR"({"Modulos":[{"nombre":"Buena"}],"Buena":[%1]})"_s.arg(Programa(u"Documentos"_s));
    // Rows that leave out the last members get empty lists for them. An empty modulos means that
    // the broken definition adds nothing at all, while an empty programas beside a module means
    // that the module appears without children.
    const struct {
        QString json;
        QString que;
        QStringList modulos;   // what the broken definition still adds
        QStringList programas; // under its first module
    } casos[] = {
        {u"{\"Modulos\":[{\"nombre\":\"Roto\"}"_s, u"no es un JSON válido"_s, {}},
        {u"[1, 2]"_s, u"no es un objeto JSON"_s, {}},
        {u"{\"modulos\":[]}"_s, u"no tiene el arreglo \"Modulos\""_s, {}},
        {u"{\"Modulos\":{\"nombre\":\"X\"}}"_s, u"no tiene el arreglo \"Modulos\""_s, {}},
        {u"{\"Modulos\":[{\"name\":\"X\"},{\"nombre\":\"Y\"}]}"_s,
         u"tiene un módulo sin \"nombre\" (el 1 de \"Modulos\")"_s,
         {u"Y"_s}},
        {u"{\"Modulos\":[{\"nombre\":\"Z\"}],\"Z\":{}}"_s,
         u"tiene en \"Z\" algo que no es un arreglo de programas"_s,
         {u"Z"_s}},
        {uR"({"Modulos":[{"nombre":"Z"}],"Z":[{"tabla":"T","programa":"P","nombre":"N","tipo":"I"},%1]})"_s
             .arg(Programa(u"Completo"_s)),
         u"tiene en \"Z\" un programa sin el texto \"campo\" (el programa 1)"_s,
         {u"Z"_s},
         {u"Completo"_s}},
    };
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.json.toStdString());
        TArbolFerrox arbol;
        // The broken text sits between two good ones, which shows that reading goes on after a
        // failure. Two names are given for three definitions, and the second name belongs to the
        // broken one, hence "Selección" (2 de 3).
        const QStringList errores = ConstruirArbol(arbol, Definiciones({buena, caso.json, buena}),
                                                   {u"Gestión humana"_s, u"Selección"_s});
        ASSERT_EQ(errores.size(), 1) << errores.join(u'\n').toStdString();
        EXPECT_TRUE(errores[0].startsWith(
            u"La definición \"Selección\" (2 de 3) de Fuentes Externas de Datos "_s + caso.que))
            << errores[0].toStdString();
        EXPECT_TRUE(errores[0].contains(u"Corrija su DAT_FEXD"_s));
        // Later definitions come out on top, so the list reads: the last Buena, whatever the
        // broken one added, then the first Buena.
        EXPECT_EQ(Textos(arbol.Raiz()), QStringList{u"Buena"_s} + caso.modulos + QStringList{u"Buena"_s});
        EXPECT_EQ(Textos(arbol.Raiz()->Hijo(0)), QStringList{u"Documentos"_s});
        // Index 1 is the broken definition's module, just below the last Buena. In the final row
        // the incomplete program is skipped and Completo, next to it, is still added.
        if (!caso.modulos.isEmpty())
            EXPECT_EQ(Textos(arbol.Raiz()->Hijo(1)), caso.programas);
    }
    // Without a name the definition is named by its place.
    TArbolFerrox arbol;
    const QStringList errores = ConstruirArbol(arbol, Definiciones({u"no es JSON"_s}));
    ASSERT_EQ(errores.size(), 1);
    EXPECT_TRUE(
        errores[0].startsWith(u"La definición 1 de 1 de Fuentes Externas de Datos no es un JSON válido"_s))
        << errores[0].toStdString();
}

TEST(DefinicionesArbol, WithoutDefinitionsOneMessageNodeShowsTheStatus)
{
    TArbolFerrox sinFilas;
    // Status 1 with a list whose only text is empty stands for no definitions. The fixed message
    // ends in that status, "..1".
    ConstruirArbol(sinFilas, Variant::Array({1, Variant::Array({Variant(), u""_s})}));
    ASSERT_EQ(sinFilas.Raiz()->Hijos(), 1);
    EXPECT_EQ(sinFilas.Raiz()->Hijo(0)->Texto(), u"Sin parametrización en Fuentes Externas de Datos..1");
    EXPECT_EQ(sinFilas.Raiz()->Hijo(0)->Tipo(), TipoNodo::Modulo);

    // After an error the node's tip tells it.
    TArbolFerrox conError;
    // Here a text takes the place of the list. It becomes the node's Motivo.
    ConstruirArbol(conError, Variant::Array({1, u"Problemas generando Registro Base..sin conexión"_s}));
    ASSERT_EQ(conError.Raiz()->Hijos(), 1);
    EXPECT_EQ(conError.Raiz()->Hijo(0)->Motivo(), u"Problemas generando Registro Base..sin conexión");

    // An empty list of definitions adds nothing.
    TArbolFerrox vacio;
    // Status 0 with nothing after the empty slot is a success, so there is no message node either.
    ConstruirArbol(vacio, Definiciones({}));
    EXPECT_EQ(vacio.Raiz()->Hijos(), 0);
}

TEST(ArbolFerrox, NodesAddChangeAndLeaveAsTheModelTesterExpects)
{
    TArbolFerrox arbol;
    QAbstractItemModelTester tester(&arbol, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Builds a chain four levels deep: module, program, bulk load, file. Agregar takes ownership
    // of the record and returns a pointer to a node that the tree keeps.
    TNodoFerrox *modulo = arbol.InsertarPrimero(TipoNodo::Modulo, u"Gestion Humana"_s);
    TNodoFerrox *programa =
        arbol.Agregar(modulo, TipoNodo::Programa, u"Documentos"_s, std::make_unique<TRecFerrox>());
    TNodoFerrox *carga =
        arbol.Agregar(programa, TipoNodo::CargaMasiva, u"Carga"_s, std::make_unique<TRecGnDataX>());
    TNodoFerrox *archivo =
        arbol.Agregar(carga, TipoNodo::AnexoValido, u"/tmp/a.pdf"_s, std::make_unique<TRecGnFileX>());
    // The reason given with the new kind shows as a second line in the tip, under the path.
    arbol.CambiarTipo(archivo, TipoNodo::AnexoRechazado, u"Rechazado: demasiado grande."_s);
    EXPECT_EQ(arbol.data(arbol.Indice(archivo), Qt::ToolTipRole).toString(),
              u"/tmp/a.pdf\nRechazado: demasiado grande.");
    // Read from the inside out: the first index is the module, the next its program, the outer one
    // the bulk load.
    EXPECT_EQ(arbol.Nodo(arbol.index(0, 0, arbol.index(0, 0, arbol.index(0, 0)))), carga);
    EXPECT_NE(carga->RegistroComo<TRecGnDataX>(), nullptr);
    // Asking for a record type the node does not hold gives null rather than a wrongly typed
    // pointer.
    EXPECT_EQ(carga->RegistroComo<TRecGnFileX>(), nullptr);
    // After this the pointer archivo must not be used, since its node has left the tree.
    arbol.EliminarHijos(carga);
    EXPECT_EQ(carga->Hijos(), 0);
    arbol.Limpiar();
    EXPECT_EQ(arbol.rowCount(), 0);
}

TEST(Entregas, APersonHandsOverTheAcceptedFilesOfEachDocumentType)
{
    TArbolFerrox arbol;
    auto persona = std::make_unique<TRecGnInfoX>();
    persona->RadTabl = u"BI_EMPDO"_s;
    persona->ProCodi = u"BIEMPDO"_s;
    persona->NomProg = u"Documentos del empleado"_s;
    persona->FldBrow = u"COD_EMPL"_s;
    persona->TypEmpl = u"I"_s;
    persona->CodEmpl = 1020304050;
    // The copy is taken before the record is moved into the tree, because the document types below
    // start from the same data.
    const TRecGnInfoX datosPersona = *persona;
    // A null parent places the node at the top level.
    TNodoFerrox *nodoPersona =
        arbol.Agregar(nullptr, TipoNodo::Persona, u"[1020304050]X"_s, std::move(persona));
    auto tipoDocumento = [&](qint32 tipo) {
        auto registro = std::make_unique<TRecGnDataX>();
        // Assigning through the base reference copies just the TRecGnInfoX part. TipDocu lies
        // outside it and is set on the next line.
        static_cast<TRecGnInfoX &>(*registro) = datosPersona;
        registro->TipDocu = tipo;
        return arbol.Agregar(nodoPersona, TipoNodo::TipoDocumento, u"Tipo"_s, std::move(registro));
    };
    // These file records carry only CodEmpr and the path, so the remaining values of a person's
    // delivery have to come from the document type above the file.
    auto archivo = [&](TNodoFerrox *padre, const QString &ruta, int tipoNodo) {
        auto registro = std::make_unique<TRecGnFileX>();
        registro->CodEmpr = 2;
        registro->NmbFile = ruta;
        arbol.Agregar(padre, tipoNodo, ruta, std::move(registro));
    };
    TNodoFerrox *contrato = tipoDocumento(3);
    archivo(contrato, u"/a/contrato1.pdf"_s, TipoNodo::AnexoValido);
    archivo(contrato, u"/a/contrato.exe"_s, TipoNodo::AnexoRechazado);
    archivo(contrato, u"/a/contrato2.pdf"_s, TipoNodo::AnexoValido);
    // Type 5 has nothing but a rejected file and so adds no delivery. Of the four files, two are
    // handed over.
    archivo(tipoDocumento(5), u"/a/grande.pdf"_s, TipoNodo::AnexoRechazado);

    const QList<Variant> entregas = TVinculoAnexos::Entregas(*nodoPersona);
    ASSERT_EQ(entregas.size(), 2);
    // The order of the ten positions is part of the contract. CodEmpr 2 and the path come from the
    // file, 1020304050 and the program's data from the person by way of the document type, and 3
    // is that type. The sixth is an empty text and the last an empty Variant.
    const Variant esperada =
        Variant::Array({u"BI_EMPDO"_s, 2, 1020304050.0, u"BIEMPDO"_s, u"Documentos del empleado"_s, u""_s, 3,
                        u"/a/contrato1.pdf"_s, u"COD_EMPL"_s, Variant()});
    EXPECT_EQ(entregas[0], esperada);
    // The kinds are checked apart from the values: positions 1 and 6 must be integers, while the
    // identification in position 2 travels as a double.
    EXPECT_EQ(entregas[0][1].kind(), Variant::Kind::Integer);
    EXPECT_EQ(entregas[0][2].kind(), Variant::Kind::Double);
    EXPECT_EQ(entregas[0][6].kind(), Variant::Kind::Integer);
    EXPECT_TRUE(entregas[0][9].IsEmpty());
    // Deliveries follow the order of the nodes, stepping over the rejected file between the two
    // contracts.
    EXPECT_EQ(entregas[1][7].ToString(), u"/a/contrato2.pdf");

    // A bulk load hands over each file's own record: its identification and type, no program name.
    auto masivo = std::make_unique<TRecGnDataX>();
    masivo->RadTabl = u"NM_CONTR"_s;
    masivo->NomProg = u"Contratos"_s;
    // The load itself holds -1 here, so the 7 in the expected array can only come from the file's
    // record.
    masivo->TipDocu = -1;
    TNodoFerrox *carga = arbol.Agregar(nullptr, TipoNodo::CargaMasiva, u"Carga"_s, std::move(masivo));
    auto leido = std::make_unique<TRecGnFileX>();
    // Under a bulk load the file's record has to be complete, because the parent's values do not
    // fill its gaps. The load's NomProg, Contratos, accordingly does not appear in the delivery.
    leido->RadTabl = u"NM_CONTR"_s;
    leido->ProCodi = u"NMCONTR"_s;
    leido->FldBrow = u"COD_EMPL"_s;
    leido->CodEmpl = 1234;
    leido->TipDocu = 7;
    leido->CodEmpr = 1;
    leido->NmbFile = u"/a/1234_7_contrato.pdf"_s;
    arbol.Agregar(carga, TipoNodo::AnexoValido, u"/a/1234_7_contrato.pdf"_s, std::move(leido));
    archivo(carga, u"/a/1234_7.pdf"_s, TipoNodo::AnexoRechazado);
    const QList<Variant> masivas = TVinculoAnexos::Entregas(*carga);
    ASSERT_EQ(masivas.size(), 1);
    EXPECT_EQ(masivas[0], Variant::Array({u"NM_CONTR"_s, 1, 1234.0, u"NMCONTR"_s, u""_s, u""_s, 7,
                                          u"/a/1234_7_contrato.pdf"_s, u"COD_EMPL"_s, Variant()}));
    // Other kinds hand over nothing.
    EXPECT_TRUE(TVinculoAnexos::Entregas(*contrato).isEmpty());
}

TEST(NombreMasivo, ReadsTheIdentificationAndTheTypeFromTheFileName)
{
    // The folders are dropped and the rest is split at underscores. By program a name needs three
    // pieces, the first two numeric: 1234_7_.pdf passes because ".pdf" counts as the third, but
    // 1234_7.pdf has only "1234" and "7.pdf". By type two pieces are enough, and only the first is
    // read as a number. 2147483647 is the largest value a qint32 holds, so 2147483648 counts as
    // unreadable.
    const struct {
        QString archivo;
        bool porPrograma;
        bool cumple;
        // An empty optional marks a piece that could not be read. The two are read independently,
        // so x_7_contrato.pdf fails as a whole and still yields the type 7.
        std::optional<qint32> codEmpl, tipDocu;
    } casos[] = {
        {u"/srv/anexos/1234_7_contrato.pdf"_s, true, true, 1234, 7},
        {u"/srv/mis_anexos_2024/1234_7_contrato_firmado.pdf"_s, true, true, 1234, 7}, // folders do not count
        {u"1234_7.pdf"_s, true, false, 1234, std::nullopt},                           // two pieces
        {u"1234_7_.pdf"_s, true, true, 1234, 7},
        {u"1234_x_contrato.pdf"_s, true, false, 1234, std::nullopt},
        {u"x_7_contrato.pdf"_s, true, false, std::nullopt, 7},
        {u"1234 _7_contrato.pdf"_s, true, false, std::nullopt, 7}, // spaces do not separate
        {u"1234_7 contrato.pdf"_s, true, false, 1234, std::nullopt},
        {u"__contrato.pdf"_s, true, false, std::nullopt, std::nullopt},
        {u"2147483647_7_a.pdf"_s, true, true, 2147483647, 7},
        {u"2147483648_7_a.pdf"_s, true, false, std::nullopt, 7},
        {u"99999999999999999999_7_a.pdf"_s, true, false, std::nullopt, 7},
        {u"1234_2147483648_a.pdf"_s, true, false, 1234, std::nullopt},
        {u"1234.pdf"_s, false, false, std::nullopt, std::nullopt}, // the one piece is "1234.pdf"
        {u"1234_scan.pdf"_s, false, true, 1234, std::nullopt},
        {u"1234_.pdf"_s, false, true, 1234, std::nullopt},
        {u"1234_7_contrato.pdf"_s, false, true, 1234, std::nullopt}, // the type is the load's
        {u"_1234.pdf"_s, false, false, std::nullopt, std::nullopt},
    };
    for (const auto &caso : casos) {
        // The mode goes into the trace because 1234_7_contrato.pdf is tried both ways, with
        // different results.
        SCOPED_TRACE(caso.archivo.toStdString() + (caso.porPrograma ? " by program" : " by type"));
        const TNombreMasivo nombre = LeerNombreMasivo(caso.archivo, caso.porPrograma);
        EXPECT_EQ(nombre.Cumple, caso.cumple);
        EXPECT_EQ(nombre.CodEmpl, caso.codEmpl);
        EXPECT_EQ(nombre.TipDocu, caso.tipDocu);
    }
}
