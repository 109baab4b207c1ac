#include "shell/ui/chrome.h"
