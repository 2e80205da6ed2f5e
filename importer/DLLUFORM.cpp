#include "importer/DLLUFORM.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace kferrox {

using namespace Qt::StringLiterals;

TCaptura::TCaptura(QWidget *parent, UiServices &ui)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), FUi(ui)
{
    setObjectName(u"Captura"_s);
    setWindowTitle(u" Lista de Valores "_s);
    setModal(true);
    CrearComponentes();
    // A fixed pick list: the grid scrolls, the window does not grow.
    setFixedSize(721, 409);
}

void TCaptura::CrearComponentes()
{
    auto *raiz = new QVBoxLayout(this);

    auto *busqueda = new QGridLayout;
    auto *Label3 = new QLabel(u"Campo"_s, this);
    Label3->setObjectName(u"Label3"_s);
    CmbCampos = new QComboBox(this);
    CmbCampos->setObjectName(u"CmbCampos"_s);
    CmbCampos->setMaxVisibleItems(15);
    auto *Label4 = new QLabel(u"Busqueda Incremental"_s, this);
    Label4->setObjectName(u"Label4"_s);
    edtBusqueda = new QLineEdit(this);
    edtBusqueda->setObjectName(u"edtBusqueda"_s);
    auto *Label5 = new QLabel(u"Busqueda por Valor"_s, this);
    Label5->setObjectName(u"Label5"_s);
    edtValor = new QLineEdit(this);
    edtValor->setObjectName(u"edtValor"_s);
    auto *SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(u"SpeedButton1"_s);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setText(u"…"_s);
    Label3->setBuddy(CmbCampos);
    Label4->setBuddy(edtBusqueda);
    Label5->setBuddy(edtValor);
    busqueda->addWidget(Label3, 0, 0);
    busqueda->addWidget(Label4, 0, 1);
    busqueda->addWidget(Label5, 0, 2, 1, 2);
    busqueda->addWidget(CmbCampos, 1, 0);
    busqueda->addWidget(edtBusqueda, 1, 1);
    busqueda->addWidget(edtValor, 1, 2);
    busqueda->addWidget(SpeedButton1, 1, 3);
    raiz->addLayout(busqueda);

    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(u"DBGrid1"_s);
    DBGrid1->setAlternatingRowColors(true);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    raiz->addWidget(DBGrid1, 1);

    auto *botones = new QHBoxLayout;
    auto *BitBtn3 = new QPushButton(u"Ayuda"_s, this);
    BitBtn3->setObjectName(u"BitBtn3"_s);
    BitBtn3->setAutoDefault(false);
    auto *BitBtnAceptar = new QPushButton(u"Aceptar"_s, this);
    BitBtnAceptar->setObjectName(u"BitBtnAceptar"_s);
    BitBtnAceptar->setDefault(true);
    auto *BitBtn2 = new QPushButton(u"Cancelar"_s, this);
    BitBtn2->setObjectName(u"BitBtn2"_s);
    BitBtn2->setAutoDefault(false);
    botones->addWidget(BitBtn3);
    botones->addStretch(1);
    botones->addWidget(BitBtnAceptar);
    botones->addWidget(BitBtn2);
    raiz->addLayout(botones);

    connect(BitBtnAceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

} // namespace kferrox
