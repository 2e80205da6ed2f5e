#pragma once
// The importer's main window, the one whose handle the host embeds in its frame. The process
// window shell gives it the frame, the session start-up, the company list and the status
// panel; the importer adds the tree of programs, persons, document types and bulk loads.

#include "framework/gnproce/UGnProce.h"
#include "host/ModuleApplication.h"
#include "host/SessionContext.h"
#include "importer/DFerrox.h"
#include "ui/UiServices.h"

class QTreeWidget;

namespace kferrox {

class TFrmFerrox : public TFrmFormaProcesos {
    Q_OBJECT
public:
    TFrmFerrox(QWidget *parent, TSessionContext &session, ModuleApplication &application,
               TDtmFerrox &dtmFerrox, UiServices &ui);
    ~TFrmFerrox() override;

    TDtmFerrox &DtmFerrox() const { return FDtmFerrox; }

public slots:
    // Names the program, then runs the shell's start-up.
    void FormCreate() override;

protected:
    QList<QObject *> ModulosDeDatos() const override;

private:
    void CrearComponentes();

    TDtmFerrox &FDtmFerrox;
    QTreeWidget *VirtualStringTree = nullptr;
};

} // namespace kferrox
