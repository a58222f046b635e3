#include "links/wire_format.h"
