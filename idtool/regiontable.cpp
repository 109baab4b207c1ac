#include "idtool/regiontable.h"
