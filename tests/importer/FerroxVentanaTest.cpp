// The importer's main road against the reference servers, through its window: the login and
// the company's tree, the lookups that add persons and document types, a bulk load by program
// with three files linked (one refused by its name) from the file picker or dropped from the
// file manager, the store check, the transfer, and what the database and the store then hold.
// With KFERROX_SCREENSHOT_DIR set, the road is also left there as pictures.

#include "importer/UFerrox.h"

#include "components/lookup/KPField.h"
#include "data/dataset/SClientDataSet.h"
#include "importer/ArbolFerrox.h"
#include "importer/DLLUFORM.h"
#include "importer/RevisionAnexos.h"
#include "importer/UTransactionBlock.h"
#include "tests/framework/Screenshot.h"
#include "tests/importer/CasosVinculo.h"
#include "tests/importer/VentanaFerroxPrueba.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

QByteArray Bytes(const QString &archivo)
{
    QFile file(archivo);
    // A file that cannot be opened gives an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class VentanaFerroxTest : public FerroxServidoresTest {
protected:
    void SetUp() override
    {
        FerroxServidoresTest::SetUp();
        if (HasFatalFailure())
            return;
        FPrueba.Crear(S(), FUi);
        FVentana->resize(980, 680);
        FVentana->show();
    }
    void TearDown() override
    {
        if (FVentana)
            EXPECT_TRUE(FUi.AllAnswered()) << "a scripted answer was not asked for";
        FPrueba.Liberar();
    }

    FerroxServidores &S() { return *FServidores; }
    TArbolFerrox &Arbol() { return FVentana->Arbol(); }
    TNodoFerrox *Nodo(std::initializer_list<int> filas) { return FPrueba.Nodo(filas); }
    QStringList Textos(const TNodoFerrox *padre)
    {
        QStringList textos;
        for (int i = 0; padre && i < padre->Hijos(); ++i)
            textos.append(padre->Hijo(i)->Texto());
        return textos;
    }
    QList<int> Tipos(const TNodoFerrox *padre)
    {
        QList<int> tipos;
        for (int i = 0; padre && i < padre->Hijos(); ++i)
            tipos.append(padre->Hijo(i)->Tipo());
        return tipos;
    }
    QAction *Accion(const char16_t *nombre)
    {
        auto *accion = FVentana->findChild<QAction *>(QString::fromUtf16(nombre));
        EXPECT_NE(accion, nullptr) << QString::fromUtf16(nombre).toStdString();
        return accion;
    }
    // What the context menu offers on the node (nullptr: no node selected).
    QStringList Habilitados(TNodoFerrox *nodo)
    {
        FVentana->Seleccionar(nodo);
        FVentana->PopupMenuOpcionesPopup();
        QStringList nombres;
        for (QAction *accion : FVentana->findChild<QMenu *>(u"PopupMenuOpciones"_s)->actions())
            if (accion->isEnabled() && !accion->isSeparator())
                nombres.append(accion->objectName());
        return nombres;
    }
    void Ordenar(TNodoFerrox *nodo, const char16_t *accion)
    {
        FVentana->Seleccionar(nodo);
        FVentana->PopupMenuOpcionesPopup();
        Accion(accion)->trigger();
    }
    // The capture window's answer: the row whose `campo` is `valor`, accepted.
    void ElegirEnLista(const QString &campo, const Variant &valor, const QString &foto = {},
                       const QString &tabla = {})
    {
        FUi.AnswerModal([=, this](QObject *ventana) {
            auto *captura = qobject_cast<TCaptura *>(ventana);
            EXPECT_NE(captura, nullptr);
            if (!captura)
                return ModalResult::Cancel;
            captura->show();
            auto *lista = captura->findChild<SClientDataSet *>(u"CdsTmp"_s);
            if (!tabla.isEmpty())
                EXPECT_TRUE(lista->CommandText().contains(tabla)) << lista->CommandText().toStdString();
            EXPECT_TRUE(lista->Locate(campo, valor)) << campo.toStdString();
            if (!foto.isEmpty())
                Screenshot(*captura, foto);
            captura->findChild<QPushButton *>(u"BitBtnAceptar"_s)->click();
            const int resultado = captura->result();
            captura->hide();
            return resultado == 0 ? ModalResult::Cancel : ModalResult(resultado);
        });
    }
    // The transfer window's answer: "Transferencia", then "Salir"; keeps its log.
    void Transferir(const QString &foto = {})
    {
        FUi.AnswerModal([=, this](QObject *ventana) {
            auto *transferencia = qobject_cast<TFrmTransactionBlock *>(ventana);
            EXPECT_NE(transferencia, nullptr);
            if (!transferencia)
                return ModalResult::Cancel;
            transferencia->show();
            transferencia->findChild<QPushButton *>(u"SpdBttnTransferir"_s)->click();
            FLog = transferencia->Transferencia().Log();
            if (!foto.isEmpty())
                Screenshot(*transferencia, foto);
            transferencia->findChild<QPushButton *>(u"BitBtn3"_s)->click();
            transferencia->hide();
            return ModalResult(transferencia->result());
        });
    }
    // A right click on the node and a click on the menu item, as the clerk does.
    void OrdenarConClics(TNodoFerrox *nodo, const char16_t *nombre)
    {
        auto *vista = FVentana->findChild<QTreeView *>(u"VirtualStringTree"_s);
        auto *menu = FVentana->findChild<QMenu *>(u"PopupMenuOpciones"_s);
        ASSERT_TRUE(vista && menu);
        const QModelIndex indice = Arbol().Indice(nodo);
        vista->scrollTo(indice);
        const QPoint punto = vista->visualRect(indice).center();
        QTest::mouseClick(vista->viewport(), Qt::LeftButton, {}, punto);
        QContextMenuEvent clic(QContextMenuEvent::Mouse, punto, vista->viewport()->mapToGlobal(punto));
        QCoreApplication::sendEvent(vista->viewport(), &clic);
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));
        QAction *accion = Accion(nombre);
        ASSERT_TRUE(accion->isEnabled()) << QString::fromUtf16(nombre).toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(accion).center());
        ASSERT_FALSE(menu->isVisible());
    }
    QString Nombre(double empleado, const QString &resto)
    {
        return u"%1_%2"_s.arg(qint64(empleado)).arg(resto);
    }
    QVariant Guid(double empleado, int tipo)
    {
        return S().Valor(
            u"SELECT ADJ_GUID FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_EMPL = ? AND COD_DOCU = ?"_s,
            {empleado, tipo});
    }
    // The linked files after the transfer: rows with the store's GUIDs, holding their bytes.
    void EsperarGuardados(const QList<std::tuple<double, int, QString>> &esperados)
    {
        for (const auto &[empleado, tipo, archivo] : esperados) {
            SCOPED_TRACE(archivo.toStdString());
            const QString guid = Guid(empleado, tipo).toString();
            ASSERT_EQ(guid.size(), 36);
            EXPECT_EQ(S().ArchivosGuardados(1, guid), QList<QByteArray>{Bytes(archivo)});
        }
    }

    ScriptedUi FUi;
    TVentanaFerroxPrueba FPrueba;
    TSessionContext &FSesionVentana = FPrueba.Sesion;
    std::unique_ptr<TDtmFerrox> &FDtm = FPrueba.Dtm;
    std::unique_ptr<TFrmFerrox> &FVentana = FPrueba.Ventana;
    QStringList FLog;
};

} // namespace

TEST_F(VentanaFerroxTest, ABulkLoadLinkedThroughTheMenuEndsInTheStoreAndTheEmployeeDocuments)
{
    // After the login: the company's two definitions, the second one first.
    EXPECT_EQ(FSesionVentana.gStUsuario, u"MGOMEZ");
    EXPECT_EQ(FVentana->URLService(), S().UrlDocStore());
    ASSERT_EQ(Textos(Arbol().Raiz()), (QStringList{u"Seleccion"_s, u"Gestion Humana"_s}));
    TNodoFerrox *documentos = Nodo({1, 0});
    ASSERT_EQ(Textos(Nodo({1})), (QStringList{u"Documentos del empleado"_s, u"Contratos laborales"_s}));
    Screenshot(*FVentana, u"FrmFerrox-1-arbol.png"_s);

    EXPECT_EQ(Habilitados(nullptr), QStringList{});
    EXPECT_EQ(Habilitados(Nodo({1})), QStringList{});
    EXPECT_EQ(Habilitados(documentos),
              (QStringList{u"CargaMasivaPrograma"_s, u"CargaMasivaDocumento"_s, u"AdiiconarFuncionario"_s}));

    // A bulk load by program and three files, one of them named against the pattern.
    Ordenar(documentos, u"CargaMasivaPrograma");
    TNodoFerrox *carga = Nodo({1, 0, 0});
    ASSERT_NE(carga, nullptr);
    EXPECT_EQ(carga->Tipo(), TipoNodo::CargaMasiva);
    EXPECT_EQ(carga->Texto(), u"Carga Masiva anexos.[ID(#)_TIPO(#)_ANEXO.*]");
    EXPECT_EQ(Habilitados(carga), (QStringList{u"AdicionarAnexos1"_s, u"CargarAnexos1"_s}));

    const double primero = S().NuevoEmpleado(1);
    const double segundo = S().NuevoEmpleado(1);
    const QStringList archivos{S().CrearArchivo(Nombre(primero, u"3_contrato.pdf"_s), 5000),
                               S().CrearArchivo(Nombre(segundo, u"2_hoja_de_vida.pdf"_s), 7000),
                               S().CrearArchivo(Nombre(primero, u"contrato.pdf"_s), 3000)};
    FUi.AnswerOpen(archivos);
    Ordenar(carga, u"AdicionarAnexos1");
    EXPECT_EQ(Textos(carga), archivos);
    EXPECT_EQ(Tipos(carga),
              (QList<int>{TipoNodo::AnexoValido, TipoNodo::AnexoValido, TipoNodo::AnexoRechazado}));
    EXPECT_EQ(FUi.History().constLast().Options.MultiSelect, true);
    EXPECT_EQ(Habilitados(carga->Hijo(0)), QStringList{});
    FVentana->Seleccionar(carga->Hijo(2));
    Screenshot(*FVentana, u"FrmFerrox-3-anexos.png"_s);

    // The store answers, the accepted files go over, the entry empties.
    Transferir(u"FrmFerrox-4-transferencia.png"_s);
    Ordenar(carga, u"CargarAnexos1");
    EXPECT_TRUE(FVentana->ServiceOnline());
    EXPECT_EQ(carga->Hijos(), 0);
    ASSERT_EQ(FLog.size(), 10) << FLog.join(u'\n').toStdString();
    EXPECT_TRUE(FLog[0].endsWith(u"Procesando.."_s + archivos[0]));
    EXPECT_TRUE(FLog[4].endsWith(u"Transferencia OK.."_s));
    EXPECT_TRUE(FLog[5].endsWith(u"Procesando.."_s + archivos[1]));
    EXPECT_TRUE(FLog[9].endsWith(u"Transferencia OK.."_s));
    EsperarGuardados({{primero, 3, archivos[0]}, {segundo, 2, archivos[1]}});
    EXPECT_TRUE(
        S().Valor(u"SELECT COUNT(*) FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_EMPL = ? AND COD_DOCU = 0"_s,
                  {primero}) == 0);

    // Nothing accepted: no transfer window, and the entry keeps its files.
    FUi.AnswerOpen(QStringList{archivos[2]});
    Ordenar(carga, u"AdicionarAnexos1");
    Ordenar(carga, u"CargarAnexos1");
    EXPECT_EQ(carga->Hijos(), 1);
    auto *estado = FVentana->findChild<QLabel *>(u"PD"_s);
    ASSERT_NE(estado, nullptr);
    EXPECT_TRUE(estado->text().startsWith(u"No hay anexos aceptados para cargar"_s))
        << estado->text().toStdString();

    // A store that does not answer stops the hand-over and says where it was looked for.
    FUi.AnswerOpen(QStringList{archivos[0]});
    Ordenar(carga, u"AdicionarAnexos1");
    struct Reiniciar {
        FerroxServidores &s;
        ~Reiniciar() { EXPECT_EQ(s.IniciarDocStore(), u""); }
    } reiniciar{S()};
    S().DetenerDocStore();
    FUi.AnswerMessage(ModalResult::Ok);
    Ordenar(carga, u"CargarAnexos1");
    EXPECT_FALSE(FVentana->ServiceOnline());
    EXPECT_EQ(carga->Hijos(), 2);
    EXPECT_TRUE(estado->text().contains(S().UrlDocStore())) << estado->text().toStdString();
    // Also in a message box: the user must act on it.
    EXPECT_EQ(FUi.History().constLast().Kind, u"MessageDlg");
    EXPECT_EQ(FUi.History().constLast().Text, estado->text());
}

TEST_F(VentanaFerroxTest, FilesDroppedOnTheBulkLoadAreLinkedAsTheMenuLinksThem)
{
    TNodoFerrox *documentos = Nodo({1, 0});
    ASSERT_NE(documentos, nullptr);
    Ordenar(documentos, u"CargaMasivaPrograma");
    TNodoFerrox *carga = Nodo({1, 0, 0});
    ASSERT_NE(carga, nullptr);
    const double empleado = S().NuevoEmpleado(1);
    // Types 5 and 6 are read from the names; the third name has no numbers and must be refused.
    const QStringList archivos{S().CrearArchivo(Nombre(empleado, u"5_certificado.pdf"_s), 4000),
                               S().CrearArchivo(Nombre(empleado, u"6_libreta.jpg"_s), 6000),
                               S().CrearArchivo(u"sin_identificacion.pdf"_s, 1000)};
    auto *vista = FVentana->findChild<QTreeView *>(u"VirtualStringTree"_s);
    ASSERT_NE(vista, nullptr);
    // The events below hold just a pointer to this object, so it has to outlive them.
    QMimeData datos;
    QList<QUrl> urls;
    for (const QString &archivo : archivos)
        urls.append(QUrl::fromLocalFile(archivo));
    urls.append(QUrl::fromLocalFile(S().Carpeta())); // a folder is left out
    datos.setUrls(urls);
    // Plays a whole drag on the node: enter, move and drop, sent to the viewport because that is
    // where an item view receives them. It returns whether the move was accepted. The drop is sent
    // even after a refusal, so the drop handler has to turn it down by itself too.
    auto soltar = [&](TNodoFerrox *nodo) {
        // The point is the middle of the node's row, so the row has to be showing in the tree.
        const QPoint punto = vista->visualRect(Arbol().Indice(nodo)).center();
        const Qt::DropActions acciones = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent entrar(punto, acciones, &datos, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(vista->viewport(), &entrar);
        QDragMoveEvent mover(punto, acciones, &datos, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(vista->viewport(), &mover);
        const bool aceptado = mover.isAccepted();
        // Never a move: the file manager would delete the user's files.
        EXPECT_NE(mover.dropAction(), Qt::MoveAction);
        QDropEvent caer(QPointF(punto), acciones, &datos, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(vista->viewport(), &caer);
        return aceptado;
    };
    // A program takes no files.
    EXPECT_FALSE(soltar(documentos));
    // The one child is the bulk load created above; the files added nothing.
    EXPECT_EQ(documentos->Hijos(), 1);
    EXPECT_TRUE(soltar(carga));
    // Four addresses were dropped and three files are linked, in the order they were dropped.
    EXPECT_EQ(Textos(carga), archivos);
    EXPECT_EQ(Tipos(carga),
              (QList<int>{TipoNodo::AnexoValido, TipoNodo::AnexoValido, TipoNodo::AnexoRechazado}));

    Transferir();
    Ordenar(carga, u"CargarAnexos1");
    EXPECT_EQ(carga->Hijos(), 0);
    EXPECT_EQ(FLog.size(), 10) << FLog.join(u'\n').toStdString();
    EsperarGuardados({{empleado, 5, archivos[0]}, {empleado, 6, archivos[1]}});
}

TEST_F(VentanaFerroxTest, TheLookupsAddPersonsDocumentTypesAndBulkLoadsByDocumentType)
{
    TNodoFerrox *documentos = Nodo({1, 0});
    ASSERT_NE(documentos, nullptr);
    // The surnames and names are read back from the database, so the expected node text follows
    // what was really stored.
    const double empleado = S().NuevoEmpleado(1);
    const QString apellidos =
        S().Valor(u"SELECT APE_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1 AND COD_EMPL = ?"_s, {empleado})
            .toString();
    const QString nombres =
        S().Valor(u"SELECT NOM_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1 AND COD_EMPL = ?"_s, {empleado})
            .toString();

    // "I": the employees' list; the person shows surnames first.
    ElegirEnLista(u"COD_EMPL"_s, empleado, u"FrmFerrox-2-lupa.png"_s, u"BI_EMPLE"_s);
    Ordenar(documentos, u"AdiiconarFuncionario");
    TNodoFerrox *persona = Nodo({1, 0, 0});
    ASSERT_NE(persona, nullptr);
    EXPECT_EQ(persona->Tipo(), TipoNodo::Persona);
    // The last two values go in with one arg call, which fills both places in a single pass; a
    // "%3" inside a surname would stay as it is.
    EXPECT_EQ(persona->Texto(), u"[%1]%2 %3"_s.arg(qint64(empleado)).arg(apellidos, nombres));
    EXPECT_EQ(persona->RegistroComo<TRecGnInfoX>()->CodEmpl, empleado);
    EXPECT_EQ(persona->Registro()->RadTabl, u"BI_EMPDO");
    // The look-up must leave its dataset closed once the choice is made.
    EXPECT_FALSE(FDtm->SClntDtSBiEmple().Active());
    EXPECT_EQ(Habilitados(persona), QStringList{u"AdicionarTipoDocumento"_s});

    ElegirEnLista(u"COD_DOCU"_s, 3, {}, u"BI_DOCUM"_s);
    Ordenar(persona, u"AdicionarTipoDocumento");
    TNodoFerrox *tipo = Nodo({1, 0, 0, 0});
    ASSERT_NE(tipo, nullptr);
    EXPECT_EQ(tipo->Tipo(), TipoNodo::TipoDocumento);
    EXPECT_EQ(tipo->Texto(), u"Contrato de trabajo");
    EXPECT_EQ(tipo->RegistroComo<TRecGnDataX>()->TipDocu, 3);
    EXPECT_EQ(tipo->RegistroComo<TRecGnDataX>()->CodEmpl, empleado);
    // Loading is offered as soon as the person has a document type below, even before a file is
    // linked.
    EXPECT_EQ(Habilitados(persona), (QStringList{u"AdicionarTipoDocumento"_s, u"CargarAnexos1"_s}));
    EXPECT_EQ(Habilitados(tipo), QStringList{u"AdicionarAnexos1"_s});
    // The SQL lines are compared with their padding to 72 characters, and the condition must hold
    // the current company's number.
    EXPECT_EQ(FVentana->findChild<TKPField *>(u"KPFldCodEmpl"_s)->SQL(),
              (QStringList{u"SELECT COD_EMPL,APE_EMPL,NOM_EMPL "_s, u"FROM   BI_EMPLE"_s.leftJustified(72),
                           u"WHERE  COD_EMPR = 1"_s}));
    EXPECT_EQ(FVentana->findChild<TKPField *>(u"KPFldBiDocum"_s)->SQL(),
              (QStringList{u"SELECT COD_DOCU,NOM_DOCU"_s.leftJustified(72),
                           u"FROM   BI_DOCUM"_s.leftJustified(72), u"WHERE  COD_EMPR = 1"_s}));

    // The person's files go over in one individual run, and the person empties.
    const QString contrato = S().CrearArchivo(u"contrato_individual.pdf"_s, 2500);
    FUi.AnswerOpen(QStringList{contrato});
    Ordenar(tipo, u"AdicionarAnexos1");
    ASSERT_EQ(Tipos(tipo), QList<int>{TipoNodo::AnexoValido});
    Transferir();
    // The order is given on the person, while the file hangs one level lower, under the document
    // type.
    Ordenar(persona, u"CargarAnexos1");
    EXPECT_EQ(persona->Hijos(), 0);
    // One file gives five lines again, but here the log opens with the check of the base record
    // and not with "Procesando..".
    ASSERT_EQ(FLog.size(), 5) << FLog.join(u'\n').toStdString();
    EXPECT_TRUE(FLog[0].endsWith(u"Verificando Registro Base.."_s));
    EXPECT_TRUE(FLog[4].endsWith(u"Transferencia OK.."_s));
    EXPECT_EQ(S().ArchivosGuardados(1, Guid(empleado, 3).toString()), QList<QByteArray>{Bytes(contrato)});
    // The transfer emptied the person, so a type is added again to leave one child, which the
    // cancelled choice below must not change.
    ElegirEnLista(u"COD_DOCU"_s, 3);
    Ordenar(persona, u"AdicionarTipoDocumento");

    // Closing the list without a choice adds nothing.
    FUi.AnswerModal([](QObject *ventana) {
        auto *captura = qobject_cast<TCaptura *>(ventana);
        captura->show();
        captura->findChild<QPushButton *>(u"BitBtn2"_s)->click();
        captura->hide();
        return ModalResult::Cancel;
    });
    Ordenar(persona, u"AdicionarTipoDocumento");
    EXPECT_EQ(persona->Hijos(), 1);
    EXPECT_FALSE(FDtm->SClntDtSBoDocum().Active());

    ElegirEnLista(u"COD_DOCU"_s, 2);
    Ordenar(documentos, u"CargaMasivaDocumento");
    // Row 0 is still the person, who was emptied but not removed, so the bulk load comes second.
    TNodoFerrox *carga = Nodo({1, 0, 1});
    ASSERT_NE(carga, nullptr);
    // The type was chosen from the list, so the pattern asks for the ID alone. The record holds
    // type 2 and employee 0, since the load belongs to no single person.
    EXPECT_EQ(carga->Texto(), u"Carga Masiva-Hoja de vida[ID(#)_ANEXO.*]");
    EXPECT_EQ(carga->RegistroComo<TRecGnDataX>()->TipDocu, 2);
    EXPECT_EQ(carga->RegistroComo<TRecGnDataX>()->CodEmpl, 0);

    // Any other kind than "I": the applicants' list.
    const double aspirante =
        S().Valor(u"SELECT COD_EMPL FROM RL_EMPLE WHERE COD_EMPR = 1 ORDER BY COD_EMPL LIMIT 1"_s).toDouble();
    // The program used here is under "Seleccion", and the check on the table name proves that its
    // list reads RL_EMPLE and not BI_EMPLE.
    ElegirEnLista(u"COD_EMPL"_s, aspirante, {}, u"RL_EMPLE"_s);
    Ordenar(Nodo({0, 0}), u"AdiiconarFuncionario");
    ASSERT_NE(Nodo({0, 0, 0}), nullptr);
    EXPECT_TRUE(Nodo({0, 0, 0})->Texto().startsWith(u"[%1]"_s.arg(qint64(aspirante))));
}

TEST_F(VentanaFerroxTest, TheCompanyChangeRebuildsTheTreeAndNamesABrokenDefinition)
{
    // Gives company 1 an entry of its own, so that its absence later shows the tree was built
    // anew.
    Ordenar(Nodo({1, 0}), u"CargaMasivaPrograma");
    ASSERT_EQ(Nodo({1, 0})->Hijos(), 1);
    // The JSON breaks off inside the "Modulos" array. The row belongs to company 2, so it matters
    // only once the window changes to that company.
    S().Ejecutar(
        u"INSERT INTO GN_PAFEX (COD_EMPR, IDE_FEXD, NOM_FEXD, URL_FEXD, DAT_FEXD, COD_SERV, ACT_USUA, "
        u"ACT_HORA, ACT_ESTA) VALUES (2, 2, 'Definición rota', 'x', '{\"Modulos\":[', 'M', 'ADMIN', "
        u"'2024-01-15 08:00:00.000', 'A')"_s);
    // The row would stay in the suite's shared database, so the destructor removes it even when an
    // ASSERT ends the test early.
    struct Limpiar {
        FerroxServidores &s;
        ~Limpiar() { s.Ejecutar(u"DELETE FROM GN_PAFEX WHERE COD_EMPR = 2 AND IDE_FEXD = 2"_s); }
    } limpiar{S()};
    FUi.AnswerMessage(ModalResult::Ok);

    auto *empresas = FVentana->findChild<QComboBox *>(u"cmbEmpresa"_s);
    ASSERT_NE(empresas, nullptr);
    ASSERT_EQ(FVentana->CodigosEmpresa(), (QStringList{u"1"_s, u"2"_s}));
    empresas->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand.
    emit empresas->activated(1);

    EXPECT_EQ(FSesionVentana.gInEmpresaActual, 2);
    // Company 2's good definition holds both modules; the bulk load of company 1 is gone.
    EXPECT_EQ(Textos(Arbol().Raiz()), (QStringList{u"Seleccion"_s, u"Gestion Humana"_s}));
    // Company 1 has two entries in this module and company 2 has one, so the tree cannot be the
    // old one.
    EXPECT_EQ(Textos(Nodo({1})), QStringList{u"Documentos del empleado"_s});
    EXPECT_EQ(Nodo({1, 0})->Hijos(), 0);
    // The warning is the last thing asked. It names the definition and its place, 2 of 2, and the
    // good one has been loaded all the same.
    const ScriptedUi::Asked &aviso = FUi.History().constLast();
    EXPECT_EQ(aviso.Kind, u"MessageDlg");
    EXPECT_TRUE(aviso.Text.startsWith(
        u"La definición \"Definición rota\" (2 de 2) de Fuentes Externas de Datos no es un JSON válido"_s))
        << aviso.Text.toStdString();
    EXPECT_EQ(FDtm->SClntDtStGnInfoEmpty().Tag(), 1);
    // The settings are the new company's: its own extensions (no ".tif" in company 2).
    EXPECT_FALSE(FDtm->VerifyFileExtension(u"a.tif"_s));
    // An extension that is still accepted shows that the list was replaced and not just emptied.
    EXPECT_TRUE(FDtm->VerifyFileExtension(u"a.pdf"_s));
}

// The clerk's road with real clicks: a folder with good files and one of each refusal linked by
// the context menu, the list of refused files with their reasons (saved as CSV), a second link
// of files already linked, the transfer, the files that failed named at its end, and what the
// database and the store hold afterwards.
TEST_F(VentanaFerroxTest, RefusedFilesAreListedWithTheToolsReasonsAndNeverStored)
{
    auto *rechazados = FVentana->findChild<QPushButton *>(u"BtnRechazados"_s);
    ASSERT_NE(rechazados, nullptr);
    const auto ordenar = [this](TNodoFerrox *nodo, const char16_t *nombre) { OrdenarConClics(nodo, nombre); };

    ordenar(Nodo({1, 0}), u"CargaMasivaPrograma");
    TNodoFerrox *carga = Nodo({1, 0, 0});
    ASSERT_NE(carga, nullptr);
    const qint64 empleado = qint64(S().NuevoEmpleado(1));
    const QString carpeta = S().Carpeta() + u"/escaneos_%1"_s.arg(empleado);
    ASSERT_TRUE(QDir().mkpath(carpeta));
    QString guidGuardado;
    QStringList primera;
    QStringList segunda;
    QMap<QString, QByteArray> bytes;
    for (const CasoVinculo &caso : CasosVinculo()) {
        if (caso.Prep == CasoVinculo::Preparacion::EnAlmacen)
            guidGuardado = GuardarComoAnexo(S(), *FSesion.Dtm, double(empleado), caso.Tipo, caso.Bytes);
        const QString ruta = EscribirCaso(caso, carpeta, empleado);
        (caso.SegundaVez ? segunda : primera).append(ruta);
        bytes.insert(ruta, caso.Bytes);
    }
    FUi.AnswerOpen(primera);
    ordenar(carga, u"AdicionarAnexos1");
    FUi.AnswerOpen(segunda);
    ordenar(carga, u"AdicionarAnexos1");

    // Each file's verdict in the tree, and the refused ones in the list with their reasons.
    const QList<CasoVinculo> casos = CasosVinculo();
    ASSERT_EQ(carga->Hijos(), casos.size());
    QStringList nombresRechazados;
    QStringList motivosRechazados;
    for (int i = 0, primeros = 0, segundos = 0; i < casos.size(); ++i) {
        const CasoVinculo &caso = casos.at(i);
        const int fila = caso.SegundaVez ? int(primera.size()) + segundos++ : primeros++;
        const TNodoFerrox *nodo = carga->Hijo(fila);
        SCOPED_TRACE(nodo->Texto().toStdString());
        const bool aceptado = caso.Estado == u"aceptado";
        EXPECT_EQ(nodo->Tipo(), aceptado ? TipoNodo::AnexoValido : TipoNodo::AnexoRechazado);
        EXPECT_EQ(nodo->Motivo(), MotivoEsperado(caso, empleado, carpeta, guidGuardado));
    }
    for (int fila = 0; fila < carga->Hijos(); ++fila)
        if (carga->Hijo(fila)->Tipo() == TipoNodo::AnexoRechazado) {
            nombresRechazados.append(QFileInfo(carga->Hijo(fila)->Texto()).fileName());
            motivosRechazados.append(carga->Hijo(fila)->Motivo());
        }
    ASSERT_EQ(nombresRechazados.size(), 10);
    EXPECT_EQ(rechazados->text(), u"Ver &rechazados (10)…");

    const QString csv = carpeta + u"/rechazados.csv"_s;
    FUi.AnswerModal([&](QObject *ventana) {
        auto *lista = qobject_cast<QDialog *>(ventana);
        EXPECT_NE(lista, nullptr);
        if (!lista)
            return ModalResult::Cancel;
        lista->show();
        auto *tabla = lista->findChild<QTableWidget *>(u"TblAnexos"_s);
        EXPECT_EQ(tabla->rowCount(), nombresRechazados.size());
        for (int fila = 0; fila < tabla->rowCount(); ++fila) {
            EXPECT_EQ(tabla->item(fila, 0)->text(), nombresRechazados.value(fila));
            EXPECT_EQ(tabla->item(fila, 2)->text(), motivosRechazados.value(fila));
        }
        Screenshot(*lista, u"FrmFerrox-5-rechazados.png"_s);
        FUi.AnswerSave(csv);
        QTest::mouseClick(lista->findChild<QPushButton *>(u"BtnGuardarCsv"_s), Qt::LeftButton);
        EXPECT_TRUE(lista->findChild<QLabel *>(u"LblGuardado"_s)->text().contains(csv));
        QTest::keyClick(lista, Qt::Key_Escape);
        EXPECT_FALSE(lista->isVisible());
        return ModalResult(lista->result());
    });
    QTest::mouseClick(rechazados, Qt::LeftButton);
    // The CSV is the tool's report: its columns, one row per refused file with its content's SHA-256.
    QFile informe(csv);
    ASSERT_TRUE(informe.open(QIODevice::ReadOnly));
    const QStringList lineas = QString::fromUtf8(informe.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
    ASSERT_EQ(lineas.size(), 11);
    EXPECT_EQ(lineas.first(), u"archivo,estado,motivo,empleado,tipo,sha256,guid");
    for (const QString &linea : lineas.mid(1)) {
        const QStringList campos = CamposCsv(linea);
        ASSERT_EQ(campos.size(), 7) << linea.toStdString();
        EXPECT_TRUE(motivosRechazados.contains(campos.at(2))) << linea.toStdString();
        EXPECT_EQ(
            campos.at(5),
            QString::fromLatin1(
                QCryptographicHash::hash(bytes.value(campos.at(0)), QCryptographicHash::Sha256).toHex()));
        EXPECT_EQ(campos.at(1), campos.at(2).startsWith(u"Duplicado"_s) ? u"duplicado" : u"rechazado");
    }

    // The transfer: the file the store refuses is named at the end, and the progress line opens its list.
    FUi.AnswerModal([&](QObject *ventana) {
        auto *transferencia = qobject_cast<TFrmTransactionBlock *>(ventana);
        EXPECT_NE(transferencia, nullptr);
        if (!transferencia)
            return ModalResult::Cancel;
        transferencia->show();
        QTest::mouseClick(transferencia->findChild<QPushButton *>(u"SpdBttnTransferir"_s), Qt::LeftButton);
        auto *avance = transferencia->findChild<QProgressBar *>(u"PrgrssBrTransferencia"_s);
        EXPECT_EQ(avance->text(), u"3 de 3, 1 con problemas");
        EXPECT_TRUE(transferencia->findChild<QPushButton *>(u"BtnProblemas"_s)->isVisible());
        Screenshot(*transferencia, u"FrmFerrox-6-fin-transferencia.png"_s);
        FUi.AnswerModal([&](QObject *otra) {
            auto *lista = qobject_cast<QDialog *>(otra);
            lista->show();
            auto *tabla = lista->findChild<QTableWidget *>(u"TblAnexos"_s);
            EXPECT_EQ(tabla->rowCount(), 1);
            if (tabla->rowCount() == 1) {
                EXPECT_EQ(tabla->item(0, 0)->text(), u"%1_5_grande.pdf"_s.arg(empleado));
                EXPECT_TRUE(tabla->item(0, 2)->text().startsWith(u"Problemas Transferencia.."_s))
                    << tabla->item(0, 2)->text().toStdString();
            }
            Screenshot(*lista, u"FrmFerrox-7-problemas.png"_s);
            QTest::keyClick(lista, Qt::Key_Escape);
            return ModalResult(lista->result());
        });
        QTest::mouseClick(avance, Qt::LeftButton);
        FLog = transferencia->Transferencia().Log();
        QTest::mouseClick(transferencia->findChild<QPushButton *>(u"BitBtn3"_s), Qt::LeftButton);
        transferencia->hide();
        return ModalResult(transferencia->result());
    });
    ordenar(carga, u"CargarAnexos1");
    EXPECT_EQ(carga->Hijos(), 0);

    // The good files are stored once with their bytes; nothing of a refused file reached the store.
    const QString ruta = carpeta + u"/"_s;
    EsperarGuardados({{double(empleado), 3, ruta + u"%1_3_contrato.pdf"_s.arg(empleado)},
                      {double(empleado), 2, ruta + u"%1_2_hoja.pdf"_s.arg(empleado)}});
    EXPECT_EQ(S().ArchivosGuardados(1, guidGuardado),
              QList<QByteArray>{Bytes(ruta + u"%1_12_guardado.pdf"_s.arg(empleado))});
    EXPECT_FALSE(Guid(double(empleado), 5).isValid());
    EXPECT_FALSE(Guid(double(empleado), 99).isValid());
    EXPECT_EQ(
        S().Valor(u"SELECT COUNT(*) FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_EMPL = ?"_s, {empleado}).toInt(),
        3);

    // The list outlives the hand-over until the next link, which starts a new one; the file the run
    // could not store joins it with its reason, as the transfer window that named it is gone.
    EXPECT_EQ(rechazados->text(), u"Ver &rechazados (11)…");
    EXPECT_TRUE(rechazados->isEnabled());
    ASSERT_EQ(FVentana->Rechazados().size(), 11);
    EXPECT_EQ(FVentana->Rechazados().constLast().Estado, u"fallido");
    EXPECT_EQ(QFileInfo(FVentana->Rechazados().constLast().Archivo).fileName(),
              u"%1_5_grande.pdf"_s.arg(empleado));
    EXPECT_TRUE(FVentana->Rechazados().constLast().Motivo.startsWith(u"Problemas Transferencia.."_s));
    EXPECT_TRUE(
        FVentana->findChild<QLabel *>(u"PD"_s)->text().startsWith(u"1 anexo(s) no quedaron guardados"_s))
        << FVentana->findChild<QLabel *>(u"PD"_s)->text().toStdString();
    FUi.AnswerOpen(QStringList{ruta + u"sin_dueno.pdf"_s});
    ordenar(carga, u"AdicionarAnexos1");
    EXPECT_EQ(FVentana->Rechazados().size(), 1);
    // The file dialog opened where the files of the former link were.
    QString inicial;
    for (const auto &pedido : FUi.History())
        if (pedido.Kind == u"OpenFiles")
            inicial = pedido.Options.InitialDir;
    EXPECT_EQ(QDir(inicial).canonicalPath(), QDir(carpeta).canonicalPath());
    EXPECT_EQ(rechazados->text(), u"Ver &rechazados (1)…");
}

// A file accepted at linking whose content reaches the record's attachment before the hand-over
// (kferrox-import ran meanwhile) is not sent again: "Cargar Anexos" turns it red and lists it.
TEST_F(VentanaFerroxTest, ContentStoredAfterLinkingIsRefusedAtTheHandOver)
{
    OrdenarConClics(Nodo({1, 0}), u"CargaMasivaPrograma");
    TNodoFerrox *carga = Nodo({1, 0, 0});
    ASSERT_NE(carga, nullptr);
    const qint64 empleado = qint64(S().NuevoEmpleado(1));
    const QString archivo = S().CrearArchivo(Nombre(double(empleado), u"7_certificado.pdf"_s), 3000);
    FUi.AnswerOpen(QStringList{archivo});
    OrdenarConClics(carga, u"AdicionarAnexos1");
    ASSERT_EQ(Tipos(carga), QList<int>{TipoNodo::AnexoValido});

    const QString guid = GuardarComoAnexo(S(), *FSesion.Dtm, double(empleado), 7, Bytes(archivo));
    OrdenarConClics(carga, u"CargarAnexos1");
    EXPECT_EQ(FUi.History().constLast().Kind, u"OpenFiles") << "no transfer window was shown";
    ASSERT_EQ(Tipos(carga), QList<int>{TipoNodo::AnexoRechazado});
    EXPECT_EQ(carga->Hijo(0)->Motivo(), MotivoYaEnAlmacen(guid));
    ASSERT_EQ(FVentana->Rechazados().size(), 1);
    EXPECT_EQ(FVentana->Rechazados().first().Guid, guid);
    EXPECT_TRUE(FVentana->findChild<QLabel *>(u"PD"_s)->text().contains(u"el almacén ya guarda 1"_s));
    EXPECT_EQ(S().ArchivosGuardados(1, guid).size(), 1);
}

namespace {

// Against a store that requires tickets, with an application server that signs them.
class VentanaFerroxTiquetesTest : public VentanaFerroxTest {
protected:
    static void SetUpTestSuite()
    {
        FServidores = new FerroxServidores;
        FError = FServidores->Iniciar(true);
    }
};

} // namespace

// The window's look-ups of what a record's attachment holds carry the company's ticket: content
// the store already keeps is refused when it is linked and when it is handed over.
TEST_F(VentanaFerroxTiquetesTest, ContentTheStoreKeepsIsRefusedAtLinkingAndAtTheHandOver)
{
    OrdenarConClics(Nodo({1, 0}), u"CargaMasivaPrograma");
    TNodoFerrox *carga = Nodo({1, 0, 0});
    ASSERT_NE(carga, nullptr);
    const qint64 antes = qint64(S().NuevoEmpleado(1));
    const QString guardado = S().CrearArchivo(Nombre(double(antes), u"7_guardado.pdf"_s), 3000);
    const QString guidAntes = GuardarComoAnexo(S(), *FSesion.Dtm, double(antes), 7, Bytes(guardado));
    const qint64 despues = qint64(S().NuevoEmpleado(1));
    const QString tarde = S().CrearArchivo(Nombre(double(despues), u"7_tarde.pdf"_s), 3000);
    FUi.AnswerOpen(QStringList{guardado, tarde});
    OrdenarConClics(carga, u"AdicionarAnexos1");
    ASSERT_EQ(Tipos(carga), (QList<int>{TipoNodo::AnexoRechazado, TipoNodo::AnexoValido}));
    EXPECT_EQ(carga->Hijo(0)->Motivo(), MotivoYaEnAlmacen(guidAntes));

    const QString guidDespues = GuardarComoAnexo(S(), *FSesion.Dtm, double(despues), 7, Bytes(tarde));
    OrdenarConClics(carga, u"CargarAnexos1");
    ASSERT_EQ(Tipos(carga), (QList<int>{TipoNodo::AnexoRechazado, TipoNodo::AnexoRechazado}));
    EXPECT_EQ(carga->Hijo(1)->Motivo(), MotivoYaEnAlmacen(guidDespues));
    EXPECT_TRUE(FVentana->findChild<QLabel *>(u"PD"_s)->text().contains(u"el almacén ya guarda 1"_s));
    EXPECT_EQ(S().ArchivosGuardados(1, guidAntes).size(), 1);
    EXPECT_EQ(S().ArchivosGuardados(1, guidDespues).size(), 1);
}
