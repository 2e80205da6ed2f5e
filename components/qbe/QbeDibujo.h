#pragma once
// The button's picture, drawn in code so that it scales and needs no image files.

#include <QIcon>

namespace kferrox {

QIcon IconoQbe(); // a table under a magnifying glass

} // namespace kferrox
