// The process window: its creation and its layout. The start-up is in UGnProceInicio.cpp,
// the rights and the company change in UGnProceEmpresa.cpp, the frame's behaviour in
// UGnProceEventos.cpp and the wiring of the maker's components in UGnProceComponentes.cpp.

#include "framework/gnproce/UGnProce.h"

#include "components/notas/KNotas.h"
#include "components/qbe/KDBQBE.h"
#include "data/dataset/SClientDataSet.h"
#include "data/dataset/SDataSource.h"
#include "data/remote/SDCOMConnection.h"
#include "framework/comandos/AdmonTareas.h"
#include "framework/comandos/ComandoAyuda.h"
#include "framework/comandos/ComandoExportar.h"
#include "framework/comandos/DlgDigiflags.h"
#include "framework/consecutivo/UConsecutivo.h"
#include "framework/gnproce/EtiquetaEstado.h"
#include "framework/gnproce/GnProceGlifos.h"
#include "framework/gnproce/acerca/PBJustOne.h"
#include "language/KLngWidgetAccess.h"
#include "language/UKLngDefi.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// Shared by the grid column, the logo's panel and the picture itself, so that the three keep the
// same width.
constexpr int kAnchoLogo = 185;
// The picture is 8 lower than this, 48, which leaves room for the band's top and bottom margins of
// 4 each.
constexpr int kAltoBanda = 56;

QLabel *SegmentoEstado(QWidget *owner, const QString &name, int minimo)
{
    auto *segmento = new TEtiquetaEstado(owner);
    segmento->setObjectName(name);
    segmento->setFrameShape(QFrame::StyledPanel);
    segmento->setFrameShadow(QFrame::Sunken);
    segmento->setContentsMargins(6, 1, 6, 1);
    segmento->setMinimumWidth(minimo);
    // The segments are coloured by company (the session's one or another): they paint their
    // own background.
    segmento->setAutoFillBackground(true);
    segmento->setBackgroundRole(QPalette::Button);
    return segmento;
}

} // namespace

// Builds the parts first, then the layout that holds them, then the run-time components. The
// application-wide event filter goes in last, so that the application's events do not reach a
// window whose members are still being created.
TFrmFormaProcesos::TFrmFormaProcesos(QWidget *parent, TSessionContext &session,
                                     ModuleApplication &application, UiServices &ui)
    : TFrmCliAncestro(ui, parent), FSession(session), FApplication(application),
      FMarca(std::make_unique<TMarcaArranque>()), FErrores(std::make_unique<TMostradorErrores>(ui))
{
    // No border of its own: it fills the host's frame.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAutoFillBackground(true);
    // The data components come before the widgets; within the visual parts, CrearMenu has to run
    // before GnProceFormCreate, which adds an entry to MnuParametros.
    CrearComponentesNoVisuales();
    CrearMenu();
    CrearBandaSuperior();
    CrearAreaTrabajo();
    CrearPanelEstado();

    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    // A layout's menu bar sits above its contents and is not one of its items, so it takes no part
    // in the stretch below.
    raiz->setMenuBar(MnMnuPrincipal);
    raiz->addWidget(GridPanel1);
    // The only stretch in the column: the work area takes the spare height while the band and the
    // status panel keep theirs.
    raiz->addWidget(ScBFrm, 1);
    raiz->addWidget(PnlStatus);

    PBJustOne1 = new TPBJustOne(this);
    GnProceFormCreate();
    // Key presses, hints and modal dialogs of the whole application pass by the window first.
    qApp->installEventFilter(this);
    // The host's frame is watched as well; a window created without a parent has none.
    if (parentWidget())
        parentWidget()->installEventFilter(this);
}

TFrmFormaProcesos::~TFrmFormaProcesos()
{
    // Called from the destructor's body, while the members and the child widgets still exist; both
    // are destroyed after it returns.
    FormDestroy();
}

// Creation: the run-time components and the menu entry added in code.
void TFrmFormaProcesos::GnProceFormCreate()
{
    // The window owns the list; SetKListComponents is given a plain pointer, which is valid as
    // long as FListaComponentes keeps this object.
    FListaComponentes = std::make_unique<TKListComponents>();
    SetKListComponents(FListaComponentes.get());

    // The window is the parent at first, so the action is freed even if something raises before
    // the list has taken it. The parent is removed after Add, since two owners would delete it
    // twice.
    MnuParametrosDependInfo = new QAction(u"Librerías Vinculadas"_s, this);
    MnuParametrosDependInfo->setObjectName(u"MnuParametrosDependInfo"_s);
    MnuParametros->addAction(MnuParametrosDependInfo);
    connect(MnuParametrosDependInfo, &QAction::triggered, this,
            [this] { runGuarded([this] { MnuParametrosDependInfoClick(); }); });
    FListaComponentes->Add(MnuParametrosDependInfo);
    // The list owns it from here; the menu only shows it.
    MnuParametrosDependInfo->setParent(nullptr);

    // Created without a parent from the outset, because it goes straight into the list.
    auto *lenguaje = new TKLngDefi(nullptr, LngWidgetAccess());
    lenguaje->setObjectName(u"KLngDefiZelnor"_s);
    FListaComponentes->Add(lenguaje);
}

void TFrmFormaProcesos::CrearComponentesNoVisuales()
{
    // The connection is made first because both client datasets below are pointed at it.
    FDCOMCnction = new SDCOMConnection(this);
    FDCOMCnction->SetName(u"DCOMCnction"_s);

    // No dataset is attached here; the export entries use the one it holds when they are clicked.
    FDtsFrm = new SDataSource(this);
    FDtsFrm->SetName(u"DtsFrm"_s);

    FCdsTemporal = new SClientDataSet(this, &Ui());
    FCdsTemporal->SetName(u"CdsTemporal"_s);
    FCdsTemporal->SetProviderName(u"DtsPTemporal"_s);
    FCdsTemporal->SetRemoteServer(FDCOMCnction);

    FCdsGnEmpre = new SClientDataSet(this, &Ui());
    FCdsGnEmpre->SetName(u"CdsGnEmpre"_s);
    FCdsGnEmpre->SetProviderName(u"DtsGnEmpre"_s);
    FCdsGnEmpre->SetRemoteServer(FDCOMCnction);
    // The company code is the query's input parameter; it is declared here without a value.
    FCdsGnEmpre->Params().CreateParam(TFieldType::ftSmallint, u"PSM_COD_EMPR"_s, TParamType::ptInput);
    // The fields are declared in code with their types and sizes, so they exist before the dataset
    // is first opened.
    FCdsGnEmpre->AddField(u"COD_EMPR"_s, TFieldType::ftSmallint);
    FCdsGnEmpre->AddField(u"INI_EMPR"_s, TFieldType::ftFixedChar, 10);
    FCdsGnEmpre->AddField(u"NOM_EMPR"_s, TFieldType::ftFixedChar, 80);
    FCdsGnEmpre->AddField(u"BMP_REPO"_s, TFieldType::ftBlob);
    FCdsGnEmpre->AddField(u"NIT_EMPR"_s, TFieldType::ftFloat);
    FCdsGnEmpre->AddField(u"PAI_EMPR"_s, TFieldType::ftSmallint);
}

void TFrmFormaProcesos::CrearMenu()
{
    MnMnuPrincipal = new QMenuBar(this);
    MnMnuPrincipal->setObjectName(u"MnMnuPrincipal"_s);
    // Keeps the bar inside the window on desktops that would otherwise move it to a global menu;
    // the window is embedded in the host's frame.
    MnMnuPrincipal->setNativeMenuBar(false);

    MnuExportar = MnMnuPrincipal->addMenu(u"E&xportar Datos"_s);
    MnuExportar->setObjectName(u"MnuExportar"_s);
    Texto1 = MnuExportar->addAction(u"&Texto"_s);
    Texto1->setObjectName(u"Texto1"_s);
    XML1 = MnuExportar->addAction(u"&XML"_s);
    XML1->setObjectName(u"XML1"_s);

    MnuParametros = MnMnuPrincipal->addMenu(u"&Parámetros"_s);
    MnuParametros->setObjectName(u"MnuParametros"_s);
    MnuIGnDigif = MnuParametros->addAction(u"Digi&Flags"_s);
    MnuIGnDigif->setObjectName(u"MnuIGnDigif"_s);
    // Handlers go through runGuarded instead of being connected directly. Qt does not support an
    // exception leaving a slot into its event loop, so a new entry should follow the same form.
    connect(Texto1, &QAction::triggered, this, [this] { runGuarded([this] { Texto1Click(); }); });
    connect(XML1, &QAction::triggered, this, [this] { runGuarded([this] { XML1Click(); }); });
    connect(MnuIGnDigif, &QAction::triggered, this, [this] { runGuarded([this] { MnuIGnDigifClick(); }); });

    // The engine and server line; an entry without items.
    Vacio01 = MnMnuPrincipal->addMenu(QString());
    Vacio01->setObjectName(u"Vacio01"_s);
}

void TFrmFormaProcesos::CrearBandaSuperior()
{
    GridPanel1 = new QFrame(this);
    GridPanel1->setObjectName(u"GridPanel1"_s);
    GridPanel1->setFrameShape(QFrame::NoFrame);
    auto *rejilla = new QGridLayout(GridPanel1);
    rejilla->setContentsMargins(6, 4, 6, 4);
    rejilla->setHorizontalSpacing(6);
    // The menu panel takes the spare width, which keeps the logo at the right edge at its own
    // width.
    rejilla->setColumnStretch(0, 1);
    rejilla->setColumnMinimumWidth(1, kAnchoLogo);

    PnlMenu = new QFrame(GridPanel1);
    PnlMenu->setObjectName(u"PnlMenu"_s);
    auto *menu = new QHBoxLayout(PnlMenu);
    menu->setContentsMargins(0, 0, 0, 0);
    menu->setSpacing(6);
    auto *LblEmpresa = new QLabel(u"&Empresa:"_s, PnlMenu);
    LblEmpresa->setObjectName(u"LblEmpresa"_s);
    cmbEmpresa = new QComboBox(PnlMenu);
    cmbEmpresa->setObjectName(u"cmbEmpresa"_s);
    cmbEmpresa->setMinimumWidth(320);
    cmbEmpresa->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    QFont negrita = cmbEmpresa->font();
    negrita.setBold(true);
    cmbEmpresa->setFont(negrita);
    // The colours come from the theme's tooltip pair, so ground and text stay readable together.
    // The Button roles are set besides Base and Text because many styles draw a combo that is not
    // editable as a button.
    QPalette amarillo = cmbEmpresa->palette();
    amarillo.setColor(QPalette::Base, amarillo.color(QPalette::ToolTipBase));
    amarillo.setColor(QPalette::Button, amarillo.color(QPalette::ToolTipBase));
    amarillo.setColor(QPalette::Text, amarillo.color(QPalette::ToolTipText));
    amarillo.setColor(QPalette::ButtonText, amarillo.color(QPalette::ToolTipText));
    cmbEmpresa->setPalette(amarillo);
    cmbEmpresa->setToolTip(u"Empresa en la que trabaja"_s);
    LblEmpresa->setBuddy(cmbEmpresa);
    // The activated signal comes from the user's choice and not from changes made in code, so
    // filling the list or setting its index does not start a company change. It also comes when
    // the current company is chosen again.
    connect(cmbEmpresa, &QComboBox::activated, this, [this] { runGuarded([this] { cmbEmpresaChange(); }); });

    NotasZelnor = new TKNotas(PnlMenu, Ui());
    NotasZelnor->setObjectName(u"NotasZelnor"_s);
    // Before the notes window opens, as the glyph step wants it.
    connect(NotasZelnor, &QToolButton::pressed, this, [this] { runGuarded([this] { NotasZelnorClick(); }); });

    menu->addWidget(LblEmpresa);
    menu->addWidget(cmbEmpresa);
    menu->addWidget(NotasZelnor);
    menu->addStretch(1);

    PnlZelnoR = new QFrame(GridPanel1);
    PnlZelnoR->setObjectName(u"PnlZelnoR"_s);
    PnlZelnoR->setFixedWidth(kAnchoLogo);
    auto *logo = new QHBoxLayout(PnlZelnoR);
    logo->setContentsMargins(0, 0, 0, 0);
    ImgZelnoR = new QLabel(PnlZelnoR);
    ImgZelnoR->setObjectName(u"ImgZelnoR"_s);
    // Drawn at the window's device pixel ratio to stay sharp: at ratio 2 the picture holds 370 by
    // 96 pixels and still measures 185 by 48.
    ImgZelnoR->setPixmap(LogoZelnor(QSize(kAnchoLogo, kAltoBanda - 8), devicePixelRatioF()));
    ImgZelnoR->setCursor(Qt::PointingHandCursor);
    ImgZelnoR->setToolTip(u"Acerca de ZELNOR HCM"_s);
    ImgZelnoR->setStatusTip(ImgZelnoR->toolTip());
    // A QLabel has no click signal, so the window watches the label's events instead.
    ImgZelnoR->installEventFilter(this);
    logo->addWidget(ImgZelnoR);

    rejilla->addWidget(PnlMenu, 0, 0);
    rejilla->addWidget(PnlZelnoR, 0, 1);
}

void TFrmFormaProcesos::CrearAreaTrabajo()
{
    ScBFrm = new QScrollArea(this);
    ScBFrm->setObjectName(u"ScBFrm"_s);
    ScBFrm->setWidgetResizable(true);
    ScBFrm->setFrameShape(QFrame::NoFrame);
    auto *contenido = new QWidget(ScBFrm);
    contenido->setObjectName(u"ScBFrmContenido"_s);
    auto *columna = new QVBoxLayout(contenido);
    columna->setContentsMargins(8, 4, 8, 4);
    columna->setSpacing(6);

    FAreaTrabajo = new QVBoxLayout;
    FAreaTrabajo->setSpacing(4);
    columna->addLayout(FAreaTrabajo, 1);

    // The accept panel is centred by FormResize, not by a layout: it keeps its own width.
    auto *franja = new QWidget(contenido);
    franja->setObjectName(u"PnlOkCancelFranja"_s);
    PnlOkCancel = new QFrame(franja);
    PnlOkCancel->setObjectName(u"PnlOkCancel"_s);
    auto *botones = new QHBoxLayout(PnlOkCancel);
    botones->setContentsMargins(0, 0, 0, 0);
    botones->setSpacing(8);
    KSDBQbe1 = new TKSDBQbe(PnlOkCancel, Ui());
    KSDBQbe1->setObjectName(u"KSDBQbe1"_s);
    KSDBQbe1->setText(u"&Selección"_s);
    KSDBQbe1->setToolTip(u"Selección y ordenamientos"_s);
    KSDBQbe1->setStatusTip(KSDBQbe1->toolTip());
    KSDBQbe1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    KSDBQbe1->SetPermiteFiltro(false);
    KSDBQbe1->setMinimumSize(110, 30);
    BitBtnAcepta = new QPushButton(u"&Aceptar"_s, PnlOkCancel);
    BitBtnAcepta->setObjectName(u"BitBtnAcepta"_s);
    BitBtnAcepta->setDefault(true);
    BitBtnAcepta->setMinimumSize(110, 30);
    BitBtnAyuda = new QPushButton(u"Ay&uda"_s, PnlOkCancel);
    BitBtnAyuda->setObjectName(u"BitBtnAyuda"_s);
    BitBtnAyuda->hide();
    connect(BitBtnAyuda, &QPushButton::clicked, this, [this] { runGuarded([this] { BitBtnAyudaClick(); }); });
    BitBtnCancela = new QPushButton(u"&Cancelar"_s, PnlOkCancel);
    BitBtnCancela->setObjectName(u"BitBtnCancela"_s);
    BitBtnCancela->hide();
    connect(BitBtnCancela, &QPushButton::clicked, this,
            [this] { runGuarded([this] { BitBtnCancelaClick(); }); });
    botones->addWidget(KSDBQbe1);
    botones->addWidget(BitBtnAcepta);
    botones->addWidget(BitBtnAyuda);
    botones->addWidget(BitBtnCancela);
    PnlOkCancel->adjustSize();
    franja->setFixedHeight(PnlOkCancel->sizeHint().height() + 4);
    columna->addWidget(franja);

    ProgressBar1 = new QProgressBar(contenido);
    ProgressBar1->setObjectName(u"ProgressBar1"_s);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setMaximumHeight(12);
    ProgressBar1->setValue(0);
    columna->addWidget(ProgressBar1);

    ScBFrm->setWidget(contenido);
}

void TFrmFormaProcesos::CrearPanelEstado()
{
    PnlStatus = new QFrame(this);
    PnlStatus->setObjectName(u"PnlStatus"_s);
    PnlStatus->setFrameShape(QFrame::StyledPanel);
    auto *estado = new QHBoxLayout(PnlStatus);
    estado->setContentsMargins(2, 2, 2, 2);
    estado->setSpacing(2);
    PD = SegmentoEstado(PnlStatus, u"PD"_s, 160);
    PD->setText(u"Listo"_s);
    pnlEmpresa = SegmentoEstado(PnlStatus, u"pnlEmpresa"_s, 220);
    pnlEmpresa->setToolTip(u"Empresa"_s);
    pnlUsuario = SegmentoEstado(PnlStatus, u"pnlUsuario"_s, 150);
    pnlUsuario->setToolTip(u"Cuenta del equipo y usuario"_s);
    pnlPrograma = SegmentoEstado(PnlStatus, u"pnlPrograma"_s, 90);
    pnlPrograma->setToolTip(u"Programa"_s);
    PnlMotor = new QFrame(PnlStatus);
    PnlMotor->setObjectName(u"PnlMotor"_s);
    PnlMotor->setFrameShape(QFrame::Box);
    PnlMotor->setFixedSize(18, 18);
    // Lets the square show its palette colour as a plain filled area; no engine colour is set at
    // creation.
    PnlMotor->setAutoFillBackground(true);
    // The message segment takes the spare width, so the other segments and the engine square stay
    // together at the right.
    estado->addWidget(PD, 1);
    estado->addWidget(pnlEmpresa);
    estado->addWidget(pnlUsuario);
    estado->addWidget(pnlPrograma);
    estado->addWidget(PnlMotor);
}

SClientDataSet *TFrmFormaProcesos::DataSetSeleccion() const
{
    // The selection button holds the dataset; the window keeps no copy, so this getter and the
    // setter below cannot disagree.
    return KSDBQbe1->Dataset();
}

void TFrmFormaProcesos::SetDataSetSeleccion(SClientDataSet *value)
{
    KSDBQbe1->SetDataset(value);
}

QString TFrmFormaProcesos::TituloForma() const
{
    // The title of the notes component has priority, and the window's own title serves when that
    // one is empty.
    const QString titulo = NotasZelnor->TituloForma();
    return titulo.isEmpty() ? windowTitle() : titulo;
}

void TFrmFormaProcesos::RegistrarBeforePost(TDataSet *pDataSet, std::function<void(TDataSet &)> pHandler)
{
    // Entries are kept in order of registration, and BeforePostMaestro stops at the first one for
    // a dataset, so a second handler for the same dataset does not run.
    ListaBeforePost.append({pDataSet, std::move(pHandler)});
}

void TFrmFormaProcesos::MnuIGnDigifClick()
{
    // Without variables there is nothing to edit, and the dialog is not opened.
    if (Sesion().gLsVariablesDigiflags.isEmpty())
        return;
    // The dialog lives on the stack, so ShowModal must not return before it has closed.
    TDlgDigiflags dialogo(this, Sesion().gLsVariablesDigiflags, *FDCOMCnction, Sesion().gInEmpresaActual);
    Ui().ShowModal(&dialogo);
}

void TFrmFormaProcesos::BitBtnAyudaClick()
{
    TComandoAyuda::Abrir(Ui(), Sesion().gStPrograma);
}

void TFrmFormaProcesos::MostrarAdmonTareas(QObject *)
{
    TAdmonTareas::MostrarAdmonTareas();
}

void TFrmFormaProcesos::Texto1Click()
{
    // The text export also receives the auditor flag, which the XML export does not take.
    TComandoExportar::Texto(Ui(), FDtsFrm->DataSet(), Sesion().gBoAuditor);
}

void TFrmFormaProcesos::XML1Click()
{
    TComandoExportar::XML(Ui(), FDtsFrm->DataSet());
}

int TFrmFormaProcesos::Leer_Consecutivo(quint16 Empresa, quint16 Documento, TDateTime Fecha)
{
    // This only reads; the counter moves with Actualizar_Consecutivo. The temporary object holds
    // just a reference to FCdsTemporal, so one per call costs little. Taking a number in one step,
    // guarded against other sessions, is the job of TConsecutivo::Tomar_Consecutivo.
    return TConsecutivo(*FCdsTemporal).Leer_Consecutivo(Empresa, Documento, Fecha);
}

bool TFrmFormaProcesos::Actualizar_Consecutivo(quint16 Empresa, quint16 Documento, TDateTime Fecha)
{
    return TConsecutivo(*FCdsTemporal).Actualizar_Consecutivo(Empresa, Documento, Fecha);
}

void TFrmFormaProcesos::BeforePostMaestro(TDataSet &DataSet)
{
    for (const TRegistroBeforePost &registro : std::as_const(ListaBeforePost)) {
        // Datasets are compared by address, not by name, so the handler runs for the very object
        // that was registered.
        if (registro.DataSet != &DataSet)
            continue;
        if (registro.Handler)
            registro.Handler(DataSet);
        // The search ends at the first match even if its handler is empty; a dataset without an
        // entry passes through with nothing done.
        return;
    }
}

int TFrmFormaProcesos::ExecRemoteFunction(const QString &FunctionName, const Variant &pDataIn,
                                          Variant &pDataOut, QString &pStError)
{
    // Results of an earlier call are dropped first, so the caller does not mistake them for new
    // ones. For the same reason pDataIn must not be the same variant as pDataOut, or the input
    // would be emptied before it is sent.
    pDataOut = Variant();
    pStError.clear();
    // The qualified name picks the ancestor's version, which takes the connection as its first
    // argument; its result is passed on unchanged.
    return TFrmCliAncestro::ExecRemoteFunction(FDCOMCnction, FunctionName, pDataIn, pDataOut, pStError);
}

} // namespace kferrox
