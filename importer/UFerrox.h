#pragma once
// The importer's main window, the one whose handle the host embeds in its frame. It has no
// border of its own and keeps filling its parent up to the maximum size the host's resize
// calls set. Its first show runs the session start-up (FormCreate).

#include "host/ModuleApplication.h"
#include "host/SessionContext.h"
#include "importer/DFerrox.h"
#include "ui/UiServices.h"

#include <QWidget>

class QFrame;
class QLabel;
class QTreeWidget;

namespace kferrox {

class TFrmFerrox : public QWidget {
    Q_OBJECT
public:
    TFrmFerrox(QWidget *parent, TSessionContext &session, ModuleApplication &application,
               TDtmFerrox &dtmFerrox, UiServices &ui);

    // The host's frame sizes: the window may use the frame less 18 pixels of height and
    // 2 of width.
    void CambiarAltura(int Alto);
    void CambiarTamano(int Alto, int Ancho);

    TDtmFerrox &DtmFerrox() const { return FDtmFerrox; }

protected slots:
    // The session start-up; runs once, on the first show.
    virtual void FormCreate();

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void showEvent(QShowEvent *e) override;

    TSessionContext &FSession;
    ModuleApplication &FApplication;
    UiServices &FUi;

private:
    void CrearComponentes();
    void LlenarPadre();

    TDtmFerrox &FDtmFerrox;
    QTreeWidget *VirtualStringTree = nullptr;
    QLabel *PD = nullptr;
    QLabel *pnlEmpresa = nullptr;
    QLabel *pnlUsuario = nullptr;
    QLabel *pnlPrograma = nullptr;
    QFrame *PnlMotor = nullptr;
    bool FBoIniciado = false;
};

} // namespace kferrox
