#pragma once
#include "fits/header_summary.h"
