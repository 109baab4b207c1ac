#include "shell/userini.h"
