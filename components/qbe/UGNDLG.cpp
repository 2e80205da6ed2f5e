/*
 * Runs the query-by-example dialog and turns what the user wrote into SQL conditions. The
 * constructor builds the widgets and wires their signals; FboGn_LlamarQBE then loads the fields
 * and filters, shows the dialog and, on acceptance, reads the grids back and composes the text.
 * The handlers in between edit the expression column of StringGrid1 and the sort list. Acceptance
 * goes through done(), which may refuse to close. FCampos points at the caller's list and is set
 * just for the duration of a run.
 */
#include "components/qbe/UGNDLG.h"

#include "components/controls/KsCmCod.h"
#include "components/controls/KsFecha.h"
#include "components/qbe/RejillaQbe.h"
#include "core/Errors.h"
#include "core/TDateTime.h"
#include "ui/UiServices.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

const QString kHintRejilla = u"Indique aquí las condiciones o filtros para realizar la consulta"_s;

QColor ColorInfo()
{
    return QColor(0xff, 0xff, 0xe1); // the platform's tooltip yellow
}

// Pads the example to 24 characters before the description; a longer example is kept whole.
QString Operador(const QString &ejemplo, const QString &descripcion)
{
    return ejemplo.leftJustified(24) + descripcion;
}

} // namespace

// The first text is the menu label and the second is what gets appended to the cell.
// PruebaToken1Click receives a position in this list, so the order matters.
const QList<QPair<QString, QString>> &TKQBE::Operadores()
{
    static const QList<QPair<QString, QString>> kOperadores{
        {Operador(u"x=y"_s, u"Igual"_s), u"="_s},
        {Operador(u"x<>y"_s, u"No Igual"_s), u"<>"_s},
        {Operador(u"x >y"_s, u"Mayor que"_s), u">"_s},
        {Operador(u"x>= y"_s, u"Mayor o Igual que"_s), u">= "_s},
        {Operador(u"x< y"_s, u"Menor que"_s), u"< "_s},
        {Operador(u"x<= y"_s, u"Menor o Igual que"_s), u"<= "_s},
        {Operador(u"IS NULL"_s, u"Nulo"_s), u"IS NULL"_s},
        {Operador(u"IS NOT NULL"_s, u"No Nulo"_s), u"IS NOT NULL"_s},
        {Operador(u"x IN (a,b,c ... )"_s, u"Incluido en"_s), u"IN ( ) "_s},
        {Operador(u"x between a and b"_s, u"Entre"_s), u"between    and"_s},
        {Operador(u"x not between a and b"_s, u"No este entre"_s), u"not between   and"_s},
        {Operador(u"x=y or x=z"_s, u"o"_s), u" or "_s},
        {Operador(u"expr()"_s, u"Expresion"_s), u"EXPR( )"_s},
        {Operador(u"x=y AND x=z"_s, u"y"_s), u" and "_s},
    };
    return kOperadores;
}

const QStringList &TKQBE::FormatosFecha()
{
    static const QStringList kFormatos{u"mm/dd/yyyy"_s,  u"dd/mm/yyyy"_s,  u"yyyy/mm/dd"_s, u"yyyy-mm-dd"_s,
                                       u"yyyy/mmm/dd"_s, u"yyyy-mmm-dd"_s, u"yyyymmdd"_s,   u"yyyyddmm"_s};
    return kFormatos;
}

TKQBE::TKQBE(QWidget *owner, UiServices &ui) : QDialog(owner), FUi(ui)
{
    setObjectName(u"KQBE"_s);
    setWindowTitle(u"Query By Example"_s);
    setFixedSize(636, 366);
    setFont(QFont(u"Arial"_s, 8));
    setToolTip(u"Escriba las letras del Campo que esta buscando "_s);

    const QWidget *ventana = owner ? owner->window() : nullptr;
    // The class name of the owner's top-level window identifies the form to the saved queries;
    // without an owner the name is QWidget.
    FNameOwner = ventana ? QString::fromLatin1(ventana->metaObject()->className()) : u"QWidget"_s;
    FConsultas = std::make_unique<TConsultasQbe>(FNameOwner);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(u"PageControl1"_s);
    PageControl1->setGeometry(rect());
    PageControl1->setDocumentMode(true);
    TabGeneral = new QWidget;
    TabGeneral->setObjectName(u"TabGeneral"_s);
    TabConsultas = new QWidget;
    TabConsultas->setObjectName(u"TabConsultas"_s);
    PageControl1->addTab(TabGeneral, u"&General"_s);
    PageControl1->addTab(TabConsultas, u"&Consultas"_s);
    // The three builders come before the loop and the connections, which use the widgets and the
    // menu.
    ConstruirGeneral(TabGeneral);
    ConstruirFiltros(TabConsultas);
    ConstruirMenu();

    for (TRejillaQbe *grid : {StringGrid1, SGAdicContr, SGAdicEmple}) {
        grid->SetMenu(PppMnExpresiones);
        // Item views get their mouse events on the viewport, so the filter goes there and not on
        // the grid.
        grid->viewport()->installEventFilter(this);
        connect(grid, &TRejillaQbe::MenuPedido, this,
                [this](TRejillaQbe *, const QPoint &donde) { PppMnExpresiones->popup(donde); });
        connect(grid, &TRejillaQbe::DobleClic, this, [this, grid](int row, int column) {
            runGuarded([&] { StringGrid1DblClick(grid, row, column); });
        });
        // Editors are created anew as cells are opened, so the key filter is put on each one when
        // the grid announces it.
        connect(grid, &TRejillaQbe::EditorCreado, this,
                [this](QLineEdit *editor) { editor->installEventFilter(this); });
    }

    // Wraps a handler so that it runs inside runGuarded. The accept buttons use it, since their
    // path reads the grids.
    const auto guardado = [](auto cuerpo) { return [cuerpo] { runGuarded(cuerpo); }; };
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString &texto) { Edit1Change(texto); });
    connect(KsCmbCodigo1, &QComboBox::activated, this, [this](int index) { KsCmbCodigo1Change(index); });
    connect(SpdBttnAceptar, &QPushButton::clicked, this, guardado([this] { SpdBttnAceptarClick(); }));
    connect(SpeedButton1, &QPushButton::clicked, this, guardado([this] { SpdBttnAceptarClick(); }));
    connect(SpdBttnCancelar, &QPushButton::clicked, this, [this] { SpdBttnCancelarClick(); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpdBttnCancelarClick(); });
    connect(SpdBtnCriterio, &QPushButton::clicked, this, [this] { SpdBtnCriterioClick(); });
    connect(SpdBttnLimpiar, &QPushButton::clicked, this, [this] { SpdBttnLimpiarClick(); });
    // clicked, unlike toggled, reports the user's action and not a change made by code.
    connect(RdAsc, &QRadioButton::clicked, this, [this] { RdGrpOrdenClick(); });
    connect(RdDesc, &QRadioButton::clicked, this, [this] { RdGrpOrdenClick(); });
    connect(SpbArriba, &QToolButton::clicked, this, [this] { SpbArribaClick(); });
    connect(SpbAbajo, &QToolButton::clicked, this, [this] { SpbAbajoClick(); });
    connect(SpdBttnBorrado, &QToolButton::clicked, this, [this] { SpdBttnBorradoClick(); });
    connect(CBAdicContr, &QCheckBox::clicked, this, [this] { CBAdicContrClick(); });
    connect(CBAdicEmple, &QCheckBox::clicked, this, [this] { CBAdicEmpleClick(); });
    KsFchQBE->OnClick = [this] { KsFchQBEClick(); };
    connect(LstVwConsulta, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { LstVwConsultaClick(item); });
    connect(LstVwConsulta, &QListWidget::itemChanged, this,
            [this](QListWidgetItem *item) { LstVwConsultaEdited(item); });
    connect(SpdBttnNueva, &QToolButton::clicked, this, [this] { SpdBttnNuevaClick(); });
    connect(SpdBttnAnterior, &QToolButton::clicked, this, [this] { SpdBttnAnteriorClick(false); });
    connect(SpdBttnSiguiente, &QToolButton::clicked, this, [this] { SpdBttnAnteriorClick(true); });
    connect(SpdBttnBorraConsulta, &QToolButton::clicked, this, [this] { SpdBttnBorraConsultaClick(); });
}

TKQBE::~TKQBE() = default;

// Returns false, with pStConsulta and pFiltros untouched, unless the dialog ends with Ok. On
// success the composed conditions are appended to pStConsulta and the chosen filters are copied
// back to pFiltros. pCampos may be shortened in both cases.
bool TKQBE::FboGn_LlamarQBE(bool pBoBiEmple, bool pBoNmContr, const QString &pStFormatoFecha,
                            bool pBoPregTodo, bool pBoRestringido, QString &pStConsulta, bool pBoWhere,
                            int pInCantCampos, QList<TArCampos> &pCampos, int pInCapacidad,
                            TFiltrosQbe &pFiltros, const QString &pStTabla, bool pBoPermiteFiltro)
{
    Q_UNUSED(pBoPregTodo); // the dialog asks before an unconditioned run whatever it says
    FBoBiEmple = pBoBiEmple;
    FBoNmContr = pBoNmContr;
    FRestringido = pBoRestringido;
    // Set again for this run, because SpdBttnAceptarClick clears it when filters are chosen.
    FPreguntar = true;

    FStFormatoFecha = pStFormatoFecha;
    if (!FStFormatoFecha.trimmed().isEmpty() && FStFormatoFecha != FormatSettings().ShortDateFormat)
        FormatSettings().ShortDateFormat = FStFormatoFecha;

    // Five fields with a count of 3 lose the last two; a negative count keeps the list whole.
    while (pCampos.size() > pInCantCampos && pInCantCampos >= 0)
        pCampos.removeLast();
    FCampos = &pCampos;
    SetupConsultas();

    gBoPermiteFiltros = pBoPermiteFiltro;
    FFiltros = pFiltros;
    // The table prefix stays empty unless some field name contains COD_EMPL, in any case of
    // letters.
    gStTabla.clear();
    for (const TArCampos &campo : std::as_const(pCampos))
        if (campo.lStNombCampo.contains(u"COD_EMPL"_s, Qt::CaseInsensitive))
            gStTabla = pStTabla + u'.';

    FTextoCompuesto.clear();
    // This copy stays fixed during the run, while FStFormatoFecha can change through the menu.
    // PrepararRejilla writes it into date cells as a placeholder, and the later comparisons must
    // find that same text. It therefore has to be set before the grid is filled.
    FStFormatoSesion = FStFormatoFecha;
    PrepararRejilla();
    PrepararFiltros();
    ListBoxO->clear();
    const ModalResult resultado = FUi.ShowModal(this);
    // With the pointer cleared, done() skips its checks and no reference to the caller's list
    // remains after a cancelled run. It is set again below for the composition.
    FCampos = nullptr;
    if (resultado != ModalResult::Ok)
        return false;
    FCampos = &pCampos;

    // The letters are rebuilt from the boxes, so the order of CBIndActi must match
    // kLetrasIndicador.
    FFiltros.FStValorIndicador.clear();
    FFiltros.FBoFiltroAdicionalContr = CBAdicContr->isChecked();
    FFiltros.FBoFiltroAdicionalEmple = CBAdicEmple->isChecked();
    LeerFiltros();
    for (size_t i = 0; i < CBIndActi.size(); ++i)
        if (CBIndActi[i]->isChecked())
            FFiltros.FStValorIndicador.append(kLetrasIndicador[i]);
    // A capacity of 2 turns AIP into AI. A negative capacity is treated as 0 and leaves no
    // letters.
    FFiltros.FStValorIndicador.truncate(std::max(0, pInCapacidad));

    FTextoCompuesto = AsignarSQL(pCampos, pBoWhere ? 1 : 0);
    FCampos = nullptr;
    pStConsulta += FTextoCompuesto;
    pFiltros = FFiltros;
    return true;
}

// Fills one row per field: description, expression, type and column name in columns 0 to 3.
// FCampos must be set. Other methods read the grid by these positions.
void TKQBE::PrepararRejilla()
{
    const QList<TArCampos> &campos = *FCampos;
    StringGrid1->clearContents();
    StringGrid1->setRowCount(int(campos.size()));
    QColor fondo = ColorInfo();
    StringGrid1->setStyleSheet(u"QTableWidget#StringGrid1 { background-color: %1; }"_s.arg(fondo.name()));
    for (int r = 0; r < campos.size(); ++r) {
        const TArCampos &campo = campos.at(r);
        QString expresion = campo.lStValoCampo;
        // An empty date cell shows the date format as a hint. HayCondicion does not count that
        // text as a condition.
        if (campo.lStTipoCampo == u"D" && expresion.trimmed().isEmpty())
            expresion = FStFormatoSesion;
        StringGrid1->SetTexto(r, 0, campo.lStDescCampo);
        StringGrid1->SetTexto(r, 1, expresion);
        StringGrid1->SetTexto(r, 2, campo.lStTipoCampo);
        StringGrid1->SetTexto(r, 3, campo.lStNombCampo);
        // The items exist because SetTexto has just created them.
        for (int c : {0, 2, 3})
            StringGrid1->item(r, c)->setBackground(palette().color(QPalette::Button));
    }
}

// Returns the rows in the order the user sees them, which can differ from their stored order after
// a move. The open editor is committed first; otherwise the text still being typed would be left
// out.
QList<TFilaQbe> TKQBE::Filas() const
{
    StringGrid1->Confirmar();
    QList<TFilaQbe> filas;
    for (int v = 0; v < StringGrid1->rowCount(); ++v) {
        const int r = StringGrid1->FilaVisual(v);
        filas.append({StringGrid1->Texto(r, 1), StringGrid1->Texto(r, 2), StringGrid1->Texto(r, 3)});
    }
    return filas;
}

QString TKQBE::AsignarSQL(QList<TArCampos> &pCampos, int pInClausWhere)
{
    TComposicionQbe opciones;
    opciones.ClausWhere = pInClausWhere;
    opciones.Tabla = gStTabla;
    opciones.Marcador = FStFormatoSesion;
    opciones.SeparadorFecha = FormatSettings().DateSeparator;
    // The sort entries are passed in list order, so the first one is the main criterion.
    for (int i = 0; i < ListBoxO->count(); ++i)
        opciones.Orden.append(ListBoxO->item(i)->text());
    // The qualification selects the free function; the plain name would find this method.
    return kferrox::AsignarSQL(Filas(), pCampos, opciones);
}

// Looks at the main grid alone, so contract and personal filters do not count. With the format
// dd/mm/yyyy, a cell holding DD/MM/YYYY is still the untouched hint, whereas "> 5" is a condition.
bool TKQBE::HayCondicion() const
{
    const QString marcador = FStFormatoSesion.trimmed().toUpper();
    for (const TFilaQbe &fila : Filas()) {
        const QString texto = fila.Texto.trimmed();
        if (!texto.isEmpty() && texto.toUpper() != marcador)
            return true;
    }
    return false;
}

TRejillaQbe *TKQBE::RejillaEnUso() const
{
    // While a cell is being edited the focus belongs to its editor and not to the grid, so both
    // are tested. With the focus elsewhere the main grid is used.
    for (TRejillaQbe *grid : {StringGrid1, SGAdicContr, SGAdicEmple}) {
        if (grid->hasFocus() || (grid->Editor() && grid->Editor()->hasFocus()))
            return grid;
    }
    return StringGrid1;
}

void TKQBE::CambiarExpresion(int row, const QString &texto)
{
    if (row >= 0)
        StringGrid1->SetTexto(row, 1, texto);
}

// Finds the first row, in visible order, whose description contains the typed text, ignoring case,
// and makes it current. When nothing matches the current cell stays where it is.
void TKQBE::Edit1Change(const QString &texto)
{
    const QString buscado = texto.toLower();
    if (buscado.isEmpty())
        return;
    for (int v = 0; v < StringGrid1->rowCount(); ++v) {
        const int r = StringGrid1->FilaVisual(v);
        if (StringGrid1->Texto(r, 0).toLower().contains(buscado)) {
            StringGrid1->setCurrentCell(r, 1);
            StringGrid1->scrollToItem(StringGrid1->item(r, 1), QAbstractItemView::PositionAtTop);
            // Moving to the expression cell can open its editor and take the focus, which would
            // send the next letter into the grid.
            Edit1->setFocus(); // the user goes on typing
            return;
        }
    }
}

void TKQBE::KsCmbCodigo1Change(int index)
{
    // value() gives an empty text for an index outside the list, and then the cell is left alone.
    // A valid code replaces the whole expression.
    const QString codigo = KsCmbCodigo1->Codigos().value(index);
    if (!codigo.isEmpty())
        CambiarExpresion(StringGrid1->currentRow(), codigo);
}

void TKQBE::PruebaToken1Click(int operador)
{
    // An unknown position gives an empty operator, which ends the method below.
    const QString codigo = Operadores().value(operador).second;
    TRejillaQbe *grid = RejillaEnUso();
    const int row = grid->currentRow();
    if (row < 0 || codigo.isEmpty())
        return;
    QLineEdit *editor = grid->Editor();
    if (editor && editor->isVisible() && grid->currentColumn() == 1) {
        editor->setText(grid->Texto(row, 1) + codigo);
        // With the cursor at the end the user can type the operand straight after the operator.
        editor->setCursorPosition(int(editor->text().size()));
        grid->Confirmar();
        return;
    }
    grid->SetTexto(row, 1, grid->Texto(row, 1) + codigo);
}

void TKQBE::SetupFechaQBEClick(const QString &caption)
{
    // Removes the menu's mnemonic mark, so &dd/mm/yyyy gives dd/mm/yyyy. The hint already in the
    // date cells keeps the format of the session.
    FStFormatoFecha = QString(caption).remove(u'&');
}

void TKQBE::StringGrid1DblClick(TRejillaQbe *grid, int row, int column)
{
    if (row < 0)
        return;
    if (column == 1 && grid == StringGrid1) {
        // Commits the typed text first, so that the column name is added after it and does not
        // replace it.
        grid->Confirmar();
        grid->SetTexto(row, 1, grid->Texto(row, 1) + grid->Texto(row, 3));
    } else if (column == 2 && grid == StringGrid1 && grid->Texto(row, 2) == u"D") {
        // The picked date goes to the current row, so this row must become current before the
        // picker opens.
        grid->setCurrentCell(row, 1);
        KsFchQBE->Click();
    }
}

void TKQBE::KsFchQBEClick()
{
    if (KsFchQBE->Fecha() == u"Unknown")
        return;
    TDateTime fecha;
    // The picker's text is read in the short date format and written in the format chosen from the
    // menu. Text that cannot be read leaves the cell unchanged.
    if (!TryStrToDateTime(KsFchQBE->Fecha(), fecha, FormatSettings().ShortDateFormat))
        return;
    const QString texto = FormatDateTime(FStFormatoFecha, fecha);
    const int row = StringGrid1->currentRow();
    if (row < 0)
        return;
    StringGrid1->Confirmar();
    QString expresion = StringGrid1->Texto(row, 1);
    // The hint is no expression, so the date takes its place.
    if (expresion.trimmed() == FStFormatoSesion.trimmed())
        expresion.clear();
    // After an existing expression the date is quoted, as the operand of what is there: >= becomes
    // >= 'date'. In an empty cell it stands alone, without quotes.
    if (!expresion.trimmed().isEmpty())
        expresion = expresion.trimmed() + u" '"_s + texto + u'\'';
    else
        expresion = texto;
    CambiarExpresion(row, expresion);
}

void TKQBE::SpdBtnCriterioClick()
{
    const int row = StringGrid1->currentRow();
    if (row < 0)
        return;
    const QString campo = StringGrid1->Texto(row, 3);
    // A column is listed once. If it is there already, even with the other direction, nothing is
    // added; the direction is changed through the radio buttons.
    for (int i = 0; i < ListBoxO->count(); ++i) {
        QString actual, direccion;
        if (LeerOrden(ListBoxO->item(i)->text(), actual, direccion) && actual == campo)
            return;
    }
    ListBoxO->addItem(campo + (RdDesc->isChecked() ? u" - DESC"_s : u" - ASC"_s));
}

void TKQBE::RdGrpOrdenClick()
{
    QListWidgetItem *item = ListBoxO->currentItem();
    if (!item)
        return;
    QString campo, direccion;
    // Text that does not parse as field and direction is taken whole as the field, so COD_EMPL
    // becomes COD_EMPL - DESC and COD_EMPL - ASC changes just its direction.
    if (!LeerOrden(item->text(), campo, direccion))
        campo = item->text();
    item->setText(campo + (RdDesc->isChecked() ? u" - DESC"_s : u" - ASC"_s));
}

void TKQBE::SpbArribaClick()
{
    const int fila = ListBoxO->currentRow();
    if (fila > 0) {
        ListBoxO->insertItem(fila - 1, ListBoxO->takeItem(fila));
        ListBoxO->setCurrentRow(fila - 1);
    }
    ListBoxO->setFocus();
}

void TKQBE::SpbAbajoClick()
{
    const int fila = ListBoxO->currentRow();
    if (fila >= 0 && fila < ListBoxO->count() - 1) {
        // The item is taken out before the insertion, so the one below has already moved up. With
        // A, B, C and row 0, taking A leaves B, C, and inserting at 1 gives B, A, C.
        ListBoxO->insertItem(fila + 1, ListBoxO->takeItem(fila));
        ListBoxO->setCurrentRow(fila + 1);
    }
}

void TKQBE::SpdBttnBorradoClick()
{
    const int fila = ListBoxO->currentRow();
    // takeItem hands ownership to the caller, so the item has to be deleted here.
    if (fila >= 0)
        delete ListBoxO->takeItem(fila);
}

void TKQBE::SpdBttnLimpiarClick()
{
    // Date cells go back to the format hint and not to empty text, as PrepararRejilla leaves them.
    // The sort list is not touched.
    for (int r = 0; r < StringGrid1->rowCount(); ++r)
        StringGrid1->SetTexto(r, 1, StringGrid1->Texto(r, 2) == u"D" ? FStFormatoSesion : QString());
    for (QCheckBox *caja : CBIndActi)
        caja->setChecked(false);
    CBAdicContr->setChecked(false);
    CBAdicEmple->setChecked(false);
    // setChecked does not emit clicked, so the handlers of the two boxes do not run and the filter
    // grids have to be switched here.
    EstadoRejillaFiltro(SGAdicContr, false);
    EstadoRejillaFiltro(SGAdicEmple, false);
}

void TKQBE::SpdBttnAceptarClick()
{
    bool filtros = CBAdicContr->isChecked() || CBAdicEmple->isChecked();
    for (const QCheckBox *caja : CBIndActi)
        filtros = filtros || caja->isChecked();
    // A contract, personal or indicator choice already narrows the query, so done() need not ask
    // about reading all records. A restricted dialog still demands a condition in the main grid.
    if (filtros)
        FPreguntar = false;
    done(QDialog::Accepted);
}

void TKQBE::SpdBttnCancelarClick()
{
    done(QDialog::Rejected);
}

// Buttons and the Enter key both end here, so the checks sit in one place. Returning without
// calling the base keeps the dialog open. Cancelling passes straight through, as does a call
// outside a run, when FCampos is null.
void TKQBE::done(int result)
{
    if (result == QDialog::Accepted && FCampos) {
        if (FRestringido && !HayCondicion()) {
            FUi.MessageDlg(u"Query Restringido a Filtrar Siempre"_s, MsgDlgType::Warning, mbOK);
            return;
        }
        // The question comes last in the test, so it appears only when no restriction, no chosen
        // filter and no condition has settled the matter.
        if (!FRestringido && FPreguntar && !HayCondicion() &&
            FUi.MessageDlg(u"Consulta Todos los Registros ?"_s, MsgDlgType::Confirmation, mbYes | mbNo) !=
                ModalResult::Yes)
            return;
    }
    QDialog::done(result);
}

void TKQBE::keyPressEvent(QKeyEvent *event)
{
    // Enter accepts the dialog from here and does not reach the base class, which would press a
    // default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        done(QDialog::Accepted);
        return;
    }
    QDialog::keyPressEvent(event);
}

// Handles two things for the watched widgets: Enter inside a line edit accepts the dialog, and
// mouse movement over a grid updates its hint.
bool TKQBE::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *tecla = static_cast<QKeyEvent *>(event);
        if ((tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) &&
            qobject_cast<QLineEdit *>(watched)) {
            done(QDialog::Accepted);
            // Returning true keeps the key from the editor. Its text is not lost, since Filas()
            // commits the open editor.
            return true;
        }
    } else if (event->type() == QEvent::MouseMove) {
        for (TRejillaQbe *grid : {StringGrid1, SGAdicContr, SGAdicEmple}) {
            if (watched != grid->viewport())
                continue;
            const auto *raton = static_cast<QMouseEvent *>(event);
            // The event was sent to the viewport, so its position is already in the coordinates
            // indexAt expects.
            const QModelIndex index = grid->indexAt(raton->position().toPoint());
            if (index.isValid() && index.column() == 0) {
                const QString descripcion = grid->Texto(index.row(), 0);
                grid->setToolTip(descripcion);
                // Shown at once for the description under the mouse, without the usual delay;
                // other columns get the general hint.
                QToolTip::showText(raton->globalPosition().toPoint(), descripcion, grid);
            } else {
                grid->setToolTip(kHintRejilla);
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TKQBE::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The dialog keeps its widgets between runs, so each showing returns to the first tab with the
    // search box ready for typing.
    PageControl1->setCurrentIndex(0);
    Edit1->setFocus();
}

void TKQBE::MostrarError(std::exception_ptr error)
{
    FUi.MessageDlg(MessageOf(error), MsgDlgType::Error, mbOK);
}

} // namespace kferrox
