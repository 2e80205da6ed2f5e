#include "importer/UFerrox.h"

#include "core/Errors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// The host may pass any frame size; Qt refuses sizes outside 0..QWIDGETSIZE_MAX.
int LimiteTamano(qint64 pixeles)
{
    return int(std::clamp<qint64>(pixeles, 0, QWIDGETSIZE_MAX));
}

QLabel *SegmentoEstado(QWidget *owner, const QString &name)
{
    auto *segmento = new QLabel(owner);
    segmento->setObjectName(name);
    segmento->setFrameShape(QFrame::StyledPanel);
    segmento->setFrameShadow(QFrame::Sunken);
    segmento->setContentsMargins(6, 0, 6, 0);
    segmento->setMinimumWidth(110);
    return segmento;
}

} // namespace

TFrmFerrox::TFrmFerrox(QWidget *parent, TSessionContext &session, ModuleApplication &application,
                       TDtmFerrox &dtmFerrox, UiServices &ui)
    : QWidget(parent, Qt::FramelessWindowHint), FSession(session), FApplication(application), FUi(ui),
      FDtmFerrox(dtmFerrox)
{
    setObjectName(u"FrmFerrox"_s);
    setWindowTitle(u"Importación de Anexos Individual y Masiva"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAutoFillBackground(true);
    CrearComponentes();
    if (parentWidget())
        parentWidget()->installEventFilter(this);
}

void TFrmFerrox::CrearComponentes()
{
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    auto *PnlTitulo = new QFrame(this);
    PnlTitulo->setObjectName(u"PnlTitulo"_s);
    PnlTitulo->setStyleSheet(u"#PnlTitulo { background-color: #1f3a5f; }"
                             u"#PnlTitulo QLabel { color: white; }"_s);
    auto *titulo = new QHBoxLayout(PnlTitulo);
    titulo->setContentsMargins(12, 8, 12, 8);
    auto *LblPrograma = new QLabel(u"KFerrox"_s, PnlTitulo);
    LblPrograma->setObjectName(u"LblPrograma"_s);
    QFont grande = LblPrograma->font();
    grande.setBold(true);
    grande.setPointSizeF(grande.pointSizeF() * 1.5);
    LblPrograma->setFont(grande);
    auto *LblTitulo = new QLabel(windowTitle(), PnlTitulo);
    LblTitulo->setObjectName(u"LblTitulo"_s);
    titulo->addWidget(LblPrograma);
    titulo->addSpacing(16);
    titulo->addWidget(LblTitulo);
    titulo->addStretch(1);
    raiz->addWidget(PnlTitulo);

    auto *ScBFrm = new QWidget(this);
    ScBFrm->setObjectName(u"ScBFrm"_s);
    auto *trabajo = new QVBoxLayout(ScBFrm);
    trabajo->setContentsMargins(8, 8, 8, 8);
    trabajo->setSpacing(4);
    auto *LblArbol = new QLabel(u"Programas, personas y anexos"_s, ScBFrm);
    LblArbol->setObjectName(u"LblArbol"_s);
    QFont negrita = LblArbol->font();
    negrita.setBold(true);
    LblArbol->setFont(negrita);
    VirtualStringTree = new QTreeWidget(ScBFrm);
    VirtualStringTree->setObjectName(u"VirtualStringTree"_s);
    VirtualStringTree->setIndentation(19);
    VirtualStringTree->setHeaderHidden(true);
    VirtualStringTree->setFrameShape(QFrame::StyledPanel);
    LblArbol->setBuddy(VirtualStringTree);
    trabajo->addWidget(LblArbol);
    trabajo->addWidget(VirtualStringTree, 1);
    raiz->addWidget(ScBFrm, 1);

    auto *PnlStatus = new QFrame(this);
    PnlStatus->setObjectName(u"PnlStatus"_s);
    PnlStatus->setFrameShape(QFrame::StyledPanel);
    auto *estado = new QHBoxLayout(PnlStatus);
    estado->setContentsMargins(2, 2, 2, 2);
    estado->setSpacing(2);
    PD = SegmentoEstado(PnlStatus, u"PD"_s);
    pnlEmpresa = SegmentoEstado(PnlStatus, u"pnlEmpresa"_s);
    pnlUsuario = SegmentoEstado(PnlStatus, u"pnlUsuario"_s);
    pnlPrograma = SegmentoEstado(PnlStatus, u"pnlPrograma"_s);
    PnlMotor = new QFrame(PnlStatus);
    PnlMotor->setObjectName(u"PnlMotor"_s);
    PnlMotor->setFrameShape(QFrame::Box);
    PnlMotor->setFixedSize(14, 14);
    PD->setText(u"Listo"_s);
    estado->addWidget(PD, 1);
    estado->addWidget(pnlEmpresa);
    estado->addWidget(pnlUsuario);
    estado->addWidget(pnlPrograma);
    estado->addWidget(PnlMotor);
    raiz->addWidget(PnlStatus);
}

void TFrmFerrox::CambiarAltura(int Alto)
{
    setMaximumHeight(LimiteTamano(qint64(Alto) - 18));
    LlenarPadre();
}

void TFrmFerrox::CambiarTamano(int Alto, int Ancho)
{
    setMaximumSize(LimiteTamano(qint64(Ancho) - 2), LimiteTamano(qint64(Alto) - 18));
    LlenarPadre();
}

void TFrmFerrox::FormCreate()
{
    // The program's name keys the login, the help and the language texts.
    FSession.gStPrograma = u"KFerrox"_s;
    FApplication.SetTitle(windowTitle());
    pnlPrograma->setText(FSession.gStPrograma);
}

bool TFrmFerrox::event(QEvent *e)
{
    if (e->type() == QEvent::ParentAboutToChange && parentWidget())
        parentWidget()->removeEventFilter(this);
    const bool handled = QWidget::event(e);
    if (e->type() == QEvent::ParentChange && parentWidget()) {
        parentWidget()->installEventFilter(this);
        LlenarPadre();
    }
    return handled;
}

bool TFrmFerrox::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == parentWidget() && e->type() == QEvent::Resize)
        LlenarPadre();
    return QWidget::eventFilter(watched, e);
}

void TFrmFerrox::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (FBoIniciado)
        return;
    FBoIniciado = true;
    runGuarded([this] { FormCreate(); });
}

// The window fills its parent from the top-left corner, as far as its maximum size allows.
void TFrmFerrox::LlenarPadre()
{
    const QWidget *padre = parentWidget();
    if (!padre || isWindow())
        return;
    setGeometry(QRect(QPoint(0, 0), padre->size().boundedTo(maximumSize())));
}

} // namespace kferrox
