#include "importer/DFerrox.h"

namespace kferrox {

TDtmFerrox::TDtmFerrox(QObject *owner, TSessionContext &session, UiServices &ui)
    : QObject(owner), FSession(session), FUi(ui)
{
    setObjectName(QStringLiteral("DtmFerrox"));
}

} // namespace kferrox
