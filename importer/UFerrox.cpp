#include "importer/UFerrox.h"

#include <QFrame>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kferrox {

using namespace Qt::StringLiterals;

TFrmFerrox::TFrmFerrox(QWidget *parent, TSessionContext &session, ModuleApplication &application,
                       TDtmFerrox &dtmFerrox, UiServices &ui)
    : TFrmFormaProcesos(parent, session, application, ui), FDtmFerrox(dtmFerrox)
{
    setObjectName(u"FrmFerrox"_s);
    setWindowTitle(u"Importación de Anexos Individual y Masiva"_s);
    // The data module's datasets reach the server through this window's connection.
    FDtmFerrox.SetRemoteServer(DCOMCnction());
    SetDataSetSeleccion(&FDtmFerrox.SClntDtStGnInfoEmpty());
    CrearComponentes();
}

TFrmFerrox::~TFrmFerrox()
{
    if (FDtmFerrox.RemoteServer() == DCOMCnction())
        FDtmFerrox.SetRemoteServer(nullptr);
}

void TFrmFerrox::CrearComponentes()
{
    auto *LblArbol = new QLabel(u"Programas, personas y anexos"_s);
    LblArbol->setObjectName(u"LblArbol"_s);
    QFont negrita = LblArbol->font();
    negrita.setBold(true);
    LblArbol->setFont(negrita);
    VirtualStringTree = new QTreeWidget;
    VirtualStringTree->setObjectName(u"VirtualStringTree"_s);
    VirtualStringTree->setIndentation(19);
    VirtualStringTree->setHeaderHidden(true);
    VirtualStringTree->setFrameShape(QFrame::StyledPanel);
    VirtualStringTree->setMinimumHeight(240);
    LblArbol->setBuddy(VirtualStringTree);
    AreaTrabajo()->addWidget(LblArbol);
    AreaTrabajo()->addWidget(VirtualStringTree, 1);
}

void TFrmFerrox::FormCreate()
{
    // The program's name keys the login, the help and the language texts.
    FSession.gStPrograma = u"KFerrox"_s;
    TFrmFormaProcesos::FormCreate();
}

QList<QObject *> TFrmFerrox::ModulosDeDatos() const
{
    return {&FDtmFerrox};
}

} // namespace kferrox
