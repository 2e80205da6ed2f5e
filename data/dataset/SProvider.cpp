#include "data/dataset/SProvider.h"

namespace kferrox {

// Auditing happens on the application server; the module's writers fill the audit
// columns themselves.
void SProvider::GenerarAuditoria(QObject *, TDataSet *, TDataSet *, TUpdateKind) {}

} // namespace kferrox
