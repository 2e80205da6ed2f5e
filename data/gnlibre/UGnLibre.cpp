#include "data/gnlibre/UGnLibre.h"

namespace kferrox {

TDtmGnLibre::TDtmGnLibre(QObject *owner, TSessionContext &session, UiServices &ui)
    : QObject(owner), FSession(session), FUi(ui)
{
    setObjectName(QStringLiteral("DtmGnLibre"));
}

} // namespace kferrox
