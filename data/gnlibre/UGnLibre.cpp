/*
 * Constructs the library data module: two creation steps run first, then its own database object
 * is made with the module as owner and its AfterConnect hook calling back into the module.
 */
#include "data/gnlibre/UGnLibre.h"

#include "data/dataset/SClientDataSet.h"
#include "data/dataset/SDatabase.h"
#include "data/dataset/SQuery.h"

namespace kferrox {

TDtmGnLibre::TDtmGnLibre(QObject *owner, TSessionContext &session, UiServices &ui)
    : QObject(owner), FSession(session), FUi(ui)
{
    setObjectName(QStringLiteral("DtmGnLibre"));
    CrearDivPol();
    CrearLog();
    FDBGnLibre = new SDatabase(this);
    FDBGnLibre->SetName(QStringLiteral("DBGnLibre"));
    FDBGnLibre->AfterConnect = [this](SDatabase &db) { DBGnLibreAfterConnect(db); };
}

TDtmGnLibre::~TDtmGnLibre() = default;

} // namespace kferrox
