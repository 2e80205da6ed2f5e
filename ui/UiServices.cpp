#include "ui/UiServices.h"

namespace kferrox {

TReconcileAction UiServices::ReconcileError(const ReconcileErrorInfo &)
{
    return TReconcileAction::raAbort;
}

} // namespace kferrox
