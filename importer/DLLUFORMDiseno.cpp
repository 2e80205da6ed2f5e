// The capture window's layout: the side panel, the search boxes, the grid over the list
// dataset, the navigator and the buttons, named as the window definition names them.
#include "importer/DLLUFORM.h"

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
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

QLabel *Etiqueta(QWidget *parent, const QString &nombre, const QString &texto, QWidget *companero)
{
    auto *etiqueta = new QLabel(texto, parent);
    etiqueta->setObjectName(nombre);
    etiqueta->setBuddy(companero);
    return etiqueta;
}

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

void TCaptura::CrearComponentes()
{
    CdsTmp = new SClientDataSet(this, &FUi);
    CdsTmp->SetName(u"CdsTmp"_s);
    CdsTmp->SetProviderName(u"DtsPTemporal"_s);
    Datos1 = new SDataSource(this);
    Datos1->SetName(u"Datos1"_s);
    Datos1->SetDataSet(CdsTmp);

    auto *raiz = new QHBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    raiz->addWidget(new TPanelSistemas(this));
    auto *trabajo = new QVBoxLayout;
    trabajo->setContentsMargins(10, 8, 10, 10);
    trabajo->setSpacing(8);
    raiz->addLayout(trabajo, 1);

    CmbCampos = new QComboBox(this);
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
    busqueda->addWidget(Etiqueta(this, u"Label5"_s, u"Busqueda por Valor"_s, edtValor), 0, 2, 1, 2);
    busqueda->addWidget(CmbCampos, 1, 0);
    busqueda->addWidget(edtBusqueda, 1, 1);
    busqueda->addWidget(edtValor, 1, 2);
    busqueda->addWidget(SpeedButton1, 1, 3);
    busqueda->setColumnStretch(0, 3);
    busqueda->setColumnStretch(1, 3);
    busqueda->setColumnStretch(2, 2);
    trabajo->addLayout(busqueda);

    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(u"DBGrid1"_s);
    FModelo = new TDataSetTableModel(DBGrid1);
    FModelo->SetDataSet(CdsTmp);
    DBGrid1->setModel(FModelo);
    DBGrid1->setVerticalHeader(new TIndicadorFilas(DBGrid1));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    DBGrid1->setAlternatingRowColors(true);
    DBGrid1->setShowGrid(true);
    DBGrid1->setWordWrap(false);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGrid1->horizontalHeader()->setHighlightSections(false);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Rows alternately white and tooltip yellow, the focused cell in the selection colour.
    QPalette colores = DBGrid1->palette();
    colores.setColor(QPalette::Base, Qt::white);
    colores.setColor(QPalette::AlternateBase, QColor(0xff, 0xff, 0xe1));
    DBGrid1->setPalette(colores);
    trabajo->addWidget(DBGrid1, 1);

    auto *pie = new QHBoxLayout;
    pie->setSpacing(6);
    auto *KNavegador1 = new QWidget(this);
    KNavegador1->setObjectName(u"KNavegador1"_s);
    auto *navegacion = new QHBoxLayout(KNavegador1);
    navegacion->setContentsMargins(0, 0, 0, 0);
    navegacion->setSpacing(0);
    const struct {
        const char16_t *Nombre;
        const char16_t *Pista;
        QStyle::StandardPixmap Glifo;
        void (TDataSet::*Mover)();
    } movimientos[] = {
        {u"nbFirst", u"Primer Registro", QStyle::SP_MediaSkipBackward, &TDataSet::First},
        {u"nbPrior", u"Anterior", QStyle::SP_MediaSeekBackward, &TDataSet::Prior},
        {u"nbNext", u"Siguiente", QStyle::SP_MediaSeekForward, &TDataSet::Next},
        {u"nbLast", u"Último Registro", QStyle::SP_MediaSkipForward, &TDataSet::Last},
    };
    for (const auto &movimiento : movimientos) {
        auto *boton = new QToolButton(KNavegador1);
        boton->setObjectName(QString::fromUtf16(movimiento.Nombre));
        boton->setToolTip(QString::fromUtf16(movimiento.Pista));
        boton->setIcon(style()->standardIcon(movimiento.Glifo));
        boton->setFixedSize(28, 28);
        const auto mover = movimiento.Mover;
        connect(boton, &QToolButton::clicked, this, [this, mover] {
            runGuarded([&] {
                if (CdsTmp->Active())
                    (CdsTmp->*mover)();
            });
        });
        navegacion->addWidget(boton);
    }
    pie->addWidget(KNavegador1);
    pie->addSpacing(8);
    // Refines the list by example; the contract and personal-data filters do not apply here.
    KSDBQbe1 = new TKSDBQbe(this, FUi);
    KSDBQbe1->setText(u"Query     "_s);
    KSDBQbe1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    KSDBQbe1->setFixedSize(96, 28);
    KSDBQbe1->SetPermiteFiltro(false);
    pie->addWidget(KSDBQbe1);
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

// The grid and the list dataset share one current row: moving in either moves the other.
void TCaptura::EnlazarGrilla()
{
    connect(FModelo, &TDataSetTableModel::CurrentRowChanged, this, [this](int fila) {
        const QModelIndex actual = DBGrid1->currentIndex();
        if (fila < 0 || (actual.isValid() && actual.row() == fila))
            return;
        const QModelIndex destino = FModelo->index(fila, actual.isValid() ? actual.column() : 0);
        DBGrid1->setCurrentIndex(destino);
        DBGrid1->scrollTo(destino);
        DBGrid1->verticalHeader()->viewport()->update();
    });
    connect(FModelo, &QAbstractItemModel::modelReset, this, [this] {
        AjustarColumnas();
        if (FModelo->rowCount() > 0 && CdsTmp->CurrentRow() >= 0)
            DBGrid1->setCurrentIndex(FModelo->index(CdsTmp->CurrentRow(), 0));
    });
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &actual) {
                DBGrid1->verticalHeader()->viewport()->update();
                if (!actual.isValid() || !CdsTmp->Active() || actual.row() == CdsTmp->CurrentRow())
                    return;
                runGuarded([&] { CdsTmp->SetRecNo(actual.row() + 1); });
            });
}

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
    titulos->setStretchLastSection(false);
    DBGrid1->resizeColumnsToContents();
    for (int columna = 0; columna < FModelo->columnCount(); ++columna)
        titulos->resizeSection(columna, qBound(60, titulos->sectionSize(columna) + 16, 320));
    titulos->setStretchLastSection(true);
}

} // namespace kferrox
