#include "ui/UiServices.h"
