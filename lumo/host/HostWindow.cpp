/*
 * Builds the host's main window and turns each resize of its central frame into a signal. The
 * constructor sets up the menu, whose exit action closes the window, and the status bar; embedding
 * a module and showing the session come later as separate calls.
 */
#include "lumo/host/HostWindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QResizeEvent>
#include <QStatusBar>

namespace kferrox {

using namespace Qt::StringLiterals;

HostFrame::HostFrame(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"FrmMarco"_s);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
}

void HostFrame::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // Height goes before width, the reverse of QSize, because the module's CambiarTamano takes
    // them in that order.
    emit FrameResized(e->size().height(), e->size().width());
}

HostWindow::HostWindow() : FFrame(new HostFrame(this))
{
    setObjectName(u"FrmLumo"_s);
    setWindowTitle(u"ZelnoR HCM"_s);
    setCentralWidget(FFrame);

    QMenu *archivo = menuBar()->addMenu(u"&Archivo"_s);
    QAction *salir = archivo->addAction(u"&Salir"_s);
    salir->setObjectName(u"MnuSalir"_s);
    salir->setShortcut(QKeySequence::Quit);
    connect(salir, &QAction::triggered, this, &QWidget::close);

    statusBar()->setObjectName(u"BarEstado"_s);
    resize(1100, 720);
}

void HostWindow::Embed(QWidget *moduleWindow, const QString &moduleName)
{
    // Changing the parent hides a widget, even one already visible, so show() has to follow.
    moduleWindow->setParent(FFrame);
    moduleWindow->show();
    setWindowTitle(u"ZelnoR HCM — %1"_s.arg(moduleName));
}

void HostWindow::ShowSession(const QString &summary)
{
    auto *resumen = new QLabel(summary, statusBar());
    resumen->setObjectName(u"LblSesion"_s);
    statusBar()->addWidget(resumen, 1);
}

} // namespace kferrox
