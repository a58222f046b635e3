// A helper that reaches up into the sky layer and into Qt.
#include "sky/angle_text.h"
#include <QString>
#include "base/other_helper.h"
