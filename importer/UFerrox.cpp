#include "importer/UFerrox.h"

#include "components/lookup/KPField.h"
#include "components/qbe/KDBQBE.h"
#include "core/Errors.h"
#include "core/TextUtils.h"
#include "data/dataset/SClientDataSet.h"
#include "importer/ArbolVista.h"
#include "importer/DefinicionesArbol.h"
#include "importer/VinculoAnexos.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <functional>

namespace kferrox {

using namespace Qt::StringLiterals;

TFrmFerrox::TFrmFerrox(QWidget *parent, TSessionContext &session, ModuleApplication &application,
                       TDtmFerrox &dtmFerrox, UiServices &ui)
    : TFrmFormaProcesos(parent, session, application, ui), FDtmFerrox(dtmFerrox)
{
    setObjectName(u"FrmFerrox"_s);
    setWindowTitle(u"Importación de Anexos Individual y Masiva"_s);
    // The data module's datasets reach the server through this window's connection.
    FDtmFerrox.SetRemoteServer(DCOMCnction());
    SetDataSetSeleccion(&FDtmFerrox.SClntDtStGnInfoEmpty());
    CrearComponentes();
    CrearMenu();
    CrearLupas();
    CrearListaRechazados();
    CrearSeleccion();
    OpenDialog.Title = u"Vincular Anexos"_s;
    OpenDialog.MultiSelect = true;
}

TFrmFerrox::~TFrmFerrox()
{
    // The module is held by reference and may outlive this window, so it must not keep a pointer
    // to the connection that goes away with it. The comparison leaves the module alone if it has
    // since been given another server.
    if (FDtmFerrox.RemoteServer() == DCOMCnction())
        FDtmFerrox.SetRemoteServer(nullptr);
}

void TFrmFerrox::CrearComponentes()
{
    auto *LblArbol = new QLabel(u"Programas, personas y anexos"_s);
    LblArbol->setObjectName(u"LblArbol"_s);
    QFont negrita = LblArbol->font();
    negrita.setBold(true);
    LblArbol->setFont(negrita);

    FArbol = new TArbolConIconos(this);
    FArbol->setObjectName(u"ArbolFerrox"_s);
    VirtualStringTree = new TArbolVista;
    VirtualStringTree->setObjectName(u"VirtualStringTree"_s);
    VirtualStringTree->setModel(FArbol);
    VirtualStringTree->setIndentation(19);
    VirtualStringTree->setHeaderHidden(true);
    // Lets the view measure one row and reuse the height for the rest, which holds only while the
    // rows are equally tall.
    VirtualStringTree->setUniformRowHeights(true);
    VirtualStringTree->setIconSize(QSize(20, 20));
    VirtualStringTree->setFrameShape(QFrame::StyledPanel);
    VirtualStringTree->setMinimumHeight(240);
    VirtualStringTree->setSelectionMode(QAbstractItemView::SingleSelection);
    VirtualStringTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VirtualStringTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The column grows with its longest text and does not stretch, so long names get a horizontal
    // scroll bar instead of being cut.
    VirtualStringTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    VirtualStringTree->header()->setStretchLastSection(false);
    LblArbol->setBuddy(VirtualStringTree);
    // A rejected file tells why in the status panel once it is selected.
    connect(VirtualStringTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &actual) {
                // Clearing the selection also fires this signal, with an invalid index, hence the
                // test for a null node. Nodes without a reason leave the last message standing.
                if (const TNodoFerrox *nodo = FArbol->Nodo(actual); nodo && !nodo->Motivo().isEmpty())
                    Avisar(nodo->Motivo());
            });
    connect(VirtualStringTree, &QWidget::customContextMenuRequested, this, &TFrmFerrox::MostrarMenu);
    connect(VirtualStringTree, &TArbolVista::ArchivosSoltados, this,
            [this](TNodoFerrox *nodo, const QStringList &archivos) {
                runGuarded([&] { ArchivosSoltados(nodo, archivos); });
            });

    LblAyudaArbol = new QLabel(
        u"Clic derecho sobre un programa para adicionar funcionarios, aspirantes o cargas masivas. "
        u"Vincule anexos a un tipo de documento o a una carga masiva con el menú o arrastrándolos "
        u"desde el administrador de archivos."_s);
    LblAyudaArbol->setObjectName(u"LblAyudaArbol"_s);
    LblAyudaArbol->setWordWrap(true);
    LblAyudaArbol->setForegroundRole(QPalette::PlaceholderText);

    AreaTrabajo()->addWidget(LblArbol);
    AreaTrabajo()->addWidget(VirtualStringTree, 1);
    AreaTrabajo()->addWidget(LblAyudaArbol);
}

void TFrmFerrox::Conectar(QAction *accion, void (TFrmFerrox::*comando)())
{
    connect(accion, &QAction::triggered, this, [this, comando] {
        runGuarded([&] { (this->*comando)(); });
        // The lookups, the file picker and the transfer leave the keyboard on the tree.
        VirtualStringTree->setFocus(Qt::OtherFocusReason);
    });
}

void TFrmFerrox::CrearMenu()
{
    PopupMenuOpciones = new QMenu(this);
    PopupMenuOpciones->setObjectName(u"PopupMenuOpciones"_s);
    const struct {
        QAction *&accion;
        const char16_t *nombre;
        const char16_t *texto;
        void (TFrmFerrox::*comando)();
    } items[] = {
        // "&" marks each item's key in the open menu.
        {CargaMasivaPrograma, u"CargaMasivaPrograma", u"Adicionar Carga/&Programa",
         &TFrmFerrox::CargaMasivaProgramaClick},
        {CargaMasivaDocumento, u"CargaMasivaDocumento", u"Adicionar Carga/&Documento",
         &TFrmFerrox::CargaMasivaDocumentoClick},
        {AdiiconarFuncionario, u"AdiiconarFuncionario", u"Adicionar &Funcionario/Aspirante",
         &TFrmFerrox::AdiiconarFuncionarioClick},
        {AdicionarTipoDocumento, u"AdicionarTipoDocumento", u"Adicionar &Tipo Documento",
         &TFrmFerrox::AdicionarTipoDocumentoClick},
        {AdicionarAnexos1, u"AdicionarAnexos1", u"&Vincular Anexos", &TFrmFerrox::AdicionarAnexos1Click},
        {CargarAnexos1, u"CargarAnexos1", u"&Cargar Anexos", &TFrmFerrox::CargarAnexos1Click},
    };
    for (const auto &item : items) {
        item.accion = PopupMenuOpciones->addAction(QString::fromUtf16(item.texto));
        item.accion->setObjectName(QString::fromUtf16(item.nombre));
        item.accion->setEnabled(false);
        Conectar(item.accion, item.comando);
        if (item.comando == &TFrmFerrox::AdicionarTipoDocumentoClick)
            PopupMenuOpciones->addSeparator();
    }
    connect(PopupMenuOpciones, &QMenu::aboutToShow, this,
            [this] { runGuarded([&] { PopupMenuOpcionesPopup(); }); });
}

// The node under the pointer becomes the selected one; a click beside every node selects none.
void TFrmFerrox::MostrarMenu(const QPoint &pos)
{
    const QModelIndex indice = VirtualStringTree->indexAt(pos);
    // The selection must be settled before the popup opens, because the menu's aboutToShow handler
    // reads it to decide which commands to enable.
    if (indice.isValid())
        VirtualStringTree->setCurrentIndex(indice);
    else
        VirtualStringTree->selectionModel()->clear();
    // A scroll area reports the click in its viewport's coordinates, so the viewport has to do the
    // mapping; the tree's own origin would shift the menu by the frame.
    PopupMenuOpciones->popup(VirtualStringTree->viewport()->mapToGlobal(pos));
}

// Creates a lookup that stays hidden: the menu commands start it by code, with click() or
// EjecutarLupa. The chosen row is written to `destino`, which the calling command must hold in
// insert mode meanwhile.
TKPField *TFrmFerrox::CrearLupa(const QString &nombre, SClientDataSet &destino, const QStringList &titulos)
{
    auto *lupa = new TKPField(this, Ui());
    lupa->setObjectName(nombre);
    lupa->setVisible(false);
    lupa->SetTitulo(u" Lista de Valores "_s);
    lupa->SetTitulos(titulos);
    lupa->SetDataSet(&destino);
    lupa->SetServidor(DCOMCnction());
    return lupa;
}

void TFrmFerrox::CrearLupas()
{
    KPFldBiDocum = CrearLupa(u"KPFldBiDocum"_s, FDtmFerrox.SClntDtSBoDocum(), {u"Codigo"_s, u"Documento"_s});
    // Source and target fields pair up by position, so both lists must keep the same length and
    // order.
    KPFldBiDocum->SetVariables({u"COD_DOCU"_s, u"NOM_DOCU"_s});
    KPFldBiDocum->SetDestino({u"COD_DOCU"_s, u"NOM_DOCU"_s});
    // The query is built when the lookup runs rather than here, so its WHERE clause carries the
    // company in force at that moment.
    KPFldBiDocum->AssignSQL = [this](TKPField &) { KPFldBiDocumAssignSQL(); };

    const QStringList personas{u"Identificación"_s, u"Apellidos"_s, u"Nombres"_s};
    KPFldCodEmpl = CrearLupa(u"KPFldCodEmpl"_s, FDtmFerrox.SClntDtSBiEmple(), personas);
    KPFldCodExte = CrearLupa(u"KPFldCodExte"_s, FDtmFerrox.SClntDtSRlEmple(), personas);
    for (TKPField *lupa : {KPFldCodEmpl, KPFldCodExte}) {
        // Copied by position: the chosen surnames land in NOM_EMPL, the given names in APE_EMPL.
        lupa->SetVariables({u"COD_EMPL"_s, u"NOM_EMPL"_s, u"APE_EMPL"_s});
        lupa->SetDestino({u"COD_EMPL"_s, u"APE_EMPL"_s, u"NOM_EMPL"_s});
    }
    connect(KPFldBiDocum, &QToolButton::clicked, this, [this] { runGuarded([&] { KPFldBiDocumClick(); }); });
    connect(KPFldCodEmpl, &QToolButton::clicked, this, [this] { runGuarded([&] { KPFldCodEmplClick(); }); });
    connect(KPFldCodExte, &QToolButton::clicked, this, [this] { runGuarded([&] { KPFldCodExteClick(); }); });
}

void TFrmFerrox::FormCreate()
{
    // The program's name keys the login, the help and the language texts.
    FSession.gStPrograma = u"KFerrox"_s;
    PrepararSeleccion();
    TFrmFormaProcesos::FormCreate();
}

QList<QObject *> TFrmFerrox::ModulosDeDatos() const
{
    return {&FDtmFerrox};
}

TArbolFerrox &TFrmFerrox::Arbol() const
{
    return *FArbol;
}

// Reads the selected indexes rather than the current one, since a view can have a current item
// that is not selected. With single selection the first index belongs to the one selected row.
TNodoFerrox *TFrmFerrox::NodoSeleccionado() const
{
    const QModelIndexList seleccion = VirtualStringTree->selectionModel()->selectedIndexes();
    return seleccion.isEmpty() ? nullptr : FArbol->Nodo(seleccion.first());
}

// Selects the node and scrolls to it. A node without a valid index clears the selection instead.
// Making it current also fires currentChanged, so a node with a rejection reason shows it at once.
void TFrmFerrox::Seleccionar(TNodoFerrox *nodo)
{
    const QModelIndex indice = FArbol->Indice(nodo);
    if (!indice.isValid()) {
        VirtualStringTree->selectionModel()->clear();
        return;
    }
    VirtualStringTree->setCurrentIndex(indice);
    VirtualStringTree->scrollTo(indice);
}

// Linked files that a company change would drop, anywhere in the tree.
int TFrmFerrox::AnexosVinculados() const
{
    int anexos = 0;
    const std::function<void(const TNodoFerrox *)> contar = [&](const TNodoFerrox *nodo) {
        for (int i = 0; i < nodo->Hijos(); ++i) {
            const TNodoFerrox *hijo = nodo->Hijo(i);
            if (hijo->Tipo() == TipoNodo::AnexoValido || hijo->Tipo() == TipoNodo::AnexoRechazado)
                ++anexos;
            contar(hijo);
        }
    };
    contar(FArbol->Raiz());
    return anexos;
}

bool TFrmFerrox::PuedeCerrar()
{
    const int anexos = AnexosVinculados();
    return anexos == 0 ||
           Ui().MessageDlg(u"Hay %1 anexo(s) vinculado(s) sin cargar; al cerrar la ventana se descartan.\r"
                           u"¿Cerrar sin cargarlos?"_s.arg(anexos),
                           MsgDlgType::Confirmation, mbYes | mbNo, FApplication.Title()) == ModalResult::Yes;
}

void TFrmFerrox::cmbEmpresaChange()
{
    const int indice = cmbEmpresa->currentIndex();
    const qsizetype actual = CodigosEmpresa().indexOf(FSession.gStEmpresa);
    // The company chosen again from the list is no change: what is linked or listed stays.
    if (indice == actual && actual >= 0 && !FSession.gStEmpresa.isEmpty() &&
        (AnexosVinculados() > 0 || !FRechazos.isEmpty()))
        return;
    if (indice != actual && actual >= 0 && !FSession.gStEmpresa.isEmpty()) {
        const int anexos = AnexosVinculados();
        if (anexos > 0 &&
            Ui().MessageDlg(u"Hay %1 anexo(s) vinculado(s) sin cargar en la empresa actual; al cambiar de "
                            u"empresa se descartan.\r¿Cambiar de empresa?"_s.arg(anexos),
                            MsgDlgType::Confirmation, mbYes | mbNo,
                            FApplication.Title()) != ModalResult::Yes) {
            const QSignalBlocker bloqueo(cmbEmpresa);
            cmbEmpresa->setCurrentIndex(int(actual));
            return;
        }
    }
    if (indice >= 0 && indice < CodigosEmpresa().size()) {
        // The selection's command already has its WHERE clause, except in company 0.
        const bool ceroEmpresa = FDtmFerrox.SetSQLInfoEmptyDataSet(StrToInt(CodigosEmpresa().at(indice)));
        FDtmFerrox.SClntDtStGnInfoEmpty().SetTag(ceroEmpresa ? 0 : 1);
        // The selection button adds its company condition with AND after that WHERE.
        KSDBQbe1->SetTag(ceroEmpresa ? 0 : 1);
    }
    TFrmFormaProcesos::cmbEmpresaChange();
    if (FApplication.Terminated())
        return;
    FDtmFerrox.OpenInfoQuerys(FSession.gInEmpresaActual);
    FArbol->Limpiar();
    FRechazos.clear();
    FUltimaEntrada = nullptr;
    ActualizarRechazados();
    // What the status panel said was about the former company's tree.
    Avisar(QString());
    LeerURLServicio();
    FBoGetParametersFromDB();
}

// Asks the server for the definitions and builds the tree from the reply. Definition errors are
// gathered instead of thrown, so the tree is expanded first and the problems are then reported
// together in one warning.
bool TFrmFerrox::FBoGetParametersFromDB()
{
    Variant salida;
    QString error;
    FDtmFerrox.GetParametersFromDB(Variant::Array({u"GetParametersFromDB"_s}), salida, error);
    // The definitions' own names, so a report can say which one is wrong.
    QStringList nombres;
    SClientDataSet &fuentes = FDtmFerrox.SClntGnPafex();
    // Without an open definitions dataset the list of names stays empty and the tree is still
    // built. Otherwise the names follow the order of the rows in view.
    if (fuentes.Active()) {
        const int campo = fuentes.FieldByName(u"NOM_FEXD"_s).Index();
        for (int fila = 0; fila < fuentes.ViewRowCount(); ++fila)
            nombres.append(fuentes.RowValue(fila, campo).ToString());
    }
    const QStringList errores = ConstruirArbol(*FArbol, salida, nombres);
    // Depth 0 opens the top-level nodes alone: their children show, still collapsed.
    VirtualStringTree->expandToDepth(0);
    if (!errores.isEmpty())
        Ui().MessageDlg(errores.join(u'\r'), MsgDlgType::Warning, mbOK, FApplication.Title());
    return true;
}

void TFrmFerrox::PopupMenuOpcionesPopup()
{
    // Starts from everything disabled, so a command left enabled by the previous node cannot stay
    // on, and a click on empty space offers nothing.
    for (QAction *accion : PopupMenuOpciones->actions())
        accion->setEnabled(false);
    const TNodoFerrox *nodo = NodoSeleccionado();
    if (!nodo)
        return;
    switch (nodo->Tipo()) {
    case TipoNodo::Programa:
        AdiiconarFuncionario->setEnabled(true);
        CargaMasivaPrograma->setEnabled(true);
        CargaMasivaDocumento->setEnabled(true);
        break;
    // Loading is offered even for a bulk load that has no files yet; CargarAnexos1Click finds the
    // empty list and says so.
    case TipoNodo::CargaMasiva:
        AdicionarAnexos1->setEnabled(true);
        CargarAnexos1->setEnabled(true);
        break;
    case TipoNodo::Persona:
        AdicionarTipoDocumento->setEnabled(true);
        // A person's files hang from its document types, so without children there is nothing to
        // load.
        CargarAnexos1->setEnabled(nodo->Hijos() > 0);
        break;
    case TipoNodo::TipoDocumento:
        AdicionarAnexos1->setEnabled(true);
        break;
    // Other node types, such as the linked files themselves, have no commands.
    default:
        break;
    }
}

void TFrmFerrox::Avisar(const QString &texto)
{
    if (texto.isEmpty()) {
        MostrarAyuda(QString());
        PD->setToolTip(QString());
        return;
    }
    PD->setText(texto);
    PD->setToolTip(texto);
}

} // namespace kferrox
