#include "core/VariantJson.h"
