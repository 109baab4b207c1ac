#include "shell/ui/startup.h"
