#include "phonetool/search.h"
