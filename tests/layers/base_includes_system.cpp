// Must not compile: the base layer sees nothing above it.
#include "system/SysUtils.h"
