// The frame's behaviour: sizes, keyboard, hints, modal dialogs, the logo, errors and closing.

#include "core/Errors.h"
#include "core/ScopedCount.h"
#include "data/remote/SDCOMConnection.h"
#include "framework/gnproce/GnProceGlifos.h"
#include "framework/gnproce/UGnProce.h"
#include "framework/gnproce/acerca/UDependInfo.h"
#include "framework/gnproce/acerca/UGnAcerc.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStatusTipEvent>
#include <QTableView>
#include <QTextEdit>

#include <algorithm>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

const QString kReposo = u"Listo"_s;

// The host may pass any frame size; Qt refuses sizes outside 0..QWIDGETSIZE_MAX.
int LimiteTamano(qint64 pixeles)
{
    return int(std::clamp<qint64>(pixeles, 0, QWIDGETSIZE_MAX));
}

void CursorPorDefecto()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

} // namespace

void TFrmFormaProcesos::CambiarAltura(int Alto)
{
    setMaximumHeight(LimiteTamano(qint64(Alto) - 18));
    LlenarPadre();
}

void TFrmFormaProcesos::CambiarTamano(int Alto, int Ancho)
{
    setMaximumSize(LimiteTamano(qint64(Ancho) - 2), LimiteTamano(qint64(Alto) - 18));
    LlenarPadre();
}

// The window fills its parent from the top-left corner, as far as its maximum size allows.
void TFrmFormaProcesos::LlenarPadre()
{
    const QWidget *padre = parentWidget();
    if (!padre || isWindow())
        return;
    setGeometry(QRect(QPoint(0, 0), padre->size().boundedTo(maximumSize())));
}

void TFrmFormaProcesos::FormResize()
{
    // Centred in the window, not in its strip, which the work area's margins move right.
    const int origen = PnlOkCancel->parentWidget()->mapTo(this, QPoint(0, 0)).x();
    PnlOkCancel->move((width() - PnlOkCancel->width()) / 2 - origen, PnlOkCancel->y());
}

void TFrmFormaProcesos::resizeEvent(QResizeEvent *e)
{
    TFrmCliAncestro::resizeEvent(e);
    FormResize();
}

void TFrmFormaProcesos::showEvent(QShowEvent *e)
{
    TFrmCliAncestro::showEvent(e);
    if (e->spontaneous())
        return;
    // The start-up runs on every show. Its errors reach the error display even before the
    // application-wide handler is installed.
    const ScopedCount ocupada(FOcupada); // a step that may wait in a dialog
    runGuarded([this] {
        try {
            FormCreate();
        } catch (...) {
            AppException(std::current_exception());
        }
    });
}

void TFrmFormaProcesos::closeEvent(QCloseEvent *e)
{
    FormClose();
    TFrmCliAncestro::closeEvent(e);
}

bool TFrmFormaProcesos::event(QEvent *e)
{
    if (e->type() == QEvent::ParentAboutToChange && parentWidget())
        parentWidget()->removeEventFilter(this);
    if (e->type() == QEvent::StatusTip) {
        MostrarAyuda(static_cast<QStatusTipEvent *>(e)->tip());
        return true;
    }
    const bool handled = TFrmCliAncestro::event(e);
    if (e->type() == QEvent::ParentChange && parentWidget()) {
        parentWidget()->installEventFilter(this);
        LlenarPadre();
    }
    return handled;
}

bool TFrmFormaProcesos::eventFilter(QObject *watched, QEvent *e)
{
    switch (e->type()) {
    case QEvent::Resize:
        if (watched == parentWidget())
            LlenarPadre();
        // The strip takes its place after the window's resize: centre again in its new place.
        else if (PnlOkCancel && watched == PnlOkCancel->parentWidget())
            FormResize();
        break;
    case QEvent::MouseButtonRelease:
        if (watched == ImgZelnoR && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
            runGuarded([this] { ImgZelnoRClick(); });
            return true;
        }
        break;
    case QEvent::Enter:
        if (watched->property("kfEfectos").toBool())
            ObjectMouseEnter(watched);
        break;
    case QEvent::Leave:
        if (watched->property("kfEfectos").toBool())
            ObjectMouseLeave(watched);
        break;
    case QEvent::KeyPress:
        if (TeclaTab(static_cast<QKeyEvent *>(e)) || TeclaEnter(watched, static_cast<QKeyEvent *>(e)))
            return true;
        break;
    case QEvent::Show:
    case QEvent::Hide:
        if (auto *w = qobject_cast<QWidget *>(watched); w && w != window() && w->isWindow() && w->isModal()) {
            if (e->type() == QEvent::Show && FModales++ == 0) {
                FModal = w;
                ApplicationEventsModalBegin();
            } else if (e->type() == QEvent::Hide && FModales > 0 && --FModales == 0)
                ApplicationEventsModalEnd();
        }
        break;
    default:
        break;
    }
    return TFrmCliAncestro::eventFilter(watched, e);
}

// The window sees key presses before its controls: Tab and Shift+Tab move the focus, except
// inside a data grid, which moves between its cells.
bool TFrmFormaProcesos::TeclaTab(QKeyEvent *e)
{
    if (e->key() != Qt::Key_Tab && e->key() != Qt::Key_Backtab)
        return false;
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    QWidget *foco = QApplication::focusWidget();
    if (!foco || !isAncestorOf(foco))
        return false;
    for (QWidget *w = foco; w && w != this; w = w->parentWidget())
        if (qobject_cast<QTableView *>(w))
            return false;
    const bool atras = e->key() == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier);
    focusNextPrevChild(!atras);
    return true;
}

// Enter presses the default button, as in a dialog, unless the control with the focus takes
// the key itself (a text box of several lines, a list open, a cell being edited, a button).
bool TFrmFormaProcesos::TeclaEnter(QObject *watched, QKeyEvent *e)
{
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter)
        return false;
    if (e->modifiers() & ~(Qt::KeypadModifier))
        return false;
    QWidget *foco = QApplication::focusWidget();
    if (!foco || watched != foco || !isAncestorOf(foco) || !BitBtnAcepta->isVisible() ||
        !BitBtnAcepta->isEnabled())
        return false;
    if (qobject_cast<QAbstractButton *>(foco) || qobject_cast<QPlainTextEdit *>(foco) ||
        qobject_cast<QTextEdit *>(foco) || qobject_cast<QComboBox *>(foco))
        return false;
    // A cell editor has the focus inside its view.
    for (QWidget *w = foco->parentWidget(); w && w != this; w = w->parentWidget())
        if (qobject_cast<QAbstractItemView *>(w))
            return false;
    BitBtnAcepta->click();
    return true;
}

void TFrmFormaProcesos::InstalarManejadores()
{
    SetApplicationErrorHandler([this](std::exception_ptr error) { AppException(error); });
    FManejadores = true;
}

void TFrmFormaProcesos::RetirarManejadores()
{
    if (FManejadores)
        SetApplicationErrorHandler({});
    FManejadores = false;
}

void TFrmFormaProcesos::AppException(std::exception_ptr E)
{
    struct TCursor {
        ~TCursor() { CursorPorDefecto(); }
    } cursor;
    const ScopedCount ocupada(FOcupada); // a step that may wait in a dialog
    FErrores->Mostrar(this, FApplication.Title().isEmpty() ? windowTitle() : FApplication.Title(), E);
}

void TFrmFormaProcesos::MostrarAyuda(const QString &pStHint)
{
    PD->setText(pStHint.isEmpty() ? kReposo : pStHint);
}

void TFrmFormaProcesos::ObjectMouseEnter(QObject *Sender)
{
    auto *control = qobject_cast<QWidget *>(Sender);
    if (control && !control->toolTip().trimmed().isEmpty())
        PD->setText(control->toolTip());
}

void TFrmFormaProcesos::ObjectMouseLeave(QObject *)
{
    PD->setText(kReposo);
}

// While a modal dialog is open the window does not react. Its parts are disabled rather than
// the window itself, whose child dialogs would go disabled with it; the grids inside go with
// their parts. A dialog owned by a control inside a part (the selection's, the notes') would
// go disabled with that part too: there the part's other controls are disabled instead.
void TFrmFormaProcesos::ApplicationEventsModalBegin()
{
    // Disabling the control with the focus moves the focus away: it comes back at the end.
    FFocoPrevio = window()->focusWidget();
    FDeshabilitadas.clear();
    for (QWidget *parte : {static_cast<QWidget *>(MnMnuPrincipal), static_cast<QWidget *>(GridPanel1),
                           static_cast<QWidget *>(ScBFrm), static_cast<QWidget *>(PnlStatus)})
        DeshabilitarFuera(parte, FModal);
}

void TFrmFormaProcesos::ApplicationEventsModalEnd()
{
    // Only what the dialog disabled: a control the rights disabled stays so.
    for (const QPointer<QWidget> &control : std::as_const(FDeshabilitadas))
        if (control)
            control->setEnabled(true);
    FDeshabilitadas.clear();
    if (FFocoPrevio && isAncestorOf(FFocoPrevio) && FFocoPrevio->isEnabled())
        FFocoPrevio->setFocus(Qt::OtherFocusReason);
    FFocoPrevio.clear();
}

void TFrmFormaProcesos::DeshabilitarFuera(QWidget *pControl, const QWidget *pModal)
{
    bool contiene = false;
    for (const QWidget *w = pModal ? pModal->parentWidget() : nullptr; w && !contiene; w = w->parentWidget())
        contiene = w == pControl;
    if (!contiene) {
        if (!pControl->testAttribute(Qt::WA_ForceDisabled)) {
            pControl->setEnabled(false);
            FDeshabilitadas.append(pControl);
        }
        return;
    }
    for (QWidget *hijo : pControl->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!hijo->isWindow())
            DeshabilitarFuera(hijo, pModal);
}

void TFrmFormaProcesos::ImgZelnoRClick()
{
    struct TCursor {
        ~TCursor() { CursorPorDefecto(); }
    } cursor;
    TFrmGnAcerc acerca(this, LogoZelnor(QSize(185, 56), devicePixelRatioF()));
    acerca.PGn_Acercade(TituloForma(), FSession.gStPrograma, gStSvrVersion, gStSvrDate,
                        FSession.gStVersionCliente, FSession.gStFechaCliente);
    Ui().ShowModal(&acerca);
}

void TFrmFormaProcesos::MnuParametrosDependInfoClick()
{
    TDlgDependInfo dialogo(this);
    Ui().ShowModal(&dialogo);
}

void TFrmFormaProcesos::BitBtnCancelaClick()
{
    if (!PuedeCerrar())
        return;
    close();
    // Embedded in the host's frame, the window's end is the program's.
    if (parentWidget())
        FApplication.Terminate();
}

void TFrmFormaProcesos::FormClose()
{
    // The unload closes the window again after "Cancelar" did: the server hears it once.
    if (FCerrada)
        return;
    FCerrada = true;
    try {
        // A window that never logged in has nothing to tell the server (and connecting now
        // would only make the close wait).
        if (FDCOMCnction->Connected() && FDCOMCnction->HasSession()) {
            Variant programa(FSession.gStPrograma);
            FDCOMCnction->GetAppServer().Call(u"ActualizarSalidas"_s, {&programa});
        }
    } catch (...) {
        // The window closes whatever the server says.
    }
    FSession.gLsVariablesDigiflags.clear();
    FDigiflags = false;
}

void TFrmFormaProcesos::FormDestroy()
{
    qApp->removeEventFilter(this);
    RetirarManejadores();
    FSession.gLsVariablesDigiflags.clear();
    if (KListComponents() == FListaComponentes.get())
        SetKListComponents(nullptr);
    FListaComponentes.reset();
}

} // namespace kferrox
