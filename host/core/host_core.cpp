#include "host_core.h"
