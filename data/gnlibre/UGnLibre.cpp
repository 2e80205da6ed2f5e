#include "data/gnlibre/UGnLibre.h"

#include "data/dataset/SClientDataSet.h"

namespace kferrox {

TDtmGnLibre::TDtmGnLibre(QObject *owner, TSessionContext &session, UiServices &ui)
    : QObject(owner), FSession(session), FUi(ui)
{
    setObjectName(QStringLiteral("DtmGnLibre"));
    CrearDivPol();
}

TDtmGnLibre::~TDtmGnLibre() = default;

} // namespace kferrox
