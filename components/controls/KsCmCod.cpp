/*
 * Builds an empty combo box; its codes start out empty.
 */
#include "components/controls/KsCmCod.h"

namespace kferrox {

TKsCmbCodigo::TKsCmbCodigo(QWidget *owner) : QComboBox(owner) {}

} // namespace kferrox
