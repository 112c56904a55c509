#include "ui/cells.h"
