// The layout of the query-by-example dialog: its two tabs and their components, placed as the
// suite's dialog places them.
#include "components/controls/ControlesDibujo.h"
#include "components/controls/KsCmCod.h"
#include "components/controls/KsFecha.h"
#include "components/qbe/QbeDibujo.h"
#include "components/qbe/RejillaQbe.h"
#include "components/qbe/UGNDLG.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// Creates the dialog's widgets and stores them in the public pointers of TKQBE, which the other
// methods use without checking, so the builders must run before any of them. Widgets are placed by
// fixed pixel positions within their page, except the two ordering radio buttons, which sit in a
// layout. Qt parents own everything created here. Only the menu connects its actions; the other
// widgets are left unconnected by this code.
const QString kHintRejilla = u"Indique aquí las condiciones o filtros para realizar la consulta"_s;

// The parent owns the button, so callers may keep the pointer without ever deleting it.
QPushButton *Boton(QWidget *padre, const QString &nombre, const QString &texto, const QString &hint,
                   const QIcon &icono, const QRect &donde)
{
    auto *boton = new QPushButton(icono, texto, padre);
    boton->setObjectName(nombre);
    boton->setToolTip(hint);
    boton->setGeometry(donde);
    // Push buttons in a QDialog are auto-default, so Enter in an edit field would press one of
    // them; this turns that off.
    boton->setAutoDefault(false);
    return boton;
}

// Icon-only counterpart of Boton: the tooltip is the only text that tells the user what the button
// does. Auto-raise draws the frame only under the mouse.
QToolButton *BotonPlano(QWidget *padre, const QString &nombre, const QString &hint, const QIcon &icono,
                        const QRect &donde)
{
    auto *boton = new QToolButton(padre);
    boton->setObjectName(nombre);
    boton->setToolTip(hint);
    boton->setIcon(icono);
    boton->setIconSize(QSize(16, 16));
    boton->setAutoRaise(true);
    boton->setGeometry(donde);
    return boton;
}

QLabel *Titulo(QWidget *padre, const QString &texto, const QPoint &donde)
{
    auto *titulo = new QLabel(texto, padre);
    QFont negrita = titulo->font();
    negrita.setBold(true);
    titulo->setFont(negrita);
    titulo->move(donde);
    // The size is computed from the current font, so this has to follow the change to bold or the
    // text could be cut off.
    titulo->adjustSize();
    return titulo;
}

// Builds a caption and expression grid with a fixed number of rows. The row count must match the
// constant that PrepararFiltros and LeerFiltros loop over, since they address cells by row number.
TRejillaQbe *RejillaFiltro(QWidget *padre, const QString &nombre, int filas)
{
    auto *grid = new TRejillaQbe(padre, {1});
    grid->setObjectName(nombre);
    grid->setColumnCount(2);
    grid->setRowCount(filas);
    // Labels are applied only to columns that exist, so the column count is set earlier.
    grid->setHorizontalHeaderLabels({u"DESCRIPCION"_s, u"EXPRESION QBE"_s});
    grid->setColumnWidth(0, 180);
    grid->setColumnWidth(1, 200);
    // The last column takes the width that is left: in a grid 400 wide, 400 - 14 - 180 = 206
    // pixels, less the frame.
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->setFixedWidth(14);
    grid->setToolTip(kHintRejilla);
    return grid;
}

} // namespace

void TKQBE::ConstruirGeneral(QWidget *pagina)
{
    // The banner is drawn to the label's own size, so the geometry must be set before the pixmap.
    auto *panel = new QLabel(pagina);
    panel->setObjectName(u"PnlLogo"_s);
    panel->setGeometry(0, 0, 632, 38);
    panel->setPixmap(BannerQbe(panel->size()));

    // The main grid gets its columns here but no rows. Column 1 holds the expression, the same
    // position as in the filter grids, and VisualizaConsulta writes to it by that number.
    StringGrid1 = new TRejillaQbe(pagina, {1});
    StringGrid1->setObjectName(u"StringGrid1"_s);
    StringGrid1->setGeometry(6, 44, 536, 176);
    StringGrid1->setColumnCount(4);
    StringGrid1->setHorizontalHeaderLabels({u"DESCRIPCION"_s, u"EXPRESION QBE"_s, u"TIPO"_s, u"CAMPO"_s});
    // One width per column; the loop below runs to 4, so a new column needs an entry here, a label
    // and a higher limit. The widths add up to 506, and the last column stretches over what
    // remains.
    const int anchos[] = {180, 200, 29, 97};
    for (int i = 0; i < 4; ++i)
        StringGrid1->setColumnWidth(i, anchos[i]);
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    StringGrid1->verticalHeader()->setFixedWidth(14);
    // The user can drag rows by their header, so a row's position on screen may differ from its
    // index. Code that goes by position has to convert it with FilaVisual, as VisualizaConsulta
    // does.
    StringGrid1->verticalHeader()->setSectionsMovable(true);
    StringGrid1->setToolTip(kHintRejilla);
    QFont negrita = StringGrid1->font();
    negrita.setBold(true);
    StringGrid1->setFont(negrita);

    // The buttons share the column from x = 550 to 626, right of the grid, which ends at 542.
    // Pairs are 30 pixels apart, and wider gaps separate the groups.
    SpdBttnAceptar = Boton(pagina, u"SpdBttnAceptar"_s, u"Aceptar"_s, u"Aceptar Selección"_s,
                           IconoNavegador(u"dbn_APLICAR"_s), QRect(550, 44, 76, 26));
    SpdBttnCancelar = Boton(pagina, u"SpdBttnCancelar"_s, u"Cancelar"_s, QString(),
                            IconoNavegador(u"dbn_CANCELAR"_s), QRect(550, 74, 76, 26));
    SpdBtnCriterio = Boton(pagina, u"SpdBtnCriterio"_s, u"Ordenar"_s, u"Digitar Criterios de Orden"_s,
                           IconoDialogo(u"ORDENAR"_s), QRect(550, 120, 76, 26));
    SpdBttnLimpiar = Boton(pagina, u"SpdBttnLimpiar"_s, u"Limpiar"_s, QString(), IconoDialogo(u"LIMPIAR"_s),
                           QRect(550, 150, 76, 26));
    SpBttnAyuda = Boton(pagina, u"SpBttnAyuda"_s, u"Ayuda"_s, u"Ayuda Acerca de QBE"_s,
                        IconoDialogo(u"AYUDA"_s), QRect(550, 194, 76, 26));

    auto *buscar = new QLabel(u"Buscar campo:"_s, pagina);
    buscar->setGeometry(6, 226, 80, 22);
    Edit1 = new QLineEdit(pagina);
    Edit1->setObjectName(u"Edit1"_s);
    Edit1->setGeometry(86, 226, 170, 22);
    Edit1->setPlaceholderText(u"Descripción del campo"_s);
    Edit1->setClearButtonEnabled(true);
    auto *operador = new QLabel(u"Operador:"_s, pagina);
    operador->setGeometry(268, 226, 60, 22);
    KsCmbCodigo1 = new TKsCmbCodigo(pagina);
    KsCmbCodigo1->setObjectName(u"KsCmbCodigo1"_s);
    KsCmbCodigo1->setGeometry(328, 226, 214, 22);
    KsCmbCodigo1->setToolTip(u"Condiciones posibles para filtro"_s);
    QFont fija = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fija.setPointSize(8);
    KsCmbCodigo1->setFont(fija);
    // Texts and codes are filled in one loop so that index i means the same operator in both
    // lists.
    QStringList items, codigos;
    for (const auto &[texto, codigo] : Operadores()) {
        items.append(texto);
        codigos.append(codigo);
    }
    KsCmbCodigo1->addItems(items);
    KsCmbCodigo1->SetCodigos(codigos);
    // Adding items to an empty combo selects the first one. Index -1 removes that selection, and
    // the placeholder shows only while nothing is selected.
    KsCmbCodigo1->setCurrentIndex(-1);
    KsCmbCodigo1->setPlaceholderText(u"Insertar operador..."_s);

    Titulo(pagina, u"Campos Ordenamiento"_s, QPoint(6, 256));
    // Top to bottom is the order of the sort fields, and GuardarConsulta saves them in that
    // sequence.
    ListBoxO = new QListWidget(pagina);
    ListBoxO->setObjectName(u"ListBoxO"_s);
    ListBoxO->setGeometry(6, 272, 172, 62);
    ListBoxO->setToolTip(u"Campos sobre los cuales se va a ordenar"_s);
    RdGrpOrden = new QGroupBox(pagina);
    RdGrpOrden->setObjectName(u"RdGrpOrden"_s);
    RdGrpOrden->setGeometry(184, 268, 112, 34);
    RdGrpOrden->setToolTip(u"Seleccione el(los) campos de ordenamiento"_s);
    auto *columnas = new QHBoxLayout(RdGrpOrden);
    columnas->setContentsMargins(4, 0, 2, 0);
    columnas->setSpacing(4);
    // Both radio buttons have the group box as parent, which makes them exclude each other. One is
    // checked from the start, so a direction is always chosen.
    RdAsc = new QRadioButton(u"Asc"_s, RdGrpOrden);
    RdDesc = new QRadioButton(u"Desc"_s, RdGrpOrden);
    RdAsc->setChecked(true);
    columnas->addWidget(RdAsc);
    columnas->addWidget(RdDesc);
    SpbArriba = BotonPlano(pagina, u"SpbArriba"_s, u"Aumentar Prioridad"_s, IconoDialogo(u"ARRIBA"_s),
                           QRect(196, 308, 26, 26));
    SpdBttnBorrado = BotonPlano(pagina, u"SpdBttnBorrado"_s, u"Eliminar Elemento"_s,
                                IconoNavegador(u"dbn_CANCELAR"_s), QRect(229, 308, 26, 26));
    SpbAbajo = BotonPlano(pagina, u"SpbAbajo"_s, u"Disminuir Prioridad"_s, IconoDialogo(u"ABAJO"_s),
                          QRect(262, 308, 26, 26));

    Titulo(pagina, u"Historial Consultas"_s, QPoint(302, 256));
    // Entries run downwards and wrap into a new column when the 62 pixel height is full.
    LstVwConsulta = new QListWidget(pagina);
    LstVwConsulta->setObjectName(u"LstVwConsulta"_s);
    LstVwConsulta->setGeometry(302, 272, 240, 62);
    LstVwConsulta->setViewMode(QListView::ListMode);
    LstVwConsulta->setFlow(QListView::TopToBottom);
    LstVwConsulta->setWrapping(true);
    LstVwConsulta->setIconSize(QSize(16, 16));
    // Renaming starts with the platform's edit key or a click on an entry already selected, not
    // with a double click. It also needs the editable flag that NuevaEntrada sets.
    LstVwConsulta->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // The four buttons form a two by two block beside the list. The first two share one handler,
    // SpdBttnAnteriorClick, whose argument gives the direction.
    SpdBttnAnterior = BotonPlano(pagina, u"SpdBttnAnterior"_s, u"Anterior Consulta"_s,
                                 IconoNavegador(u"dbn_ANTERIOR"_s), QRect(550, 272, 36, 28));
    SpdBttnSiguiente = BotonPlano(pagina, u"SpdBttnSiguiente"_s, u"Siguiente Consulta"_s,
                                  IconoNavegador(u"dbn_PROXIMO"_s), QRect(590, 272, 36, 28));
    SpdBttnBorraConsulta = BotonPlano(pagina, u"SpdBttnBorraConsulta"_s, u"Borrar Consulta"_s,
                                      IconoNavegador(u"dbn_BORRAR"_s), QRect(550, 306, 36, 28));
    SpdBttnNueva = BotonPlano(pagina, u"SpdBttnNueva"_s, u"Nueva Consulta"_s,
                              IconoNavegador(u"dbn_INSERTAR"_s), QRect(590, 306, 36, 28));

    // Created without a position and hidden explicitly, so it stays hidden when its page is shown,
    // until code shows it.
    KsFchQBE = new TKsFecha(pagina, FUi);
    KsFchQBE->setObjectName(u"KsFchQBE"_s);
    KsFchQBE->setToolTip(u"Fecha"_s);
    KsFchQBE->hide();
}

void TKQBE::ConstruirFiltros(QWidget *pagina)
{
    // Places an icon and a wrapped text at height y, the icon 2 pixels lower. With y = 32 the text
    // ends at 60, just above the group box at 66.
    const auto aviso = [&](const QString &nombre, const QString &texto, int y) {
        auto *icono = new QLabel(pagina);
        icono->setPixmap(IconoDialogo(u"INFO"_s).pixmap(16, 16));
        icono->setGeometry(8, y + 2, 16, 16);
        auto *label = new QLabel(texto, pagina);
        label->setObjectName(nombre);
        label->setWordWrap(true);
        label->setGeometry(30, y, 596, 28);
        return label;
    };
    Label3 = aviso(u"Label3"_s,
                   u"Al realizar este tipo de filtros no es posible realizar modificaciones a los datos "
                   u"seleccionados."_s,
                   6);
    Label4 = aviso(
        u"Label4"_s,
        u"Para realizar modificaciones a los datos por favor realice nuevamente QBE sin seleccionar "
        u"algun filtro o utilice el boton de Seleccionar Dato que se encuentra en la forma principal."_s,
        32);

    GBIndi = new QGroupBox(u"  Realizar Filtro por  "_s, pagina);
    GBIndi->setObjectName(u"GBIndi"_s);
    GBIndi->setGeometry(7, 66, 150, 232);
    // The order A, I, P, J, B must match CBIndActi and kLetrasIndicador, because PrepararFiltros
    // pairs box and letter by index. Names and captions must be reordered together.
    const char16_t *nombres[] = {u"CBIndActiA", u"CBIndActiI", u"CBIndActiP", u"CBIndActiJ", u"CBIndActiB"};
    const char16_t *textos[] = {u"Activos", u"Inactivos", u"Pensionados", u"Jubilados", u"Beneficiarios"};
    for (size_t i = 0; i < CBIndActi.size(); ++i) {
        CBIndActi[i] = new QCheckBox(QString::fromUtf16(textos[i]), GBIndi);
        CBIndActi[i]->setObjectName(QString::fromUtf16(nombres[i]));
        // Boxes are 34 pixels apart: the first is at 30 and the fifth at 30 + 4 * 34 = 166, ending
        // at 188 inside the group's 232.
        CBIndActi[i]->setGeometry(14, 30 + int(i) * 34, 126, 22);
    }

    PCFiltros = new QTabWidget(pagina);
    PCFiltros->setObjectName(u"PCFiltros"_s);
    // Starting position only: PrepararFiltros sets the geometry again for the layout it chooses.
    PCFiltros->setGeometry(167, 66, 416, 232);
    // The check box and grid are passed as references to pointers, so the lambda fills the
    // dialog's own fields.
    const auto pestana = [&](const QString &titulo, const QString &caja, const QString &rejilla, int filas,
                             QCheckBox *&check, TRejillaQbe *&grid) {
        // The page has no parent yet; addTab below gives it to the tab widget, which then owns it
        // and its contents.
        auto *hoja = new QWidget;
        check = new QCheckBox(u"Realizar Filtros"_s, hoja);
        check->setObjectName(caja);
        check->setGeometry(6, 4, 200, 22);
        grid = RejillaFiltro(hoja, rejilla, filas);
        grid->setGeometry(6, 28, 400, 172);
        PCFiltros->addTab(hoja, titulo);
    };
    // The order of these two calls fixes the tab indexes: contracts 0, personal data 1.
    // PrepararFiltros shows and hides them by those numbers.
    pestana(u"Contratos"_s, u"CBAdicContr"_s, u"SGAdicContr"_s, kFiltrosContrato, CBAdicContr, SGAdicContr);
    pestana(u"Biodata"_s, u"CBAdicEmple"_s, u"SGAdicEmple"_s, kFilasPersonales, CBAdicEmple, SGAdicEmple);

    // A second accept and cancel pair, because the first pair belongs to the other page and cannot
    // be seen from this one.
    SpeedButton1 = Boton(pagina, u"SpeedButton1"_s, u"Aceptar"_s, u"Aceptar Selección"_s,
                         IconoNavegador(u"dbn_APLICAR"_s), QRect(470, 306, 76, 26));
    SpeedButton2 = Boton(pagina, u"SpeedButton2"_s, u"Cancelar"_s, QString(),
                         IconoNavegador(u"dbn_CANCELAR"_s), QRect(550, 306, 76, 26));
}

void TKQBE::ConstruirMenu()
{
    PppMnExpresiones = new QMenu(this);
    PppMnExpresiones->setObjectName(u"PppMnExpresiones"_s);
    // An entry's position is the operator number given to PruebaToken1Click, so inserting or
    // moving an entry changes the numbers of those after it. The text after the tab character
    // appears in the menu's right-hand column.
    const QStringList menu{u"x=y\tIgual"_s,
                           u"x<>y\tNo Igual"_s,
                           u"x > y\tMayor que"_s,
                           u"x >= y\tMayor o Igual que"_s,
                           u"x < y\tMenor que"_s,
                           u"x <= y\tMenor o Igual que"_s,
                           u"IS NULL\tNulo"_s,
                           u"IS NOT NULL\tNo Nulo"_s,
                           u"x IN (a,b,c ... )\tIncluido en"_s,
                           u"x between a and b\tEntre"_s,
                           u"x not between a and b\tNo este entre"_s,
                           u"x=y or x=z\to"_s,
                           u"expr()\tExpresion"_s,
                           u"x=y AND x=z\ty"_s};
    for (int i = 0; i < menu.size(); ++i) {
        QAction *accion = PppMnExpresiones->addAction(menu.at(i));
        // Object names count from 1 while the handler's argument counts from 0: the first entry is
        // PruebaToken1 with 0, the last PruebaToken14 with 13.
        accion->setObjectName(u"PruebaToken%1"_s.arg(i + 1));
        // The index is captured by value, since the loop variable no longer exists when the action
        // is triggered.
        connect(accion, &QAction::triggered, this, [this, i] { PruebaToken1Click(i); });
    }
    PppMnExpresiones->addSeparator();
    QMenu *formatos = PppMnExpresiones->addMenu(u"Formato Fecha"_s);
    formatos->setObjectName(u"FormatoFecha1"_s);
    for (const QString &formato : FormatosFecha()) {
        QAction *accion = formatos->addAction(formato);
        // The entry's caption is itself the format passed on, so these captions cannot be reworded
        // or translated. The action belongs to the submenu and lives as long as the connection.
        connect(accion, &QAction::triggered, this, [this, accion] { SetupFechaQBEClick(accion->text()); });
    }
}

} // namespace kferrox
