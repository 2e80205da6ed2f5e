#include "core/TDateTime.h"
