#include "rules/idrules.h"
