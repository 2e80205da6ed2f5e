/*
 * Supplies the interface's display names for update kinds and its default answer to a refused
 * record.
 */
#include "ui/UiServices.h"

namespace kferrox {

QString UpdateKindName(TUpdateKind kind)
{
    switch (kind) {
    case TUpdateKind::ukModify:
        return QStringLiteral("Modificación");
    case TUpdateKind::ukInsert:
        return QStringLiteral("Inserción");
    case TUpdateKind::ukDelete:
        return QStringLiteral("Borrado");
    }
    // A value outside the enum gives an empty name.
    return QString();
}

TReconcileAction UiServices::ReconcileError(const ReconcileErrorInfo &)
{
    return TReconcileAction::raAbort;
}

} // namespace kferrox
