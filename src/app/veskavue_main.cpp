#include "ui/viewer_main.h"

int main(int argc, char** argv) { return vv::runViewer(argc, argv); }
