#include "viewer/readout.h"
