#include "ui/image_window.h"

#include <QWidget>

#include "ui/scale_menu.h"
