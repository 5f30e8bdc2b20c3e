// Must not compile: the system layer sees nothing above it.
#include "model/Persistent.h"
