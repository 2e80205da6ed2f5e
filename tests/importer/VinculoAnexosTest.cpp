#include "importer/VinculoAnexos.h"

#include "importer/ArbolFerrox.h"
#include "importer/DFerrox.h"
#include "importer/RevisionAnexos.h"
#include "tests/importer/FerroxServidores.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

class VinculoTest : public FerroxServidoresTest {
protected:
    FerroxServidores &S() { return *FServidores; }

    // A bulk load under a program of the given table and person kind; tipo -1: by program.
    TNodoFerrox *Carga(qint32 tipDocu, const QString &typEmpl = u"I"_s, const QString &tabla = u"NM_CONTR"_s)
    {
        auto registro = std::make_unique<TRecGnDataX>();
        registro->RadTabl = tabla;
        registro->ProCodi = u"NMCONTR"_s;
        registro->NomProg = u"Contratos laborales"_s;
        registro->FldBrow = u"COD_EMPL"_s;
        registro->TypEmpl = typEmpl;
        registro->TipDocu = tipDocu;
        return FArbol.Agregar(nullptr, TipoNodo::CargaMasiva, u"Carga"_s, std::move(registro));
    }
    // The cast to qint64 matters: arg formats a double with 'g', which can put an identification
    // such as 1020304050 into exponent form, and the name would no longer start with plain digits.
    QString Nombre(double id, const QString &resto) const { return u"%1_%2"_s.arg(qint64(id)).arg(resto); }
    // A person of the kind that has no row in the other table.
    double Aspirante()
    {
        // NOT IN drops anyone also found in BI_EMPLE, and the ordering makes the choice
        // repeatable. Check that the result is above zero before building a name from it.
        return S()
            .Valor(u"SELECT COD_EMPL FROM RL_EMPLE WHERE COD_EMPR = 1 AND COD_EMPL NOT IN "
                   u"(SELECT COD_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1) ORDER BY COD_EMPL LIMIT 1"_s)
            .toDouble();
    }

    TArbolFerrox FArbol;
};

} // namespace

TEST_F(VinculoTest, ABulkLoadByProgramReadsEachNameAndChecksThePerson)
{
    const double empleado = S().NuevoEmpleado(1);
    // One file per outcome, in the order of esperados: good, nothing after the type, unknown
    // person, refused extension, and a type that is not a number.
    const QStringList archivos{
        S().CrearArchivo(Nombre(empleado, u"3_contrato.pdf"_s), 2000),
        S().CrearArchivo(Nombre(empleado, u"3.pdf"_s), 2000),
        S().CrearArchivo(u"987654321_3_contrato.pdf"_s, 2000),
        S().CrearArchivo(Nombre(empleado, u"3_contrato.exe"_s), 2000),
        S().CrearArchivo(Nombre(empleado, u"x_contrato.pdf"_s), 2000),
    };
    TNodoFerrox *carga = Carga(-1);
    TVinculoAnexos vinculo(*FSesion.Dtm);
    // The load has type -1, so the 3 in the name supplies the document type. The result counts
    // accepted files, not nodes: 1 here, though five children are added.
    EXPECT_EQ(vinculo.Vincular(FArbol, carga, archivos, 1), 1);

    ASSERT_EQ(carga->Hijos(), 5);
    // Rejected nodes keep whatever could be read. A name that breaks the pattern still yields its
    // leading identification but leaves the type at -1; an unknown person or a refused extension
    // does not undo the parse, so type 3 stays.
    const struct {
        int tipo;
        qint32 tipDocu;
        double codEmpl;
        QString motivo;
    } esperados[] = {
        {TipoNodo::AnexoValido, 3, empleado, {}},
        {TipoNodo::AnexoRechazado, -1, empleado,
         u"Rechazado: el nombre no sigue el patrón ID(#)_TIPO(#)_ANEXO.* (números enteros separados por "
         u"\"_\"); "
         u"renómbrelo, por ejemplo 1020304050_3_contrato.pdf."_s},
        {TipoNodo::AnexoRechazado, 3, 987654321,
         u"Rechazado: el funcionario 987654321 no existe en la empresa 1; corrija la identificación en el "
         u"nombre del archivo o registre a la persona antes de cargarlo."_s},
        {TipoNodo::AnexoRechazado, 3, empleado,
         u"Rechazado: la empresa no acepta anexos \".exe\"; guárdelo en otro formato (acepta .pdf, .jpg, "
         u".jpeg, "
         u".png, .tif, .tiff) o pida que se permita esa extensión."_s},
        {TipoNodo::AnexoRechazado, -1, empleado,
         u"Rechazado: el nombre no sigue el patrón ID(#)_TIPO(#)_ANEXO.* (números enteros separados por "
         u"\"_\"); "
         u"renómbrelo, por ejemplo 1020304050_3_contrato.pdf."_s},
    };
    for (int i = 0; i < carga->Hijos(); ++i) {
        SCOPED_TRACE(archivos[i].toStdString());
        const TNodoFerrox *nodo = carga->Hijo(i);
        EXPECT_EQ(nodo->Tipo(), esperados[i].tipo);
        EXPECT_EQ(nodo->Texto(), archivos[i]);
        EXPECT_EQ(nodo->Motivo(), esperados[i].motivo);
        const auto *registro = nodo->RegistroComo<TRecGnFileX>();
        ASSERT_NE(registro, nullptr);
        EXPECT_EQ(registro->NmbFile, archivos[i]);
        EXPECT_EQ(registro->CodEmpl, esperados[i].codEmpl);
        EXPECT_EQ(registro->TipDocu, esperados[i].tipDocu);
        EXPECT_EQ(registro->CodEmpr, 1);
        // Table, program code and field are copied from the load's record; the program name and
        // person kind are not, and stay empty here.
        EXPECT_EQ(registro->RadTabl, u"NM_CONTR");
        EXPECT_EQ(registro->ProCodi, u"NMCONTR");
        EXPECT_EQ(registro->FldBrow, u"COD_EMPL");
        EXPECT_EQ(registro->NomProg, u"");
        EXPECT_EQ(registro->TypEmpl, u"");
    }
    // The same file again is linked again.
    EXPECT_EQ(vinculo.Vincular(FArbol, carga, archivos.mid(0, 1), 1), 1);
    EXPECT_EQ(carga->Hijos(), 6);
    // Only document types and bulk loads take files.
    TNodoFerrox *programa =
        FArbol.Agregar(nullptr, TipoNodo::Programa, u"P"_s, std::make_unique<TRecFerrox>());
    EXPECT_EQ(vinculo.Vincular(FArbol, programa, archivos, 1), 0);
    EXPECT_EQ(programa->Hijos(), 0);
}

// The kind decides where the person must be found, so a lookup that accepted either sort of person
// would fail the false rows. Lower-case "i" behaves like "A": the comparison is case sensitive.
TEST_F(VinculoTest, OnlyTheKindIMeansEmployees)
{
    const double empleado = S().NuevoEmpleado(1);
    const double aspirante = Aspirante();
    ASSERT_GT(aspirante, 0);
    const struct {
        QString typEmpl;
        double persona;
        bool aceptado;
    } casos[] = {
        {u"I"_s, empleado, true},  {u"I"_s, aspirante, false}, {u"A"_s, aspirante, true},
        {u"A"_s, empleado, false}, {u"i"_s, aspirante, true},  {u"i"_s, empleado, false},
    };
    TVinculoAnexos vinculo(*FSesion.Dtm);
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.typEmpl.toStdString() + " " + std::to_string(qint64(caso.persona)));
        // By document type: only the identification comes from the name.
        TNodoFerrox *carga = Carga(2, caso.typEmpl, u"RL_EMPLE"_s);
        // A name such as 123_hoja.pdf breaks the pattern when the load has type -1; here the load
        // fixes type 2, so the name needs no type of its own.
        const QString archivo = S().CrearArchivo(Nombre(caso.persona, u"hoja.pdf"_s), 100);
        vinculo.Vincular(FArbol, carga, {archivo}, 1);
        ASSERT_EQ(carga->Hijos(), 1);
        EXPECT_EQ(carga->Hijo(0)->Tipo(), caso.aceptado ? TipoNodo::AnexoValido : TipoNodo::AnexoRechazado)
            << carga->Hijo(0)->Motivo().toStdString();
        EXPECT_EQ(carga->Hijo(0)->RegistroComo<TRecGnFileX>()->TipDocu, 2);
        // The reason names the kind looked for, not what the person is: an applicant under "I" is
        // reported as a missing funcionario.
        if (!caso.aceptado)
            EXPECT_TRUE(carga->Hijo(0)->Motivo().startsWith(
                caso.typEmpl == u"I"_s ? u"Rechazado: el funcionario "_s : u"Rechazado: el aspirante "_s));
    }
}

TEST_F(VinculoTest, TheSizeLimitIsTheCompanysKilobytesAndSizesAreMeasuredWhole)
{
    // PES_ARCH is in kilobytes, so 100 gives 100 * 1024 = 102400 bytes. The update comes before
    // Iniciar, so the session cannot have read an older limit.
    S().Ejecutar(u"UPDATE GN_PAKAC SET PES_ARCH = 100 WHERE COD_EMPR = 2"_s);
    FerroxSesion segunda;
    ASSERT_EQ(segunda.Iniciar(S(), 2), u"");
    const TVinculoAnexos vinculo(*segunda.Dtm);
    EXPECT_EQ(vinculo.LimiteBytes(), 102400);

    // Over 4 GiB, so a 32-bit size would see 100 bytes.
    const QString enorme = S().Carpeta() + u"/enorme.pdf"_s;
    {
        // resize sets the length without writing 4 GiB from the test, and the inner scope closes
        // the file before it is measured.
        QFile archivo(enorme);
        ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
        ASSERT_TRUE(archivo.resize((qint64(1) << 32) + 100)) << archivo.errorString().toStdString();
    }
    // The limit is inclusive and the reported size is rounded up: 102401 bytes is just over 100 KB
    // and reads as 101, and 4294967396 bytes is 4194304.1 KB, shown as 4194305. Rounding down
    // would report 100 KB for a file refused for exceeding 100 KB. Extensions match in either
    // case, as justo.PDF shows.
    const struct {
        QString archivo;
        bool valido;
        QString motivo;
    } casos[] = {
        {S().CrearArchivo(u"justo.pdf"_s, 102400), true, {}},
        {S().CrearArchivo(u"un_byte_mas.pdf"_s, 102401), false,
         u"Rechazado: pesa 101 KB y la empresa acepta anexos de hasta 100 KB; redúzcalo (escanéelo a menor "
         u"resolución o divídalo en partes)."_s},
        {S().CrearArchivo(u"vacio.pdf"_s, 0), true, {}},
        {S().CrearArchivo(u"justo.PDF"_s, 50), true, {}},
        {S().CrearArchivo(u"justo.tif"_s, 50), false,
         u"Rechazado: la empresa no acepta anexos \".tif\"; guárdelo en otro formato (acepta .pdf, .jpg, "
         u".png) o pida "
         u"que se permita esa extensión."_s},
        {S().CrearArchivo(u"sin_extension"_s, 50), false,
         u"Rechazado: la empresa no acepta anexos sin extensión; póngale al nombre la de su formato (acepta "
         u".pdf, "
         u".jpg, .png)."_s},
        {enorme, false,
         u"Rechazado: pesa 4194305 KB y la empresa acepta anexos de hasta 100 KB; redúzcalo (escanéelo a "
         u"menor "
         u"resolución o divídalo en partes)."_s},
        // Its size cannot be read (-1): it passes here, and the transfer logs it.
        {S().Carpeta() + u"/no_existe.pdf"_s, true, {}},
    };
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.archivo.toStdString());
        QString motivo;
        EXPECT_EQ(vinculo.FBoIsValidAnexo(caso.archivo, &motivo), caso.valido);
        EXPECT_EQ(motivo, caso.motivo);
    }
    EXPECT_EQ(TVinculoAnexos::FileSize(enorme), (qint64(1) << 32) + 100);
    EXPECT_EQ(TVinculoAnexos::FileSize(S().Carpeta() + u"/no_existe.pdf"_s), -1);
    QFile::remove(enorme);

    // A company without attachment settings takes empty files only.
    FerroxSesion tercera;
    ASSERT_EQ(tercera.Iniciar(S(), 3), u"");
    const TVinculoAnexos sinAjustes(*tercera.Dtm);
    // No settings means a limit of 0; since the limit is inclusive, 0 bytes fits and 1 byte does
    // not.
    EXPECT_EQ(sinAjustes.LimiteBytes(), 0);
    EXPECT_FALSE(sinAjustes.FBoIsValidAnexo(S().CrearArchivo(u"uno.pdf"_s, 1)));
    EXPECT_TRUE(sinAjustes.FBoIsValidAnexo(S().CrearArchivo(u"cero.pdf"_s, 0)));
}

TEST_F(VinculoTest, TheStoreIsTheCompanysAndItsCheckTellsWhetherItAnswers)
{
    EXPECT_EQ(LeerURLServicio(*FSesion.Dtm, 1),
              u"http://127.0.0.1:8720/MTOMServiceManager/SMTOMServiceManager.svc");
    S().Ejecutar(u"DELETE FROM GN_WEBSE WHERE COD_EMPR = 3 AND TIP_SERV = 'M'"_s);
    FerroxSesion tercera;
    ASSERT_EQ(tercera.Iniciar(S(), 3), u"");
    EXPECT_EQ(LeerURLServicio(*tercera.Dtm, 3), u"");
    EXPECT_EQ(tercera.Dtm->SClntDtStGnWebse().SQL().Lines(),
              (QStringList{u"Select * from Gn_WEBSE                                     "_s,
                           u"where  COD_EMPR = :P_COD_EMPR                              "_s,
                           u"and    TIP_SERV = :P_TIP_SERV                              "_s}));

    const TVerificacionServicio enLinea = VerificarServicio(S().UrlDocStore());
    EXPECT_TRUE(enLinea.Online);
    EXPECT_EQ(enLinea.Error, u"");
    // Nobody listens: the outcome says so, without an error to show.
    const TVerificacionServicio caido = VerificarServicio(
        u"http://127.0.0.1:%1/MTOMServiceManager/SMTOMServiceManager.svc"_s.arg(FreeLoopbackPort()));
    // Test Online, not Error: both outcomes leave Error empty, so it cannot tell them apart.
    EXPECT_FALSE(caido.Online);
    EXPECT_EQ(caido.Error, u"");
}

// A person hands over the files of all its document types at once: a file, or its content,
// already linked under one of them is refused under another.
TEST_F(VinculoTest, APersonsDocumentTypesShareOneHandOverForRepeats)
{
    const double empleado = S().NuevoEmpleado(1);
    auto persona = std::make_unique<TRecGnInfoX>();
    persona->RadTabl = u"BI_EMPDO"_s;
    persona->ProCodi = u"BIEMPDO"_s;
    persona->FldBrow = u"COD_EMPL"_s;
    persona->TypEmpl = u"I"_s;
    persona->CodEmpl = empleado;
    TNodoFerrox *nodoPersona = FArbol.Agregar(nullptr, TipoNodo::Persona, u"Persona"_s, std::move(persona));
    const auto tipo = [&](qint32 codigo) {
        auto registro = std::make_unique<TRecGnDataX>();
        static_cast<TRecGnInfoX &>(*registro) = *nodoPersona->RegistroComo<TRecGnInfoX>();
        registro->TipDocu = codigo;
        return FArbol.Agregar(nodoPersona, TipoNodo::TipoDocumento, u"Tipo"_s, std::move(registro));
    };
    TNodoFerrox *contratos = tipo(3);
    TNodoFerrox *hojas = tipo(2);
    TNodoFerrox *raro = tipo(99);
    const QString contrato = S().CrearArchivo(u"persona_contrato.pdf"_s, 900);
    const QString copia = S().Carpeta() + u"/persona_copia.pdf"_s;
    ASSERT_TRUE(QFile::copy(contrato, copia));
    QFile archivo(copia);
    ASSERT_TRUE(archivo.open(QIODevice::ReadWrite));
    archivo.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    archivo.close();

    TRevisionAnexos(*FSesion.Dtm, FArbol, contratos, 1).Revisar({contrato});
    ASSERT_EQ(contratos->Hijo(0)->Tipo(), TipoNodo::AnexoValido)
        << contratos->Hijo(0)->Motivo().toStdString();
    const QList<TFilaAnexo> filas =
        TRevisionAnexos(*FSesion.Dtm, FArbol, hojas, 1).Revisar({contrato, copia});
    ASSERT_EQ(filas.size(), 2);
    EXPECT_EQ(filas[0].Estado, u"duplicado");
    EXPECT_EQ(filas[0].Motivo, u"Duplicado: el archivo ya está vinculado a esta entrada; se omite.");
    EXPECT_EQ(filas[1].Estado, u"duplicado");
    EXPECT_EQ(filas[1].Motivo, u"Duplicado: tiene el mismo contenido que %1; se omite."_s.arg(contrato));
    EXPECT_EQ(filas[1].Sha256, contratos->Hijo(0)->Huella());
    ASSERT_EQ(hojas->Hijos(), 2);
    EXPECT_EQ(hojas->Hijo(0)->Tipo(), TipoNodo::AnexoRechazado);
    EXPECT_EQ(hojas->Hijo(1)->Tipo(), TipoNodo::AnexoRechazado);
    EXPECT_EQ(hojas->Hijo(1)->Motivo(), filas[1].Motivo);
    // The document type of a person's entry is checked at linking as well.
    const QList<TFilaAnexo> tipoRaro = TRevisionAnexos(*FSesion.Dtm, FArbol, raro, 1)
                                           .Revisar({S().CrearArchivo(u"persona_raro.pdf"_s, 900)});
    ASSERT_EQ(tipoRaro.size(), 1);
    EXPECT_EQ(tipoRaro[0].Motivo, u"Rechazado: el tipo de documento 99 no existe en la empresa 1; corrija el "
                                  u"número en el nombre del archivo.");
}
