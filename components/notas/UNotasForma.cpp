// The notes window's datasets, controls and layout.
#include "components/notas/NotaEnlaces.h"
#include "components/notas/NotaNavegador.h"
#include "components/notas/NotasGlyph.h"
#include "components/notas/NotasSql.h"
#include "components/notas/UNotas.h"
#include "core/Errors.h"
#include "data/dataset/SClientDataSet.h"
#include "data/dataset/TDataSetTableModel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <iterator>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

constexpr TFieldType ftFixedChar = TFieldType::ftFixedChar;
constexpr TFieldType ftString = TFieldType::ftString;
constexpr TFieldType ftInteger = TFieldType::ftInteger;
constexpr TFieldType ftSmallint = TFieldType::ftSmallint;
constexpr TFieldType ftFloat = TFieldType::ftFloat;
constexpr TFieldType ftDateTime = TFieldType::ftDateTime;
constexpr TFieldType ftMemo = TFieldType::ftMemo;

// One row of the field tables in CrearDataSets. Tamano is 0 for the types that take no length
// there, such as dates, integers and memos.
struct CampoDef {
    const char16_t *Nombre;
    TFieldType Tipo;
    int Tamano;
    bool Requerido;
    const char16_t *Etiqueta; // shown in the grid; nullptr: not shown
};

// Adds the fields in the order of the list. That order matters beyond this function, because the
// notes grid addresses its columns by position.
void AgregarCampos(SClientDataSet &dataSet, std::initializer_list<CampoDef> campos)
{
    for (const CampoDef &c : campos) {
        TField &field = dataSet.AddField(QString::fromUtf16(c.Nombre), c.Tipo, c.Tamano, c.Requerido);
        if (c.Etiqueta)
            field.SetDisplayLabel(QString::fromUtf16(c.Etiqueta));
        // The label doubles as the visibility switch: a null Etiqueta hides the field and leaves
        // its display label untouched.
        field.SetVisible(c.Etiqueta != nullptr);
    }
}

// The position in the list is the priority code: 0 is Alta, 1 is Media and 2 is Baja. The grid
// delegate and the priority combo both index it, so reordering the texts would change the meaning
// of stored codes.
const QStringList &Prioridades()
{
    static const QStringList textos{u"Alta"_s, u"Media"_s, u"Baja"_s};
    return textos;
}

// Priority codes shown as their text, with their mark.
class TPrioridadDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // A stored "1" is shown as Media. An empty value, a text that is not a number or a code
    // outside 0 to 2 gives an empty cell, which also keeps the index within Prioridades.
    QString displayText(const QVariant &value, const QLocale &) const override
    {
        bool ok = false;
        const int codigo = value.toString().trimmed().toInt(&ok);
        return ok && codigo >= 0 && codigo < 3 ? Prioridades()[codigo] : QString();
    }

protected:
    // The base class fills the option first, and the icon is added on top of it; the other way
    // round the base call could overwrite it. The code is parsed again from the model because the
    // option already carries the text made by displayText.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        bool ok = false;
        const int codigo = index.data().toString().trimmed().toInt(&ok);
        if (ok && codigo >= 0 && codigo < 3) {
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->icon = IconoPrioridad(codigo);
            option->decorationSize = QSize(12, 12);
        }
    }
};

// Builds a grid tied to its dataset in both directions: a cursor move selects the row, and a row
// picked by the user moves the cursor. The notes, employees and files grids all come from here, so
// a change affects the three of them. The model must already have its dataset when it is passed in
// by the callers below.
QTableView *CrearGrid(QWidget *parent, const QString &name, TDataSetTableModel *model)
{
    auto *grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setAlternatingRowColors(true);
    grid->verticalHeader()->setDefaultSectionSize(22);
    grid->verticalHeader()->setVisible(false);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->horizontalHeader()->setHighlightSections(false);
    // The grid follows the dataset's cursor and moves it when a row is picked.
    QObject::connect(model, &TDataSetTableModel::CurrentRowChanged, grid, [grid, model](int row) {
        // A row outside the model, such as -1, leaves the selection as it is.
        if (row >= 0 && row < model->rowCount())
            grid->selectRow(row);
    });
    // The selection model exists only once setModel has run, and a later setModel would replace it
    // and leave this connection on the old one.
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, grid,
                     [model](const QModelIndex &current) {
                         TDataSet *ds = model->DataSet();
                         // Comparing with the dataset's own row breaks the loop between the two
                         // connections: when selectRow above raises this signal, the cursor is
                         // already on that row and nothing more happens. The other tests cover a
                         // cleared selection and a model without an open dataset.
                         if (!current.isValid() || !ds || !ds->Active() || ds->CurrentRow() == current.row())
                             return;
                         runGuarded([&] {
                             // Pending changes are dealt with before the cursor moves. If this
                             // throws, SetRecNo is not reached and the dataset stays on its
                             // record.
                             ds->CheckBrowseMode();
                             // Model rows count from 0 and record numbers from 1, so row 0 is
                             // record 1.
                             ds->SetRecNo(current.row() + 1);
                         });
                     });
    return grid;
}

} // namespace

void TFrmNotas::CrearDataSets()
{
    auto crear = [this](const QString &name, const QString &provider) {
        auto *dataSet = new SClientDataSet(this, &FUi);
        dataSet->SetName(name);
        dataSet->SetProviderName(provider);
        return dataSet;
    };
    FQryGnNotas = crear(u"QryGnNotas"_s, u"DtsPGnNotas"_s);
    FQryGnNotas->SetSMainTable(u"GN_NOTAS"_s);
    AgregarCampos(*FQryGnNotas, {{u"TEM_NOTA", ftFixedChar, 50, false, u"Tema Nota"},
                                 {u"ALE_NOTA", ftFixedChar, 1, false, u"Alerta"},
                                 {u"FEC_ALER", ftDateTime, 0, false, u"Fecha Alerta"},
                                 {u"CUM_ALER", ftFixedChar, 1, false, u"Cumplio Alerta"},
                                 {u"PRI_ALER", ftFixedChar, 1, false, u"Prioridad Alerta"},
                                 {u"COR_ALER", ftFixedChar, 1, false, u"Correo Alerta"},
                                 {u"FEC_NOTA", ftDateTime, 0, false, u"Fecha Nota"},
                                 {u"DES_NOT1", ftFixedChar, 50, false, u"Nota Uno"},
                                 {u"DES_NOT2", ftFixedChar, 50, false, u"Nota Dos"},
                                 {u"DES_NOT3", ftFixedChar, 50, false, u"Nota Tres"},
                                 {u"DES_NOT4", ftFixedChar, 50, false, u"Nota Cuatro"},
                                 {u"DES_NOT5", ftFixedChar, 50, false, u"Nota Cinco"},
                                 {u"FOR_NOTA", ftFixedChar, 50, true, nullptr},
                                 {u"RMT_NOTA", ftInteger, 0, true, nullptr},
                                 {u"CAM_NOTA", ftFixedChar, 8, false, nullptr},
                                 {u"CON_CAMP", ftFixedChar, 255, false, nullptr},
                                 {u"TIP_ALER", ftFixedChar, 1, false, nullptr},
                                 {u"USU_NOTA", ftFixedChar, 8, false, nullptr},
                                 {u"USU_ALTE", ftFixedChar, 8, false, nullptr},
                                 {u"MOS_NOTA", ftFixedChar, 1, false, nullptr},
                                 {u"LIT_NOTA", ftMemo, 0, false, nullptr},
                                 {u"ACT_USUA", ftFixedChar, 8, true, nullptr},
                                 {u"ACT_HORA", ftDateTime, 0, true, nullptr},
                                 {u"ACT_ESTA", ftFixedChar, 1, true, nullptr}});
    FQryGnNotas->OnNewRecord = [this](TDataSet &d) { QryGnNotasNewRecord(d); };
    FQryGnNotas->AfterEdit = [this](TDataSet &d) { QryGnNotasAfterEdit(d); };
    FQryGnNotas->BeforePost = [this](TDataSet &d) { QryGnNotasBeforePost(d); };
    FQryGnNotas->AfterPost = [this](TDataSet &d) { QryGnNotasAfterPost(d); };
    FQryGnNotas->AfterScroll = [this](TDataSet &d) { QryGnNotasAfterScroll(d); };
    // An insert moves to no row, so no scroll follows: the detail lists are reopened here for
    // the new note, empty, and a file or employee waits until the note is saved.
    FQryGnNotas->AfterInsert = [this](TDataSet &d) { QryGnNotasAfterScroll(d); };
    FQryGnNotas->AfterCancel = [this](TDataSet &d) { QryGnNotasAfterScroll(d); };
    FQryGnNotas->AfterDelete = [this](TDataSet &) { gBoModificado = true; };
    FQryGnNotas->FieldByName(u"ALE_NOTA"_s).OnChange = [this](TField &f) { AleNotaChange(f); };

    FQryGnNfile = crear(u"QryGnNfile"_s, u"DtsPGnNfile"_s);
    FQryGnNfile->SetSMainTable(u"GN_NFILE"_s);
    FQryGnNfile->SetAutoApply(false);
    AgregarCampos(*FQryGnNfile, {{u"DES_FILE", ftFixedChar, 255, false, u"Descripción"},
                                 {u"RUT_FILE", ftFixedChar, 250, true, u"Archivos"},
                                 {u"ACT_USUA", ftFixedChar, 8, true, nullptr},
                                 {u"ACT_HORA", ftDateTime, 0, true, nullptr},
                                 {u"ACT_ESTA", ftFixedChar, 1, true, nullptr},
                                 {u"FOR_NOTA", ftFixedChar, 50, true, nullptr},
                                 {u"RMT_NOTA", ftInteger, 0, true, nullptr}});
    FQryGnNfile->SetCommandText(notas::SqlArchivosNota());
    FQryGnNfile->BeforeInsert = [this](TDataSet &) {
        if (FRMT_NOTA <= 0)
            throw Exception(u"Guarde la nota antes de agregarle archivos."_s);
    };
    FQryGnNfile->OnNewRecord = [this](TDataSet &d) { QryGnNfileNewRecord(d); };
    FQryGnNfile->AfterEdit = [this](TDataSet &d) { QryGnNfileAfterEdit(d); };
    FQryGnNfile->AfterPost = [this](TDataSet &d) { QryGnNfileAfterPost(d); };
    FQryGnNfile->AfterDelete = [this](TDataSet &d) { QryGnNfileAfterPost(d); };

    FQryGnConot = crear(u"QryGnConot"_s, u"DtsPGnConot"_s);
    FQryGnConot->SetSMainTable(u"GN_CONOT"_s);
    AgregarCampos(*FQryGnConot, {{u"COD_EMPL", ftFloat, 0, true, u"Identificación"},
                                 {u"ACT_USUA", ftFixedChar, 8, true, nullptr},
                                 {u"ACT_HORA", ftDateTime, 0, true, nullptr},
                                 {u"ACT_ESTA", ftFixedChar, 1, true, nullptr},
                                 {u"FOR_NOTA", ftFixedChar, 50, true, nullptr},
                                 {u"RMT_NOTA", ftInteger, 0, true, nullptr},
                                 {u"COD_EMPR", ftSmallint, 0, false, nullptr}});
    TField &nombre =
        FQryGnConot->AddField(u"DtfNmbEmpleado"_s, ftString, 50, false, TFieldKind::fkCalculated);
    nombre.SetDisplayLabel(u"Nombre Empleado"_s);
    nombre.SetReadOnly(true);
    FQryGnConot->SetCommandText(notas::SqlEmpleadosNota());
    auto soloConNotaGuardada = [this](TDataSet &) {
        const TDataSetState estado = FQryGnNotas->State();
        if (estado == TDataSetState::dsInsert || estado == TDataSetState::dsEdit)
            throw Exception(u"Guarde o cancele los cambios de la nota antes de cambiar sus empleados."_s);
        if (FRMT_NOTA <= 0)
            throw Exception(u"Guarde la nota antes de agregarle empleados."_s);
    };
    FQryGnConot->BeforeInsert = soloConNotaGuardada;
    FQryGnConot->BeforeEdit = soloConNotaGuardada;
    FQryGnConot->OnNewRecord = [this](TDataSet &d) { QryGnConotNewRecord(d); };
    FQryGnConot->BeforePost = [this](TDataSet &d) { QryGnConotBeforePost(d); };
    FQryGnConot->AfterPost = [this](TDataSet &d) { QryGnConotAfterPost(d); };
    FQryGnConot->OnCalcFields = [this](TDataSet &d) { QryGnConotCalcFields(d); };
    FQryGnConot->FieldByName(u"COD_EMPL"_s).OnChange = [this](TField &f) { CodEmplChange(f); };

    FQryExiste = crear(u"QryExiste"_s, u"DtsPExiste"_s);
    FQryTemporal = crear(u"QryTemporal"_s, u"DtsPTemporal"_s);
    FQryUsuarios = crear(u"QryUsuarios"_s, u"DtsPGnUsuar"_s);
    FQryUsuarios->SetCommandText(notas::SqlUsuarios());
    FQryValidar = crear(u"QryValidar"_s, u"DtsPTemporal"_s);
    FQryValidar->SetCommandText(notas::SqlValidarEmpleado());
    FQryBiEmple = crear(u"QryBiEmple"_s, u"DtsPTemporal"_s);
}

void TFrmNotas::CrearComponentes()
{
    setMinimumSize(760, 540);
    resize(800, 580);

    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(8, 8, 8, 0);
    raiz->setSpacing(6);

    auto *barra = new QHBoxLayout;
    barra->setSpacing(4);
    DBNavigator1 = new TNotaNavegador(this);
    DBNavigator1->setObjectName(u"DBNavigator1"_s);
    DBNavigator1->SetDataSet(FQryGnNotas);
    DBNavigator1->BeforeAction = [this](TNotaNavegador::TBoton boton) {
        if (boton != TNotaNavegador::nbDelete)
            return true;
        PEliminarNota();
        return false;
    };
    barra->addWidget(DBNavigator1);
    barra->addStretch();
    SpdBttnGrid = new QToolButton(this);
    SpdBttnGrid->setObjectName(u"SpdBttnGrid"_s);
    SpdBttnGrid->setAutoRaise(true);
    SpdBttnGrid->setIcon(IconoCuadricula());
    SpdBttnGrid->setText(u"Lista"_s);
    SpdBttnGrid->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SpdBttnGrid->setToolTip(u"Ver la lista de notas o la nota"_s);
    connect(SpdBttnGrid, &QToolButton::clicked, this, &TFrmNotas::SpdBttnGridClick);
    barra->addWidget(SpdBttnGrid);
    SpdBttnImprimir = new QToolButton(this);
    SpdBttnImprimir->setObjectName(u"SpdBttnImprimir"_s);
    SpdBttnImprimir->setAutoRaise(true);
    SpdBttnImprimir->setIcon(IconoImprimir());
    SpdBttnImprimir->setText(u"Imprimir"_s);
    SpdBttnImprimir->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SpdBttnImprimir->setToolTip(u"Imprimir la nota"_s);
    connect(SpdBttnImprimir, &QToolButton::clicked, this, &TFrmNotas::SpdBttnImprimirClick);
    barra->addWidget(SpdBttnImprimir);
    raiz->addLayout(barra);

    PnlContenido = new QStackedWidget(this);
    PnlContenido->setObjectName(u"PnlContenido"_s);
    FModeloNotas = new TDataSetTableModel(this);
    FModeloNotas->SetDataSet(FQryGnNotas);
    DBGrdNotas = CrearGrid(PnlContenido, u"DBGrdNotas"_s, FModeloNotas);
    DBGrdNotas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrdNotas->setItemDelegateForColumn(4, new TPrioridadDelegate(DBGrdNotas));
    const int anchos[] = {220, 55, 135, 105, 115, 100, 135};
    for (int i = 0; i < int(std::size(anchos)); ++i)
        DBGrdNotas->setColumnWidth(i, anchos[i]);
    connect(DBGrdNotas, &QTableView::doubleClicked, this, &TFrmNotas::SpdBttnGridClick);
    PgCntrlNotas = new QTabWidget(PnlContenido);
    PgCntrlNotas->setObjectName(u"PgCntrlNotas"_s);
    TbShtNotas = CrearPaginaNotas();
    TbShtTexto = CrearPaginaTexto();
    TbShtArchivos = CrearPaginaArchivos();
    PgCntrlNotas->addTab(TbShtNotas, u"Notas"_s);
    PgCntrlNotas->addTab(TbShtTexto, u"Texto"_s);
    PgCntrlNotas->addTab(TbShtArchivos, u"Archivos"_s);
    PnlContenido->addWidget(PgCntrlNotas);
    PnlContenido->addWidget(DBGrdNotas);
    raiz->addWidget(PnlContenido, 1);

    auto *pie = new QHBoxLayout;
    pie->addStretch();
    BitBtnCerrar = new QPushButton(u"&Cerrar"_s, this);
    BitBtnCerrar->setObjectName(u"BitBtnCerrar"_s);
    BitBtnCerrar->setAutoDefault(false);
    connect(BitBtnCerrar, &QPushButton::clicked, this, &QDialog::reject);
    pie->addWidget(BitBtnCerrar);
    raiz->addLayout(pie);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(u"StatusBar1"_s);
    StatusBar1->setSizeGripEnabled(false);
    const QString textos[4] = {u"Usuario:"_s, QString(), u"Fecha:"_s, QString()};
    for (int i = 0; i < 4; ++i) {
        FPanel[i] = new QLabel(textos[i], StatusBar1);
        FPanel[i]->setObjectName(u"Panel%1"_s.arg(i));
        StatusBar1->addWidget(FPanel[i], i % 2 ? 1 : 0);
    }
    raiz->addWidget(StatusBar1);
}

// Builds the main page in two columns that share the width 3 to 2: type and note texts on the
// left, alerts and employees on the right. No field values are set here.
QWidget *TFrmNotas::CrearPaginaNotas()
{
    auto *pagina = new QWidget;
    pagina->setObjectName(u"TbShtNotas"_s);
    auto *columnas = new QHBoxLayout(pagina);
    columnas->setSpacing(12);
    auto *izquierda = new QVBoxLayout;
    auto *derecha = new QVBoxLayout;
    columnas->addLayout(izquierda, 3);
    columnas->addLayout(derecha, 2);

    RdGrpTipo = new QGroupBox(u"Tipo"_s, pagina);
    RdGrpTipo->setObjectName(u"RdGrpTipo"_s);
    FTipos = new QButtonGroup(RdGrpTipo);
    auto *tipos = new QHBoxLayout(RdGrpTipo);
    const QString nombres[2] = {u"Genérica"_s, u"Usuario"_s};
    for (int i = 0; i < 2; ++i) {
        auto *opcion = new QRadioButton(nombres[i], RdGrpTipo);
        opcion->setObjectName(i == 0 ? u"RdBtnGenerica"_s : u"RdBtnUsuario"_s);
        // The button id is the position in the list of codes that EnlazarControles passes for
        // TIP_ALER: id 0, Genérica, goes with G and id 1, Usuario, with U. Both lists must keep
        // the same order.
        FTipos->addButton(opcion, i);
        tipos->addWidget(opcion);
    }
    tipos->addStretch();
    izquierda->addWidget(RdGrpTipo);

    auto *contenido = new QGroupBox(u"Nota"_s, pagina);
    contenido->setObjectName(u"GrpBxNota"_s);
    auto *form = new QFormLayout(contenido);
    DBEdtTema = new QLineEdit(contenido);
    DBEdtTema->setObjectName(u"DBEdtTema"_s);
    form->addRow(u"Tema:"_s, DBEdtTema);
    const QString etiquetas[5] = {u"Nota Uno:"_s, u"Nota Dos:"_s, u"Nota Tres:"_s, u"Nota Cuatro:"_s,
                                  u"Nota Cinco:"_s};
    // The array counts from 0 and the names from 1: DBEdtNota[0] is called DBEdtNota1 and is bound
    // to DES_NOT1.
    for (int i = 0; i < 5; ++i) {
        DBEdtNota[i] = new QLineEdit(contenido);
        DBEdtNota[i]->setObjectName(u"DBEdtNota%1"_s.arg(i + 1));
        form->addRow(etiquetas[i], DBEdtNota[i]);
    }
    // The combo gets no items at this point, unlike the priority one below, whose three choices
    // are fixed.
    DBLkpCmbBxUsuario = new QComboBox(contenido);
    DBLkpCmbBxUsuario->setObjectName(u"DBLkpCmbBxUsuario"_s);
    DBLkpCmbBxUsuario->setToolTip(u"Usuario alterno: quien recibe la nota por correo"_s);
    form->addRow(u"Usuario alterno:"_s, DBLkpCmbBxUsuario);
    izquierda->addWidget(contenido);
    izquierda->addStretch();

    GrpBxAlertas = new QGroupBox(u"Alertas"_s, pagina);
    GrpBxAlertas->setObjectName(u"GrpBxAlertas"_s);
    auto *alertas = new QFormLayout(GrpBxAlertas);
    DBChckBxAlerta = new QCheckBox(u"Alertas"_s, GrpBxAlertas);
    DBChckBxAlerta->setObjectName(u"DBChckBxAlerta"_s);
    alertas->addRow(DBChckBxAlerta);
    DBFechaAlerta = new QDateTimeEdit(GrpBxAlertas);
    DBFechaAlerta->setObjectName(u"DBFechaAlerta"_s);
    DBFechaAlerta->setCalendarPopup(true);
    DBFechaAlerta->setDisplayFormat(u"dd/MM/yyyy"_s);
    // Qt shows the special text whenever the value equals the minimum, so 1 January 1900 stands
    // for no date and appears blank. The text is one space because an empty special text turns the
    // feature off. Changing the minimum changes which date is shown as blank.
    DBFechaAlerta->setMinimumDate(QDate(1900, 1, 1));
    DBFechaAlerta->setSpecialValueText(u" "_s);
    alertas->addRow(u"Fecha:"_s, DBFechaAlerta);
    CmbBxPrioridad = new QComboBox(GrpBxAlertas);
    CmbBxPrioridad->setObjectName(u"CmbBxPrioridad"_s);
    // Each item carries its code as text, "0" to "2", which fits the one-character field PRI_ALER.
    // The visible text comes from Prioridades, so combo and grid agree, and EnviarCorreo puts that
    // text into the mail.
    for (int i = 0; i < 3; ++i)
        CmbBxPrioridad->addItem(IconoPrioridad(i), Prioridades()[i], QString::number(i));
    alertas->addRow(u"Prioridad:"_s, CmbBxPrioridad);
    DBChckBxCumplida = new QCheckBox(u"Cumplida"_s, GrpBxAlertas);
    DBChckBxCumplida->setObjectName(u"DBChckBxCumplida"_s);
    DBChckBxMostrar = new QCheckBox(u"Mostrar "_s, GrpBxAlertas);
    DBChckBxMostrar->setObjectName(u"DBChckBxMostrar"_s);
    DBChckBxCorreo = new QCheckBox(u"Correo"_s, GrpBxAlertas);
    DBChckBxCorreo->setObjectName(u"DBChckBxCorreo"_s);
    alertas->addRow(DBChckBxCumplida);
    alertas->addRow(DBChckBxMostrar);
    alertas->addRow(DBChckBxCorreo);
    derecha->addWidget(GrpBxAlertas);
    // The employees group has no parent until this call; the layout gives it the page. Its stretch
    // of 1 lets it take the height that the alerts do not use.
    derecha->addWidget(CrearGrupoEmpleados(), 1);
    return pagina;
}

// Builds the employees navigator and grid over FQryGnConot. The group is returned without a
// parent, so the caller must place it in a layout.
QWidget *TFrmNotas::CrearGrupoEmpleados()
{
    auto *grupo = new QGroupBox(u"Empleados"_s);
    grupo->setObjectName(u"GrpBxEmpleados"_s);
    auto *layout = new QVBoxLayout(grupo);
    DBNavEmpleados = new TNotaNavegador(grupo);
    DBNavEmpleados->setObjectName(u"DBNavEmpleados"_s);
    DBNavEmpleados->SetDataSet(FQryGnConot);
    // Only the editing buttons are shown; moving between rows is done by picking them in the grid.
    DBNavEmpleados->SetVisibleButtons(TNotaNavegador::nbInsert | TNotaNavegador::nbDelete |
                                      TNotaNavegador::nbEdit | TNotaNavegador::nbPost |
                                      TNotaNavegador::nbCancel);
    layout->addWidget(DBNavEmpleados);
    FModeloEmpleados = new TDataSetTableModel(this);
    FModeloEmpleados->SetDataSet(FQryGnConot);
    DBGrdEmpleados = CrearGrid(grupo, u"DBGrdEmpleados"_s, FModeloEmpleados);
    // Column 0 is COD_EMPL, the first labelled field of the dataset.
    DBGrdEmpleados->setColumnWidth(0, 95);
    layout->addWidget(DBGrdEmpleados);
    return grupo;
}

// The page holds only the memo, which EnlazarControles binds to LIT_NOTA. EnviarCorreo reads that
// field from the dataset and not from this control.
QWidget *TFrmNotas::CrearPaginaTexto()
{
    auto *pagina = new QWidget;
    pagina->setObjectName(u"TbShtTexto"_s);
    auto *layout = new QVBoxLayout(pagina);
    DBMemoTexto = new QPlainTextEdit(pagina);
    DBMemoTexto->setObjectName(u"DBMemoTexto"_s);
    layout->addWidget(DBMemoTexto);
    return pagina;
}

// Builds the attachments page over FQryGnNfile: a navigator limited to editing, a button to choose
// the path, one to open the file, and the grid.
QWidget *TFrmNotas::CrearPaginaArchivos()
{
    auto *pagina = new QWidget;
    pagina->setObjectName(u"TbShtArchivos"_s);
    auto *layout = new QVBoxLayout(pagina);
    auto *barra = new QHBoxLayout;
    DBNavArchivos = new TNotaNavegador(pagina);
    DBNavArchivos->setObjectName(u"DBNavArchivos"_s);
    DBNavArchivos->SetDataSet(FQryGnNfile);
    DBNavArchivos->SetVisibleButtons(TNotaNavegador::nbInsert | TNotaNavegador::nbDelete |
                                     TNotaNavegador::nbEdit | TNotaNavegador::nbPost |
                                     TNotaNavegador::nbCancel);
    barra->addWidget(DBNavArchivos);
    barra->addStretch();
    BtnRuta = new QToolButton(pagina);
    BtnRuta->setObjectName(u"BtnRuta"_s);
    BtnRuta->setText(u"..."_s);
    BtnRuta->setToolTip(u"Elegir el archivo de la fila"_s);
    connect(BtnRuta, &QToolButton::clicked, this, &TFrmNotas::BtnRutaClick);
    barra->addWidget(BtnRuta);
    BtnAbrir = new QPushButton(IconoAbrir(), u"&Abrir"_s, pagina);
    BtnAbrir->setObjectName(u"BtnAbrir"_s);
    // As with the close button, Enter in the dialog must not trigger this one.
    BtnAbrir->setAutoDefault(false);
    connect(BtnAbrir, &QPushButton::clicked, this, &TFrmNotas::BtnAbrirClick);
    barra->addWidget(BtnAbrir);
    layout->addLayout(barra);
    FModeloArchivos = new TDataSetTableModel(this);
    FModeloArchivos->SetDataSet(FQryGnNfile);
    DBGrdArchivos = CrearGrid(pagina, u"DBGrdArchivos"_s, FModeloArchivos);
    // Column 0 is the description, DES_FILE. The path comes after it as the second labelled field.
    DBGrdArchivos->setColumnWidth(0, 260);
    // A double click on a row does the same as the open button.
    connect(DBGrdArchivos, &QTableView::doubleClicked, this, &TFrmNotas::BtnAbrirClick);
    layout->addWidget(DBGrdArchivos);
    return pagina;
}

// Binds each control to its field of FQryGnNotas. It dereferences that dataset and takes the
// controls as they are, so CrearDataSets and CrearComponentes must both have run.
void TFrmNotas::EnlazarControles()
{
    FEnlacesNota = new TNotaEnlaces(*FQryGnNotas, this);
    // The codes go in the order of the button ids set in CrearPaginaNotas, G for 0 and U for 1.
    FEnlacesNota->Opciones(RdGrpTipo, FTipos, u"TIP_ALER"_s, {u"G"_s, u"U"_s});
    FEnlacesNota->Texto(DBEdtTema, u"TEM_NOTA"_s);
    for (int i = 0; i < 5; ++i)
        FEnlacesNota->Texto(DBEdtNota[i], u"DES_NOT%1"_s.arg(i + 1));
    FEnlacesNota->Lista(DBLkpCmbBxUsuario, u"USU_ALTE"_s);
    FEnlacesNota->Marca(DBChckBxAlerta, u"ALE_NOTA"_s);
    FEnlacesNota->Fecha(DBFechaAlerta, u"FEC_ALER"_s);
    FEnlacesNota->Lista(CmbBxPrioridad, u"PRI_ALER"_s);
    FEnlacesNota->Marca(DBChckBxCumplida, u"CUM_ALER"_s);
    FEnlacesNota->Marca(DBChckBxMostrar, u"MOS_NOTA"_s);
    FEnlacesNota->Marca(DBChckBxCorreo, u"COR_ALER"_s);
    FEnlacesNota->Memo(DBMemoTexto, u"LIT_NOTA"_s);
    // Runs on each change of state of the note, so the alert controls and the employee buttons
    // follow when editing starts, is saved or is cancelled.
    connect(FQryGnNotas, &TDataSet::StateChanged, this, [this] {
        AlertaCambiada();
        // A note being written keeps its employees as they are until it is saved.
        const TDataSetState estado = FQryGnNotas->State();
        const bool escribiendo = estado == TDataSetState::dsInsert || estado == TDataSetState::dsEdit;
        // Passing 0 lifts the block. Insert and edit are the two actions that the guard in
        // CrearDataSets refuses with an exception in these same states; blocking the buttons
        // spares the user that message.
        DBNavEmpleados->SetBloqueados(escribiendo ? TNotaNavegador::nbInsert | TNotaNavegador::nbEdit : 0);
    });
}

} // namespace kferrox
