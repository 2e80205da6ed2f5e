// The capture window's layout: the side panel, the search boxes, the grid over the list
// dataset, the navigator and the buttons, named as the window definition names them.
#include "importer/DLLUFORM.h"

#include "components/controls/KsCmCod.h"
#include "components/controls/UKNavegador.h"
#include "components/controls/UZelnorDBgrid.h"
#include "components/lookup/LupaGlifos.h"
#include "components/qbe/KDBQBE.h"
#include "core/Errors.h"
#include "data/dataset/SClientDataSet.h"
#include "data/dataset/SDataSource.h"
#include "data/dataset/TDataSetTableModel.h"
#include "importer/CapturaControles.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// The companion control must exist before its label, since the label takes it as its buddy. The
// parent owns the label, so no caller has to delete it.
QLabel *Etiqueta(QWidget *parent, const QString &nombre, const QString &texto, QWidget *companero)
{
    auto *etiqueta = new QLabel(texto, parent);
    etiqueta->setObjectName(nombre);
    etiqueta->setBuddy(companero);
    return etiqueta;
}

// In a Qt dialog a push button is auto-default and would take over the Enter key on gaining the
// focus. Switching that off leaves Enter to the one button made default explicitly, BitBtnAceptar.
QPushButton *Boton(QWidget *parent, const QString &nombre, const QString &texto, const QIcon &glifo)
{
    auto *boton = new QPushButton(glifo, texto, parent);
    boton->setObjectName(nombre);
    boton->setIconSize(QSize(16, 16));
    boton->setMinimumSize(92, 28);
    boton->setAutoDefault(false);
    return boton;
}

} // namespace

// Must run once and before EnlazarGrilla, which connects to FModelo and to the grid's selection
// model, both obtained here. The widgets have the window or another widget as parent, so Qt
// deletes them with it and the member pointers own nothing.
void TCaptura::CrearComponentes()
{
    CdsTmp = new SClientDataSet(this, &FUi);
    CdsTmp->SetName(u"CdsTmp"_s);
    CdsTmp->SetProviderName(u"DtsPTemporal"_s);
    // The grid and the navigator are both attached to this one source, so they work on the same
    // current row of CdsTmp.
    Datos1 = new SDataSource(this);
    Datos1->SetName(u"Datos1"_s);
    Datos1->SetDataSet(CdsTmp);
    Datos1->SetAutoEdit(false);

    auto *raiz = new QHBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    raiz->addWidget(new TPanelSistemas(this));
    auto *trabajo = new QVBoxLayout;
    trabajo->setContentsMargins(10, 8, 10, 10);
    trabajo->setSpacing(8);
    // The stretch of 1 gives the work area all the extra width when the window grows; the side
    // panel, added without one, keeps its own.
    raiz->addLayout(trabajo, 1);

    // The input controls are created before the grid layout because the labels need them as
    // buddies. Their creation order is also Qt's default tab order: column, incremental text,
    // value, search button.
    CmbCampos = new TKsCmbCodigo(this);
    CmbCampos->setObjectName(u"CmbCampos"_s);
    CmbCampos->setMaxVisibleItems(15);
    edtBusqueda = new QLineEdit(this);
    edtBusqueda->setObjectName(u"edtBusqueda"_s);
    edtBusqueda->setClearButtonEnabled(true);
    edtValor = new QLineEdit(this);
    edtValor->setObjectName(u"edtValor"_s);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(u"SpeedButton1"_s);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setIcon(GlifoKPField());
    SpeedButton1->setIconSize(QSize(16, 16));
    SpeedButton1->setToolTip(u"Buscar el valor"_s);
    SpeedButton1->setFixedSize(26, 24);

    auto *busqueda = new QGridLayout;
    busqueda->setHorizontalSpacing(8);
    busqueda->setVerticalSpacing(2);
    busqueda->addWidget(Etiqueta(this, u"Label3"_s, u"Campo"_s, CmbCampos), 0, 0);
    busqueda->addWidget(Etiqueta(this, u"Label4"_s, u"Busqueda Incremental"_s, edtBusqueda), 0, 1);
    // This label spans columns 2 and 3, covering both the value box and its search button below.
    // Column 3 gets no stretch because the button has a fixed width; the other three share the
    // spare width as 3:3:2.
    busqueda->addWidget(Etiqueta(this, u"Label5"_s, u"Busqueda por Valor"_s, edtValor), 0, 2, 1, 2);
    busqueda->addWidget(CmbCampos, 1, 0);
    busqueda->addWidget(edtBusqueda, 1, 1);
    busqueda->addWidget(edtValor, 1, 2);
    busqueda->addWidget(SpeedButton1, 1, 3);
    busqueda->setColumnStretch(0, 3);
    busqueda->setColumnStretch(1, 3);
    busqueda->setColumnStretch(2, 2);
    trabajo->addLayout(busqueda);

    DBGrid1 = new TZelnorDBgrid(this);
    DBGrid1->setObjectName(u"DBGrid1"_s);
    DBGrid1->SetDataSource(Datos1);
    // The model is the grid's, not created here, and is asked for once the grid has its data
    // source.
    FModelo = DBGrid1->Modelo();
    auto *indicador = new TIndicadorFilas(DBGrid1);
    // The row height has to be copied before the next call: setVerticalHeader replaces the grid's
    // header, and the new one would otherwise keep its own default height.
    indicador->setDefaultSectionSize(DBGrid1->verticalHeader()->defaultSectionSize());
    DBGrid1->setVerticalHeader(indicador);
    // A pick list: a double click chooses, nothing is edited.
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setShowGrid(true);
    DBGrid1->setWordWrap(false);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    trabajo->addWidget(DBGrid1, 1);

    auto *pie = new QHBoxLayout;
    pie->setSpacing(6);
    // A local is enough, as the window owns the navigator and nothing else in the class uses it.
    auto *KNavegador1 = new TKNavegador(this, FUi);
    KNavegador1->setObjectName(u"KNavegador1"_s);
    KNavegador1->SetDataSource(Datos1);
    for (TNavigateBtn boton : {TNavigateBtn::nbInsert, TNavigateBtn::nbDelete, TNavigateBtn::nbEdit,
                               TNavigateBtn::nbPost, TNavigateBtn::nbCancel, TNavigateBtn::nbRefresh,
                               TNavigateBtn::nbApplyUpdates, TNavigateBtn::nbCancelUpdates})
        KNavegador1->Boton(boton)->hide();
    // Only moving through the list: the four buttons at the height of the window's buttons.
    int izquierda = 0;
    // The buttons are placed by hand at 0, 28, 56 and 84, which leaves izquierda at 112. The
    // navigator is then fixed at 112 by 28, so the hidden buttons take no room. Showing another
    // button means adding it to this loop.
    for (TNavigateBtn boton :
         {TNavigateBtn::nbFirst, TNavigateBtn::nbPrior, TNavigateBtn::nbNext, TNavigateBtn::nbLast}) {
        KNavegador1->Boton(boton)->setGeometry(izquierda, 0, 28, 28);
        izquierda += 28;
    }
    KNavegador1->setFixedSize(izquierda, 28);
    pie->addWidget(KNavegador1);
    pie->addSpacing(8);
    // Refines the list by example; the contract and personal-data filters do not apply here.
    KSDBQbe1 = new TKSDBQbe(this, FUi);
    KSDBQbe1->setText(u"Query     "_s);
    KSDBQbe1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    KSDBQbe1->setFixedSize(96, 28);
    KSDBQbe1->SetPermiteFiltro(false);
    pie->addWidget(KSDBQbe1);
    // The stretch keeps the navigator and the query button at the left and pushes the three window
    // buttons to the right.
    pie->addStretch(1);
    BitBtn3 = Boton(this, u"BitBtn3"_s, u"Ayuda"_s, GlifoAyuda());
    BitBtnAceptar = Boton(this, u"BitBtnAceptar"_s, u"Aceptar"_s, GlifoAceptar());
    BitBtnAceptar->setDefault(true);
    BitBtn2 = Boton(this, u"BitBtn2"_s, u"Cancelar"_s, GlifoCancelar());
    pie->addWidget(BitBtn3);
    pie->addSpacing(12);
    pie->addWidget(BitBtnAceptar);
    pie->addWidget(BitBtn2);
    trabajo->addLayout(pie);
}

// The grid follows the list dataset itself; after each open the columns are laid out again
// and the indicator marks the current row.
void TCaptura::EnlazarGrilla()
{
    // A model reset clears the view's current cell, so it is set again from the dataset's row,
    // after the columns have their widths. With no rows, or a current row below 0, the grid is
    // left without a current cell.
    connect(FModelo, &QAbstractItemModel::modelReset, this, [this] {
        AjustarColumnas();
        if (FModelo->rowCount() > 0 && CdsTmp->CurrentRow() >= 0)
            DBGrid1->setCurrentIndex(FModelo->index(CdsTmp->CurrentRow(), 0));
    });
    // The vertical header is not repainted when the current cell moves, so its mark would stay on
    // the old row. The connection is to the present selection model: giving the grid another model
    // would create a new one and silence this.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { DBGrid1->verticalHeader()->viewport()->update(); });
}

// Takes a field index, not a grid column, because the two can differ. With field 4 shown in column
// 1 and the dataset on row 7, cell (7, 1) becomes current and is centred. If no column shows the
// field, or there is no current row, nothing changes.
void TCaptura::MostrarColumna(int pInCampo)
{
    for (int columna = 0; columna < FModelo->columnCount(); ++columna)
        if (FModelo->FieldIndexOfColumn(columna) == pInCampo && CdsTmp->CurrentRow() >= 0) {
            DBGrid1->setCurrentIndex(FModelo->index(CdsTmp->CurrentRow(), columna));
            DBGrid1->scrollTo(DBGrid1->currentIndex(), QAbstractItemView::PositionAtCenter);
        }
}

// Headings change the columns' widths: lay them out again for the new texts (the platform
// gets the same by making the grid one pixel wider and narrowing it back).
void TCaptura::AjustarColumnas()
{
    QHeaderView *titulos = DBGrid1->horizontalHeader();
    // The last column's stretch is switched off while measuring; otherwise its width would be the
    // leftover space instead of what its content needs. It is switched on again at the end.
    titulos->setStretchLastSection(false);
    DBGrid1->resizeColumnsToContents();
    // Each width is the content plus 16 pixels, kept between 60 and 320: 30 becomes 60, 100
    // becomes 116 and 400 becomes 320. The last column may then grow past 320 to fill the grid.
    // Widths the user dragged are lost on each call.
    for (int columna = 0; columna < FModelo->columnCount(); ++columna)
        titulos->resizeSection(columna, qBound(60, titulos->sectionSize(columna) + 16, 320));
    titulos->setStretchLastSection(true);
}

} // namespace kferrox
